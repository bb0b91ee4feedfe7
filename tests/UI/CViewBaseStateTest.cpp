// Named view states from a compiled document, their merge, the eased
// attribute morphs and the cross-fade of the look on the test clock.
#include <gtest/gtest.h>

#include <cstring>

#include "UI/CViewState.h"
#include "UI/ViewStateTestSupport.h"

namespace drl {
namespace {

using namespace test;

using ViewStates = StateTreeTest;

TEST_F(ViewStates, MergeOfActiveStates)
{
    CView* v = view("win.s");
    const struct {
        const char* set;
        const char* unset;
        const char* combined;
        const char* colorState;
        const char* title;
        double duration, morphDuration;
    } cases[] = {
        {"", "", "", "", "own", 0.7, 0.3},                       // the view's own values
        {"hover", "", "hover", "Hover", "H", 0, 0},              // a registered state decides the durations
        {"active", "", "active hover", "ActiveHover", "H", 0, 0},
        {"error", "", "active error hover", "ActiveErrorHover", "H", 0, 0}, // "hover" is the last registered
        {"zz", "", "active error hover zz", "Hover", "H", 0, 0}, // "/Hover" drops what came before
        {"pushed", "zz", "active error hover pushed", "ActiveErrorHover", "P", 0, 0}, // "pushed" beats "hover"
        {"", "active hover pushed", "error", "Error", "own", 0.5, 0.25},
        {"ghost", "", "error ghost", "Error", "own", 0.5, 0.25},  // unregistered names count in the name only
        {"twice", "error ghost", "twice", "", "second", 0, 0},    // the later of two states of one name wins
        {"  ", "twice", "", "", "own", 0.7, 0.3},                 // blanks only: nothing switched, re-applied
    };
    for (const auto& c : cases) {
        ASSERT_EQ(v->setStates(c.set, false), nullptr);
        ASSERT_EQ(v->unsetStates(c.unset, false), nullptr);
        EXPECT_EQ(str(v->latestVisual.name), c.combined) << c.set;
        EXPECT_EQ(str(v->latestVisual.colorState), c.colorState) << c.set;
        EXPECT_EQ(str(v->getAttrString("title")), c.title) << c.set;
        EXPECT_DOUBLE_EQ(v->morphDuration, c.morphDuration) << c.set;
        EXPECT_DOUBLE_EQ(v->getAttrDouble("duration"), 0.7) << c.set; // the own value is written back
    }
}

TEST_F(ViewStates, ToggleAndEvents)
{
    CView* v = view("win.s");
    ASSERT_EQ(v->toggleStates("hover", false), nullptr);
    EXPECT_TRUE(v->activeStates.contains("hover"));
    ASSERT_EQ(v->toggleStates("hover", false), nullptr);
    EXPECT_TRUE(v->activeStates.isEmpty());
    // A text of several names is never found as one name: it always sets them.
    ASSERT_EQ(v->setStates("active hover", false), nullptr);
    ASSERT_EQ(v->toggleStates("active hover", false), nullptr);
    EXPECT_EQ(v->activeStates.count(), 2);
    CAttrMap params;
    params.at("state").setFromText("active");
    ASSERT_EQ(v->runEvent("unset-state", params), nullptr);
    EXPECT_FALSE(v->activeStates.contains("active"));
    params.at("state").setFromText("pushed");
    ASSERT_EQ(v->runEvent("set-state", params), nullptr);
    EXPECT_EQ(str(v->getAttrString("title")), "P");
    // A detached state gives no values, but its active name still counts.
    CObject::destroyTree(root->findObject("ui.win.s.p"));
    ASSERT_EQ(v->setStates("active", true), nullptr);
    EXPECT_EQ(str(v->latestVisual.name), "active hover pushed");
    EXPECT_EQ(str(v->getAttrString("title")), "H");
}

TEST_F(ViewStates, StatesSwitchedBeforeInitChildsApplyThen)
{
    auto* v = dynamic_cast<CEarlyView*>(view("win.early"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->titleAfterSet, "");
    EXPECT_EQ(str(v->getAttrString("title")), "P");
}

TEST_F(ViewStates, BadStateDeclarations)
{
    const struct {
        const char* parent;
        AttrTexts attrs;
        const char* message;
    } cases[] = {
        {"win.s", {{"state-name", ""}, {"state-attrs", "title"}}, "State name is empty."},
        {"win.s", {{"state-name", "x"}, {"state-attrs", "title duration"}},
         "Reserved attribute name specified in state-attrs in ui.win.s.bad"},
        {"win.s", {{"state-name", "x"}}, "The state-attrs attribute is empty in ui.win.s.bad"},
        {"run-event-params", {{"state-name", "x"}, {"state-attrs", "title"}}, "Parent object is not a view."},
    };
    for (const auto& c : cases) {
        CErrorList* errors = nullptr;
        make<CViewState>(c.parent, "bad", c.attrs, &errors, "ui:view-state");
        const std::string text = firstMessage(errors);
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        CObject::destroyTree(root->findObject(under(c.parent).append(".bad").c_str()));
    }
}

// --- Morphs -----------------------------------------------------------------------------------

TEST_F(ViewStates, OpacityFollowsTheCurveUpAndJumpsDown)
{
    CView* v = view("win.m");
    ASSERT_EQ(v->setStates("shown", false), nullptr);
    const struct {
        double now, opacity;
    } steps[] = {{0.0, 0.0}, {0.25, 0.1464466}, {0.5, 0.5}, {1.0, 1.0}, {1.01, 1.0}};
    for (const auto& s : steps) {
        renderAt(s.now);
        EXPECT_NEAR(v->getAttrDouble("opacity"), s.opacity, 1e-6) << s.now;
    }
    EXPECT_TRUE(v->opacityMorph.isFinished);
    ASSERT_EQ(v->unsetStates("shown", false), nullptr);
    EXPECT_DOUBLE_EQ(v->getAttrDouble("opacity"), 0.0); // a falling change applies its end at once
    EXPECT_FALSE(v->opacityMorph.isFinished);
}

TEST_F(ViewStates, PercentagesAndMixedForms)
{
    CView* v = view("win.m");
    // 50% to 100% is written as text with four decimals.
    ASSERT_EQ(v->setStates("wide", false), nullptr);
    renderAt(0.5);
    EXPECT_EQ(str(v->getAttrString("width")), "75.0000%");
    renderAt(1.5);
    EXPECT_EQ(str(v->getAttrString("width")), "100.0000%");
    // 100% to 100: the end value in its own form from the first step on.
    ASSERT_EQ(v->unsetStates("wide", false), nullptr);
    ASSERT_EQ(v->setStates("fixed", false), nullptr);
    EXPECT_DOUBLE_EQ(v->widthMorph.from, 100.0);
    EXPECT_FALSE(v->widthMorph.isRelative);
    renderAt(2.0);
    EXPECT_DOUBLE_EQ(v->getAttrDouble("width"), 100.0);
    // Texts that are no plain decimal numbers read 0.
    for (const char* text : {"compact", "1e3", ""}) {
        ASSERT_TRUE(set(v, "width", text).empty());
        CViewBaseState::CAttrMorph& morph = v->widthMorph;
        ASSERT_EQ(v->startMorph(morph, "width", "10", 1.0), nullptr);
        EXPECT_DOUBLE_EQ(morph.from, 0.0) << text;
    }
}

TEST_F(ViewStates, DurationZeroEndsOnlyWhenTheClockMoves)
{
    CView* v = view("win.m");
    renderAt(1.0); // the values applied at load have settled
    const size_t before = heard().size();
    uiClock = 3.0;
    ASSERT_EQ(v->setStates("shown", true), nullptr);
    EXPECT_DOUBLE_EQ(v->getAttrDouble("opacity"), 1.0);
    EXPECT_TRUE(v->isAttrMorphing);
    // The new look is committed at once but settles only at the next evaluation.
    EXPECT_EQ(str(v->shownVisual.name), "shown");
    EXPECT_TRUE(v->isStateMorphing);
    renderAt(3.0);
    EXPECT_FALSE(v->isStateMorphing);
    EXPECT_EQ(heard().size(), before);
    renderAt(3.001);
    EXPECT_FALSE(v->isAttrMorphing);
    EXPECT_EQ(heard().size(), before + 1); // "state-ready" from the timer
    // With nothing under way a render pass reaching the timer runs "state-ready" once more.
    ASSERT_EQ(v->runEvent("timer"), nullptr);
    EXPECT_EQ(heard().size(), before + 2);
    // Listening ended: the next render pass does not reach the view.
    renderAt(4.0);
    EXPECT_EQ(heard().size(), before + 2);
}

TEST_F(ViewStates, CrossFadeCommitsAndQueuesTheLatestRequest)
{
    CView* v = view("win.m");
    ASSERT_EQ(v->setStates("hover", false), nullptr);
    EXPECT_TRUE(v->isStateMorphing);
    EXPECT_EQ(str(v->targetVisual.name), "hover");
    // Requests during the fade only replace the latest look.
    ASSERT_EQ(v->setStates("pushed", false), nullptr);
    ASSERT_EQ(v->unsetStates("hover", false), nullptr);
    EXPECT_EQ(str(v->latestVisual.name), "pushed");
    EXPECT_EQ(str(v->targetVisual.name), "hover");
    const size_t readyBefore = heard().size();
    renderAt(0.03);
    EXPECT_NEAR(v->morphProgress, 0.5, 1e-9);
    EXPECT_EQ(str(v->shownVisual.name), "");
    renderAt(0.052); // progress above 0.95: hover is committed, the fade to pushed begins
    EXPECT_EQ(str(v->shownVisual.name), "hover");
    EXPECT_EQ(str(v->targetVisual.name), "pushed");
    renderAt(0.052 + 0.06);
    EXPECT_EQ(str(v->shownVisual.name), "pushed");
    EXPECT_EQ(str(v->shownVisual.colorState), "Pushed");
    EXPECT_TRUE(v->isStateMorphing);
    EXPECT_EQ(heard().size(), readyBefore);
    renderAt(0.2); // settled
    EXPECT_FALSE(v->isStateMorphing);
    EXPECT_EQ(heard().size(), readyBefore + 1);
}

TEST_F(ViewStates, SameNamesStillRestartMorphsAndRunStateReady)
{
    CView* v = view("win.m");
    ASSERT_EQ(v->setStates("shown", true), nullptr);
    renderAt(1.0);
    const size_t before = heard().size();
    ASSERT_EQ(v->setStates("shown", true), nullptr);
    EXPECT_FALSE(v->opacityMorph.isFinished);
    EXPECT_DOUBLE_EQ(v->opacityMorph.startTime, 1.0);
    EXPECT_EQ(heard().size(), before + 1); // the settled look
    renderAt(1.5);
    EXPECT_EQ(heard().size(), before + 2); // the finished morphs
}

// The cross-fade as drawn into a tile: "Panel" red 200 fades to "Panel_Hover" blue 200.
class CFillView : public CView {
public:
    void draw() override { fillRegion(lastBuiltinRegion, colors->getColor(0), 0); }
};

class ViewStateDrawing : public StateTreeTest {
protected:
    static void SetUpTestSuite()
    {
        StateTreeTest::SetUpTestSuite();
        registerOnce<CFillView>("test:fill-view");
    }
};

TEST_F(ViewStateDrawing, CrossFadeDrawnByRenderSector)
{
    CErrorList* errors = nullptr;
    CView* v = make<CView>("win", "fill",
                           {{"placement", "overlay"}, {"alignment-h", "left"}, {"alignment-v", "top"},
                            {"width", "20"}, {"height", "20"}},
                           &errors, "test:fill-view");
    ASSERT_EQ(errors, nullptr) << message(errors);
    make<CViewState>("win.fill", "h",
                     {{"state-name", "hover"}, {"state-attrs", "color-state"}, {"color-state", "Hover"},
                      {"morph-duration", "1"}},
                     nullptr, "ui:view-state");
    ASSERT_EQ(v->updateViewArea(), nullptr);
    CLinearBitmap tile;
    ASSERT_EQ(tile.resize(128, 128), nullptr);
    ASSERT_EQ(v->setStates("hover", false), nullptr);
    const struct {
        double now;
        Pixel pixel;
    } steps[] = {
        {0.0, {0, 0, 200}},    // progress 0: the shown look only
        {0.5, {100, 0, 50}},   // both looks at one half, as the base view draws them
        {0.9, {200, 0, 0}},    // committed: the new look only
    };
    for (const auto& s : steps) {
        renderAt(s.now);
        std::memset(tile.data, 0, 128 * 128 * 4);
        v->renderSector(&tile, 0, 0, CIntRect{0, 0, 128, 128});
        EXPECT_EQ(pixelAt(tile, 5, 5), s.pixel) << s.now;
    }
}

} // namespace
} // namespace drl
