// Rulers: the scale computation worked by hand (marks by kind, labels in
// order), its termination on degenerate steps, label texts and the format
// check, and the view: mark points at the ruled view's edge, clipping,
// steppings, the hint, the label views and the line-count parameter's texts.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/Log.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/Controls/CRuler.h"
#include "UI/Controls/ControlsTestSupport.h"

namespace drl {
namespace {

using namespace test;

using Positions = std::vector<double>;
using LabelList = std::vector<std::pair<std::string, double>>;

// Positions rounded to 1e-9, so that hand-worked values compare exactly.
double rounded(double v)
{
    // Non-finite values pass through as they are, so the isfinite checks below still see them; for
    // example 87.49999999997 becomes 87.5.
    return std::isfinite(v) ? std::round(v * 1e9) / 1e9 : v;
}

// A kind with no entry gives an empty list, so tests can expect empty. Kind 2 holds the end marks
// (and zero on a symmetric range), 1 the major and 0 the minor marks.
Positions marksOf(const CRulerScale& scale, int kind)
{
    Positions out;
    if (const CInlineArray<double, 4>* marks = scale.marks.findValue(kind))
        for (double m : *marks)
            out.push_back(rounded(m));
    return out;
}

// Keeps the scale's own order, which the expectations compare, not only the set of labels.
LabelList labelsOf(const CRulerScale& scale)
{
    LabelList out;
    for (const CRulerLabel* label : scale.labels)
        out.emplace_back(str(label->text), rounded(label->position));
    return out;
}

// No titles list is passed, so the value is written as a number through the format.
std::string text(double value, const char* format, bool isLog = false)
{
    return str(CRulerScale::formatLabel(value, isLog, CDualString(format), nullptr, 0.0, 1.0));
}

// A converter whose text names the component and the value: "c1:50".
class CNamingConverter : public CAudioParamConverter {
public:
    double textToValue(const CAudioParamInfo&, int, const CDualString&, bool*) const override { return 0.0; }
    double parseText(const CAudioParamInfo&, int, const CDualString&, bool*) const override { return 0.0; }
    // Builds "c", the component, ":" and the value rounded to the nearest integer: component 1 at
    // 49.6 gives "c1:50".
    CDualString& valueToText(CDualString& out, const CAudioParamInfo&, int component, double value,
                             const CAudioParamData&, int) const override
    {
        std::string text("c");
        text.append(std::to_string(component));
        text.append(":");
        text.append(std::to_string(std::lround(value)));
        out.assign(text.c_str());
        return out;
    }
    // Maps the 0 .. 100 range that LineBridge sets linearly onto 0 .. 1.
    double toNormalized(const CAudioParamInfo&, int, double value) const override { return value / 100.0; }
};

// An object that may hold UI parameters.
class CRulerParamOwner : public CObject, public CUIParamUpdateHandler {};

// A bridge described by hand: components 0 .. 100 each, texts from CNamingConverter.
struct LineBridge {
    // Each component gets the one shared converter and the range 0 .. 100; isDefined is set only
    // after every list is filled.
    explicit LineBridge(int components)
    {
        bridge.info.esize = components;
        for (int i = 0; i < components; ++i) {
            bridge.info.converters.append(&converter);
            bridge.info.minValues.append(0.0);
            bridge.info.maxValues.append(100.0);
        }
        bridge.info.isDefined = true;
    }
    // The bridge stores this member's address, so a LineBridge must not be copied or moved and
    // must outlive any parameter pointing at its bridge.
    CNamingConverter converter;
    CParamBridge bridge;
};

class RulerScaleTest : public ObjectTest {
protected:
    // A vertical scale from startPos (maximum) to endPos (minimum), label size 13.
    void setUp(double min, double max, double start, double end, const char* format)
    {
        // Only range, positions, format and label sizes are reset; steppings, step sizes,
        // lineCount, isWaveform and isLog carry over between calls in one test, so tests clear
        // them by hand.
        scale.minValue = min;
        scale.maxValue = max;
        scale.startPos = start;
        scale.endPos = end;
        // The visible span is the whole span whichever way the positions run.
        scale.visibleStart = std::fmin(start, end);
        scale.visibleEnd = std::fmax(start, end);
        scale.labelFormat.assign(format);
        scale.labelSize = 13.0;
        // 1.2 × 13 = 15.6 pixels, the least gap kept between labels.
        scale.minPairSpacing = 1.2 * 13.0;
    }
    void addStepping(double minor, double major)
    {
        CRulerStepping* s = scale.steppings.push();
        s->minorStep = minor;
        s->majorStep = major;
    }

    // Freed before the allocator check of the base fixture.
    void TearDown() override
    {
        // After this the reference scale dangles, so nothing may use it once TearDown runs.
        owned.reset();
        ObjectTest::TearDown();
    }

    std::unique_ptr<CRulerScale> owned{new CRulerScale()};
    // Declared after owned, so members initialise in that order and the reference binds to an
    // object already built.
    CRulerScale& scale = *owned;
};

TEST_F(RulerScaleTest, EndMarksOnlyWhenNoCandidateFallsInside)
{
    setUp(0.0, 1.0, 0.0, 199.0, "%.0f");
    // Over 0 .. 1 the minor step 1 offers only 0 and 1, both ends, so nothing falls inside and
    // only the two end marks remain.
    addStepping(1.0, 6.0);
    scale.compute(true);
    EXPECT_EQ(marksOf(scale, 2), (Positions{0.0, 199.0}));
    EXPECT_TRUE(marksOf(scale, 1).empty());
    EXPECT_TRUE(marksOf(scale, 0).empty());
    // The maximum labels the start position and the minimum the end.
    EXPECT_EQ(labelsOf(scale), (LabelList{{"1", 0.0}, {"0", 199.0}}));
}

TEST_F(RulerScaleTest, MajorAndMinorPassesOverASymmetricRange)
{
    // 20 units over 200 pixels is 10 pixels a unit, so 5 lands at 50, 0 at 100 and -5 at 150.
    setUp(-10.0, 10.0, 0.0, 200.0, "%.0f");
    scale.stepMinor = 1.0;
    scale.stepMajor = 5.0;
    scale.compute(true);
    // Zero joins the end marks as kind 2; the multiples of 5 beside it are major, and the
    // remaining 16 whole numbers are minor.
    EXPECT_EQ(marksOf(scale, 2), (Positions{0.0, 200.0, 100.0}));
    EXPECT_EQ(marksOf(scale, 1), (Positions{50.0, 150.0}));
    EXPECT_EQ(marksOf(scale, 0), (Positions{10, 20, 30, 40, 60, 70, 80, 90, 110, 120, 130, 140, 160, 170, 180, 190}));
    // Minor labels keep 15.6 pixels from those already placed: 9 at 10 is too near the end at 0, 8
    // at 20 fits, 7 at 30 is too near 8, and 6 at 40 too near 5 at 50.
    EXPECT_EQ(labelsOf(scale), (LabelList{{"10", 0.0},
                                          {"-10", 200.0},
                                          {"0", 100.0},
                                          {"5", 50.0},
                                          {"-5", 150.0},
                                          {"8", 20.0},
                                          {"3", 70.0},
                                          {"-2", 120.0},
                                          {"-7", 170.0}}));
}

TEST_F(RulerScaleTest, DegenerateRangesLinesWaveformDescendingAndLog)
{
    setUp(0.0, 0.0, 0.0, 199.0, "%.0f");
    scale.compute(true);
    EXPECT_TRUE(scale.marks.isEmpty());
    EXPECT_TRUE(scale.labels.isEmpty());

    // Equal start and end positions leave no room for marks, but the maximum's label is still
    // placed.
    setUp(0.0, 1.0, 50.0, 50.0, "%.0f");
    scale.compute(true);
    EXPECT_TRUE(scale.marks.isEmpty());
    EXPECT_EQ(labelsOf(scale), (LabelList{{"1", 50.0}}));

    // Five lines, all visible: fractions 0 .. 1, major marks, no subdivisions.
    setUp(0.0, 1.0, 0.0, 200.0, "%.0f");
    // Lines at fractions 0, 0.25, 0.5, 0.75 and 1 land at 200, 150, 100, 50 and 0, listed from the
    // minimum end.
    scale.lineCount = 5;
    scale.compute(true);
    EXPECT_EQ(marksOf(scale, 1), (Positions{200.0, 150.0, 100.0, 50.0, 0.0}));
    EXPECT_EQ(labelsOf(scale).size(), 5u);
    EXPECT_TRUE(marksOf(scale, 0).empty());
    // Only the middle line visible: the midpoint level adds one line, the
    // quarter level two; the next level would pass 5 and ends the line mode.
    scale.visibleStart = 80.0;
    scale.visibleEnd = 130.0;
    scale.compute(true);
    EXPECT_EQ(marksOf(scale, 1), (Positions{100.0}));
    EXPECT_EQ(marksOf(scale, 0), (Positions{125.0, 112.5, 87.5}));
    // Without a line parameter every line label reads "?".
    EXPECT_EQ(labelsOf(scale), (LabelList{{"?", 100.0}, {"?", 125.0}, {"?", 112.5}, {"?", 87.5}}));
    // Cleared because the next setUp leaves lineCount as it is.
    scale.lineCount = 0;

    // Waveform: maximum at both ends, minimum in the middle, stepped marks mirrored.
    setUp(0.0, 10.0, 0.0, 200.0, "%.0f");
    // Over 0 .. 10 on 0 .. 200 the maximum 10 sits at both ends, 0 at 100, and 5 at 50 and 150.
    scale.isWaveform = true;
    scale.stepMinor = 5.0;
    scale.stepMajor = 5.0;
    scale.compute(false);
    EXPECT_EQ(marksOf(scale, 2), (Positions{0.0, 200.0, 100.0}));
    EXPECT_EQ(marksOf(scale, 1), (Positions{50.0, 150.0}));
    EXPECT_EQ(labelsOf(scale), (LabelList{{"10", 0.0}, {"10", 200.0}, {"0", 100.0}, {"5", 50.0}, {"5", 150.0}}));
    // Cleared for the same reason as lineCount.
    scale.isWaveform = false;

    // Descending: the passes run from the maximum (-10) towards the minimum (10).
    setUp(10.0, -10.0, 0.0, 200.0, "%.0f");
    scale.stepMinor = 5.0;
    scale.stepMajor = 5.0;
    scale.compute(true);
    EXPECT_EQ(marksOf(scale, 1), (Positions{50.0, 150.0}));
    EXPECT_EQ(labelsOf(scale), (LabelList{{"-10", 0.0}, {"10", 200.0}, {"0", 100.0}, {"-5", 50.0}, {"5", 150.0}}));

    // Logarithmic 20 .. 20000: "20k" at the maximum, "20" at the minimum, series labels between, never 1.
    setUp(20.0, 20000.0, 0.0, 300.0, "%.0f");
    scale.isLog = true;
    scale.stepMinor = 1.0;
    scale.compute(true);
    const LabelList labels = labelsOf(scale);
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels[0], (std::pair<std::string, double>{"20k", 0.0}));
    EXPECT_EQ(labels[1], (std::pair<std::string, double>{"20", 300.0}));
    bool hasThousand = false;
    for (const auto& [t, p] : labels) {
        EXPECT_NE(t, "1");
        hasThousand = hasThousand || t == "1k" || t == "100";
    }
    EXPECT_TRUE(hasThousand);
    EXPECT_TRUE(marksOf(scale, 2).empty());
    for (double m : marksOf(scale, 0))
        EXPECT_TRUE(std::isfinite(m));
}

TEST_F(RulerScaleTest, DegenerateStepsEndAndNonFiniteMarksAreSkipped)
{
    // A zero major step makes no candidates; the minor pass still runs.
    setUp(-10.0, 10.0, 0.0, 200.0, "%.0f");
    scale.stepMinor = 1.0;
    // With no major candidates, -5 and 5 fall to the minor pass, giving 18 minor marks; 0 is not
    // among them.
    scale.stepMajor = 0.0;
    scale.compute(true);
    EXPECT_TRUE(marksOf(scale, 1).empty());
    EXPECT_EQ(marksOf(scale, 0).size(), 16u + 2u); // -5 and 5 are minor marks now

    // A step far below the range: the pass is bounded.
    setUp(0.0, 1e6, 0.0, 200.0, "%.0f");
    // Unbounded, 1e6 / 1e-9 would be 1e15 candidates; the check allows at most maxCandidates for
    // each of the two kinds.
    scale.stepMinor = 1e-9;
    scale.stepMajor = 1e-9;
    scale.compute(true);
    EXPECT_LE(marksOf(scale, 0).size() + marksOf(scale, 1).size(), 2u * CRulerScale::maxCandidates);
    // A step below the spacing of doubles at the range.
    setUp(1e17, 1e17 + 1e3, 0.0, 200.0, "%.0f");
    scale.stepMinor = 1.0;
    scale.compute(true);

    // Line mode with no line visible stops.
    setUp(0.0, 1.0, 0.0, 200.0, "%.0f");
    scale.lineCount = 5;
    // The visible span lies beyond the 0 .. 200 ruled span, so no line is in view.
    scale.visibleStart = 1000.0;
    scale.visibleEnd = 1100.0;
    scale.compute(true);
    EXPECT_TRUE(scale.labels.isEmpty());
    scale.lineCount = 0;

    // A logarithmic range with a non-positive end: no mark or label at a non-finite position.
    setUp(-1.0, 100.0, 0.0, 200.0, "%.0f");
    scale.isLog = true;
    scale.stepMinor = 1.0;
    scale.compute(true);
    for (int kind = 0; kind < 3; ++kind)
        for (double m : marksOf(scale, kind))
            EXPECT_TRUE(std::isfinite(m));
    for (const auto& [t, p] : labelsOf(scale))
        EXPECT_TRUE(std::isfinite(p)) << t;
}

TEST_F(RulerScaleTest, LineTextsComeFromTheLineParameter)
{
    // Component 1 of a two-component parameter, else component 0; "?" without a bridge.
    for (const int components : {1, 2}) {
        LineBridge described(components);
        CRulerParamOwner owner;
        CUIParam param;
        param.handler = &owner;
        param.bridge = &described.bridge;
        setUp(0.0, 1.0, 0.0, 200.0, "%.0f");
        // Three lines at fractions 0, 0.5 and 1 over the converter's 0 .. 100 give values 0, 50
        // and 100 at positions 200, 100 and 0.
        scale.lineCount = 3;
        scale.lineParam = &param;
        scale.compute(true);
        const std::string c = components == 2 ? "c1:" : "c0:";
        const auto label = [&c](const char* number) {
            std::string text(c);
            text.append(number);
            return text;
        };
        EXPECT_EQ(labelsOf(scale), (LabelList{{label("0"), 200.0}, {label("50"), 100.0}, {label("100"), 0.0}}));
        // With no bridge the texts fall back to "?", as in the plain line-mode case.
        param.bridge = nullptr;
        scale.compute(true);
        EXPECT_EQ(labelsOf(scale), (LabelList{{"?", 200.0}, {"?", 100.0}, {"?", 0.0}}));
        // Cleared so the scale holds no pointer to param once this round's locals are destroyed.
        scale.lineParam = nullptr;
    }
}

TEST(RulerLabelTest, TextsAndTheFormatCheck)
{
    // -0.3 gives "0" without a minus sign and 2.5 gives "2", not "3"; "%%" is accepted beside one
    // conversion, and %.99f of 1e300 overruns the buffer.
    const struct {
        double value;
        const char* format;
        bool isLog;
        const char* expected;
    } cases[] = {
        {-0.3, "%.0f", false, "0"},       {-0.6, "%.0f", false, "-1"},   {2.5, "%.0f", false, "2"},
        {20000.0, "%.0f", true, "20k"},   {999.9, "%.1f", true, "999.9"}, {2.5, "%5.1f", false, "  2.5"},
        {2.5, "x=%+08.2f%%", false, "x=+0002.50%"}, {1e300, "%.99f", false, nullptr},
        // Rejected: empty labels.
        {2.5, "%s", false, ""},  {2.5, "%n", false, ""},   {2.5, "%d", false, ""},  {2.5, "%f%f", false, ""},
        {2.5, "%*f", false, ""}, {2.5, "%.200f", false, ""}, {2.5, "%Lf", false, ""}, {2.5, "%100f", false, ""},
        {2.5, "plain", false, ""}, {2.5, "%", false, ""},
    };
    // Rejected: non-double and counting conversions, a second conversion, a star width, long
    // double, an over-large width or precision, no conversion at all, and a lone "%".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string t = text(c.value, c.format, c.isLog);
        // 1e300 in fixed notation has 301 digits before its 99 decimals, so the text is cut to 127
        // characters plus the terminator.
        if (c.expected != nullptr)
            EXPECT_EQ(t, c.expected);
        else
            EXPECT_EQ(t.size(), 127u); // cut to the 128-byte buffer
    }
}

TEST_F(RulerScaleTest, ARejectedFormatGivesEmptyLabelsAndOneLogLine)
{
    // Two computes with the same rejected format leave a single log line; the second adds nothing.
    LogCapture log;
    setUp(0.0, 1.0, 0.0, 199.0, "%s");
    scale.compute(true);
    scale.compute(true);
    // The two end labels are still placed, only with empty text.
    EXPECT_EQ(labelsOf(scale), (LabelList{{"", 0.0}, {"", 199.0}}));
    EXPECT_EQ(log.lines(), (Strings{"Ruler label format '%s' is not accepted; the labels stay empty."}));
}

TEST(RulerLabelTest, TitlesReplaceNumbers)
{
    // Three titles over 0 .. 10: values at or below the minimum give the first, 5 the middle one
    // and 7.6 the last.
    CValueList titles;
    for (const char* item : {"Low", "Mid", "High"})
        titles.items.addCopy(CDualString(item));
    // "%s" is not rejected here, since the titles take the place of the formatted number.
    const auto title = [&](double v) { return str(CRulerScale::formatLabel(v, false, "%s", &titles, 0.0, 10.0)); };
    EXPECT_EQ(title(0.0), "Low");
    EXPECT_EQ(title(5.0), "Mid");
    EXPECT_EQ(title(7.6), "High");
    EXPECT_EQ(title(-50.0), "Low");
    CValueList empty;
    // An empty titles list gives an empty label instead of falling back to the format.
    EXPECT_EQ(str(CRulerScale::formatLabel(1.0, false, "%.0f", &empty, 0.0, 1.0)), "");
}

// --- The view --------------------------------------------------------------------------------

class RulerViewTest : public ControlsTest {
protected:
    // "is.ruler-test": image i is i + 1 pixels wide and 1 high, so a painted
    // run tells which image drew it.
    static void SetUpTestSuite()
    {
        ControlsTest::SetUpTestSuite();
        registerOnce<CValueList>("test:value-list");
        registerOnce<CRulerParamOwner>("test:param-owner");
        if (CImageSet* set = newSharedImageSet("ruler-test"))
            for (int i = 0; i < 24; ++i)
                set->setImage(i, solidImage(i + 1, 1, 0));
    }
    void SetUp() override
    {
        ControlsTest::SetUp();
        // A skipped base setup returns before the root is replaced.
        if (IsSkipped())
            return;
        // The base fixture's root is destroyed and replaced with the tree from
        // RulerScrollerTest.xml, which the paths below resolve against.
        CObject::destroyTree(root);
        root = newRoot<CObject>();
        CErrorList* errors = root->loadFromResource("RulerScrollerTest.xml", false);
        ASSERT_EQ(errors, nullptr) << message(errors);
    }

    // A ruler right of "center" (270 x 200), 30 pixels thick, range 0 .. 1, "%.0f", pair 1/6.
    CRuler* ruler(const AttrTexts& extra = {})
    {
        // "1/6" is one stepping pair, minor 1 and major 6, as SteppingAttribute reads it back.
        AttrTexts attrs = {{"placement", "right"},     {"height", "full"},   {"ruled-view", "^center"},
                           {"ruler-size", "30"},       {"label-size", "13"},
                           {"label-shift", "3"},       {"label-format", "%.0f"},
                           {"ruler-stepping", "1/6"},  {"is-show-hairlines", "true"},
                           {"color", "Panel"},         {"image-set", "shared::is.ruler-test"},
                           {"label-tag", "test-ruler-label"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        CRuler* r = make<CRuler>("win.box", "ruler", attrs, nullptr, "ui:ruler");
        layout(r);
        return r;
    }
    // relayout requests an update first so that fields changed by hand are taken into the next
    // layout.
    static void layout(CRuler* r) { EXPECT_EQ(r->updateViewArea(), nullptr); }
    static void relayout(CRuler* r)
    {
        r->requestUpdate();
        layout(r);
    }
    // Copies the drawn points of one kind as integer pairs; a missing kind gives an empty list.
    static std::vector<std::pair<int, int>> points(const CRuler* r, int kind)
    {
        std::vector<std::pair<int, int>> out;
        if (const auto* marks = r->drawnMarks.findValue(kind))
            for (const CRuler::CMarkPoint& p : *marks)
                out.emplace_back(p.x, p.y);
        return out;
    }
    using Points = std::vector<std::pair<int, int>>;
};

TEST_F(RulerViewTest, MarksAtTheRuledViewsEdgeAndTheirImages)
{
    CRuler* r = ruler();
    // With 128-pixel sectors, render(r, 2, 0) draws the sector starting at x 256, so the mark at x
    // 270 paints at 14; row 1 starts at 128, so y 199 paints at 71.
    r->sectorWidth = r->sectorHeight = 128; // as the window's sector map sets them
    EXPECT_EQ(r->isVertical, 1);
    EXPECT_DOUBLE_EQ(r->area->totalRect.width, 30.0);
    // The marks sit at x 270, the right edge of the 270-wide center view, on its first and last
    // rows.
    EXPECT_EQ(points(r, 2), (Points{{270, 0}, {270, 199}}));
    EXPECT_TRUE(points(r, 0).empty());
    // Kind 2, right side, outward: image 2 x 8 + 3 x 2 + 1 = 23, 24 pixels wide.
    ASSERT_TRUE(render(r, 2, 0));
    EXPECT_EQ(paintedBox(), (PixelBox{270 - 256, 0, 24, 1}));
    ASSERT_TRUE(render(r, 2, 1));
    EXPECT_EQ(paintedBox(), (PixelBox{270 - 256, 199 - 128, 24, 1}));

    // Inward images are the even ones: 22, 23 pixels wide.
    r->isHairlineInward = true;
    ASSERT_TRUE(render(r, 2, 0));
    EXPECT_EQ(paintedBox().width, 23);
    // Without hairlines nothing is drawn.
    r->isShowHairlines = false;
    EXPECT_FALSE(render(r, 2, 0));
}

TEST_F(RulerViewTest, OwnerSetRangeAndTheClipRows)
{
    CRuler* r = ruler({{"is-show-labels", "true"}});
    // The positions below are set by hand and kept through relayout under this flag.
    r->isRangeFromOwner = 1;
    for (const int end : {199, 200}) {
        SCOPED_TRACE(end);
        r->scale.startPos = 0.0;
        r->scale.endPos = end;
        relayout(r);
        const Points marks = points(r, 2);
        // End 200 lies one row past the view's last row 199, so its mark is clipped and one mark
        // remains.
        EXPECT_EQ(marks.size(), end == 199 ? 2u : 1u);
        ASSERT_EQ(r->labelViews.count(), 2);
        // The label at the next row is hidden only while hairlines are shown.
        EXPECT_DOUBLE_EQ(r->labelViews[1]->opacity, end == 199 ? 1.0 : 0.0);
    }
    // Without hairlines the label at row 200 is shown again.
    r->isShowHairlines = false;
    relayout(r);
    EXPECT_DOUBLE_EQ(r->labelViews[1]->opacity, 1.0);
}

TEST_F(RulerViewTest, LabelViewsArePlacedTitledAndHiddenNotDestroyed)
{
    CRuler* r = ruler({{"is-show-labels", "true"}});
    ASSERT_EQ(r->labelViews.count(), 2);
    const struct {
        const char* title;
        double x, y;
    } expected[] = {{"1", 273.0, -6.0}, {"0", 273.0, 193.0}};
    // x is the mark's 270 plus label-shift 3; y is the mark's row less 6 for the 13-pixel label, 0
    // to -6 and 199 to 193; width is the 30-pixel ruler size.
    for (int i = 0; i < 2; ++i) {
        CView* label = r->labelViews[i];
        EXPECT_EQ(attrText(label, "title"), expected[i].title);
        EXPECT_EQ(label->getAttrInt("element"), i);
        EXPECT_DOUBLE_EQ(label->area->totalRect.x, expected[i].x);
        EXPECT_DOUBLE_EQ(label->area->totalRect.y, expected[i].y);
        EXPECT_DOUBLE_EQ(label->area->totalRect.width, 30.0);
        EXPECT_DOUBLE_EQ(label->area->totalRect.height, 13.0);
        EXPECT_DOUBLE_EQ(label->opacity, 1.0);
    }
    // Hiding sets opacity to 0 and keeps both views.
    r->isShowLabels = false;
    relayout(r);
    ASSERT_EQ(r->labelViews.count(), 2);
    EXPECT_DOUBLE_EQ(r->labelViews[0]->opacity, 0.0);
    EXPECT_DOUBLE_EQ(r->labelViews[1]->opacity, 0.0);
}

// A label template that does not exist, or that makes no view, fails every update with its
// error and leaves the label list (and the ruler's children) as they were.
TEST_F(RulerViewTest, AFailedLabelLeavesTheLabelListAsItWas)
{
    const struct {
        const char* tag;
        const char* message;
    } cases[] = {{"no-such-template", "Run-time template 'no-such-template' does not exist."},
                 {"test-timer", "Unable to create a label."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        CRuler* broken = make<CRuler>("win.box", "broken",
                                      {{"placement", "right"}, {"ruled-view", "^center"}, {"is-show-labels", "true"},
                                       {"label-format", "%.0f"}, {"label-tag", c.tag}},
                                      nullptr, "ui:ruler");
        // Two updates check that the failure repeats and leaves no labels, texts or children
        // behind.
        for (int update = 0; update < 2; ++update) {
            broken->requestUpdate();
            const Strings lines = entries(broken->updateViewArea());
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0], c.message);
            EXPECT_EQ(broken->labelViews.count(), 0);
            EXPECT_EQ(broken->labelTexts.count(), 0);
            EXPECT_EQ(broken->children.count(), 0);
        }
        // Each broken ruler is destroyed before the next case builds one with the same name.
        CObject::destroyTree(broken);
    }
}

TEST_F(RulerViewTest, SteppingAttribute)
{
    CRuler* r = ruler();
    const auto pairs = [&] {
        std::vector<std::pair<double, double>> out;
        for (const CRulerStepping* s : r->scale.steppings)
            out.emplace_back(s->minorStep, s->majorStep);
        return out;
    };
    using Pairs = std::vector<std::pair<double, double>>;
    EXPECT_EQ(pairs(), (Pairs{{1.0, 6.0}}));
    // Pairs are separated by spaces and written minor/major; "2,5" reads with a comma as 2.5.
    EXPECT_TRUE(set(r, "ruler-stepping", "0.5/2 1/5 2,5/10").empty());
    EXPECT_EQ(pairs(), (Pairs{{0.5, 2.0}, {1.0, 5.0}, {2.5, 10.0}}));
    // An unreadable major reads as 0 with no error.
    EXPECT_TRUE(set(r, "ruler-stepping", "1/x").empty());
    EXPECT_EQ(pairs(), (Pairs{{1.0, 0.0}}));
    // A pair with three parts is an error; the pairs read before it stay, and those after are
    // dropped.
    const Strings lines = set(r, "ruler-stepping", "0.5/2 1/2/3 4/5");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Invalid ruler-stepping format.");
    EXPECT_EQ(pairs(), (Pairs{{0.5, 2.0}}));
    // An empty text clears the steppings without error.
    EXPECT_TRUE(set(r, "ruler-stepping", "").empty());
    EXPECT_TRUE(pairs().empty());
}

TEST_F(RulerViewTest, LineCountParameterNamedByAttribute)
{
    LineBridge described(1);
    auto* owner = make<CRulerParamOwner>("win", "owner", {}, nullptr, "test:param-owner");
    // The path "ui.win.owner.lines" below names this parameter.
    auto* param = buildFromDocument<CUIParam>(owner, "ui:ui-param", "lines", {});
    param->bridge = &described.bridge;
    CRuler* r = ruler({{"is-show-labels", "true"}, {"line-count", "3"}, {"line-count-ui-param", "ui.win.owner.lines"}});
    EXPECT_EQ(r->scale.lineParam, param);
    std::vector<std::string> titles;
    for (CView* label : r->labelViews)
        titles.push_back(attrText(label, "title"));
    // Sorted because only the set of titles is checked; string order puts "c0:100" before "c0:50".
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (Strings{"c0:0", "c0:100", "c0:50"}));
    // Cleared before described goes out of scope, since the parameter would keep pointing at its
    // bridge.
    param->bridge = nullptr;
}

TEST_F(RulerViewTest, HintNamesTheRoutedChannels)
{
    auto* routing = make<CValueList>("win", "routing", {}, nullptr, "test:value-list");
    routing->items.addCopy(CDualString("L"));
    routing->items.addCopy(CDualString("R"));
    CRuler* r = ruler({{"is-export-channels-to-hint", "true"},
                       {"hint", "Ch: %s"},
                       {"audio-routing-labels", "ui.win.routing"}});
    // The hint's "%s" is replaced with the routing labels joined by ", ".
    EXPECT_EQ(attrText(r, "hint"), "Ch: L, R");
    routing->items.clear();
    // values-changed from the list rebuilds the hint; an empty list gives "N/A".
    EXPECT_EQ(routing->sendEvent("values-changed", false), nullptr);
    EXPECT_EQ(attrText(r, "hint"), "Ch: N/A");
    // A template without "%s" is set unchanged; "%s" twice is replaced twice.
    CRuler* plain = ruler({{"is-export-channels-to-hint", "true"},
                           {"hint", "%s|%s"},
                           {"audio-routing-labels", "ui.win.routing"}});
    // The list emptied above is shared, so both replacements read "N/A".
    EXPECT_EQ(attrText(plain, "hint"), "N/A|N/A");
}

} // namespace
} // namespace drl
