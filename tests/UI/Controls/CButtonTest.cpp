// Buttons: the press machine, the on state and its UI parameter, the shadow
// flag, shared-attribute toggles, picture buttons, item lists and popups.
#include <cmath>

#include "Core/CSharedAttribute.h"
#include "Support/TestStoreFolders.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/ControlsTestSupport.h"
#include "UI/ViewStateTestSupport.h"

namespace drl {
namespace {

using namespace test;

// A button that notes its label moves ("L+", "L-"), the x-button numbers it
// handles ("X<n>") and the item steps it is asked for ("S+1", "S-1").
class CCountingButton : public CButton {
public:
    CErrorList* layoutLabels(bool pushed) override
    {
        notes.push_back(pushed ? "L+" : "L-");
        return CButton::layoutLabels(pushed);
    }
    CErrorList* onMouseXbuttonRelease(CAttrMap& params) override
    {
        notes.push_back("X" + str(params.at("xbutton").toString()));
        return CButton::onMouseXbuttonRelease(params);
    }
    CErrorList* applyPopupResult(int step, bool combineChanges) override
    {
        notes.push_back(std::string(step > 0 ? "S+" : "S") + std::to_string(step) + (combineChanges ? "c" : ""));
        return CButton::applyPopupResult(step, combineChanges);
    }
    std::vector<std::string> notes;
};

class ButtonTest : public ControlsTest {
protected:
    static void SetUpTestSuite()
    {
        ControlsTest::SetUpTestSuite();
        registerOnce<CStateWindow>("test:state-window");
        registerOnce<CStandInSharedData>("test:shared-data");
        registerOnce<CCountingButton>("test:counting-button");
    }

    void SetUp() override
    {
        if (!haveTestDocuments())
            GTEST_SKIP() << "no document compiler in this build";
        TreeTest::SetUp();
        root = newRoot<CObject>();
        CErrorList* errors = root->loadFromResource("ButtonTest.xml", false);
        ASSERT_EQ(errors, nullptr) << message(errors);
        tilePixels = new CLinearBitmap();
        ASSERT_EQ(tile().resize(128, 128), nullptr);
        clearTile();
        journal().clear();
    }

    // A button from a template of the document under "win.box".
    template <class T = CButton>
    T* button(const AttrTexts& attrs = {}, const char* templateName = "button", const char* parent = "win.box")
    {
        CAttrMap map;
        for (const auto& [name, text] : attrs)
            map.at(name).setFromText(text);
        T* made = nullptr;
        CErrorList* errors = root->findObject(under(parent).c_str())
                                 ->createChild(made, CDualString(templateName), CDualString("b"), true, nullptr, &map);
        EXPECT_EQ(errors, nullptr) << message(errors);
        return made;
    }
    CCountingButton* counted(const AttrTexts& attrs = {}) { return button<CCountingButton>(attrs); }

    // The active states of the view among those the button switches.
    static std::string states(CViewBaseState* v)
    {
        std::string out;
        for (const char* name : {"hover", "pushed", "temp-pushed", "active"}) {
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
            if (x != std::string::npos)
                out += "(" + line.substr(x + 1) + ")";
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
    const char* shadow;   // "is-shadow-hidden" afterwards ("" when never written)
};

TEST_F(ButtonTest, PressMachine)
{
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
    make<CObject>("win.box.b", "cancel-self", {{"on-event", "mouse-press"}, {"run-event", "mouse-cancel"},
                                                 {"run-event-target", "."}},
                  nullptr, "ui:view-command");
    b->notes.clear();
    EXPECT_EQ(run(b, "mouse-press"), nullptr);
    EXPECT_EQ(heardBy(), "press cancel");
    EXPECT_EQ(states(b), "");
    EXPECT_FALSE(b->isPressed);
    EXPECT_EQ(joined(b->notes), "L-"); // only the cancel's
    EXPECT_EQ(shadow(b), "0");
}

TEST_F(ButtonTest, HoverNeedsAnEnabledChain)
{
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
    CUIParam* param = make<CUIParam>("win.box.b", "ui-param-activity", {{"is-simple-attr", "true"}}, nullptr,
                                     "ui:ui-param");
    ASSERT_NE(param, nullptr);
    ASSERT_EQ(b->registeredParam(b->activityParamId), param);
    EXPECT_EQ(b->setAttribute("is-active", "true", true), nullptr);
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
        EXPECT_EQ(str(param->valueText), v.text);
    }
}

TEST_F(ButtonTest, SettingTheSameOnStateWritesNothing)
{
    CButton* b = button();
    CUIParam* param = make<CUIParam>("win.box.b", "ui-param-activity", {{"is-simple-attr", "true"}}, nullptr,
                                     "ui:ui-param");
    EXPECT_EQ(param->setSimpleValue("0.25", true), nullptr);
    EXPECT_EQ(b->setAttribute("is-active", "false", true), nullptr);
    EXPECT_EQ(str(param->valueText), "0.25");
    EXPECT_EQ(states(b), "");
}

TEST_F(ButtonTest, InverseShowsActiveWhileOff)
{
    CButton* b = button({{"is-inverse", "true"}});
    EXPECT_EQ(b->setAttribute("is-active", "true", true), nullptr);
    EXPECT_EQ(states(b), "");
    EXPECT_EQ(b->setAttribute("is-active", "false", true), nullptr);
    EXPECT_EQ(states(b), "active");
}

TEST_F(ButtonTest, ShadowFlag)
{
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
    EXPECT_EQ(b->setAttribute("is-temp-pushed", "true", true), nullptr);
    EXPECT_EQ(states(b), "temp-pushed");
    EXPECT_FALSE(b->isPressed);
    EXPECT_EQ(b->setAttribute("is-temp-pushed", "false", true), nullptr);
    EXPECT_EQ(states(b), "");
}

TEST_F(ButtonTest, ToggleSwitchTogglesOnReleaseAndWheel)
{
    CButton* b = button({}, "toggle");
    EXPECT_EQ(run(b, "mouse-press"), nullptr);
    EXPECT_EQ(run(b, "mouse-release"), nullptr);
    EXPECT_TRUE(b->isActive);
    EXPECT_EQ(run(b, "mouse-wheel", "delta", "1"), nullptr);
    EXPECT_FALSE(b->isActive);
    EXPECT_EQ(run(b, "mouse-wheel", "delta", "-1"), nullptr);
    EXPECT_TRUE(b->isActive);
}

} // namespace
} // namespace drl
