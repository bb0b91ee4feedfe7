// Text views: settings and life (edit-box flags, tab groups, fonts, titles,
// colours, alignment, the height limit from an item count, a failed init),
// text sources and the selection kept inside them, layout updates (height
// limit, compact size, a list held at whole lines scrolled by whole lines), drawing, and the interaction: focus and keys, tab
// navigation, list releases, edit boxes and virtual keyboard keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Core/Application.h"
#include "Core/CTimer.h"
#include "Platform/CClipboard.h"
#include "UI/CDynList.h"
#include "UI/CGlobalSettings.h"
#include "UI/CTextView.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/UIClock.h"
#include "UI/TextTestGraphics.h"
#include "UI/ViewTestSupport.h"

namespace drl {
namespace {

using namespace test;

// prefix followed by n; appended piece by piece (the Windows cross
// compiler's overlap check rejects a literal + std::string).
std::string numbered(const char* prefix, int n)
{
    // Gives each looped case its own object name, for example numbered("v", 3) yields "v3", so one
    // case's view never shares a name or a path such as ui.win.v3 with another case's view.
    std::string text(prefix);
    text += std::to_string(n);
    return text;
}

// A dynamic list of fixed items; item 1 unavailable, item 2 active and
// opening a child list.
class CTestDynList : public CObject, public CDynList {
public:
    // Adds "Alpha", "Beta" and "Gamma" to the output in that order for any listId, then marks
    // index 1 ("Beta") unavailable for that list id; DynamicListSourceMarksUnavailableItems
    // expects that mark to show as paragraph 1 being disabled.
    void getItems(std::int32_t listId, CDualStringList& out) override
    {
        for (const char* text : {"Alpha", "Beta", "Gamma"})
            out.addCopy(text);
        setItemNotAvailable(listId, 1);
    }
    // Reports index 2 ("Gamma") as active for every list id; the view turns it into the wrapper's
    // activeParagraph.
    std::int32_t getActiveIndex(std::int32_t /*listId*/) override { return 2; }
    // Maps the top level (parent -1) to list id 0, which the view keeps as dynamicListId. Below
    // that, only item 2 has a child list, with id 7, and every other item returns -1 for none. For
    // example, a release on "Gamma" in list 0 asks for a sub-list whose parent id is 0 and whose
    // parent item is 2.
    std::int32_t getChildListId(std::int32_t parent, std::int32_t item) override
    {
        return parent == -1 ? 0 : (item == 2 ? 7 : -1);
    }
};

// A view that records the deferred layout-pass actions.
class CDeferringTextView : public CTextView {
public:
    // Records the call instead of making a box and reports no error, so LayoutUpdates can check
    // how often and in which order the layout pass runs the deferred edit-box action.
    CErrorList* createTempEditBox() override
    {
        actions.push_back("edit box");
        return nullptr;
    }
    // Records the call and reports success without opening any keyboard, so the same test can see
    // that this action runs after the edit box.
    CErrorList* openVirtualKeyboard() override
    {
        actions.push_back("keyboard");
        return nullptr;
    }
    std::vector<std::string> actions;
};

// --- Interaction -------------------------------------------------------------------------------

// The window of the interaction tests: records focus requests, "focus-lost",
// "reset-auto-click" and the "popup-result" it receives as a popup's receiver.
class CFocusWindow : public CObject {
public:
    // Logs "focus <view> tab=<n>" from the event's key-focus-view and is-tab entries, with -1 as
    // getInt's fallback for is-tab. An empty view name gives two spaces, as in "focus  tab=0" when
    // Enter gives up the focus.
    CErrorList* onChangeKeyFocus(CAttrMap& params)
    {
        std::string line("focus ");
        line += str(params.at("key-focus-view").toString());
        line += " tab=";
        line += std::to_string(params.at("is-tab").getInt(-1));
        log.push_back(line);
        return nullptr;
    }
    CErrorList* onFocusLost()
    {
        log.push_back("focus-lost");
        return nullptr;
    }
    CErrorList* onResetAutoClick()
    {
        log.push_back("reset-auto-click");
        return nullptr;
    }
    // Formats the three parameters that come with a popup result; ReleaseSelectsAndDelivers
    // expects "popup-result 1 b -1" for a click on the second item of a value list. The -9
    // fallbacks make a missing index or list id visible in the log.
    CErrorList* onPopupResult(CAttrMap& params)
    {
        std::string line("popup-result ");
        line += std::to_string(params.at("index").getInt(-9));
        line += " ";
        line += str(params.at("text").toString());
        line += " ";
        line += std::to_string(params.at("list-id").getInt(-9));
        log.push_back(line);
        return nullptr;
    }
    DRL_EVENT_HANDLER(CFocusWindow, onChangeKeyFocus)
    DRL_EVENT_HANDLER_NO_PARAMS(CFocusWindow, onFocusLost)
    DRL_EVENT_HANDLER_NO_PARAMS(CFocusWindow, onResetAutoClick)
    DRL_EVENT_HANDLER(CFocusWindow, onPopupResult)
    static void registerMembers(CClassDescriptor* descriptor)
    {
        // Registers the base members first, then binds each event name to the handler the macros
        // above go with. The tests route views to this window through ui.win's window attribute or
        // through a result target's opener attribute.
        CObject::registerMembers(descriptor);
        descriptor->setEventHandler("change-key-focus", &onChangeKeyFocusHandler);
        descriptor->setEventHandler("focus-lost", &onFocusLostHandler);
        descriptor->setEventHandler("reset-auto-click", &onResetAutoClickHandler);
        descriptor->setEventHandler("popup-result", &onPopupResultHandler);
    }
    // Every event received, in arrival order; tests clear it before the step they check.
    std::vector<std::string> log;
};

// A text view that records the key codes it is asked to handle, a typed
// character's as its code point negated.
class CKeyTextView : public CTextView {
public:
    // Records the key instead of acting on it: a character comes as its negated code point, so a
    // typed 'q' is stored as -113, while a control key such as Enter keeps its positive code.
    // VirtualKeyboardKeys compares these lists to see how each on-screen key was translated.
    CErrorList* onKeyPress(CAttrMap& params) override
    {
        const int code = params.at("keycode").getInt(0);
        keys.push_back(params.at("is-character").getBool(false) ? -code : code);
        return nullptr;
    }
    std::vector<int> keys;
};

// A text view that records the popup requests it makes ("popup-toggle" and
// its parameters) and the "close-window" it runs, opening no window.
class CPopupTextView : public CTextView {
public:
    // Copies each parameter as text into one map per request. An empty map is a request with no
    // parameters, which the tests read as closing the popup that is open; a map holding popup-tag
    // is a request to open one.
    CErrorList* onPopupToggle(CAttrMap& params) override
    {
        std::map<std::string, std::string> entry;
        for (auto it = params.begin(); it != params.end(); ++it)
            entry[str(it->key)] = str(it->value.toString());
        toggles.push_back(entry);
        return nullptr;
    }
    // Counts close requests without closing anything, so the view stays in place for the next
    // click.
    CErrorList* onCloseWindow() override
    {
        ++closes;
        return nullptr;
    }
    std::vector<std::map<std::string, std::string>> toggles;
    int closes = 0;
};

// Fixture for all text-view tests. On top of the view tree from ViewTreeTest it provides the test
// font at ui.font and a listener at ui.events. It also has helpers that make views, read their
// paragraphs, point at a paragraph and build value lists.
class TextViewTest : public ViewTreeTest {
protected:
    static void SetUpTestSuite()
    {
        ViewTreeTest::SetUpTestSuite();
        // Runs once per suite: the timer window class is set up with the test class prefix, and
        // each test class is registered under the tag that build and make use below. A failed init
        // stops the suite with the error's message.
        CErrorList* errors = timerWindowClass.init(testClassPrefix());
        ASSERT_EQ(errors, nullptr) << message(errors);
        registerOnce<CPopupTextView>("test:popup-text-view");
        registerOnce<CTestDynList>("test:dynlist");
        registerOnce<CDeferringTextView>("test:deferring-text-view");
        registerOnce<CFocusWindow>("test:focus-window");
        registerOnce<CKeyTextView>("test:key-text-view");
    }

    void SetUp() override
    {
        ViewTreeTest::SetUp();
        if (IsSkipped())
            return;
        // Every view's font-name points at ui.font, so a missing test font fails here rather than
        // inside each view's init. The listener at ui.events is the one the tests later hook with
        // listenObject.
        ui = root->findObject("ui");
        ASSERT_NE(testFontObject(ui, "font"), nullptr);
        events = dynamic_cast<CListener*>(build(ui, "test:listener", "events"));
    }

    CTextView* text(const char* name, AttrTexts attrs, CErrorList** errors = nullptr)
    {
        // Appends ui.font after the caller's attributes, so every view made here uses the test
        // font. Views are made under "win" with the ui:textview tag, and init's errors are handed
        // back through errors when the caller passes it.
        attrs.push_back({"font-name", "ui.font"});
        return make<CTextView>("win", name, attrs, errors, "ui:textview");
    }

    static std::vector<std::string> paragraphs(CTextView* view)
    {
        std::vector<std::string> out;
        // Lays the wrapper out before reading, so the returned strings are the paragraphs as they
        // stand after the latest change, one string per paragraph.
        view->wrapper->layout();
        for (int i = 0; i < view->wrapper->paragraphCount(); ++i)
            out.push_back(str(view->wrapper->getParagraph(i)->text));
        return out;
    }

    CPopupTextView* popupText(const char* name, AttrTexts attrs)
    {
        attrs.push_back({"font-name", "ui.font"});
        // Same as text() but with the recording popup view. The view-area pass run here gives the
        // paragraphs their tops, which pointerAt needs in order to aim at them.
        auto* view = make<CPopupTextView>("win", name, attrs, nullptr, "test:popup-text-view");
        EXPECT_EQ(view->updateViewArea(), nullptr);
        return view;
    }
    // A press-free release (or move) at a paragraph's left edge.
    static CErrorList* pointerAt(CTextView* view, const char* event, std::int32_t paragraph)
    {
        // x 5 lies near the left edge and top + 2 lies two pixels into the paragraph's first line,
        // so the event lands on that paragraph; no press comes first.
        CAttrMap params;
        params.at("x").setReal(5.0);
        params.at("y").setReal(view->wrapper->getParagraph(paragraph)->top + 2.0);
        return view->runEvent(event, params);
    }

    CValueList* valueList(const char* name, const std::vector<std::string>& items)
    {
        // Builds a manual value list at ui.<name>, the path views use as text-source, and copies
        // the items to fullItems as well, so both lists hold the same entries.
        auto* list = dynamic_cast<CValueList*>(build(ui, "ui:value-list-manual", name));
        for (const std::string& item : items)
            list->items.addCopy(item.c_str());
        list->fullItems.assign(list->items);
        return list;
    }

    CObject* ui = nullptr;
    CListener* events = nullptr;
};

TEST_F(TextViewTest, SettingsFromInit)
{
    CTextView* dbl = text("dbl", {{"is-editbox-on-dblclick", "true"},
                                  {"is-editbox-on-click", "true"},
                                  {"is-editbox-on-singleclick", "true"},
                                  {"disabled-paragraph-opacity", "0.33"},
                                  {"max-paragraph-length", "15"},
                                  {"is-read-only", "true"}});
    // The three edit-box triggers exclude each other: with all three given, only the double-click
    // one stays set, while a view given just the click flag keeps it.
    EXPECT_TRUE(dbl->isEditboxOnDblclick);
    EXPECT_FALSE(dbl->isEditboxOnClick);
    EXPECT_FALSE(dbl->isEditboxOnSingleclick);
    EXPECT_DOUBLE_EQ(dbl->disabledParagraphOpacity, 0.33);
    // Paragraph length and read-only are held by the wrapper, not by the view.
    EXPECT_EQ(dbl->wrapper->maxParagraphLength, 15);
    EXPECT_TRUE(dbl->wrapper->isReadOnly);
    CTextView* click = text("click", {{"is-editbox-on-click", "true"}});
    EXPECT_TRUE(click->isEditboxOnClick);
    EXPECT_FALSE(click->isEditboxOnSingleclick);
}

TEST_F(TextViewTest, TabGroupListsMembersInInitOrder)
{
    // Hooked before any member exists, on the list path derived from the group name: "a.b" under
    // ui.win becomes tab-group-value-list-a--b, with the dot turned into "--". The view stores the
    // path relative to the window, as .tab-group-value-list-a--b.
    events->listenObject("ui.win.tab-group-value-list-a--b", "values-changed", "tap");
    CTextView* first = text("first", {{"tab-group", "a.b"}, {"value-list-manual-tag", "test-tab-group"}});
    text("second", {{"tab-group", "a.b"}, {"value-list-manual-tag", "test-tab-group"}});
    EXPECT_EQ(str(first->tabGroupPath), ".tab-group-value-list-a--b");
    auto* list = dynamic_cast<CValueList*>(root->findObject("ui.win.tab-group-value-list-a--b"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items.count(), 2);
    EXPECT_EQ(str(*list->items[0]), "ui.win.first");
    EXPECT_EQ(str(*list->items[1]), "ui.win.second");
    // A duplicate of first's path is appended. Destroying first removes only the earliest entry,
    // leaving second and then the duplicate, and the cleared journal shows that exactly one
    // values-changed reached ui.events.
    list->items.addCopy("ui.win.first");
    journal().clear();
    CObject::destroyTree(first);
    ASSERT_EQ(list->items.count(), 2);
    EXPECT_EQ(str(*list->items[0]), "ui.win.second");
    EXPECT_EQ(str(*list->items[1]), "ui.win.first");
    EXPECT_EQ(journal(), Strings{"ui.events tap"});
}

TEST_F(TextViewTest, FontNames)
{
    CTextView* view = text("v", {});
    struct Case {
        const char* font;
        const char* message;
    };
    const Case cases[] = {
        {"", "Attribute 'font-name' is empty"},
        {"ui.missing", "Font 'ui.missing' not found."},
        {"ui.missing", nullptr}, // the same name again does nothing
        {"ui.font", nullptr},
    };
    for (const Case& c : cases) {
        const Strings lines = entries(view->setAttribute("font-name", c.font, true));
        const std::string first = lines.empty() ? "" : lines[0];
        // Messages are compared as prefixes, since rfind at position 0 returns 0 only when the
        // line starts with them. A null message means setAttribute must return no entry at all, as
        // when the same missing font name is set twice in a row.
        if (c.message == nullptr)
            EXPECT_EQ(first, "") << c.font;
        else
            EXPECT_EQ(first.rfind(c.message, 0), 0u) << c.font << ": " << first;
    }
}

TEST_F(TextViewTest, Titles)
{
    CTextView* view = text("v", {{"title", "One"}});
    EXPECT_EQ(paragraphs(view), (std::vector<std::string>{"One"}));
    // The same title on one paragraph changes nothing, on two it replaces them.
    view->titleText = "marker";
    // titleText is overwritten with a marker first, so the check after it shows whether set wrote
    // the title again; with the one paragraph already reading "One", it does not.
    EXPECT_EQ(set(view, "title", "One"), Strings{});
    EXPECT_EQ(str(view->titleText), "marker");
    // A second paragraph makes the text differ from the title, so the same title now replaces both
    // paragraphs with one.
    view->wrapper->appendParagraph("Two");
    EXPECT_EQ(set(view, "title", "One"), Strings{});
    EXPECT_EQ(paragraphs(view), (std::vector<std::string>{"One"}));
    // A focused view keeps the user's text.
    view->hasKeyFocus = true;
    EXPECT_EQ(set(view, "title", "Other"), Strings{});
    EXPECT_EQ(paragraphs(view), (std::vector<std::string>{"One"}));
    // Once the focus is gone, the new title goes through.
    view->hasKeyFocus = false;
    EXPECT_EQ(set(view, "title", "Other"), Strings{});
    EXPECT_EQ(paragraphs(view), (std::vector<std::string>{"Other"}));
}

TEST_F(TextViewTest, AlignmentAndColourSlots)
{
    CTextView* view = text("v", {{"title", "x"}});
    // Names are matched case-sensitively: "left" gives 1, "right" 2 and "justify" 3, while "Left",
    // "center" and the empty name all give 0.
    const std::pair<const char*, int> alignments[] = {{"left", 1}, {"Left", 0}, {"right", 2}, {"justify", 3},
                                                      {"center", 0}, {"", 0}};
    for (const auto& [name, code] : alignments) {
        set(view, "text-alignment", name);
        EXPECT_EQ(view->wrapper->alignment, code) << name;
    }
    set(view, "text-alignment-v", "top");
    // Vertical alignment is a flag: top sets it to 1 and middle clears it.
    EXPECT_EQ(view->wrapper->verticalTop, 1);
    set(view, "text-alignment-v", "middle");
    EXPECT_EQ(view->wrapper->verticalTop, 0);
    const char* slots[] = {"paragraph-hover-color", "paragraph-select-color", "paragraph-select-text-color",
                           "text-color", "text-color1", "text-color2"};
    // Each slot attribute fills colorNames at its own index, in the order of this table, so the
    // i-th name must exist after the i-th set.
    for (int i = 0; i < 6; ++i) {
        set(view, slots[i], "/Full");
        ASSERT_GT(view->colors->colorNames.count(), i);
        EXPECT_EQ(str(*view->colors->colorNames[i]), "/Full") << slots[i];
    }
}

// The height of N whole items: N lines as the wrapper lays them out (font
// height plus the line-height modifier) and the N - 1 gaps between them.
TEST_F(TextViewTest, MaxItemCountInUnscaledUnits)
{
    // Font 14/3: ascent 14, descent 3 at scale 1; spacing 10 units, modifier 1.
    for (double scale : {1.0, 1.25}) {
        // ScaleGuard holds the UI scale at 1 or 1.25 for the rest of the loop body, and each scale
        // gets its own view name, list100 or list125.
        ScaleGuard guard(scale);
        const std::string name = numbered("list", static_cast<int>(scale * 100));
        CTextView* view =
            text(name.c_str(), {{"paragraph-spacing", "10"}, {"line-height-modifier", "1"}, {"max-item-count", "3"}});
        set(view, "title", "a");
        view->wrapper->appendParagraph("b");
        view->wrapper->appendParagraph("c");
        double width = 0.0, height = 0.0;
        view->wrapper->measure(width, height);
        // maxTextHeight is kept in unscaled units, so it is multiplied by the scale before it is
        // compared with the wrapper's measure of exactly three paragraphs, the count that
        // max-item-count names.
        EXPECT_NEAR(view->maxTextHeight * scale, height, 1e-6) << scale;
    }
}

// A list held at three lines of 17 pixels shows ten lines (170 pixels) from
// a line top at every offset it is given, or from the end (119 pixels); a
// halfway case goes on in the direction of the move. A list that is not held
// at whole lines takes any offset.
TEST_F(TextViewTest, AListHeldAtWholeLinesScrollsByWholeLines)
{
    // held gets its 51-pixel height from three items of 17 pixels, while free has the same 51
    // pixels set directly; only held snaps its offsets.
    CTextView* held = text("held", {{"is-scrollable", "true"}, {"max-item-count", "3"}});
    CTextView* free = text("free", {{"is-scrollable", "true"}, {"height", "51"}});
    // Both views get ten one-line paragraphs, "1" to "10", for a total of 170 pixels.
    for (CTextView* view : {held, free}) {
        set(view, "title", "1");
        for (int i = 2; i <= 10; ++i)
            view->wrapper->appendParagraph(std::to_string(i).c_str());
        // The compact size is updated, then the view-area pass runs three times. The asserts check
        // the state after the last pass: a 51-pixel clip over 170 pixels of content, so the
        // largest offset is 119.
        ASSERT_EQ(view->updateCompactSize(), nullptr);
        for (int pass = 0; pass < 3; ++pass)
            ASSERT_EQ(view->updateViewArea(), nullptr);
        ASSERT_NEAR(view->area->clipRect.height, 51.0, 1e-9);
        ASSERT_NEAR(view->area->totalRect.height, 170.0, 1e-3);
    }
    struct Case {
        double from; // pixels
        double asked;
        double shown;
    };
    const Case cases[] = {{0, 22, 17}, {0, 5, 0}, {0, 25.5, 34}, {51, 25.5, 17}, {51, 300, 119}, {51, -20, 0}, {119, 113, 119}};
    const auto offsetOf = [](CTextView* view) {
        // offset-y is a fraction of the total height, so multiplying by it turns the fraction into
        // pixels.
        return view->area->value(CViewArea::varOffsetY) * view->area->totalRect.height;
    };
    for (const Case& c : cases) {
        for (CTextView* view : {held, free}) {
            // Each case sets the starting offset first and then the asked one, so the view sees a
            // move from one to the other and can tell its direction; both are given as fractions
            // of 170.
            ASSERT_EQ(view->setAttr<double>(CDualString("offset-y"), c.from / 170.0, true), nullptr);
            ASSERT_EQ(view->setAttr<double>(CDualString("offset-y"), c.asked / 170.0, true), nullptr);
        }
        EXPECT_NEAR(offsetOf(held), c.shown, 1e-3) << c.from << " -> " << c.asked;
        // The snapped offset is also what the attribute reads back, not only what the area shows.
        EXPECT_NEAR(held->getAttrDouble("offset-y") * 170.0, c.shown, 1e-3) << c.from << " -> " << c.asked;
        // The view that is not held at whole lines keeps the asked offset unchanged.
        EXPECT_NEAR(offsetOf(free), c.asked, 1e-3) << c.from << " -> " << c.asked;
    }
}

TEST_F(TextViewTest, FailedInitLeavesAUsableView)
{
    CErrorList* errors = nullptr;
    // A tab group whose value list cannot be made fails init.
    CTextView* view = text("broken", {{"tab-group", "g"}, {"value-list-manual-tag", "no-such-tag"}}, &errors);
    ASSERT_NE(errors, nullptr);
    // The caller owns the returned error list and frees it.
    delete errors;
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->wrapper, nullptr);
    // Despite the failed init, the view still takes a title, draws and updates its highlights.
    EXPECT_EQ(set(view, "title", "Still here"), Strings{});
    view->draw();
    view->updateHighlightViews();
}

TEST_F(TextViewTest, ValueListSources)
{
    valueList("colours", {"red|green|blue", "plain"});
    struct Case {
        const char* single;
        const char* separator;
        std::vector<std::string> expected;
    };
    // Without text-source-single-value only item 0 shows, and -1 shows every item as its own
    // paragraph. With separator "|", each item shows what precedes its last "|", while "plain" has
    // no separator and shows whole. Index 5, past the two items, gives one empty paragraph.
    const Case cases[] = {
        {nullptr, "", {"red|green|blue"}},
        {"-1", "", {"red|green|blue", "plain"}},
        {"-1", "|", {"red|green", "plain"}},
        {"5", "", {""}},
    };
    // Counts the cases, so each view gets its own name, v0 to v3.
    int n = 0;
    for (const Case& c : cases) {
        AttrTexts attrs{{"text-source", "ui.colours"}, {"separator-char", c.separator}};
        if (c.single != nullptr)
            attrs.push_back({"text-source-single-value", c.single});
        const std::string name = numbered("v", n++);
        CTextView* view = text(name.c_str(), attrs);
        EXPECT_EQ(paragraphs(view), c.expected) << name;
        // A value-list source leaves the view enabled in every case.
        EXPECT_EQ(view->getAttrInt("is-disabled"), 0);
    }
}

TEST_F(TextViewTest, DynamicListSourceMarksUnavailableItems)
{
    build(ui, "test:dynlist", "dyn");
    CTextView* view = text("v", {{"text-source", "ui.dyn"}, {"dynamic-list-parent-id", "-1"}});
    // The top-level parent -1 turns into list id 0 through CTestDynList::getChildListId.
    EXPECT_EQ(view->dynamicListId, 0);
    EXPECT_EQ(paragraphs(view), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_FALSE(view->wrapper->getParagraph(0)->disabled);
    // The item marked with setItemNotAvailable becomes a disabled paragraph, while the others stay
    // enabled.
    EXPECT_TRUE(view->wrapper->getParagraph(1)->disabled);
    // getActiveIndex's 2 becomes the active paragraph, and the three source items are kept next to
    // the paragraphs.
    EXPECT_EQ(view->wrapper->activeParagraph, 2);
    EXPECT_EQ(view->sourceItems.count(), 3);
}

TEST_F(TextViewTest, EmptySources)
{
    valueList("empty", {});
    CTextView* plain = text("plain", {{"text-source", "ui.empty"}, {"text-source-single-value", "-1"}});
    // An empty source still leaves one empty paragraph; without allow-no-paragraphs the view
    // neither disables itself nor shows a no-items title.
    EXPECT_EQ(paragraphs(plain), (std::vector<std::string>{""}));
    EXPECT_EQ(plain->getAttrInt("is-disabled"), 0);
    EXPECT_FALSE(plain->isNoItemsTitleShown);
    CTextView* list = text("list", {{"text-source", "ui.empty"},
                                    {"text-source-single-value", "-1"},
                                    {"allow-no-paragraphs", "true"},
                                    {"no-items-title", "<no items>"}});
    // With allow-no-paragraphs, the no-items title stands in as the only paragraph and the view
    // disables itself.
    EXPECT_EQ(paragraphs(list), (std::vector<std::string>{"<no items>"}));
    EXPECT_EQ(list->getAttrInt("is-disabled"), 1);
    EXPECT_TRUE(list->isNoItemsTitleShown);
    auto* values = dynamic_cast<CValueList*>(root->findObject("ui.empty"));
    // An item is added directly and values-changed is sent by hand; the view then refills from the
    // list, drops the no-items title and enables itself again.
    values->items.addCopy("one");
    EXPECT_EQ(values->sendEvent("values-changed", false), nullptr);
    EXPECT_EQ(paragraphs(list), (std::vector<std::string>{"one"}));
    EXPECT_EQ(list->getAttrInt("is-disabled"), 0);
}

TEST_F(TextViewTest, SelectionClampedAfterRefill)
{
    valueList("items", {"a", "b", "c"});
    CTextView* view = text("v", {{"text-source", "ui.items"},
                                 {"text-source-single-value", "-1"},
                                 {"is-paragraph-selectable", "true"}});
    // 5 lies past the three items, whose indices run from 0 to 2.
    view->wrapper->selectedParagraph = 5;
    std::int32_t seen = -2;
    events->listenObject("ui.win.v", "selected-paragraph-changed", "hear");
    events->action = [&](CListener&, CAttrMap&) {
        seen = view->wrapper->selectedParagraph;
        return nullptr;
    };
    // The listener sees selected-paragraph-changed while the value is still 5, and after the call
    // the selection is clamped to the last item, 2. A second call with nothing to change sends no
    // event, so seen stays -2.
    EXPECT_EQ(view->updateSelectedParagraph(true), nullptr);
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(view->wrapper->selectedParagraph, 2);
    seen = -2;
    EXPECT_EQ(view->updateSelectedParagraph(true), nullptr);
    EXPECT_EQ(seen, -2);
}

TEST_F(TextViewTest, CompactSizes)
{
    struct Case {
        double scale;
        bool readOnly;
        bool wrapped;
        double width; // expected compact width; -1: unchanged
    };
    // "MMMMMMM" measures 7 x 7 = 49 pixels wide.
    const Case cases[] = {
        {1.0, true, false, 49.0},
        {1.0, false, false, 51.0},
        {2.0, true, false, 24.5},
        {2.0, false, false, 25.5},
        {1.0, true, true, -1.0},
    };
    // Read-only text at scale 1 gets the measured 49, and editable text gets 2 more, 51. At scale
    // 2 both are divided by the scale (24.5 and 25.5), since compact sizes are unscaled. Wrapped
    // text leaves the compact width at the 3 set before.
    int n = 0;
    for (const Case& c : cases) {
        ScaleGuard guard(c.scale);
        const std::string name = numbered("v", n++);
        CTextView* view = text(name.c_str(), {{"is-read-only", c.readOnly ? "true" : "false"},
                                              {"is-text-wrapped", c.wrapped ? "true" : "false"}});
        // A starting width that no measured case produces, so the wrapped case can show that the
        // width was left untouched.
        view->setAttr("compact-width", 3.0, true);
        set(view, "title", "MMMMMMM");
        double width = 0.0, height = 0.0;
        view->wrapper->measure(width, height);
        EXPECT_NEAR(view->getAttrDouble("compact-width"), c.width < 0 ? 3.0 : c.width, 1e-6) << name;
        // The compact height is the wrapper's measured height in unscaled units, that is, height
        // divided by scale.
        EXPECT_NEAR(view->getAttrDouble("compact-height"), height / c.scale, 1e-6) << name;
    }
}

TEST_F(TextViewTest, LayoutUpdates)
{
    // Three lines of 17 pixels and two paragraph gaps against a limit of 50.
    struct Case {
        const char* spacing;
        double height;
    };
    const Case cases[] = {{"2", 55.3}, {"4.5", 50.0}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = numbered("v", n++);
        CTextView* view = text(name.c_str(), {{"paragraph-spacing", c.spacing}, {"max-text-height", "50"}});
        set(view, "title", "a");
        view->wrapper->appendParagraph("b");
        view->wrapper->appendParagraph("c");
        // The remembered measured height is cleared, so handleViewAreaUpdate starts from 0 rather
        // than from a height the view measured earlier.
        view->lastMeasuredHeight = 0.0;
        EXPECT_EQ(view->handleViewAreaUpdate(view->area->totalRect, view->area->clipRect), nullptr);
        EXPECT_NEAR(view->getAttrDouble("height"), c.height, 1e-9) << c.spacing;
    }
    // The deferred actions run once each, the edit box first.
    auto* deferring = make<CDeferringTextView>("win", "deferring", {{"font-name", "ui.font"}}, nullptr,
                                               "test:deferring-text-view");
    // Both deferred actions are marked pending. The first pass runs the edit box and then the
    // keyboard; the second pass finds nothing pending, so each action is recorded once.
    deferring->virtualKeyboardPending = true;
    deferring->editBoxPending = true;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(deferring->handleViewAreaUpdate(deferring->area->totalRect, deferring->area->clipRect), nullptr);
    EXPECT_EQ(deferring->actions, (std::vector<std::string>{"edit box", "keyboard"}));
    // No hover band on the selected paragraph.
    deferring->wrapper->appendParagraph("x");
    deferring->wrapper->selectedParagraph = 0;
    deferring->wrapper->hoverParagraph = 0;
    deferring->updateHighlightViews();
    // With the hovered paragraph and the selected paragraph the same, the hover region's rectangle
    // stays empty.
    EXPECT_TRUE(deferring->regions[deferring->hoverRegion]->rect.isEmpty());
}

// A 100 x 40 text view at (10, 10) showing "ab" in white, left aligned:
// glyphs are solid 6 x 10 with advance 7, standing on the baseline 14
// below the line top, so "a" covers x 10..15 and "b" 17..22, y 14..23. A
// selected paragraph is a band across the view; a text selection (all of
// "ab", x 10..24) is painted in the selection colours the view names, or
// inverted (red and green bytes with 255, blue with 64) without them.
TEST_F(TextViewTest, DrawingOneSector)
{
    CLinearBitmap tile;
    // A 128 x 128 tile with four bytes per pixel, the size the memset below clears.
    ASSERT_EQ(tile.resize(128, 128), nullptr);
    struct Case {
        const char* name;
        AttrTexts attrs;
        std::int32_t edited;
        bool isTextSelected;
        PixelBox box;
        Pixel glyph;   // at (12, 18)
        Pixel between; // at (16, 18), between the glyphs
        Pixel corner;  // at (60, 12): the selection band or nothing
    };
    // Pixel components read blue, green, red: red{0, 0, 200} has only its last byte set. Inverting
    // white gives {255 ^ 64, 255 ^ 255, 255 ^ 255} = {191, 0, 0}, and inverting black gives {64,
    // 255, 255}.
    const Pixel black{0, 0, 0}, white{255, 255, 255}, red{0, 0, 200}, green{0, 100, 0}, grey{88, 88, 88};
    const Pixel invertedWhite{191, 0, 0}, invertedBlack{64, 255, 255};
    // In the test graphics, /Panel paints as the red pixel and /Button as the green one, so
    // selected bands show red and selected text shows green.
    const AttrTexts selectionColours{{"paragraph-select-color", "/Panel"}, {"paragraph-select-text-color", "/Button"}};
    AttrTexts selectable = selectionColours;
    selectable.push_back({"is-paragraph-selectable", "true"});
    AttrTexts editable = selectionColours;
    editable.push_back({"is-read-only", "false"});
    // PixelBox is the x, y, width and height of everything painted. {10, 14, 13, 10} covers only
    // the glyphs, x 10..22 and y 14..23; {10, 10, 100, 17} is the full-width band of the 17-pixel
    // line; {10, 10, 15, 17} is the selection over x 10..24. An edited paragraph paints nothing,
    // and a disabled one draws grey glyphs without a band.
    const Case cases[] = {
        {"plain", {}, -1, false, {10, 14, 13, 10}, white, black, black},
        {"selected", selectable, -1, false, {10, 10, 100, 17}, green, red, red},
        {"disabled",
         {{"is-paragraph-selectable", "true"}, {"paragraph-select-color", "/Panel"}, {"is-disabled", "1"}},
         -1, false, {10, 14, 13, 10}, grey, black, black},
        {"edited", {}, 0, false, {0, 0, 0, 0}, black, black, black},
        {"text selection in colours", editable, -1, true, {10, 10, 15, 17}, green, red, black},
        {"text selection inverted", {{"is-read-only", "false"}}, -1, true, {10, 10, 15, 17}, invertedWhite, invertedBlack, black},
    };
    int n = 0;
    for (const Case& c : cases) {
        AttrTexts attrs{{"placement", "overlay"}, {"alignment-h", "left"}, {"alignment-v", "top"},
                        {"outer-border", "L10 T10"}, {"width", "100"}, {"height", "40"},
                        {"text-alignment", "left"}, {"text-alignment-v", "top"}, {"text-color", "/Full"},
                        {"is-read-only", "true"}, {"title", "ab"}};
        // Case attributes come after the common ones; the editable cases rely on their
        // is-read-only false taking effect over the common true.
        attrs.insert(attrs.end(), c.attrs.begin(), c.attrs.end());
        const std::string name = numbered("t", n++);
        CTextView* view = text(name.c_str(), attrs);
        ASSERT_EQ(view->updateViewArea(), nullptr) << c.name;
        // editedParagraph is set directly after the view-area pass: 0 marks the only paragraph as
        // being edited, and -1 marks none.
        view->editedParagraph = c.edited;
        if (c.isTextSelected)
            view->wrapper->selectAll(false);
        view->updateHighlightViews();
        // The tile is cleared to black for each case, so paintedBox sees only this view's pixels.
        std::memset(tile.data, 0, 128 * 128 * 4);
        view->renderSector(&tile, 0, 0, CIntRect{0, 0, 128, 128});
        EXPECT_EQ(paintedBox(tile), c.box) << c.name;
        EXPECT_EQ(pixelAt(tile, 12, 18), c.glyph) << c.name;
        EXPECT_EQ(pixelAt(tile, 16, 18), c.between) << c.name;
        EXPECT_EQ(pixelAt(tile, 60, 12), c.corner) << c.name;
        // The view is hidden after its case, since the next case's view is made at the same place.
        view->setAttribute("is-hidden", "true", true);
    }
}

// A list of three rows "ab" with paragraph spacing 4 at (8, 8): the bands of
// the selected row (red) and of the hovered row (green) below the first
// cover their rows' lines, not the spacing above them, at 100 % and 125 %.
TEST_F(TextViewTest, BandsCoverTheirRowsBelowTheSpacing)
{
    CLinearBitmap tile;
    ASSERT_EQ(tile.resize(128, 128), nullptr);
    struct Case {
        double scale;
        std::int32_t selected, hovered;
        int selectedTop, hoveredTop, rowHeight; // tile rows
    };
    // Lines 17 high at 100 % (ascent 14, descent 3), 22 at 125 % (18, 4);
    // the spacing (4, 5) stands before every row but the first.
    const Case cases[] = {
        {1.0, 1, 2, 8 + 21, 8 + 42, 17},
        {1.25, 1, 2, 10 + 27, 10 + 54, 22},
    };
    const Pixel black{0, 0, 0}, red{0, 0, 200}, green{0, 100, 0};
    // The first and the last tile row at x 60 painted in a colour; -1 none.
    const auto rowsIn = [&tile](const Pixel& colour) {
        // Scans column 60, right of the glyphs, from top to bottom and keeps the first and last
        // rows in the colour; for a band of one colour, these are its top and bottom rows.
        std::pair<int, int> rows{-1, -1};
        for (int y = 0; y < 128; ++y)
            if (pixelAt(tile, 60, y) == colour) {
                rows.first = rows.first < 0 ? y : rows.first;
                rows.second = y;
            }
        return rows;
    };
    int n = 0;
    // At 100 % the first row starts at the border, 8, the second 17 + 4 = 21 pixels later (29) and
    // the third at 8 + 42 = 50. At 125 % the border is 10 and each step is 22 + 5 = 27 pixels.
    for (const Case& c : cases) {
        ScaleGuard guard(c.scale);
        const std::string name = numbered("bands", n++);
        SCOPED_TRACE(name);
        CTextView* view = text(name.c_str(), {{"placement", "overlay"}, {"alignment-h", "left"},
                                              {"alignment-v", "top"}, {"outer-border", "L8 T8"}, {"width", "100"},
                                              {"height", "90"}, {"text-alignment", "left"}, {"text-alignment-v", "top"},
                                              {"text-color", "/Full"}, {"is-read-only", "true"},
                                              {"paragraph-spacing", "4"}, {"is-paragraph-selectable", "true"},
                                              {"is-paragraph-hoverable", "true"}, {"paragraph-select-color", "/Panel"},
                                              {"paragraph-select-text-color", "/Full"},
                                              {"paragraph-hover-color", "/Button"}, {"title", "ab"}});
        // Two more "ab" rows make three. The selection goes through setSelectedParagraph, while
        // the hover is set on the field directly.
        view->wrapper->appendParagraph("ab");
        view->wrapper->appendParagraph("ab");
        ASSERT_EQ(view->updateViewArea(), nullptr);
        view->wrapper->setSelectedParagraph(c.selected);
        view->wrapper->hoverParagraph = c.hovered;
        view->updateHighlightViews();
        std::memset(tile.data, 0, 128 * 128 * 4);
        view->renderSector(&tile, 0, 0, CIntRect{0, 0, 128, 128});
        EXPECT_EQ(rowsIn(red), std::make_pair(c.selectedTop, c.selectedTop + c.rowHeight - 1)) << "selected";
        EXPECT_EQ(rowsIn(green), std::make_pair(c.hoveredTop, c.hoveredTop + c.rowHeight - 1)) << "hovered";
        // The rows' glyphs (10 high, on the baseline) stand inside their bands.
        const int ascent = c.scale > 1.0 ? 18 : 14;
        for (int top : {c.selectedTop, c.hoveredTop}) {
            // A glyph is 10 pixels high and stands on the baseline, ascent pixels below its row's
            // top. Its top row is top + ascent - 10 and its foot is top + ascent - 1; the row at
            // top + ascent already shows the band, which must not be black.
            EXPECT_EQ(pixelAt(tile, 12, top + ascent - 10), (Pixel{255, 255, 255})) << "top of a glyph at " << top;
            EXPECT_EQ(pixelAt(tile, 12, top + ascent - 1), (Pixel{255, 255, 255})) << "foot of a glyph at " << top;
            EXPECT_NE(pixelAt(tile, 12, top + ascent), black) << "the band below the glyph at " << top;
        }
        view->setAttribute("is-hidden", "true", true);
    }
}

TEST_F(TextViewTest, FocusEndsWithCommitOrRestore)
{
    // The focus window is made the window of ui.win, so focus requests from its views end up in
    // its log.
    auto* focusWindow = dynamic_cast<CFocusWindow*>(build(ui, "test:focus-window", "focuswin"));
    set(root->findObject("ui.win"), "window", "ui.focuswin");
    struct Case {
        bool escape;
        std::vector<std::string> heard;
    };
    // Typing x at caret 0 and then leaving commits "xOld": text-changed, then editbox-text-changed
    // with is-cancelled 0. Escape restores "Old" and reports only a cancelled
    // editbox-text-changed.
    const Case cases[] = {
        {false, {"text-changed", "editbox-text-changed xOld 0"}}, // the caret starts at 0
        {true, {"editbox-text-changed Old 1"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = numbered("e", n++);
        CTextView* view = text(name.c_str(), {{"title", "Old"}});
        std::vector<std::string> heard;
        std::string path("ui.win.");
        path += name;
        events->listenObject(path.c_str(), "text-changed", "hear");
        events->listenObject(path.c_str(), "editbox-text-changed", "hear");
        // The listener records every event it hears by name, and for editbox-text-changed also its
        // text and is-cancelled value, in arrival order.
        events->action = [&](CListener&, CAttrMap& params) {
            std::string line = str(params.at("event-name").toString());
            if (line == "editbox-text-changed") {
                line += " ";
                line += str(params.at("text").toString());
                line += " ";
                line += std::to_string(params.at("is-cancelled").getInt(-1));
            }
            heard.push_back(line);
            return nullptr;
        };
        CAttrMap focus;
        ASSERT_EQ(view->onFocus(focus), nullptr);
        EXPECT_TRUE(view->hasKeyFocus);
        bool done = false;
        // 'x' goes to the wrapper as a character key.
        view->wrapper->handleKey('x', true, false, false, done);
        if (c.escape)
            view->wrapper->handleKey(textKey::escape, false, false, false, done);
        // A title set while the view holds the focus is ignored and does not change what the blur
        // reports.
        EXPECT_EQ(set(view, "title", "Ignored"), Strings{});
        ASSERT_EQ(view->onBlur(), nullptr);
        EXPECT_EQ(heard, c.heard) << name;
        EXPECT_FALSE(view->hasKeyFocus);
    }
    // Enter on a view that accepts it asks for no focus; Tab never reaches the engine.
    CTextView* field = text("field", {{"title", "a"}, {"is-accept-enter", "true"}});
    focusWindow->log.clear();
    CAttrMap enter;
    // Enter is the only key in the map; the view answers with a focus change to no view, logged
    // with an empty name and tab 0.
    enter.at("keycode").setInt(textKey::enter);
    ASSERT_EQ(field->onKeyPress(enter), nullptr);
    EXPECT_EQ(focusWindow->log, (std::vector<std::string>{"focus  tab=0"}));
}

TEST_F(TextViewTest, TabMovesThroughTheGroup)
{
    auto* focusWindow = dynamic_cast<CFocusWindow*>(build(ui, "test:focus-window", "focuswin"));
    set(root->findObject("ui.win"), "window", "ui.focuswin");
    // Members join the group in init order: ta, thidden, tb, toff, tc. The hidden and the disabled
    // member are passed over.
    const AttrTexts group{{"tab-group", "g"}, {"value-list-manual-tag", "test-tab-group"}};
    CTextView* a = text("ta", group);
    text("thidden", {{"tab-group", "g"}, {"value-list-manual-tag", "test-tab-group"}, {"is-hidden", "true"}});
    text("tb", group);
    text("toff", {{"tab-group", "g"}, {"value-list-manual-tag", "test-tab-group"}, {"is-disabled", "1"}});
    CTextView* boxed = text("tc", {{"tab-group", "g"}, {"value-list-manual-tag", "test-tab-group"},
                                  {"is-editbox-on-dblclick", "true"}});
    CTextView* b = dynamic_cast<CTextView*>(root->findObject("ui.win.tb"));
    // false moves forward and true moves backward. Forward from ta skips thidden and focuses tb
    // with tab=1. Backward from ta wraps to the last member, tc, which asks for its edit box
    // instead of sending a focus request, so the log gains nothing.
    ASSERT_EQ(a->focusNextInTabGroup(false), nullptr);
    ASSERT_EQ(a->focusNextInTabGroup(true), nullptr);
    EXPECT_EQ(focusWindow->log, (std::vector<std::string>{"focus ui.win.tb tab=1"}));
    EXPECT_TRUE(boxed->editBoxPending); // backwards from ta wraps to tc, which edits in a box
    // Backward from tb skips thidden again and reaches ta.
    ASSERT_EQ(b->focusNextInTabGroup(true), nullptr);
    EXPECT_EQ(focusWindow->log.back(), "focus ui.win.ta tab=1");
}

TEST_F(TextViewTest, ReleaseSelectsAndDelivers)
{
    auto* focusWindow = dynamic_cast<CFocusWindow*>(build(ui, "test:focus-window", "focuswin"));
    valueList("items", {"a", "b", "c"});
    CObject* target = build(ui, "core:object", "target");
    // The target's opener names the focus window, and the view's result-target-redirect-attr
    // points at this attribute, so the popup result goes to that window.
    EXPECT_EQ(target->setAttribute("opener", "ui.focuswin", true), nullptr);
    CTextView* view = text("list", {{"text-source", "ui.items"}, {"text-source-single-value", "-1"},
                                    {"is-paragraph-selectable", "true"}, {"is-paragraph-hoverable", "true"},
                                    {"is-read-only", "true"}, {"selected-paragraph", "-1"},
                                    {"result-target", "ui.target"}, {"result-target-index-attr", "index"},
                                    {"result-target-redirect-attr", "opener"}});
    ASSERT_EQ(view->updateViewArea(), nullptr);
    std::vector<std::string> heard;
    events->listenObject("ui.win.list", "selected-paragraph-changed", "hear");
    events->action = [&](CListener&, CAttrMap&) {
        heard.push_back("selected");
        return nullptr;
    };
    // Two pixels below the top of paragraph 1, "b".
    const double y = view->wrapper->getParagraph(1)->top + 2.0;
    CAttrMap release;
    release.at("x").setReal(5.0);
    release.at("y").setReal(y);
    // The release selects paragraph 1 and announces it once. It writes 1 into the target's index
    // attribute and delivers the text "b" with list id -1 to the redirected window.
    ASSERT_EQ(view->onMouseRelease(release), nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"selected"}));
    EXPECT_EQ(target->getAttrInt("index"), 1);
    EXPECT_EQ(focusWindow->log, (std::vector<std::string>{"popup-result 1 b -1"}));
    // A second release on the same paragraph delivers nothing.
    ASSERT_EQ(view->onMouseRelease(release), nullptr);
    EXPECT_EQ(heard.size(), 1u);
    // A double press announces itself and the next release starts no edit timer.
    events->listenObject("ui.win.list", "paragraph-dbl-clicked", "hear");
    CAttrMap press;
    press.at("x").setReal(5.0);
    press.at("y").setReal(y);
    // is-double-click marks the press as the second of a double click. The listener, now also on
    // paragraph-dbl-clicked, pushes one more entry for it.
    press.at("is-double-click").setInt(1);
    ASSERT_EQ(view->onMousePress(press), nullptr);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_TRUE(view->skipNextEditClick);
    ASSERT_EQ(view->onMouseRelease(release), nullptr);
    // The release after a double press only clears skipNextEditClick and starts no edit timer.
    EXPECT_FALSE(view->skipNextEditClick);
    EXPECT_EQ(view->editTimer, nullptr);
}

// An item that opens a child list opens its sub-list beside the item and
// delivers nothing; an auto-click on the selected item opens nothing, one
// on another item does.
TEST_F(TextViewTest, ChildListItemOpensItsSubListAndAutoClick)
{
    auto* focusWindow = dynamic_cast<CFocusWindow*>(build(ui, "test:focus-window", "focuswin"));
    build(ui, "test:dynlist", "dyn");
    CObject* target = build(ui, "core:object", "target");
    EXPECT_EQ(target->setAttribute("opener", "ui.focuswin", true), nullptr);
    CPopupTextView* view = popupText(
        "list", {{"text-source", "ui.dyn"}, {"dynamic-list-parent-id", "-1"}, {"is-paragraph-selectable", "true"},
                 {"selected-paragraph", "0"}, {"result-target", "ui.target"}, {"result-target-index-attr", "index"},
                 {"result-target-redirect-attr", "opener"}});
    ASSERT_EQ(view->wrapper->selectedParagraph, 0);
    ASSERT_EQ(pointerAt(view, "mouse-release", 2), nullptr); // "Gamma" opens child list 7
    ASSERT_EQ(view->toggles.size(), 2u) << "the open popup closes, then the sub-list opens";
    EXPECT_TRUE(view->toggles[0].empty());
    const std::map<std::string, std::string>& open = view->toggles[1];
    EXPECT_EQ(open.at("popup-tag"), "ui:window-app-popup-list");
    EXPECT_EQ(open.at("popup-dynamic-list-parent-id"), "0");
    EXPECT_EQ(open.at("popup-dynamic-list-parent-item"), "2");
    EXPECT_EQ(open.at("popup-result-target-redirect-attr"), "original-opener");
    EXPECT_EQ(open.at("original-opener"), "{original-opener}");
    EXPECT_EQ(open.at("window-alignment"), "right");
    EXPECT_EQ(open.at("shift-x"), "-5");
    // shift-y is the paragraph's top in unscaled units, its pixel top divided by uiScale; the
    // sub-list is aligned to the right and shifted -5 in x.
    EXPECT_DOUBLE_EQ(std::stod(open.at("shift-y")), view->wrapper->getParagraph(2)->top / uiScale);
    EXPECT_TRUE(focusWindow->log.empty()) << "no popup result";
    EXPECT_EQ(attrText(target, "index"), "") << "no index";

    view->toggles.clear();
    // An auto-click is sent at a paragraph like a pointer event; at Gamma, now the selected item,
    // it makes no request.
    CAttrMap autoClick;
    autoClick.at("x").setReal(5.0);
    autoClick.at("y").setReal(view->wrapper->getParagraph(2)->top + 2.0);
    ASSERT_EQ(view->runEvent("auto-click", autoClick), nullptr);
    EXPECT_TRUE(view->toggles.empty()) << "the selected item";
    // At Alpha, the auto-click leaves paragraph 0 selected and makes one popup request.
    autoClick.at("y").setReal(view->wrapper->getParagraph(0)->top + 2.0);
    ASSERT_EQ(view->runEvent("auto-click", autoClick), nullptr);
    EXPECT_EQ(view->wrapper->selectedParagraph, 0);
    EXPECT_EQ(view->toggles.size(), 1u) << "another item: its popup request";
}

// A second click on the hovered, selected item: with "is-selected-paragraph-
// click-cancels" the window closes (not for an item with a child list);
// with edit on click the 0.5 s edit timer starts, and each further click
// starts it again; its tick asks for the edit box.
TEST_F(TextViewTest, ClickOnTheSelectedItemCancelsOrTimesAnEdit)
{
    build(ui, "test:focus-window", "focuswin");
    set(root->findObject("ui.win"), "window", "ui.focuswin");
    valueList("items", {"a", "b", "c"});
    build(ui, "test:dynlist", "dyn");
    // cancels shows three value-list items with none selected, and parent shows the dynamic list
    // with Gamma selected, the item that has a child list.
    CPopupTextView* cancels = popupText("cancels", {{"text-source", "ui.items"}, {"width", "100"}, {"height", "100"}, {"is-paragraph-hoverable", "true"}, {"text-source-single-value", "-1"},
                                                    {"is-paragraph-selectable", "true"}, {"selected-paragraph", "-1"},
                                                    {"is-selected-paragraph-click-cancels", "true"}});
    CPopupTextView* parent = popupText("parent", {{"text-source", "ui.dyn"}, {"width", "100"}, {"height", "100"}, {"is-paragraph-hoverable", "true"}, {"dynamic-list-parent-id", "-1"},
                                                  {"is-paragraph-selectable", "true"}, {"selected-paragraph", "2"},
                                                  {"is-selected-paragraph-click-cancels", "true"}});
    ASSERT_EQ(parent->wrapper->selectedParagraph, 2);
    const struct {
        CPopupTextView* view;
        std::int32_t item;
        int closes;
    } clicks[] = {{cancels, 1, 0}, {cancels, 1, 1}, {parent, 2, 0}};
    // Each click is a move, so the item is hovered, followed by a release. The first click on item
    // 1 of cancels only selects it, and the second, on the now selected item, closes the window
    // once. The click on parent's selected Gamma closes nothing.
    for (const auto& c : clicks) {
        ASSERT_EQ(firstMessage(pointerAt(c.view, "mouse-move", c.item)), "");
        ASSERT_EQ(firstMessage(pointerAt(c.view, "mouse-release", c.item)), "");
        EXPECT_EQ(c.view->closes, c.closes) << str(c.view->fullName) << " item " << c.item;
    }

    CPopupTextView* edits = popupText("edits", {{"text-source", "ui.items"}, {"width", "100"}, {"height", "100"}, {"is-paragraph-hoverable", "true"}, {"text-source-single-value", "-1"},
                                                {"is-paragraph-selectable", "true"}, {"selected-paragraph", "-1"},
                                                {"is-editbox-on-click", "true"}, {"timer-tag", "test-timer"}});
    ASSERT_EQ(pointerAt(edits, "mouse-move", 1), nullptr);
    ASSERT_EQ(pointerAt(edits, "mouse-release", 1), nullptr);
    EXPECT_EQ(edits->editTimer, nullptr) << "a new selection starts no edit";
    // A second release on the now selected item creates the edit timer. A third release replaces
    // it with a new timer object instead of keeping the first.
    ASSERT_EQ(firstMessage(pointerAt(edits, "mouse-release", 1)), "");
    CObject* first = edits->editTimer;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getAttrDouble("interval"), 0.5);
    ASSERT_EQ(firstMessage(pointerAt(edits, "mouse-release", 1)), "");
    EXPECT_NE(edits->editTimer, nullptr);
    EXPECT_NE(edits->editTimer, first) << "restarted";
    EXPECT_FALSE(edits->editBoxPending);
    // The timer's tick, sent here as editbox-timer, marks the edit box pending for the next layout
    // pass and drops the timer.
    ASSERT_EQ(edits->runEvent("editbox-timer"), nullptr);
    EXPECT_TRUE(edits->editBoxPending);
    EXPECT_EQ(edits->editTimer, nullptr);
}

// "paste" replaces every paragraph with the clipboard's text.
TEST_F(TextViewTest, PasteLeavesOnlyTheClipboardText)
{
    CTextView* view = text("p", {{"title", "One"}});
    // A second paragraph, so the paste must replace more than one.
    view->wrapper->appendParagraph(CDualString("Two"));
    ASSERT_EQ(paragraphs(view).size(), 2u);
    const char pasted[] = "Pasted";
    // The length leaves out the terminating zero: sizeof gives 7, and the text is 6 characters.
    ASSERT_TRUE(CClipboard::setText(pasted, sizeof pasted - 1));
    CAttrMap none;
    ASSERT_EQ(view->runEvent("paste", none), nullptr);
    EXPECT_EQ(paragraphs(view), (std::vector<std::string>{"Pasted"}));
}

TEST_F(TextViewTest, EditBoxes)
{
    build(ui, "test:focus-window", "focuswin");
    set(root->findObject("ui.win"), "window", "ui.focuswin");
    CTextView* view = text("v", {{"title", "Name"}, {"editbox-popup-tag", "test-editbox"}, {"editbox-placement", "overlay"},
                                 {"is-editbox-on-dblclick", "true"}, {"editbox-empty-value", " Unnamed "}});
    // Asks to edit paragraph 0; the box is only marked pending here and is made by the explicit
    // createTempEditBox call below.
    ASSERT_EQ(view->requestParagraphEdit(0, true), nullptr);
    EXPECT_TRUE(view->editBoxPending);
    CErrorList* opened = view->createTempEditBox();
    ASSERT_EQ(opened, nullptr) << message(opened);
    // The box is a child named temp-editbox under the view. It takes the paragraph's text as its
    // title and names the view as its owner, and its outer border is written in unscaled units
    // with four decimals.
    EXPECT_EQ(str(view->tempEditBoxName), "ui.win.v.temp-editbox");
    EXPECT_EQ(view->editedParagraph, 0);
    CObject* box = root->findObject("ui.win.v.temp-editbox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(attrText(box, "title"), "Name");
    EXPECT_EQ(attrText(box, "temp-editbox-owner"), "ui.win.v");
    EXPECT_EQ(attrText(box, "outer-border"), "L0.0000 T0.0000");
    struct Case {
        const char* text;
        int cancelled;
        const char* result;
    };
    // Each result is trimmed, so "  New  " becomes "New". A blank text falls back to
    // editbox-empty-value, itself trimmed to "Unnamed". A cancelled edit keeps the earlier text,
    // here the "Unnamed" left by the case before, so the order of cases matters.
    const Case cases[] = {{"  New  ", 0, "New"}, {"New", 0, "New"}, {"   ", 0, "Unnamed"}, {"Other", 1, "Unnamed"}};
    for (const Case& c : cases) {
        CAttrMap params;
        params.at("text").setFromText(c.text);
        params.at("is-cancelled").setInt(c.cancelled);
        // Every result closes the box: the box name is cleared and no paragraph stays marked as
        // edited.
        ASSERT_EQ(view->onEditboxTextChanged(params), nullptr);
        EXPECT_EQ(str(view->wrapper->getParagraph(0)->text), c.result) << c.text;
        EXPECT_TRUE(view->tempEditBoxName.isEmpty());
        EXPECT_EQ(view->editedParagraph, -1);
    }
    // A box that cannot be made leaves no hidden paragraph behind.
    set(view, "editbox-popup-tag", "no-such-template");
    // The caller frees the returned error list.
    CErrorList* errors = view->createTempEditBox();
    EXPECT_NE(errors, nullptr);
    delete errors;
    EXPECT_EQ(view->editedParagraph, -1);
}

// The box of a paragraph lies at the view's left inner border and the
// paragraph's top, in unscaled units with four decimals.
TEST_F(TextViewTest, EditBoxBorderInUnscaledUnits)
{
    // At scale 2 the paragraph's pixel top is halved to unscaled units, while the inner border 5.5
    // is already unscaled and appears unchanged.
    ScaleGuard doubled(2.0);
    build(ui, "test:focus-window", "focuswin");
    set(root->findObject("ui.win"), "window", "ui.focuswin");
    valueList("names", {"first", "second"});
    CTextView* view = text("v", {{"text-source", "ui.names"}, {"text-source-single-value", "-1"},
                                 {"inner-border", "L5.5"}, {"editbox-popup-tag", "test-editbox"},
                                 {"editbox-placement", "overlay"}, {"is-editbox-on-dblclick", "true"}});
    ASSERT_EQ(view->updateViewArea(), nullptr);
    // Paragraph 1, so the top is above 0 and the halving shows; the assert below checks this.
    ASSERT_EQ(view->requestParagraphEdit(1, false), nullptr);
    CErrorList* opened = view->createTempEditBox();
    ASSERT_EQ(opened, nullptr) << message(opened);
    const double top = view->wrapper->getParagraph(1)->top / 2.0;
    ASSERT_GT(top, 0.0);
    char expected[64];
    // Both values are printed with four decimals, such as L5.5000, the form the view writes the
    // border in.
    std::snprintf(expected, sizeof expected, "L5.5000 T%.4f", top);
    EXPECT_EQ(attrText(root->findObject("ui.win.v.temp-editbox"), "outer-border"), expected);
}

// The keyboard a focused view asked for: recorded in its window when it
// appears; closed at once when the view has lost the focus meanwhile.
TEST_F(TextViewTest, LateVirtualKeyboardClosesWhenTheFocusHasGone)
{
    build(ui, "test:focus-window", "focuswin");
    set(root->findObject("ui.win"), "window", "ui.focuswin");
    for (const bool focused : {false, true}) {
        // Each pass uses its own view: late for the blur case and kept for the focused one.
        CPopupTextView* view = popupText(focused ? "kept" : "late", {{"virtual-keyboard-tag", "test-keyboard"}});
        CAttrMap focus;
        ASSERT_EQ(view->onFocus(focus), nullptr);
        // Opening the keyboard is a popup-toggle request with the view's virtual-keyboard-tag. No
        // window appears, so popup-created is sent by hand below.
        ASSERT_EQ(view->openVirtualKeyboard(), nullptr);
        ASSERT_EQ(view->toggles.size(), 1u);
        EXPECT_EQ(view->toggles[0].at("popup-tag"), "test-keyboard");
        if (!focused) {
            ASSERT_EQ(view->onBlur(), nullptr);
        }
        // Earlier requests are dropped, so only what popup-created causes is counted.
        view->toggles.clear();
        CAttrMap created;
        created.at("window").setFromText(CDualString("ui.keyboard"));
        created.at("is-popup").setInt(1);
        // While the view still has the focus, the new keyboard window is recorded in the focus
        // window's last-virtual-keyboard. After the blur, the view instead sends one close request
        // and records nothing.
        ASSERT_EQ(view->runEvent("popup-created", created), nullptr);
        EXPECT_EQ(view->toggles.size(), focused ? 0u : 1u) << (focused ? "kept" : "closed at once");
        EXPECT_EQ(attrText(root->findObject("ui.focuswin"), "last-virtual-keyboard"), focused ? "ui.keyboard" : "");
    }
}

// With the virtual keyboard shown, taking the focus guards it for 0.2 s:
// a "focus-lost" inside that time keeps it, a later one removes it, and the
// blur closes the keyboard.
TEST_F(TextViewTest, KeyboardShownGuardsTheFocusAndBlurClosesTheKeyboard)
{
    auto* settings = dynamic_cast<CGlobalSettings*>(build(ui, "ui:global-settings", "global-settings"));
    ASSERT_NE(settings, nullptr);
    settings->isShowVirtualKeyboard = true; // not through the attribute: that one is stored
    // The renderer gets a render-timer child and is the window whose focus-lost events are tested;
    // the shared data at ui.window-shared-data holds the name of the view with the key focus.
    auto* renderer = buildWithChildren<CWindowRenderer>(root->findObject("ui.win"), "ui:window-renderer", "wr", {},
                                                        {{"core:timer", "render-timer"}});
    auto* shared = dynamic_cast<CWindowSharedData*>(root->findObject("ui.window-shared-data"));
    ASSERT_NE(shared, nullptr);
    CPopupTextView* view = popupText("kb", {{"is-focusable", "true"}, {"is-virtual-keyboard-allowed", "true"},
                                            {"virtual-keyboard-tag", "test-keyboard"}});
    // uiClock is saved and set by hand so the 0.2 s guard can be stepped through: focusing at 10.0
    // guards until 10.2.
    const double savedClock = uiClock;
    uiClock = 10.0;
    ASSERT_EQ(shared->setKeyFocusView(renderer, view, false), nullptr);
    ASSERT_TRUE(view->hasKeyFocus);
    EXPECT_DOUBLE_EQ(renderer->focusLostGuardUntil, 10.2);
    uiClock = 10.1;
    // At 10.1 the guard is still on, so focus-lost leaves the key focus with the view.
    ASSERT_EQ(renderer->runEvent("focus-lost"), nullptr);
    EXPECT_EQ(str(shared->keyFocusViewName), str(view->fullName)) << "inside the guard";
    // Requests made so far are dropped, so only the request from the blur below is counted.
    view->toggles.clear();
    uiClock = 10.3;
    // At 10.3 the guard has run out: the focus is cleared, the view is blurred, and its blur sends
    // one request with no parameters, which closes the keyboard.
    ASSERT_EQ(renderer->runEvent("focus-lost"), nullptr);
    EXPECT_TRUE(shared->keyFocusViewName.isEmpty());
    EXPECT_FALSE(view->hasKeyFocus);
    ASSERT_EQ(view->toggles.size(), 1u);
    EXPECT_TRUE(view->toggles[0].empty()) << "the blur closes the keyboard";
    // The clock is restored and the renderer destroyed, so later tests start without them.
    uiClock = savedClock;
    CObject::destroyTree(renderer);
}

TEST_F(TextViewTest, VirtualKeyboardKeys)
{
    auto* view = make<CKeyTextView>("win", "keys", {{"font-name", "ui.font"}}, nullptr, "test:key-text-view");
    CObject* caps = build(ui, "core:object", "caps");
    struct Case {
        const char16_t* key;
        const char* capsButton;
        int capsActive;
        std::vector<int> keys; // typed characters negated
    };
    // A letter is lowered unless the caps button is active, and digits and signs are typed as they
    // are. OK and Cancel become the Enter and Escape key codes, and Bkspace and Tab the key codes
    // 0x7F04 and 0x7F05, all positive; an empty key does nothing. A single character equal to
    // 0x7F04 is still typed as a character, and a code point above 16 bits arrives as one key,
    // -0x1F600.
    const Case cases[] = {
        {u"Q", "ui.caps", 0, {-'q'}},     {u"Q", "ui.caps", 1, {-'Q'}},     {u"7", "ui.caps", 0, {-'7'}},
        {u"-", "", 0, {-'-'}},            {u"OK", "", 0, {textKey::enter}}, {u"Cancel", "", 0, {textKey::escape}},
        {u"Bkspace", "", 0, {0x7F04}},    {u"Tab", "", 0, {0x7F05}},        {u"", "", 0, {}},
        {u"CAPS", "ui.caps", 0, {}},      {u"CAPS", "", 0, {}},
        {u"\u7F04", "", 0, {-0x7F04}},   {u"\U0001F600", "", 0, {-0x1F600}},
    };
    for (const Case& c : cases) {
        view->keys.clear();
        // The caps object's is-active is reset for each case, so the CAPS cases start from 0.
        EXPECT_EQ(caps->setAttribute("is-active", c.capsActive ? "1" : "0", true), nullptr);
        CAttrMap params;
        params.at("key").setFromText(CDualString(c.key));
        // An empty caps-button means the key has no caps button to consult.
        params.at("caps-button").setFromText(c.capsButton);
        ASSERT_EQ(view->onVirtualKeyboardPress(params), nullptr) << str(CDualString(c.key));
        EXPECT_EQ(view->keys, c.keys) << str(CDualString(c.key));
        // CAPS types nothing; with a caps button named, it switches that button on.
        if (CDualString(c.key).equals("CAPS") && *c.capsButton != '\0') {
            EXPECT_EQ(caps->getAttrInt("is-active"), 1); // switched on
        }
    }
}

} // namespace
} // namespace drl
