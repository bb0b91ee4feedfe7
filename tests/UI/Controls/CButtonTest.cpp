// Buttons: the press machine, the on state and its UI parameter, the shadow
// flag, shared-attribute toggles, picture buttons, item lists and popups.
#include <cmath>

#include "Core/CSharedAttribute.h"
#include "Support/TestStoreFolders.h"
#include "UI/CDynListObject.h"
#include "UI/CDefaultPreset.h"
#include "UI/CPluginControl.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CButtonAB.h"
#include "UI/Controls/ControlsTestSupport.h"
#include "UI/ParamBridgeTestSupport.h"
#include "UI/ViewStateTestSupport.h"

namespace drl {
namespace {

using namespace test;

// A button that notes its label moves ("L+", "L-"), the x-button numbers it
// handles ("X<n>") and the item steps it is asked for ("S+1", "S-1").
class CCountingButton : public CButton {
public:
    // Each override notes the call and then runs the base method, so the button behaves as a plain
    // CButton.
    CErrorList* layoutLabels(bool pushed) override
    {
        notes.push_back(pushed ? "L+" : "L-");
        return CButton::layoutLabels(pushed);
    }
    CErrorList* onMouseXbuttonRelease(CAttrMap& params) override
    {
        std::string note("X");
        note += str(params.at("xbutton").toString());
        notes.push_back(note);
        return CButton::onMouseXbuttonRelease(params);
    }
    CErrorList* applyPopupResult(int step, bool combineChanges) override
    {
        // std::to_string keeps the sign, so step 1 gives "S+1" and step -1 gives "S-1". When
        // changes are combined a "c" follows, as in "S+1c".
        notes.push_back(std::string(step > 0 ? "S+" : "S") + std::to_string(step) + (combineChanges ? "c" : ""));
        return CButton::applyPopupResult(step, combineChanges);
    }
    CErrorList* onPopupResult(CAttrMap& params) override
    {
        std::string note("R");
        note += str(params.at("index").toString());
        // combine-changes is noted only when the parameters carry it, so "R0c1" is index 0 with
        // combine-changes "1" and "R0" is index 0 without it.
        if (CAttrValue* combine = params.findValue(CDualString("combine-changes"))) {
            note += "c";
            note += str(combine->toString());
        }
        notes.push_back(note);
        return CButton::onPopupResult(params);
    }
    std::vector<std::string> notes;
};

// A dynamic list whose list 0 holds the "|"-separated texts of its attribute
// "items" and marks the indexes of "marked" as unavailable.
class CTestDynList : public CDynListObject {
public:
    void getItems(std::int32_t listId, CDualStringList& out) override
    {
        // Only list 0 has content, and any other list id leaves out untouched.
        if (listId != 0)
            return;
        CDualStringList items;
        getAttrString("items").split(items, '|', true);
        for (const CDualString* item : items)
            out.addCopy(*item);
        CDualStringList marks;
        // The marks are indexes parsed with std::stoi. They are applied after the texts are
        // copied, so they mark positions in the list just filled.
        getAttrString("marked").split(marks, '|', true);
        for (const CDualString* mark : marks)
            setItemNotAvailable(0, std::stoi(str(*mark)));
    }
};

// Counts the A/B exchanges it is asked for.
class CCountingPluginControl : public CPluginControl {
public:
    CErrorList* onAb() override
    {
        // Returning no error lets the A/B switch go on with its click after the exchange is
        // counted.
        ++exchanges;
        return nullptr;
    }
    int exchanges = 0;
};

DRL_TEST_STORE_FOLDERS();

class ButtonTest : public ControlsTest {
protected:
    static void SetUpTestSuite()
    {
        ControlsTest::SetUpTestSuite();
        registerOnce<CStateWindow>("test:state-window");
        registerOnce<CStandInSharedData>("test:shared-data");
        registerOnce<CCountingButton>("test:counting-button");
        registerOnce<CCountingPluginControl>("test:plugin-control");
        registerOnce<CTestDynList>("test:dynlist");
        // The document's plug-in control reads the stored default preset: the
        // store keeps each key it has seen, so meet the key before the blocks
        // are counted.
        CByteBlock stored;
        delete localData.readValue(CDualString(CDefaultPreset::key), stored, CApplicationData::typePreset,
                                   false);
        // Image 3 is a 40 by 20 solid picture and range "pic" maps to {3, 4}. The picture tests
        // reach this set as "shared::is.button", so its size drives their expected positions and
        // compact sizes.
        CImageSet* pictures = newSharedImageSet("button");
        if (pictures != nullptr) {
            pictures->setImage(3, solidImage(40, 20, 0));
            pictures->ranges.findOrInsert("pic")->value = {3, 4};
        }
    }

    void SetUp() override
    {
        // FAIL returns from SetUp, so nothing is loaded when the documents are missing.
        if (!haveTestDocuments())
            FAIL() << "the test documents are missing from this build";
        TreeTest::SetUp();
        root = newRoot<CObject>();
        // The lookups in this file expect the document to provide "ui.win.box", the button
        // templates, "ui.window-shared-data", "ui.popup" and "ui.plugin-control".
        CErrorList* errors = root->loadFromResource("ButtonTest.xml", false);
        ASSERT_EQ(errors, nullptr) << message(errors);
        // A 128 by 128 tile is made and cleared for the rendering tests to draw into.
        tilePixels = new CLinearBitmap();
        ASSERT_EQ(tile().resize(128, 128), nullptr);
        clearTile();
        journal().clear();
    }

    // A button named name from a template of the document under "win.box".
    template <class T = CButton>
    T* button(const AttrTexts& attrs = {}, const char* templateName = "button", const char* name = "b")
    {
        CAttrMap map;
        // Each attribute text is parsed into a parameter map that createChild applies to the new
        // child. templateName chooses the document template, such as "toggle", "copy" or "ab".
        for (const auto& [attr, text] : attrs)
            map.at(attr).setFromText(text);
        T* made = nullptr;
        CErrorList* errors = root->findObject("ui.win.box")
                                 ->createChild(made, CDualString(templateName), CDualString(name), true, nullptr, &map);
        EXPECT_EQ(errors, nullptr) << message(errors);
        return made;
    }
    CStandInSharedData* shared() const
    {
        return dynamic_cast<CStandInSharedData*>(root->findObject("ui.window-shared-data"));
    }
    CStateWindow* popupWindow() const { return dynamic_cast<CStateWindow*>(root->findObject("ui.popup")); }
    CCountingButton* counted(const AttrTexts& attrs = {}) { return button<CCountingButton>(attrs); }
    CCountingPluginControl* pluginControl() const
    {
        return dynamic_cast<CCountingPluginControl*>(root->findObject("ui.plugin-control"));
    }

    // The active states of the view among those the button switches.
    static std::string states(CViewBaseState* v)
    {
        std::string out;
        for (const char* name : {"hover", "pushed", "temp-pushed", "active"}) {
            // A state that is missing and one that is false are both skipped. The names come out
            // in this fixed order, so the result does not depend on the order the states were
            // switched.
            if (v->activeStates.findValue(CDualString(name)) == nullptr || !*v->activeStates.findValue(CDualString(name)))
                continue;
            if (!out.empty())
                out += " ";
            out += name;
        }
        return out;
    }
    // The listeners that heard, in order, without "ui.".
    static std::string heardBy()
    {
        std::string out;
        for (const std::string& line : journal()) {
            // Only journal lines containing " hear " count. A line "ui.xrelease hear … x=5"
            // becomes "xrelease(x=5)", since everything from "x=" to the end of the line is kept
            // inside the brackets.
            const std::size_t at = line.find(" hear ");
            if (at == std::string::npos)
                continue;
            std::string who = line.substr(0, at);
            if (who.rfind("ui.", 0) == 0)
                who = who.substr(3);
            if (!out.empty())
                out += " ";
            out += who;
            const std::size_t x = line.find(" x=");
            if (x != std::string::npos) {
                out += "(";
                out += line.substr(x + 1);
                out += ")";
            }
        }
        return out;
    }
    static std::string joined(const std::vector<std::string>& items)
    {
        std::string out;
        for (const std::string& item : items)
            out += (out.empty() ? "" : " ") + item;
        return out;
    }
    // The empty text means the attribute was never written, which is how the cases tell an
    // untouched shadow flag from "0".
    static std::string shadow(CObject* b) { return attrText(b, "is-shadow-hidden"); }

    static CErrorList* run(CObject* target, const char* event, const char* param = nullptr, const char* value = nullptr)
    {
        CAttrMap params;
        if (param != nullptr)
            params.at(param).setFromText(value);
        return target->runEvent(event, params);
    }
};

// --- The press machine -------------------------------------------------------------------------

struct Step {
    // An event name with at most one parameter name and text, matching what run passes on.
    const char* event;
    const char* param = nullptr;
    const char* value = nullptr;
};

struct PressCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> attrs;
    std::vector<Step> steps;
    const char* heard;    // listeners whose commands ran
    const char* states;   // switched states afterwards
    bool pressed;
    const char* notes;    // label moves, x-buttons and steps
    // The "" case appears where the button never reaches the code that derives the flag, as in a
    // refused right click or a wheel turn.
    const char* shadow;   // "is-shadow-hidden" afterwards ("" when never written)
};

TEST_F(ButtonTest, PressMachine)
{
    // The wheel maps delta 1 to x-button 1, and any other delta, including 0 or none, to x-button
    // 2. With the x-button flag, x-button 1 steps +1 and x-button 2 steps -1, both combined, while
    // "3" and "two" do not step. A disabled button skips the enter and exit commands, but its
    // press still runs and pushes.
    const std::vector<PressCase> cases = {
        {"click", {}, {{"mouse-enter"}, {"mouse-press"}, {"mouse-release"}}, "enter press release", "hover", false,
         "L+ L-", "0"},
        {"held", {}, {{"mouse-enter"}, {"mouse-press"}}, "enter press", "hover pushed", true, "L+", "1"},
        {"cancel after leaving", {}, {{"mouse-enter"}, {"mouse-press"}, {"mouse-exit"}, {"mouse-cancel"}},
         "enter press exit cancel", "", false, "L+ L- L-", "0"},
        {"re-entry while held", {}, {{"mouse-enter"}, {"mouse-press"}, {"mouse-exit"}, {"mouse-enter"}},
         "enter press exit enter", "hover pushed", true, "L+ L- L+", "1"},
        {"right not allowed", {}, {{"mouse-press-r"}, {"mouse-release-r"}, {"mouse-cancel-r"}}, "", "", false, "", ""},
        {"right not allowed, held", {}, {{"mouse-enter"}, {"mouse-press-r"}}, "enter", "hover", false, "", ""},
        {"right allowed", {{"is-right-click-allowed", "true"}}, {{"mouse-enter"}, {"mouse-press-r"}, {"mouse-release-r"}},
         "enter press-r release-r", "hover", false, "L+ L-", "0"},
        {"right allowed, cancelled", {{"is-right-click-allowed", "true"}}, {{"mouse-press-r"}, {"mouse-cancel-r"}},
         "press-r cancel-r", "", false, "L+ L-", "0"},
        {"disabled: no hover, press still runs", {{"is-disabled", "true"}},
         {{"mouse-enter"}, {"mouse-press"}, {"mouse-exit"}}, "press", "pushed", true, "L+", "1"},
        {"wheel forward", {}, {{"mouse-wheel", "delta", "1"}}, "xrelease", "", false, "X1", ""},
        {"wheel backward", {}, {{"mouse-wheel", "delta", "-1"}}, "xrelease", "", false, "X2", ""},
        {"wheel zero", {}, {{"mouse-wheel", "delta", "0"}}, "xrelease", "", false, "X2", ""},
        {"wheel without delta", {}, {{"mouse-wheel"}}, "xrelease", "", false, "X2", ""},
        {"x-buttons step with the flag", {{"is-x-button-allowed", "true"}},
         {{"mouse-xbutton-release", "xbutton", "1"}, {"mouse-xbutton-release", "xbutton", "2"},
          {"mouse-xbutton-release", "xbutton", "3"}, {"mouse-xbutton-release", "xbutton", "two"},
          {"mouse-wheel", "delta", "1"}},
         "xrelease xrelease xrelease xrelease xrelease", "", false, "X1 S+1c X2 S-1c X3 Xtwo X1 S+1c", ""},
        {"x-buttons without the flag", {}, {{"mouse-xbutton-release", "xbutton", "1"}}, "xrelease", "", false, "X1",
         ""},
        {"x-button parameters reach the commands", {}, {{"mouse-xbutton-release", "x", "5"}}, "xrelease(x=5)", "",
         false, "X", ""},
    };
    // Each case builds a fresh button and destroys it afterwards. Notes and the journal are
    // cleared after building, so only the case's own steps are compared.
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCountingButton* b = counted(c.attrs);
        ASSERT_NE(b, nullptr);
        b->notes.clear();
        journal().clear();
        for (const Step& step : c.steps)
            EXPECT_EQ(run(b, step.event, step.param, step.value), nullptr) << step.event;
        EXPECT_EQ(heardBy(), c.heard);
        EXPECT_EQ(states(b), c.states);
        EXPECT_EQ(b->isPressed, c.pressed);
        EXPECT_EQ(joined(b->notes), c.notes);
        EXPECT_EQ(shadow(b), c.shadow);
        CObject::destroyTree(b);
    }
}

TEST_F(ButtonTest, PressThatCancelsItselfKeepsNoPushedLook)
{
    CCountingButton* b = counted();
    // This view command under the button answers mouse-press by running mouse-cancel on the button
    // itself, so the cancel arrives while the press is still being handled.
    make<CObject>("win.box.b", "cancel-self", {{"on-event", "mouse-press"}, {"run-event", "mouse-cancel"},
                                                 {"run-event-target", "."}},
                  nullptr, "ui:view-command");
    b->notes.clear();
    EXPECT_EQ(run(b, "mouse-press"), nullptr);
    EXPECT_EQ(heardBy(), "press cancel");
    // Because the press was cancelled within itself, neither the pushed state nor isPressed
    // remains, and the shadow flag is written back to "0".
    EXPECT_EQ(states(b), "");
    EXPECT_FALSE(b->isPressed);
    EXPECT_EQ(joined(b->notes), "L-"); // only the cancel's
    EXPECT_EQ(shadow(b), "0");
}

TEST_F(ButtonTest, HoverNeedsAnEnabledChain)
{
    // Disabling only the parent box is enough to stop the child's hover, and its enter and exit
    // commands do not run.
    EXPECT_EQ(view("win.box")->setAttribute("is-disabled", "true", true), nullptr);
    CCountingButton* b = counted();
    EXPECT_EQ(run(b, "mouse-enter"), nullptr);
    EXPECT_EQ(run(b, "mouse-exit"), nullptr);
    EXPECT_EQ(heardBy(), "");
    EXPECT_EQ(states(b), "");
}

// --- The on state --------------------------------------------------------------------------------

TEST_F(ButtonTest, SimpleParameterFollowsAndDrivesTheOnState)
{
    CButton* b = button();
    // A simple-attribute parameter named "ui-param-activity" under the button is registered as the
    // button's activity parameter, as the next assertion checks.
    CUIParam* param = make<CUIParam>("win.box.b", "ui-param-activity", {{"is-simple-attr", "true"}}, nullptr,
                                     "ui:ui-param");
    ASSERT_NE(param, nullptr);
    ASSERT_EQ(b->registeredParam(b->activityParamId), param);
    EXPECT_EQ(b->setAttribute("is-active", "true", true), nullptr);
    // Turning the button on writes 1.0 to the parameter.
    EXPECT_DOUBLE_EQ(param->getValues(0).values[0], 1.0);
    EXPECT_EQ(states(b), "active");

    // Values from the parameter switch the button and are not written back.
    struct {
        const char* text;
        bool on;
    } const values[] = {{"0.49", false}, {"0.5", true}, {"0", false}, {"-0.5", true}};
    for (const auto& v : values) {
        SCOPED_TRACE(v.text);
        EXPECT_EQ(param->setSimpleValue(v.text, true), nullptr);
        EXPECT_EQ(b->isActive, v.on);
        EXPECT_EQ(attrText(b, "is-active"), v.on ? "1" : "0");
        // valueText still holds the exact text that was set, which shows the button did not write
        // its own value back to the parameter.
        EXPECT_EQ(str(param->valueText), v.text);
    }
}

TEST_F(ButtonTest, SettingTheSameOnStateWritesNothing)
{
    CButton* b = button();
    CUIParam* param = make<CUIParam>("win.box.b", "ui-param-activity", {{"is-simple-attr", "true"}}, nullptr,
                                     "ui:ui-param");
    // A value of 0.25 already reads as off, so setting is-active false is no change and the
    // parameter keeps its text "0.25".
    EXPECT_EQ(param->setSimpleValue("0.25", true), nullptr);
    EXPECT_EQ(b->setAttribute("is-active", "false", true), nullptr);
    EXPECT_EQ(str(param->valueText), "0.25");
    EXPECT_EQ(states(b), "");
}

TEST_F(ButtonTest, InverseShowsActiveWhileOff)
{
    // With is-inverse, the shown "active" state is the opposite of is-active.
    CButton* b = button({{"is-inverse", "true"}});
    EXPECT_EQ(b->setAttribute("is-active", "true", true), nullptr);
    EXPECT_EQ(states(b), "");
    EXPECT_EQ(b->setAttribute("is-active", "false", true), nullptr);
    EXPECT_EQ(states(b), "active");
}

TEST_F(ButtonTest, ShadowFlag)
{
    // The cases expect the shadow hidden for an active plain toggle but not for an active
    // checkbox. The style flag forces it hidden, and a pressed checkbox hides it while held.
    struct {
        const char* name;
        bool checkbox, active, styleHidden, pressed;
        const char* hidden;
    } const cases[] = {
        {"idle", false, false, false, false, "0"},       {"toggle on", false, true, false, false, "1"},
        {"checkbox on", true, true, false, false, "0"},  {"style hides", true, false, true, false, "1"},
        {"pressed checkbox", true, true, false, true, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CButton* b = button({{"is-checkbox", c.checkbox ? "true" : "false"}});
        if (c.pressed) {
            // The press comes before is-active is written, so the flag is derived while isPressed
            // already holds.
            EXPECT_EQ(run(b, "mouse-press"), nullptr);
        }
        EXPECT_EQ(b->setAttribute("is-active", c.active ? "true" : "false", true), nullptr);
        EXPECT_EQ(b->setAttribute("ui-style-shadow-hidden", c.styleHidden ? "true" : "false", true), nullptr);
        EXPECT_EQ(shadow(b), c.hidden);
        CObject::destroyTree(b);
    }
}

TEST_F(ButtonTest, ReadOnlyButtonChangesStateButWritesNoAttribute)
{
    CButton* b = button({{"is-picture", "true"}});
    // The flag is set straight on the field and cleared at the end. The state still switches and
    // the button presses, but neither "is-active" nor the shadow flag is ever written.
    b->isReadOnly = 1;
    EXPECT_EQ(b->setActive(true, true), nullptr);
    EXPECT_TRUE(b->isActive);
    EXPECT_EQ(states(b), "active");
    CAttrMap none;
    EXPECT_EQ(b->onMousePress(none), nullptr);
    EXPECT_TRUE(b->isPressed);
    EXPECT_EQ(shadow(b), "");
    EXPECT_EQ(attrText(b, "is-active"), "");
    b->isReadOnly = 0;
}

TEST_F(ButtonTest, TempPushedFollowsItsAttributeOnly)
{
    CButton* b = button();
    // The temp-pushed state follows the attribute alone, with no press and without touching
    // isPressed.
    EXPECT_EQ(b->setAttribute("is-temp-pushed", "true", true), nullptr);
    EXPECT_EQ(states(b), "temp-pushed");
    EXPECT_FALSE(b->isPressed);
    EXPECT_EQ(b->setAttribute("is-temp-pushed", "false", true), nullptr);
    EXPECT_EQ(states(b), "");
}

TEST_F(ButtonTest, ToggleSwitchTogglesOnReleaseAndWheel)
{
    // The "toggle" template turns on when released after a press. Each wheel turn, forward or
    // backward, flips it again.
    CButton* b = button({}, "toggle");
    EXPECT_EQ(run(b, "mouse-press"), nullptr);
    EXPECT_EQ(run(b, "mouse-release"), nullptr);
    EXPECT_TRUE(b->isActive);
    EXPECT_EQ(run(b, "mouse-wheel", "delta", "1"), nullptr);
    EXPECT_FALSE(b->isActive);
    EXPECT_EQ(run(b, "mouse-wheel", "delta", "-1"), nullptr);
    EXPECT_TRUE(b->isActive);
}

// --- Shared attributes ---------------------------------------------------------------------------

TEST_F(ButtonTest, SharedAttributeToggleStoresTheOppositeAndTheLookFollowsTheUpdate)
{
    if (!storesAreDisposable())
        GTEST_SKIP() << "the settings stores are not disposable here";
    const AttrTexts attrs = {{"attribute", "tablet-mode"}, {"data-name", "button-test-tablet"}};
    // The store keeps every key and value it learns for the life of the
    // process: a first object on the key teaches it before the count.
    const std::int64_t before = totalBlocksInUse();
    CObject* warmRoot = newRoot<CObject>();
    auto* warm = buildFromDocument<CSharedAttribute>(addBridge(warmRoot, "ui"), "core:shared-attribute", "tablet", attrs);
    EXPECT_EQ(warm->storeValue("false"), nullptr);
    pump();
    CObject::destroyTree(warmRoot);
    pump();
    blocksBefore += totalBlocksInUse() - before;
    auto* shared = buildFromDocument<CSharedAttribute>(root->findObject("ui"), "core:shared-attribute", "tablet", attrs);
    // The button's is-active follows the shared attribute's tablet-mode, and a toggle event writes
    // to the shared attribute at "ui.tablet".
    CButton* b = button({{"shared-attribute", "ui.tablet"}, {"is-active", "{*/ui.tablet tablet-mode}"}});
    struct {
        const char* held;
        const char* stored;
    } const cases[] = {{"true", "false"}, {"false", "true"}, {"", "true"}, {"maybe", "true"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        EXPECT_EQ(shared->setAttribute("tablet-mode", c.held, true), nullptr);
        pump();
        const bool before = b->isActive;
        EXPECT_EQ(run(b, "shared-attr-toggle"), nullptr);
        EXPECT_EQ(b->isActive, before); // the look changes when the update arrives
        // Only after this pump does the stored value come back to the button and switch its look.
        pump();
        EXPECT_EQ(attrText(shared, "tablet-mode"), c.stored);
        EXPECT_EQ(b->isActive, std::string(c.stored) == "true");
    }
    // A path that does not resolve does nothing.
    CButton* lost = button({{"shared-attribute", "ui.nowhere"}});
    EXPECT_EQ(run(lost, "shared-attr-toggle"), nullptr);
}

// --- Pictures ------------------------------------------------------------------------------------

TEST_F(ButtonTest, PictureAlignment)
{
    // A 40 by 20 picture in a 60 by 40 button centres at (60-40)/2=10 and (40-20)/2=10, and
    // right/bottom gives 20,20. "Center", "Right", "CENTER" and a vertical "right" all fall back
    // to 0.
    struct {
        const char* h;
        const char* v;
        std::int32_t x, y;
    } const cases[] = {
        {"", "", 0, 0},           {"left", "top", 0, 0},         {"center", "center", 10, 10},
        {"right", "bottom", 20, 20}, {"Center", "right", 0, 0},  {"Right", "CENTER", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.h) + "/" + c.v);
        CButton* b = place<CButton>("ui:button-base", 0, 0, 60, 40,
                                    {{"is-picture", "true"}, {"image-set", "shared::is.button"},
                                     {"image-set-range", "pic"}, {"pic-alignment-h", c.h}, {"pic-alignment-v", c.v}});
        EXPECT_EQ(b->picturePos[0], c.x);
        EXPECT_EQ(b->picturePos[1], c.y);
        CObject::destroyTree(b);
    }
}

TEST_F(ButtonTest, PictureCompactSizeAndDrawing)
{
    // At scale 2 the 40 by 20 image gives a compact size of 20 by 10, so the compact size is the
    // image size divided by the scale.
    ScaleGuard doubled(2.0);
    CButton* b = place<CButton>("ui:button-base", 0, 0, 30, 20,
                                {{"is-picture", "true"}, {"image-set", "shared::is.button"}, {"image-set-range", "pic"},
                                 {"color", "Full"}});
    EXPECT_DOUBLE_EQ(b->getAttrDouble("compact-width"), 20.0);
    EXPECT_DOUBLE_EQ(b->getAttrDouble("compact-height"), 10.0);
    EXPECT_TRUE(render(b));
    EXPECT_NE(paintedBox(), (PixelBox{0, 0, 0, 0}));

    // An image that does not exist: size 0 by 0, position kept, nothing drawn.
    EXPECT_EQ(b->setAttribute("image-set-index", "7", true), nullptr);
    EXPECT_EQ(b->updateCompactSize(), nullptr);
    EXPECT_DOUBLE_EQ(b->getAttrDouble("compact-width"), 0.0);
    EXPECT_DOUBLE_EQ(b->getAttrDouble("compact-height"), 0.0);
    // The position is preset to 3 so the test can show that an area update with no image leaves
    // picturePos as it was.
    b->picturePos[0] = 3;
    EXPECT_EQ(b->handleViewAreaUpdate(b->area->totalRect, b->area->clipRect), nullptr);
    EXPECT_EQ(b->picturePos[0], 3);
    EXPECT_TRUE(render(b));
    EXPECT_EQ(paintedBox(), (PixelBox{0, 0, 0, 0}));
}

// --- Item lists ----------------------------------------------------------------------------------

struct ItemCase {
    const char* name;
    const char* items;    // "|"-separated; "-" for no list at all, "" for an empty one
    const char* marked;   // indexes the list marks as unavailable, "|"-separated
    const char* title;
    const char* selected;
    const char* action;   // "check-press", "check-release", "next", "prev" or ""
    // Three values separated by spaces: is-item-list-empty, is-value-undefined, and "1" or "0" for
    // isDisabled.
    const char* flags;    // "is-item-list-empty is-value-undefined disabled"
    const char* notes;    // results ("R<index>" and "c<combine>") and popup requests ("P")
};

TEST_F(ButtonTest, ItemLists)
{
    // One "---" placeholder counts as empty, but two do not. Lists of three items pop up, while
    // two-item lists cycle instead. An item is unavailable either through its "[N/A]" prefix or
    // through "marked". In "step skips unavailable", stepping from 0 passes over 1 ("[N/A]") and 2
    // (marked) to land on 3.
    const std::vector<ItemCase> cases = {
        {"empty list", "", "", "", "0", "check-press", "1 1 1", ""},
        {"empty list cycles to 0", "", "", "", "0", "check-release", "1 1 1", "R0"},
        {"only a placeholder", "---", "", "", "0", "", "1 1 1", ""},
        {"two placeholders", "---|---", "", "", "0", "", "0 0 0", ""},
        {"undefined title", "a|b|c", "", "?", "0", "check-press", "0 1 0", "P"},
        {"no list", "-", "", "Cancel", "0", "check-press", "0 0 0", "P"},
        {"no list: nothing to cycle or step", "-", "", "", "0", "check-release next", "0 0 0", ""},
        {"dashes title", "-", "", "---", "0", "", "0 1 0", ""},
        {"short list does not pop up", "a|b", "", "", "0", "check-press", "0 0 0", ""},
        {"short list cycles back", "a|b", "", "", "1", "check-release", "0 0 0", "R0"},
        {"short list cycles on", "a|b", "", "", "0", "check-release", "0 0 0", "R1"},
        {"unavailable next item", "a|[N/A]b", "", "", "0", "check-release", "0 0 0", ""},
        {"one item re-selects itself", "a", "", "", "0", "check-release", "0 0 0", "R0"},
        {"step wraps forward", "a|b|c|d|e", "", "", "4", "next", "0 0 0", "R0c1"},
        {"step wraps backward", "a|b|c|d|e", "", "", "0", "prev", "0 0 0", "R4c1"},
        {"step skips unavailable", "a|[N/A]b|c|d|e", "2", "", "0", "next", "0 0 0", "R3c1"},
        {"only the current item is available", "a|[N/A]b", "", "", "0", "next", "0 0 0", ""},
        {"nothing available", "[N/A]a|b", "1", "", "0", "next prev", "0 0 0", ""},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDynList* list = nullptr;
        // "-" builds no list object at all and leaves the button's item-list empty.
        const bool hasList = std::string(c.items) != "-";
        if (hasList)
            list = buildFromDocument<CTestDynList>(root->findObject("ui"), "test:dynlist", "list",
                                                   {{"items", c.items}, {"marked", c.marked}});
        // The x-button flag makes "next" and "prev", sent as x-buttons 1 and 2, step through the
        // items.
        CCountingButton* b = counted({{"item-list", hasList ? "ui.list" : ""}, {"title", c.title},
                                      {"selected-item", c.selected}, {"is-x-button-allowed", "true"}});
        // The count of requests already made is kept, so only this case's popup requests are
        // appended as "P".
        const std::size_t requestsBefore = shared()->requests.size();
        b->notes.clear();
        CDualStringList actions;
        CDualString(c.action).split(actions, ' ', true);
        for (const CDualString* action : actions) {
            if (action->equals("check-press")) {
                EXPECT_EQ(run(b, "popup-toggle-check-press", "popup-tag", "ui:popup-list"), nullptr);
            } else if (action->equals("check-release")) {
                EXPECT_EQ(run(b, "popup-toggle-check-release"), nullptr);
            } else {
                EXPECT_EQ(run(b, "mouse-xbutton-release", "xbutton", action->equals("next") ? "1" : "2"), nullptr);
            }
        }
        std::string notes;
        for (const std::string& note : b->notes)
            if (note[0] == 'R')
                notes += note;
        for (std::size_t i = requestsBefore; i < shared()->requests.size(); ++i)
            notes += "P";
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(attrText(b, "is-item-list-empty") + " " + attrText(b, "is-value-undefined") + " " +
                      (b->isDisabled ? "1" : "0"),
                  c.flags);
        // The button is destroyed before the list it refers to.
        CObject::destroyTree(b);
        if (list != nullptr)
            CObject::destroyTree(list);
    }
}

TEST_F(ButtonTest, ItemListChangesRederiveTheFlags)
{
    auto* list = buildFromDocument<CTestDynList>(root->findObject("ui"), "test:dynlist", "list", {{"items", "a|b"}});
    CButton* b = button({{"item-list", "ui.list"}});
    EXPECT_EQ(attrText(b, "is-item-list-empty"), "0");
    EXPECT_EQ(list->setAttribute("items", "", true), nullptr);
    // Emptying the items alone is not enough; the notification makes the button work out the empty
    // flag again, which also disables it.
    EXPECT_EQ(list->notifyListUpdated(), nullptr);
    EXPECT_EQ(attrText(b, "is-item-list-empty"), "1");
    EXPECT_TRUE(b->isDisabled);

    // Written from outside, the flag disables the button until it is cleared,
    // unless "is-disabled" holds it.
    CButton* plain = button({}, "button", "plain");
    EXPECT_EQ(plain->setAttribute("is-item-list-empty", "true", true), nullptr);
    EXPECT_TRUE(plain->isDisabled);
    EXPECT_EQ(plain->setAttribute("is-item-list-empty", "false", true), nullptr);
    EXPECT_FALSE(plain->isDisabled);
    EXPECT_EQ(plain->setAttribute("is-disabled", "true", true), nullptr);
    // Clearing the empty flag no longer enables the button once is-disabled is set.
    EXPECT_EQ(plain->setAttribute("is-item-list-empty", "false", true), nullptr);
    EXPECT_TRUE(plain->isDisabled);
}

// --- Popups --------------------------------------------------------------------------------------

TEST_F(ButtonTest, PopupToggleFollowUp)
{
    CCountingButton* b = counted();
    // A toggle that only requests a popup leaves the on state alone.
    EXPECT_EQ(run(b, "popup-toggle", "popup-tag", "ui:popup-list"), nullptr);
    EXPECT_EQ(shared()->requests.size(), 1u);
    EXPECT_EQ(attrText(b, "is-active"), "");

    // One that closes and recreates an open popup keeps it recorded: the
    // button turns on and drops its pushed look.
    EXPECT_EQ(run(b, "popup-created", "window", "ui.popup"), nullptr);
    EXPECT_EQ(run(b, "mouse-press"), nullptr);
    b->notes.clear();
    CAttrMap params;
    params.at("popup-tag").setFromText("ui:popup-list");
    // With always-create set, the open popup is sent "close-window" and a new request follows, and
    // the button ends up on and unpushed.
    params.at("is-popup-toggle-always-create").setFromText("true");
    EXPECT_EQ(b->runEvent("popup-toggle", params), nullptr);
    EXPECT_EQ(popupWindow()->events, (std::vector<std::string>{"close-window"}));
    EXPECT_EQ(shared()->requests.size(), 2u);
    EXPECT_EQ(attrText(b, "is-active"), "1");
    EXPECT_FALSE(b->isPressed);
    EXPECT_EQ(states(b), "active");
    EXPECT_EQ(joined(b->notes), "L-");
    EXPECT_EQ(shadow(b), "1"); // an active toggle hides it

    // Closing the popup turns the button off again.
    EXPECT_EQ(run(b, "popup-closed"), nullptr);
    EXPECT_EQ(attrText(b, "is-active"), "0");

    // A plain toggle of an open popup only closes it.
    EXPECT_EQ(run(b, "popup-created", "window", "ui.popup"), nullptr);
    // A toggle without a popup tag while the popup is open only closes it, so is-active stays "0".
    EXPECT_EQ(run(b, "popup-toggle"), nullptr);
    EXPECT_EQ(attrText(b, "is-active"), "0");
}

// --- The A/B switch ------------------------------------------------------------------------------

class ButtonABTest : public ButtonTest {
protected:
    CButtonAB* abSwitch(bool withCopy = true)
    {
        // The "copy" button is built first so it is present to mirror the switch's B state.
        // CopyButtonDeclaredLaterGetsTheState builds it later instead.
        if (withCopy)
            copy = button({}, "copy", "copy");
        ab = button<CButtonAB>({}, "ab", "ab");
        // A simple-attribute parameter named "ui-param-ab-state" under the switch carries its A/B
        // state as 0 or 1.
        abParam = make<CUIParam>("win.box.ab", "ui-param-ab-state", {{"is-simple-attr", "true"}}, nullptr, "ui:ui-param");
        return ab;
    }
    std::string titles() const
    {
        // The two label titles, joined by a space; the current state's letter is wrapped in
        // [B]…[/B].
        return attrText(ab->labelA, "title") + " " + attrText(ab->labelB, "title");
    }
    static bool bState(CViewBaseState* v)
    {
        const bool* on = v->activeStates.findValue(CDualString("b-state"));
        return on != nullptr && *on;
    }

    CButton* copy = nullptr;
    CButtonAB* ab = nullptr;
    CUIParam* abParam = nullptr;
};

TEST_F(ButtonABTest, ClickSwapsAndSendsTheExchange)
{
    abSwitch();
    // Release switches to B, sets the parameter to 1.0, asks the plug-in control for one exchange
    // and mirrors B onto the copy.
    EXPECT_EQ(titles(), "[B]A[/B] B");
    EXPECT_EQ(run(ab, "mouse-release"), nullptr);
    EXPECT_FALSE(ab->isStateA);
    EXPECT_DOUBLE_EQ(abParam->getValues(0).values[0], 1.0);
    EXPECT_EQ(pluginControl()->exchanges, 1);
    EXPECT_TRUE(bState(ab));
    EXPECT_TRUE(bState(copy));
    EXPECT_EQ(titles(), "A [B]B[/B]");
    EXPECT_EQ(heardBy(), "release"); // the button's own release still runs

    EXPECT_EQ(run(ab, "mouse-release"), nullptr);
    EXPECT_TRUE(ab->isStateA);
    EXPECT_DOUBLE_EQ(abParam->getValues(0).values[0], 0.0);
    EXPECT_EQ(pluginControl()->exchanges, 2);
    EXPECT_FALSE(bState(ab));
    EXPECT_FALSE(bState(copy));
    EXPECT_EQ(titles(), "[B]A[/B] B");
}

TEST_F(ButtonABTest, ParameterUpdatesOnlySwitchTheLook)
{
    abSwitch();
    struct {
        const char* value;
        bool a;
    } const updates[] = {{"0.49", true}, {"0.5", false}, {"-0.5", false}, {"1.0", false}, {"0", true}};
    for (const auto& u : updates) {
        SCOPED_TRACE(u.value);
        EXPECT_EQ(abParam->setSimpleValue(u.value, true), nullptr);
        EXPECT_EQ(ab->isStateA, u.a);
        EXPECT_EQ(bState(copy), !u.a);
        EXPECT_EQ(str(abParam->valueText), u.value);
    }
    EXPECT_EQ(pluginControl()->exchanges, 0);

    // Another registered parameter leaves the A/B state alone.
    EXPECT_EQ(abParam->setSimpleValue("1", true), nullptr);
    // An activity parameter added to the same switch does not touch isStateA, so the B state set
    // just before stays.
    CUIParam* activity = make<CUIParam>("win.box.ab", "ui-param-activity", {{"is-simple-attr", "true"}}, nullptr,
                                        "ui:ui-param");
    EXPECT_EQ(activity->setSimpleValue("0", true), nullptr);
    EXPECT_FALSE(ab->isStateA);
}

TEST_F(ButtonABTest, CopyButtonDeclaredLaterGetsTheState)
{
    abSwitch(false);
    // The copy built after the parameter moved to B still shows B.
    EXPECT_EQ(abParam->setSimpleValue("1", true), nullptr);
    copy = button({}, "copy", "copy");
    EXPECT_TRUE(bState(copy));
}

TEST_F(ButtonABTest, LetterRowMovesWithThePushedLook)
{
    abSwitch();
    EXPECT_EQ(run(ab, "mouse-press"), nullptr);
    // Pressing and releasing each rewrite the letter row's inner border, and the texts are
    // compared as they stand.
    EXPECT_EQ(attrText(ab->labels, "inner-border"), "LT1");
    EXPECT_EQ(run(ab, "mouse-release"), nullptr);
    EXPECT_EQ(attrText(ab->labels, "inner-border"), "BR1");
}

TEST_F(ButtonABTest, SwitchWithoutPluginControlSurvivesAClick)
{
    // With the plug-in control removed, createChild reports the missing object but still makes the
    // switch with a null pluginControl.
    CObject::destroyTree(root->findObject("ui.plugin-control"));
    CAttrMap none;
    const Strings errors = entries(
        root->findObject("ui.win.box")->createChild(ab, CDualString("ab"), CDualString("ab"), true, nullptr, &none));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("Unable to find object 'ui.plugin-control'"), std::string::npos) << errors[0];
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->pluginControl, nullptr);
    // Two releases without a plug-in control return no error and bring the switch back to A.
    EXPECT_EQ(run(ab, "mouse-release"), nullptr);
    EXPECT_EQ(run(ab, "mouse-release"), nullptr);
    EXPECT_TRUE(ab->isStateA);
}

} // namespace
} // namespace drl

namespace drl {
namespace {

using namespace test;

// A toggle switch bridged to an effect parameter: a click is one undoable
// change with one host edit.
class ButtonLink : public ParamBridgeLink {};

TEST_F(ButtonLink, ToggleClickIsOneHistoryStepWithItsHostEdits)
{
    bridge("gain-bridge", "plugin.gain");
    CErrorList* errors = nullptr;
    // The root view's palette lives in the shared tree for the life of the process.
    const std::int64_t before = totalBlocksInUse();
    // The palette is made only when the shared tree lacks it. Any blocks that creating it adds are
    // added to blocksBefore, since it stays for the life of the process.
    if (sharedRootObject->findObject("pal.ButtonLink") == nullptr)
        sharedObject<CPaletteObject>("pal", "palette", "ButtonLink")->palette = new CPalette();
    blocksBefore += totalBlocksInUse() - before;
    CView* win = buildFromDocument<CView>(editor->ui, "ui:view", "win",
                                          {{"is-root-view", "true"}, {"palette", "ButtonLink"}, {"width", "100"},
                                           {"height", "100"}});
    auto* toggle = buildFromDocument<CButton>(win, "ui:button-base", "toggle", {}, &errors);
    ASSERT_EQ(errors, nullptr) << message(errors);
    // The activity parameter is bridged to "ui.gain-bridge", which bridge() set up for
    // "plugin.gain".
    uiParam(toggle, "ui-param-activity", {{"bridge", "ui.gain-bridge"}});
    pump();
    EXPECT_EQ(toggle->setAttribute("is-active", "true", true), nullptr);
    pump();
    // One toggle gives exactly one history step and one begin/end pair of host edits on
    // plugin.gain.
    EXPECT_EQ(history(), (std::vector<std::string>{"Gain change"}));
    EXPECT_EQ(provider.edits, (Lines{"begin plugin.gain g0 e0", "end plugin.gain g0 e0"}));
    EXPECT_TRUE(toggle->isActive);
}

} // namespace
} // namespace drl
