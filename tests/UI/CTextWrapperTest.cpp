// The text engine: mark-up, wrapping, alignment, stacking, fonts, editing
// keys, undo and redo, the clipboard and the pointer.
#include "UI/CTextWrapper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Application.h" // uiScale
#include "Core/CSystem.h"
#include "Core/ObjectTestSupport.h"
#include "Core/Utf16.h"
#include "Support/TestStrings.h"
#include "UI/TextTestGraphics.h"

namespace drl {
namespace {

using namespace test;

// Counts the owner calls; the rectangles are kept.
class CRecordingOwner : public CTextWrapperOwner {
public:
    void updateHighlightViews() override { ++highlightUpdates; }
    void invalidateTextRect(double x, double y, double width, double height) override
    {
        rects.push_back({x, y, width, height});
    }
    void invalidateText() override { ++wholeInvalidations; }
    void relayoutText() override { ++relayouts; }

    int highlightUpdates = 0;
    int wholeInvalidations = 0;
    int relayouts = 0;
    std::vector<CTextWrapper::CRect> rects;
};

std::string num(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

class TextWrapperTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ensureRegistry();
        ensureTestImageSets();
        fontRoot = new CObject();
        fontRoot->makeRoot();
        fontObject = testFontObject(fontRoot, "font");
    }
    static void TearDownTestSuite()
    {
        CObject::destroyTree(fontRoot);
        fontRoot = nullptr;
    }

    void SetUp() override { ASSERT_EQ(wrapper.setFontObject(fontObject), nullptr); }

    void setText(const std::vector<const char*>& texts)
    {
        wrapper.clear();
        for (const char* text : texts)
            wrapper.appendParagraph(CDualString(text));
    }

    // The glyph as text: its character (or "{range}" for an image, with
    // ":colour"), "/B" or "/S" for the bold and superscript fonts, "^n" for
    // text colour n and "@y" for a y offset other than the ascent.
    std::string glyphText(const CTextWrapper::CParagraph& paragraph, const CTextWrapper::CGlyph& glyph)
    {
        std::string out;
        if (glyph.isText) {
            for (int slot : {3, 0, 4}) {
                CFont* font = fontObject->styles[slot];
                for (int code = 32; code < 127; ++code)
                    if (font->imageAt(code) == glyph.image) {
                        out.push_back(static_cast<char>(code));
                        out += slot == 0 ? "/B" : (slot == 4 ? "/S" : "");
                    }
            }
        } else {
            out = "{h" + std::to_string(glyph.image->layers[0]->maskHeight) + "}";
            if (glyph.colorName >= 0)
                out += ":" + str(*paragraph.colorNames[glyph.colorName]);
        }
        if (glyph.textColor != 0)
            out += "^" + std::to_string(glyph.textColor);
        if (glyph.yOffset != wrapper.ascent)
            out += "@" + num(glyph.yOffset);
        return out;
    }

    // Every line as "first xX yY hH wW [sS] [gG]: glyphs", lines joined by
    // " | ", paragraphs by " || ", then " => width x height".
    std::string describe()
    {
        std::string out;
        for (int p = 0; p < wrapper.paragraphCount(); ++p) {
            const CTextWrapper::CParagraph& paragraph = *wrapper.getParagraph(p);
            if (p > 0)
                out += " || ";
            if (paragraph.disabled)
                out += "(N/A) ";
            for (int l = 0; l < paragraph.lines.count(); ++l) {
                const CTextWrapper::CLine& line = *paragraph.lines[l];
                if (l > 0)
                    out += " | ";
                out += std::to_string(line.firstIndex) + " x" + num(line.x) + " y" + num(line.y) + " h" +
                       num(line.height) + " w" + num(line.width);
                if (line.shift != 0.0)
                    out += " s" + num(line.shift);
                if (line.justifyGap != 0.0)
                    out += " g" + num(line.justifyGap);
                out += ":";
                for (const CTextWrapper::CGlyph& glyph : line.glyphs) {
                    out += ' ';
                    out += glyphText(paragraph, glyph);
                }
            }
        }
        double width = 0.0;
        double height = 0.0;
        wrapper.measure(width, height);
        return out + " => " + num(width) + " x " + num(height);
    }

    static CObject* fontRoot;
    static CFontObject* fontObject;
    CRecordingOwner owner;
    CTextWrapper wrapper{&owner};
};

CObject* TextWrapperTest::fontRoot = nullptr;
CFontObject* TextWrapperTest::fontObject = nullptr;

TEST_F(TextWrapperTest, LayoutOfMarkupWrapAlignmentAndStacking)
{
    struct Case {
        std::vector<const char*> texts;
        double width;
        int alignment; // 0 centre, 1 left, 2 right, 3 justify
        bool wrapped;
        const char* expected;
        void (*setup)(CTextWrapper&);
    };
    auto none = [](CTextWrapper&) {};
    const Case cases[] = {
        // Tags: exact names only; a "[" without a "]" or an unknown name is text.
        {{"[b]x"}, 100, 1, false, "0 x0 y0 h17 w28: [ b ] x => 28 x 17", none},
        {{"[B]a[/B]b"}, 100, 1, false, "0 x0 y0 h17 w14: a/B b => 14 x 17", none},
        {{"a["}, 100, 1, false, "0 x0 y0 h17 w14: a [ => 14 x 17", none},
        {{"[Q]a"}, 100, 1, false, "0 x0 y0 h17 w28: [ Q ] a => 28 x 17", none},
        {{"[[B]a"}, 100, 1, false, "0 x0 y0 h17 w14: [ a/B => 14 x 17", none},
        {{"[B][B][/B]a[/I]b"}, 100, 1, false, "0 x0 y0 h17 w14: a b => 14 x 17", none},
        {{"[C1][C2]a[/C2]b[C2][/C2]"}, 100, 1, false, "0 x0 y0 h17 w14: a^2 b^1 => 14 x 17", none},
        {{"[SUP][B]1"}, 100, 1, false, "0 x0 y0 h17 w7: 1/S@8.5 => 7 x 17", none},
        {{"[I]a"}, 100, 1, false, "0 x0 y0 h17 w7: a => 7 x 17", none},
        // Images: colour names, the set's first image, an unknown set as text.
        {{"[IMG=is.button#Arrow:Action]"}, 100, 1, false, "0 x0 y0 h17 w8: {h9}:Action@4 => 8 x 17", none},
        {{"[IMG=is.test]"}, 100, 1, false, "0 x0 y0 h17 w8: {h9}@4 => 8 x 17", none},
        {{"[IMG=is.none#A]"}, 100, 1, false,
         "0 x0 y0 h17 w105: [ I M G = i s . n o n e # A ] => 105 x 17", none},
        {{"a[IMG=is.test#Tall]"}, 100, 1, false, "0 x0 y0 h25 w13 s4: a {h25}@-4 => 13 x 25", none},
        {{"[IMG=is.button#HR:Action]"}, 100, 0, false, "0 x0 y0 h2 w0 s-7.5: {h2}:Action@7.5 => 0 x 2", none},
        // Breaks and empty paragraphs.
        {{"a[BR]b"}, 100, 1, false, "0 x0 y0 h17 w7: a | 5 x0 y17 h17 w7: b => 7 x 34", none},
        {{"a\nb[BR]"}, 100, 1, false, "0 x0 y0 h17 w7: a | 2 x0 y17 h17 w7: b | 7 x0 y34 h17 w0: => 7 x 51", none},
        {{""}, 100, 0, false, "0 x50 y0 h17 w0: => 0 x 17", none},
        // Wrapping: the breaking blank in neither line; a word longer than
        // the line breaks inside (none of it runs past the edge), after a path
        // separator where one fits; one character wider than the line stays.
        {{"abc def"}, 30, 1, true, "0 x0 y0 h17 w22: a b c | 4 x0 y17 h17 w21: d e f => 22 x 34", none},
        {{"abcdefgh ij"}, 30, 1, true,
         "0 x0 y0 h17 w29: a b c d | 4 x0 y17 h17 w29: e f g h | 9 x0 y34 h17 w14: i j => 29 x 51", none},
        {{"ab /x/abcdefgh"}, 30, 1, true,
         "0 x0 y0 h17 w15: a b | 3 x0 y17 h17 w22: / x / | 6 x0 y34 h17 w29: a b c d | 10 x0 y51 h17 w28: e f g h "
         "=> 29 x 68",
         none},
        {{"ab"}, 5, 1, true, "0 x0 y0 h17 w8: a | 1 x0 y17 h17 w7: b => 8 x 34", none},
        // A run of blanks at a break leaves neither line; the next line
        // starts at its first character.
        {{"ab  cdef"}, 30, 1, true, "0 x0 y0 h17 w15: a b | 4 x0 y17 h17 w28: c d e f => 28 x 34", none},
        // A tall image carried by a break inside a word takes its height and
        // shift along.
        {{"ab/[IMG=is.test#Tall]cd"}, 30, 1, true,
         "0 x0 y0 h17 w22: a b / | 3 x0 y17 h25 w20 s4: {h25}@-4 c d => 22 x 42", none},
        {{"abc def"}, 0.5, 1, true, " => 0 x 17", none},
        // Alignment: right and centre x, justify gap only on wrapped lines with a blank.
        {{"ab"}, 100, 2, false, "0 x79 y0 h17 w14: a b => 14 x 17",
         [](CTextWrapper& w) { w.rightInset = 5; }},
        {{"ab"}, 100, 0, false, "0 x43 y0 h17 w14: a b => 14 x 17", none},
        {{"ab cd ef"}, 40, 3, true, "0 x0 y0 h17 w33 g7: a b   c d | 6 x0 y17 h17 w14: e f => 33 x 34", none},
        // The "[N/A]" prefix and the length limit.
        {{"[N/A]ab", "[n/a]", "[N/A"}, 100, 1, false,
         "(N/A) 0 x0 y0 h17 w14: a b || 0 x0 y17 h17 w35: [ n / a ] || 0 x0 y34 h17 w28: [ N / A => 35 x 51",
         none},
        {{"abcdefghijk"}, 100, 1, false, "0 x0 y0 h17 w49: a b c d e f g => 49 x 17",
         [](CTextWrapper& w) {
             w.maxParagraphLength = 7;
             w.setParagraph(0, CDualString("abcdefghijk"));
         }},
        {{"a[B]"}, 100, 1, false, "0 x0 y0 h17 w28: * * * * => 28 x 17",
         [](CTextWrapper& w) {
             w.isPassword = true;
             w.invalidateLayout();
         }},
        // Stacking: spacing, vertical centring, the line height modifier.
        {{"a", "b"}, 100, 1, false, "0 x0 y0 h17 w7: a || 0 x0 y27 h17 w7: b => 7 x 44",
         [](CTextWrapper& w) { w.setParagraphSpacing(10); }},
        {{"a"}, 100, 1, false, "0 x0 y42 h17 w7: a => 7 x 17",
         [](CTextWrapper& w) {
             w.setVerticalTop(0);
             w.setViewHeight(100);
         }},
        {{"a[BR]b"}, 100, 1, false, "0 x0 y33 h17 w7: a | 5 x0 y50 h17 w7: b => 7 x 34",
         [](CTextWrapper& w) {
             w.setVerticalTop(0);
             w.setViewHeight(100);
         }},
        {{"a"}, 100, 1, false, "0 x0 y0 h20 w7: a => 7 x 20", [](CTextWrapper& w) { w.setLineHeightModifier(3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts[0]);
        wrapper.~CTextWrapper();
        new (&wrapper) CTextWrapper(&owner);
        ASSERT_EQ(wrapper.setFontObject(fontObject), nullptr);
        setText(c.texts);
        wrapper.setViewWidth(c.width);
        wrapper.setAlignment(c.alignment);
        wrapper.setWrapped(c.wrapped);
        c.setup(wrapper);
        EXPECT_EQ(describe(), c.expected);
    }
}

// Where wrapped lines break (the test font's characters are 7 px wide, so a
// line of width 30 holds 4): at the last run of blanks that fits, of which
// no blank stays on either line; inside a word only
// when the word alone is wider than the line, then after its last path
// separator that fits (unless only what leads the path would stay: its
// separators, blanks, opening quotes and brackets), else before the
// character that does not fit, never leaving closing marks for the start of
// the next line. What goes to the next line keeps the style it had.
TEST_F(TextWrapperTest, WrappedLinesBreakAtBlanksAndInsideOnlyWordsWiderThanTheLine)
{
    const struct {
        const char* text;
        double width;
        const char* expected; // the lines' glyphs (as glyphText) joined by "|"
    } cases[] = {
        {"ab cd ef", 30, "ab|cd|ef"},
        {"a bcde f", 30, "a|bcde|f"},
        {"abcdefghij k", 30, "abcd|efgh|ij k"},
        {"ab /home/a/bcdefg", 50, "ab|/home/|a/|bcdefg"},
        {"C:\\Users\\abcdefg", 50, "C:\\|Users\\|abcdefg"},
        {"abcd;", 30, "abc|d;"},
        {"abc';", 30, "ab|c';"},
        {";;;;;", 30, ";;;;|;"},
        {"/ab/'", 30, "/ab|/'"},
        {"/ab/).", 30, "/ab|/)."},
        {"/ab/).", 35, "/ab|/)."},
        {"//averyveryverylongfoldername/x", 50, "//avery|veryver|ylongfo|ldernam|e/x"},
        {"//'abcdefgh", 50, "//'abcd|efgh"},
        {"'/averyveryverylongfoldername/x'", 50, "'/avery|veryver|ylongfo|ldernam|e/x'"},
        {"(/averyveryverylongfoldername/x)", 50, "(/avery|veryver|ylongfo|ldernam|e/x)"},
        // Every blank at a break goes, with tags between them; a word that
        // fits is never split, also behind leading blanks.
        {"abcd  efgh", 30, "abcd|efgh"},
        {"abcd   efgh ijkl", 30, "abcd|efgh|ijkl"},
        {"ab [B] cdef", 30, "ab|c/Bd/Be/Bf/B"},
        {"abcd   ", 30, "abcd"},
        {"abcd   [BR]x", 30, "abcd|x"},
        {"abcd [BR][BR]x", 30, "abcd||x"},
        {" abcd", 30, "abcd"},
        {"  abcd ef", 30, "abcd|ef"},
        {" ab cd", 30, " ab|cd"},
        {"ab[BR] cdef", 30, "ab|cdef"},
        {"        ", 30, ""},
        {"ab\t\tcdef", 30, "ab|cdef"},
        // The style in force where the scan goes back to the break.
        {"[B]abcd[/B].", 30, "a/Bb/Bc/B|d/B."},
        {"[B]ab c[/B]d", 30, "a/Bb/B|c/Bd"},
        {"[C2]ab c[/C2]d", 30, "a^2b^2|c^2d"},
        {"[SUP]ab c[/SUP]d", 30, "a/S@8.5b/S@8.5|c/S@8.5d"},
        {"[C1]ab/c[/C1]de", 30, "a^1b^1/^1|c^1de"},
        // The two messages of the report, on a line of 38 characters.
        {"The file '/home/a.long.name/.config/Tarvelo/Audio Plug-Ins/Miravel/shared-banks' could not be read.", 270,
         "The file|'/home/a.long.name/.config/Tarvelo/|Audio Plug-Ins/Miravel/shared-banks'|could not be read."},
        {"It was set aside as '/tmp/cfg/Tarvelo/Audio Plug-Ins/Miravel/shared-banks.damaged'; the factory lists are "
         "shown.",
         270, "It was set aside as|'/tmp/cfg/Tarvelo/Audio|Plug-Ins/Miravel/|shared-banks.damaged'; the factory|lists are "
              "shown."},
    };
    wrapper.setWrapped(true);
    wrapper.setAlignment(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        setText({c.text});
        wrapper.setViewWidth(c.width);
        const CTextWrapper::CParagraph& paragraph = *wrapper.getParagraph(0);
        std::string lines;
        for (const CTextWrapper::CLine* line : paragraph.lines) {
            if (!lines.empty())
                lines += '|';
            for (const CTextWrapper::CGlyph& glyph : line->glyphs)
                lines += glyphText(paragraph, glyph);
            EXPECT_LE(line->width, c.width + 1.0) << "a line runs past the edge";
        }
        EXPECT_EQ(lines, c.expected);
    }
}

// A tab takes a blank's width; a character the font lacks (the test font has
// the codes 32 to 126) shows as "?" in the font of its style, one for each
// character (a surrogate pair, or a half without its partner), so that a
// path or a name keeps its length; control characters (C0, DEL, C1) stay
// invisible. A password shows one "*" for each character.
TEST_F(TextWrapperTest, CharactersWithoutAGlyphShowAStandIn)
{
    const struct {
        const char16_t* text;
        const char* expected;
        bool password = false;
    } cases[] = {
        {u"a\tb", "0 x0 y0 h17 w18: a   b => 18 x 17"},
        {u"/a\u20ACb/", "0 x0 y0 h17 w35: / a ? b / => 35 x 17"},
        {u"[B]\u00BB", "0 x0 y0 h17 w7: ?/B => 7 x 17"},
        {u"\u4E2D\u6587", "0 x0 y0 h17 w14: ? ? => 14 x 17"},
        {u"a\rb", "0 x0 y0 h17 w14: a b => 14 x 17"},
        {u"a\u007F\u0080\u0085\u009Fb", "0 x0 y0 h17 w14: a b => 14 x 17"},
        {u"\u009F\u00A0", "0 x0 y0 h17 w7: ? => 7 x 17"},
        {u"a\U0001F600b", "0 x0 y0 h17 w21: a ? b => 21 x 17"},
        {u"\U0001F600\U0010FFFF", "0 x0 y0 h17 w14: ? ? => 14 x 17"},
        {u"a\xD83D", "0 x0 y0 h17 w14: a ? => 14 x 17"},
        {u"\xDE00\xD83D" u"b", "0 x0 y0 h17 w21: ? ? b => 21 x 17"},
        {u"a\U0001F600[B]", "0 x0 y0 h17 w35: * * * * * => 35 x 17", true},
    };
    wrapper.setViewWidth(100);
    wrapper.setAlignment(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        wrapper.isPassword = c.password;
        wrapper.clear();
        wrapper.appendParagraph(CDualString(c.text));
        EXPECT_EQ(describe(), c.expected);
    }
}

TEST_F(TextWrapperTest, LinesAreFoundByTheirY)
{
    setText({"a[BR]b", "[IMG=is.button#HR:Action]", "c"});
    wrapper.setViewWidth(100);
    wrapper.setVerticalTop(0);
    wrapper.setViewHeight(100);
    wrapper.layout();
    // Lines at y 24, 41 (the rule at 58, 2 high) and 60.
    EXPECT_EQ(wrapper.lineAt(45, false), wrapper.getParagraph(0)->lines[1]);
    EXPECT_EQ(wrapper.lineAt(24, false), wrapper.getParagraph(0)->lines[0]);
    EXPECT_EQ(wrapper.lineAt(23.9, false), nullptr);
    EXPECT_EQ(wrapper.lineAt(59, false), nullptr) << "a rule is no line";
    EXPECT_EQ(wrapper.lineAt(59, true), wrapper.getParagraph(1)->lines[0]);
    EXPECT_EQ(wrapper.lineAt(77, false), nullptr);
    EXPECT_EQ(wrapper.lineAt(-1, false), nullptr);

    setText({"a"});
    EXPECT_EQ(wrapper.lineAt(-50, false), wrapper.getParagraph(0)->lines[0]) << "a single line lies under every y";
}

TEST_F(TextWrapperTest, OnlyDirtyParagraphsAreParsedAgain)
{
    setText({"a", "b", "c"});
    wrapper.setViewWidth(100);
    wrapper.layout();
    std::int64_t before = wrapper.parseCount;
    wrapper.setParagraph(1, CDualString("x"));
    wrapper.layout();
    EXPECT_EQ(wrapper.parseCount - before, 1);

    before = wrapper.parseCount;
    wrapper.setViewWidth(50);
    wrapper.layout();
    EXPECT_EQ(wrapper.parseCount - before, 3);

    before = wrapper.parseCount;
    wrapper.setParagraphSpacing(4);
    wrapper.setViewWidth(50 + 1e-17);
    wrapper.layout();
    EXPECT_EQ(wrapper.parseCount - before, 0);
    EXPECT_EQ(wrapper.getParagraph(1)->lines[0]->y, 21);

    before = wrapper.parseCount;
    wrapper.setActiveParagraph(2);
    EXPECT_EQ(owner.relayouts, 1);
    wrapper.layout();
    EXPECT_EQ(wrapper.parseCount - before, 1);
}

TEST_F(TextWrapperTest, FontMetricsFollowTheScale)
{
    EXPECT_EQ(wrapper.ascent, 14);
    EXPECT_EQ(wrapper.descent, 3);
    EXPECT_EQ(wrapper.capHeight, 11);
    EXPECT_EQ(wrapper.fonts[1], wrapper.fonts[3]) << "an empty place takes the regular font";

    const double savedScale = uiScale;
    uiScale = 1.25;
    EXPECT_EQ(wrapper.setFontObject(fontObject), nullptr);
    uiScale = savedScale;
    EXPECT_EQ(wrapper.ascent, 18);
    EXPECT_EQ(wrapper.descent, 4);
    EXPECT_EQ(wrapper.capHeight, 14);

    const Strings lines = entries(wrapper.setFontObject(nullptr));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Font object is empty.");
    EXPECT_NE(lines[1].find("UI/CTextWrapper.cpp( "), std::string::npos) << lines[1];
    EXPECT_EQ(wrapper.ascent, 18) << "nothing changes";
}

// ---- Editing ----

struct Key {
    std::int32_t code;
    bool ctrl = false;
    bool shift = false;
    bool character = false; // code is a typed character's, not a key code
};

constexpr Key typed(std::int32_t code)
{
    return {code, false, false, true};
}

constexpr Key ctrl(std::int32_t code)
{
    return {code, true, false};
}
constexpr Key shift(std::int32_t code)
{
    return {code, false, true};
}

class TextEditingTest : public TextWrapperTest {
protected:
    void SetUp() override
    {
        TextWrapperTest::SetUp();
        wrapper.setViewWidth(100);
        wrapper.setAlignment(1);
    }

    void placeCaret(int paragraph, int index)
    {
        wrapper.positionAtIndex(paragraph, index, wrapper.cursor, false, true, false);
        wrapper.collapseSelection(false);
    }

    std::string pos(const CTextWrapper::CTextPos& at)
    {
        const CTextWrapper::CLine* line = wrapper.lineAt(at.y, true);
        return line == nullptr ? "none" : std::to_string(line->paragraph) + ":" + std::to_string(at.index);
    }

    // "texts (joined by |, line breaks as ~) caret [selection start-end]"
    std::string state()
    {
        std::string out;
        for (int p = 0; p < wrapper.paragraphCount(); ++p) {
            std::string text = str(wrapper.getParagraph(p)->text);
            for (char& ch : text)
                if (ch == '\n')
                    ch = '~';
            if (p > 0)
                out += '|';
            out += text;
        }
        out += ' ';
        out += pos(wrapper.cursor);
        if (!wrapper.isSelectionEmpty()) {
            out += " [";
            out += pos(wrapper.selectionStart);
            out += '-';
            out += pos(wrapper.selectionEnd);
            out += ']';
        }
        return out;
    }

    bool press(std::vector<Key> keys)
    {
        bool done = false;
        for (const Key& key : keys)
            wrapper.handleKey(key.code, key.character, key.ctrl, key.shift, done);
        return done;
    }

    void type(const char* text)
    {
        bool done = false;
        for (const char* c = text; *c != 0; ++c)
            wrapper.handleKey(static_cast<unsigned char>(*c), true, false, false, done);
    }
};

TEST_F(TextEditingTest, KeysMoveSelectAndEdit)
{
    using namespace textKey;
    struct Case {
        std::vector<const char*> texts;
        int paragraph;
        int index;
        double width;
        std::vector<Key> keys;
        const char* expected;
    };
    const Case cases[] = {
        {{"ab", "cd"}, 1, 0, 100, {{backspace}}, "abcd 0:2"},
        {{"ab", "cd"}, 0, 2, 100, {{del}}, "abcd 0:2"},
        {{"ab"}, 0, 0, 100, {{backspace}}, "ab 0:0"},
        {{"ab"}, 0, 2, 100, {{del}}, "ab 0:2"},
        {{"ab", "cd"}, 0, 2, 100, {{right}}, "ab|cd 1:0"},
        {{"ab", "cd"}, 1, 0, 100, {{left}}, "ab|cd 0:2"},
        {{"abc def"}, 0, 5, 30, {{left}}, "abc def 0:4"},
        {{"abc def"}, 0, 0, 100, {ctrl(right)}, "abc def 0:3"},
        {{"abc def"}, 0, 7, 100, {ctrl(left)}, "abc def 0:4"},
        {{"abc def"}, 0, 7, 100, {ctrl(backspace)}, "abc  0:4"},
        {{"abcd"}, 0, 1, 100, {shift(right), shift(right)}, "abcd 0:3 [0:1-0:3]"},
        {{"abcd"}, 0, 1, 100, {shift(right), shift(right), {right}}, "abcd 0:4"},
        {{"ab", "cd", "ef"}, 0, 1, 100, {{up}}, "ab|cd|ef 0:0"},
        {{"ab", "cd", "ef"}, 2, 1, 100, {{down}}, "ab|cd|ef 2:2"},
        {{"ab", "cd", "ef"}, 2, 1, 100, {{up}, {up}, {down}}, "ab|cd|ef 1:1"},
        {{"ab", "cd", "ef"}, 1, 1, 100, {{home}}, "ab|cd|ef 1:0"},
        {{"ab", "cd", "ef"}, 1, 1, 100, {{end}}, "ab|cd|ef 1:2"},
        {{"ab", "cd", "ef"}, 1, 1, 100, {ctrl(home)}, "ab|cd|ef 0:0"},
        {{"ab", "cd", "ef"}, 1, 1, 100, {ctrl(end)}, "ab|cd|ef 2:2"},
        {{"ab", "cd", "ef"}, 2, 1, 100, {{pageUp}}, "ab|cd|ef 0:1"},
        {{"ab", "cd", "ef"}, 0, 1, 100, {{pageDown}}, "ab|cd|ef 2:1"},
        {{"abcd"}, 0, 1, 100, {shift(right), shift(right), typed('x')}, "axd 0:2"},
        {{"ab"}, 0, 1, 100, {{tab}}, "a    b 0:5"},
        {{"ab"}, 0, 1, 100, {ctrl(enter)}, "a~b 0:2"},
        {{"ab"}, 0, 1, 100, {{enter}}, "a|b 1:0"},
        {{"ab", "cd"}, 0, 1, 100, {{selectAll}}, "ab|cd 0:2 [0:0-1:2]"},
        {{"ab", "cd"}, 0, 1, 100, {{selectAll}, {del}}, " 0:0"},
        {{"ab"}, 0, 1, 100, {{0x7F02}, {-5}}, "ab 0:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        setText(c.texts);
        wrapper.setViewWidth(c.width);
        wrapper.setWrapped(c.width < 100);
        placeCaret(c.paragraph, c.index);
        EXPECT_FALSE(press(c.keys));
        EXPECT_EQ(state(), c.expected);
    }
}

// A character outside the Basic Multilingual Plane is two code units (a
// surrogate pair) but one character to the caret, the pointer and the
// editing keys: no position falls between its halves.
TEST_F(TextEditingTest, ASurrogatePairIsOneCharacter)
{
    using namespace textKey;
    const char16_t* const inside = u"a\U0001F600b"; // the pair at 1 and 2
    const char16_t* const last = u"a\U0001F600";
    struct Case {
        const char16_t* text;
        int index;
        std::vector<Key> keys;
        const char16_t* expectedText;
        const char* expected; // the caret [the selection]
    };
    const Case cases[] = {
        {inside, 2, {}, inside, "0:3"},
        {last, 2, {}, last, "0:3"},
        {inside, 1, {{right}}, inside, "0:3"},
        {inside, 3, {{left}}, inside, "0:1"},
        {last, 1, {{right}}, last, "0:3"},
        {last, 3, {{left}}, last, "0:1"},
        {last, 0, {{end}}, last, "0:3"},
        {inside, 1, {shift(right)}, inside, "0:3 [0:1-0:3]"},
        {inside, 3, {{backspace}}, u"ab", "0:1"},
        {inside, 1, {{del}}, u"ab", "0:1"},
        {last, 1, {{del}}, u"a", "0:1"},
        {inside, 1, {shift(right), typed('x')}, u"axb", "0:2"},
    };
    const auto caret = [this] {
        std::string out = pos(wrapper.cursor);
        if (!wrapper.isSelectionEmpty())
            out += " [" + pos(wrapper.selectionStart) + "-" + pos(wrapper.selectionEnd) + "]";
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        setText({""});
        wrapper.setParagraph(0, CDualString(c.text));
        placeCaret(0, c.index);
        EXPECT_FALSE(press(c.keys));
        EXPECT_EQ(unitsOf(wrapper.getParagraph(0)->text), std::u16string(c.expectedText));
        EXPECT_EQ(caret(), c.expected);
    }
    // Either half of the pair's glyph (x 7 to 14), and past it.
    setText({""});
    wrapper.setParagraph(0, CDualString(last));
    for (const auto& [x, expected] : {std::pair<double, const char*>{9, "0:1"}, {12, "0:3"}, {60, "0:3"}}) {
        wrapper.pressAt(x, 5, false);
        EXPECT_EQ(caret(), expected) << x;
    }
    // A length limit takes a pair whole or leaves it out.
    wrapper.maxParagraphLength = 2;
    wrapper.setParagraph(0, CDualString(inside));
    EXPECT_EQ(unitsOf(wrapper.getParagraph(0)->text), u"a");
    wrapper.setParagraph(0, CDualString(u"a"));
    placeCaret(0, 1);
    wrapper.insertText(CDualString(u"\U0001F600"), true);
    EXPECT_EQ(unitsOf(wrapper.getParagraph(0)->text), u"a");
}

TEST_F(TextEditingTest, EscapeEndsTheEditAndReadOnlyTakesNoKeys)
{
    setText({"ab"});
    placeCaret(0, 1);
    EXPECT_TRUE(press({{textKey::escape}}));
    EXPECT_TRUE(wrapper.isEditCancelled);

    wrapper.isReadOnly = true;
    wrapper.cursorVisible = false;
    type("x");
    EXPECT_FALSE(press({{textKey::backspace}, {textKey::paste}}));
    EXPECT_EQ(state(), "ab 0:1");
    EXPECT_TRUE(wrapper.cursorVisible);
}

TEST_F(TextEditingTest, LimitsAndAcceptedCharacters)
{
    setText({""});
    placeCaret(0, 0);
    wrapper.maxParagraphLength = 3;
    type("abcd");
    EXPECT_EQ(state(), "abc 0:3");

    setText({""});
    wrapper.maxParagraphLength = 0;
    wrapper.setAcceptChars(CDualString("0123456789.,-"));
    placeCaret(0, 0);
    type("1a2");
    EXPECT_EQ(state(), "12 0:2");
}

TEST_F(TextEditingTest, UndoAndRedo)
{
    CTextWrapper fresh(&owner);
    ASSERT_EQ(fresh.setFontObject(fontObject), nullptr);
    fresh.setViewWidth(100);
    fresh.appendParagraph(CDualString());
    fresh.positionAtIndex(0, 0, fresh.cursor, false, true, false);
    bool done = false;
    for (char ch : std::string("ab cd"))
        fresh.handleKey(ch, true, false, false, done);
    auto text = [&fresh] { return str(fresh.getParagraph(0)->text); };
    fresh.handleKey(textKey::undo, false, true, false, done);
    EXPECT_EQ(text(), "ab");
    fresh.handleKey(textKey::undo, false, true, false, done);
    EXPECT_EQ(text(), "ab") << "no earlier snapshot";
    fresh.handleKey(textKey::redo, false, true, false, done);
    EXPECT_EQ(text(), "ab cd");
    EXPECT_EQ(fresh.cursor.index, 5);
    fresh.handleKey(textKey::redo, false, true, false, done);
    EXPECT_EQ(text(), "ab cd");

    // Three snapshots back and forward again.
    for (char ch : std::string(" e f g"))
        fresh.handleKey(ch, true, false, false, done);
    EXPECT_EQ(text(), "ab cd e f g");
    const char* backwards[] = {"ab cd e f", "ab cd e", "ab cd"};
    for (const char* expected : backwards) {
        fresh.handleKey(textKey::undo, false, true, false, done);
        EXPECT_EQ(text(), expected);
    }
    const char* forwards[] = {"ab cd e", "ab cd e f", "ab cd e f g", "ab cd e f g"};
    for (const char* expected : forwards) {
        fresh.handleKey(textKey::redo, false, true, false, done);
        EXPECT_EQ(text(), expected);
    }

    // Typing after an undo drops the redo states.
    fresh.handleKey(textKey::undo, false, true, false, done);
    fresh.handleKey('h', true, false, false, done);
    EXPECT_EQ(text(), "ab cd e fh");
    fresh.handleKey(textKey::redo, false, true, false, done);
    EXPECT_EQ(text(), "ab cd e fh");
}

TEST_F(TextEditingTest, UndoAfterAWidthChangeKeepsTheCaretInItsParagraph)
{
    // "aaaa bbbb" wraps after the blank at 40 pixels: the snapshot sees the
    // caret on the text's second line, which at 1000 pixels is "x"'s line.
    setText({"aaaa bbbb", "x"});
    wrapper.setWrapped(true);
    wrapper.setViewWidth(40);
    placeCaret(0, 7);
    type(" ");
    wrapper.setViewWidth(1000);
    wrapper.refreshCursor();
    press({{textKey::undo, true}});
    EXPECT_EQ(state(), "aaaa bbbb|x 0:7");
}

TEST_F(TextEditingTest, TheHistoryKeepsTheNewestHundredSnapshots)
{
    setText({""});
    placeCaret(0, 0);
    for (int i = 0; i < 101; ++i)
        type("a ");
    EXPECT_EQ(wrapper.undoSteps.count(), CTextWrapper::maxUndoSteps);
    EXPECT_EQ(wrapper.undoIndex, CTextWrapper::maxUndoSteps - 1);
    EXPECT_EQ(str(*wrapper.undoSteps[0]->texts[0]), "a a") << "the first snapshot went";
    for (int i = 0; i < 120; ++i)
        press({{textKey::undo}});
    // The first undo keeps the current text for redo, which drops one more.
    EXPECT_EQ(str(wrapper.getParagraph(0)->text), "a a a");
    for (int i = 0; i < 120; ++i)
        press({{textKey::redo}});
    EXPECT_EQ(wrapper.getParagraph(0)->text.length(), 202);
}

TEST_F(TextEditingTest, CopyAndPasteThroughTheClipboard)
{
    setText({"xfirst", "second\n"});
    placeCaret(0, 1);
    wrapper.selectionEnd = wrapper.cursor;
    wrapper.positionAtIndex(1, 7, wrapper.selectionEnd, false, false, false);
    wrapper.copy();
    CDualString clip;
    clipboardGetText(clip);
    EXPECT_EQ(str(clip), "first\r\nsecond[BR]");

    setText({"ab"});
    placeCaret(0, 1);
    press({{textKey::paste}});
    EXPECT_EQ(state(), "afirst|second~b 1:7");
    EXPECT_GE(owner.wholeInvalidations, 1);

    const struct {
        const char* clip;
        const char* accept;
        int maxLength;
        const char* expected;
    } pastes[] = {
        {"one\n\n\ntwo\n", "", 0, "one|two 1:3"},
        {"one\r\ntwo", "", 0, "one|two 1:3"},
        {"1a2\n", "0123456789", 0, "12 0:2"},
        {"abcde", "", 3, "abc 0:3"},
        {"", "", 0, " 0:0"},
    };
    for (const auto& p : pastes) {
        SCOPED_TRACE(p.clip);
        clipboardSetText(CDualString(p.clip));
        setText({""});
        wrapper.setAcceptChars(CDualString(p.accept));
        wrapper.maxParagraphLength = p.maxLength;
        placeCaret(0, 0);
        press({{textKey::paste}});
        EXPECT_EQ(state(), p.expected);
    }
}

// A typed character goes in as its paste puts it in, whatever its code:
// those of the internal key codes' values and one above U+FFFF (a pair) are
// inserted, one the accept list lacks is left out, and under a length limit
// a pair goes in whole or not at all.
TEST_F(TextEditingTest, TypedCharactersGoInAsTheirPasteDoes)
{
    const struct {
        const char16_t* text;
        const char* accept;
        int maxLength;
        const char16_t* expected; // typed or pasted after "ab"
    } cases[] = {
        {u"\u7F04\u7F0B", "", 0, u"ab\u7F04\u7F0B"},
        {u"\u7F01\u7F06\u7F17\u7F19", "", 0, u"ab\u7F01\u7F06\u7F17\u7F19"},
        {u"\U0001F600x", "", 0, u"ab\U0001F600x"},
        {u"\u7F04a", "ab", 0, u"aba"},
        {u"\U0001F600", "", 3, u"ab"},
        {u"\u7F04\u7F0B", "", 3, u"ab\u7F04"},
    };
    for (const auto& c : cases) {
        const CDualString text(c.text);
        SCOPED_TRACE(str(text));
        for (const bool isPaste : {false, true}) {
            setText({"ab"});
            wrapper.setAcceptChars(CDualString(c.accept));
            wrapper.maxParagraphLength = c.maxLength;
            placeCaret(0, 2);
            if (isPaste) {
                clipboardSetText(text);
                press({{textKey::paste}});
            } else {
                for (std::int32_t i = 0; i < text.length(); i += characterUnits(text, i))
                    press({typed(static_cast<std::int32_t>(codePointAt(text, i)))});
            }
            EXPECT_EQ(unitsOf(wrapper.getParagraph(0)->text), std::u16string(c.expected)) << (isPaste ? "pasted" : "typed");
            EXPECT_EQ(pos(wrapper.cursor), "0:" + std::to_string(std::u16string(c.expected).size()));
        }
    }
}

TEST_F(TextEditingTest, PointerPlacesSelectsAndDrags)
{
    setText({"abc", "def ghi", "[N/A]off", "[IMG=is.button#HR:Action]", "xyz"});
    wrapper.isParagraphSelectable = true;
    wrapper.isParagraphHoverable = true;
    wrapper.layout();
    // Lines: 0 at y 0, 1 at 17, 2 at 34, the rule at 51 (2 high), 4 at 53.
    wrapper.pressAt(8, 20, false);
    EXPECT_EQ(state(), "abc|def ghi|off|[IMG=is.button#HR:Action]|xyz 1:1");
    wrapper.trackPointer(30, 20, true);
    EXPECT_EQ(pos(wrapper.selectionEnd), "1:5");
    EXPECT_EQ(wrapper.selectionRects[0].x, 7);
    EXPECT_EQ(wrapper.selectionRects[0].width, 26);
    EXPECT_EQ(wrapper.hoverParagraph, 1);
    wrapper.trackPointer(18, 55, true);
    EXPECT_EQ(pos(wrapper.selectionEnd), "4:3");
    // Over three lines: the first line's rest, the block between, the last line's start.
    EXPECT_EQ(wrapper.selectionRects[0].y, 17);
    EXPECT_EQ(wrapper.selectionRects[0].width, 93);
    EXPECT_EQ(wrapper.selectionRects[1].y, 34);
    EXPECT_EQ(wrapper.selectionRects[1].height, 19);
    EXPECT_EQ(wrapper.selectionRects[2].width, 22);

    // Disabled and rule paragraphs take no press and no selection.
    wrapper.pressAt(5, 40, false);
    wrapper.pressAt(5, 52, false);
    EXPECT_EQ(pos(wrapper.cursor), "1:1");
    wrapper.selectParagraphAt(5, 40);
    EXPECT_EQ(wrapper.selectedParagraph, -1);
    wrapper.selectParagraphAt(5, 5);
    EXPECT_EQ(wrapper.selectedParagraph, 0);
    EXPECT_FALSE(wrapper.setSelectedParagraph(2));
    EXPECT_EQ(wrapper.selectedParagraph, 0);
    wrapper.trackPointer(5, 40, false);
    EXPECT_EQ(wrapper.hoverParagraph, -1);

    // A double click selects all with the caret at the end of the top line.
    wrapper.pressAt(5, 5, true);
    EXPECT_EQ(pos(wrapper.cursor), "0:3");
    EXPECT_EQ(pos(wrapper.selectionStart), "0:0");
    EXPECT_EQ(pos(wrapper.selectionEnd), "4:3");
}

// A selected or hovered row is redrawn where its lines are: the spacing
// before every row but the first lies above them.
TEST_F(TextEditingTest, RowsAreRedrawnWhereTheirLinesAre)
{
    setText({"abc", "def", "ghi"});
    wrapper.setParagraphSpacing(4);
    wrapper.isParagraphSelectable = true;
    wrapper.isParagraphHoverable = true;
    wrapper.layout();
    // Rows of 17: the first at 0, the second's line at 21, the third's at 42.
    struct Case {
        const char* name;
        std::function<void()> act;
        double y;
    };
    const Case cases[] = {
        {"selected first row", [&] { wrapper.setSelectedParagraph(0); }, 0},
        {"selected third row", [&] { wrapper.setSelectedParagraph(2); }, 42},
        {"hovered second row", [&] { wrapper.trackPointer(5, 30, false); }, 21},
    };
    for (const Case& c : cases) {
        owner.rects.clear();
        c.act();
        ASSERT_FALSE(owner.rects.empty()) << c.name;
        const CTextWrapper::CRect& rect = owner.rects.back();
        EXPECT_EQ(rect.x, -4) << c.name;
        EXPECT_EQ(rect.y, c.y) << c.name;
        EXPECT_EQ(rect.width, 108) << c.name;
        EXPECT_EQ(rect.height, 18) << c.name;
    }
}

TEST_F(TextEditingTest, FocusBlinkAndRedrawRectangles)
{
    setText({"ab"});
    wrapper.beginEdit(true, true);
    EXPECT_TRUE(wrapper.selectAllPending);
    EXPECT_EQ(state(), "ab 0:2 [0:0-0:2]");
    wrapper.blinkCursor();
    EXPECT_TRUE(wrapper.cursorVisible) << "the first tick after a key is skipped";
    owner.rects.clear();
    owner.highlightUpdates = 0;
    wrapper.blinkCursor();
    EXPECT_FALSE(wrapper.cursorVisible);
    ASSERT_EQ(owner.rects.size(), 1u);
    EXPECT_EQ(owner.rects[0].x, 14);
    EXPECT_EQ(owner.rects[0].width, 2);
    EXPECT_EQ(owner.rects[0].height, 17);
    EXPECT_EQ(owner.highlightUpdates, 1);

    wrapper.endEdit();
    EXPECT_EQ(wrapper.cursor.y, -1);
    EXPECT_TRUE(wrapper.isSelectionEmpty());
}

} // namespace
} // namespace drl
