// State switches over the link harness: the condition language, evaluation,
// states applied to targets, template replacement of a running object, and
// the deferred destruction that makes that replacement safe.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "Core/CObjectAdoption.h"
#include "UI/CStateSwitch.h"
#include "UI/ParamBridgeTestSupport.h"

namespace drl {
namespace {

using namespace test;

// A pressable object whose press writes 1 into the "ui.mode-bridge" parameter
// and then keeps using itself.
class CPressButton : public CObject {
public:
    // Setting element 0 of the mode bridge to 1 makes the switch in
    // ATemplateReplacesTheObjectWhosePressSwitchedIt replace this object in the tree. The
    // increment and setAttribute after it run on the replaced object, which is why its destruction
    // has to be deferred.
    CErrorList* onPress()
    {
        auto* bridge = dynamic_cast<CParamBridge*>(findObject("ui.mode-bridge"));
        const double one = 1.0;
        bridge->setValues(0, 0, &one);
        ++presses;
        return setAttribute("pressed", CDualString::fromInt(presses, 0, 10), true);
    }
    // Supplies the onPressHandler that registerMembers binds to "press", so runEvent("press")
    // reaches onPress.
    DRL_EVENT_HANDLER_NO_PARAMS(CPressButton, onPress)
    static void registerMembers(CClassDescriptor* descriptor)
    {
        CObject::registerMembers(descriptor);
        descriptor->setEventHandler("press", &onPressHandler);
    }
    int presses = 0;
};

class StateSwitchLink : public ParamBridgeLink {
protected:
    void registerClasses() override
    {
        ParamBridgeLink::registerClasses();
        registerOnce<CStateSwitch>("test:state-switch");
        registerOnce<CPressButton>("test:press-button");
    }

    // Bridges a, b and c all serve plugin.pair, so conditions can name them without touching the
    // mode. mode-bridge alone follows plugin.mode, which the switch tests drive.
    void SetUp() override
    {
        ParamBridgeLink::SetUp();
        mode = param("plugin.mode", "Mode", {"real"}, 0, true, "0");
        for (const char* name : {"a", "b", "c"})
            buildFromDocument<CParamBridge>(editor->root, "ui:param-bridge", name,
                                            {{"interface-client", "ui.interface-client"}, {"param", "plugin.pair"}});
        modeBridge = bridge("mode-bridge", "plugin.mode");
        pump();
    }

    // A switch read as from a document, with "ui:state-data" children given
    // as attribute lists; loaded (state 4) when the build succeeds.
    CStateSwitch* makeSwitch(const AttrTexts& attrs, const std::vector<AttrTexts>& states, CErrorList** errorsOut = nullptr)
    {
        // The build runs init, builds the state-data children, applies pending attributes and then
        // initializes the children. Each step runs only while no earlier one has failed. With
        // errorsOut the errors go to the caller; otherwise any error fails the test.
        auto* made = dynamic_cast<CStateSwitch*>(add(editor->ui, "test:state-switch", "switch"));
        for (const auto& [name, value] : attrs)
            EXPECT_EQ(made->setAttribute(name, value, false), nullptr);
        CErrorList* errors = made->init();
        for (const AttrTexts& stateAttrs : states) {
            CObject* data = add(made, "ui:state-data", "state");
            for (const auto& [name, value] : stateAttrs)
                EXPECT_EQ(data->setAttribute(name, value, false), nullptr);
            EXPECT_EQ(data->build(), nullptr);
        }
        if (errors == nullptr)
            errors = made->applyPendingAttributes();
        if (errors == nullptr)
            errors = made->initChilds();
        if (errors == nullptr)
            made->state = CObject::stateRead;
        if (errorsOut != nullptr)
            *errorsOut = errors;
        else
            EXPECT_EQ(errors, nullptr) << message(errors);
        return made;
    }

    // The parsed state as "bridge[element]=values" conditions, "&" and "|".
    static std::string describe(const CStateSwitch::CState& state)
    {
        // Groups are joined by " | " and conditions within a group by " & ", so the text shows the
        // or-of-ands form the parser builds.
        std::ostringstream text;
        for (int g = 0; g < state.groups.count(); ++g) {
            text << (g > 0 ? " | " : "");
            const auto& conds = state.groups[g]->conds;
            for (int c = 0; c < conds.count(); ++c) {
                const CStateSwitch::CCond& cond = *conds[c];
                text << (c > 0 ? " & " : "") << str(cond.bridgeName) << "[" << cond.element << "]"
                     << (cond.negated ? "!=" : "=");
                for (int v = 0; v < cond.values.count(); ++v)
                    text << (v > 0 ? " " : "") << cond.values[v];
            }
        }
        return text.str();
    }

    CAudioParam* mode = nullptr;
    CParamBridge* modeBridge = nullptr;
};

TEST_F(StateSwitchLink, ConditionTexts)
{
    bridge("hpenable-bridge", "plugin.gain");
    CStateSwitch* s = makeSwitch({}, {});
    struct Row {
        const char* text;
        const char* defaultBridge;
        std::string expected;
    };
    // Each row parses a condition text with the given default bridge and compares either the first
    // error message or the described state. The rows show several rules: "&" binds tighter than
    // "|", and doubled signs mean the same. A bare value list uses the default bridge, and "!"
    // after the name or before the values negates. "#10" reads as 16, and a non-numeric index
    // falls back to element 0.
    const std::vector<Row> rows = {
        {"ui.hpenable-bridge == 0", "", "ui.hpenable-bridge[0]=0"},
        {"a != 1", "", "a[0]!=1"},
        {"a = !1 2", "", "a[0]!=1 2"},
        {"a! = !1", "", "a[0]!=1"},
        {"a = 1 | b = 2 & c = 3", "", "a[0]=1 | b[0]=2 & c[0]=3"},
        {"a = 1 && b = 2", "", "a[0]=1 & b[0]=2"},
        {"a = 1 || b = 2", "", "a[0]=1 | b[0]=2"},
        {"1 2", "a", "a[0]=1 2"},
        {"1 2", "", "Default bridge name is not set."},
        {"= 1 2", "a", "a[0]=1 2"},
        {"= 1 2", "", "Default bridge name is not set."},
        {"a = 1 = 2", "a", "Invalid 'if' attribute syntax."},
        {"a = = 1", "a", "Invalid 'if' attribute syntax."},
        {"==", "a", "Invalid 'if' attribute syntax."},
        {"a =", "a", "Invalid integer value 'a'"},
        {"a =", "", "Default bridge name is not set."},
        {"|", "a", "Condition group list cannot be empty: '|'"},
        {"a = 1 &", "", "a[0]=1"},
        {"a = 1 & ", "a", "Value list cannot be empty: ' '"},
        {"a = 1 & ", "", "Default bridge name is not set."},
        {"a = 1 !2", "", "The '!' sign is only allowed before the list of values: '1 !2'"},
        {"a = !!1", "", "The '!' sign is only allowed before the list of values: '!1'"},
        {"a = 1x", "", "Invalid integer value '1x'"},
        {"a = #10", "", "a[0]=16"},
        {"a = -3", "", "a[0]=-3"},
        {"a[2] = 1", "", "a[2]=1"},
        {"a[x] = 1", "", "a[0]=1"},
        {"a[2 = 1", "", "Unable to find object 'a[2'"},
        {"a[1]! = 2", "", "a[1]!=2"},
        {"a![1] = 2", "", "Unable to find object 'a!'"},
        {"   ", "", "Default bridge name is not set."},
        {"   ", "a", "Value list cannot be empty: '   '"},
    };
    for (const Row& row : rows) {
        // Changing the default bridge per row on the one switch lets the same text be tried with
        // and without a default.
        s->defaultBridgeName = row.defaultBridge;
        CStateSwitch::CState state;
        CErrorList* errors = s->buildExpression(row.text, state);
        const std::string got = errors != nullptr ? firstMessage(errors) : describe(state);
        // The resolved part of a find error is not compared.
        const bool prefix = row.expected.rfind("Unable", 0) == 0;
        EXPECT_EQ(prefix ? got.substr(0, row.expected.size()) : got, row.expected) << row.text;
    }
}

TEST_F(StateSwitchLink, EvaluationRoundsAndNegates)
{
    CStateSwitch* s = makeSwitch({}, {});
    CParamBridge* a = dynamic_cast<CParamBridge*>(editor->root->findObject("a"));
    struct Row {
        double value;
        const char* text;
        bool holds;
    };
    // Values are rounded before comparing, with halves going away from zero. So 0.5 meets "= 1",
    // -0.5 meets "= -1", and -1.5 meets "= -2" and fails "!= -2". For 3, "a = 3 & a = 4 | a = 5"
    // fails, since the first group needs both 3 and 4 and the second needs 5.
    const std::vector<Row> rows = {
        {0.5, "a = 1", true},   {-0.5, "a = -1", true}, {1.49, "a = 1", true}, {-1.5, "a = -2", true},
        {-1.5, "a != -2", false}, {0.5, "a = !0 2", true}, {0.4, "a = 1 | a = 0", true},
        {3, "a = 3 & a = 4 | a = 5", false},
    };
    for (const Row& row : rows) {
        const double values[2] = {row.value, 0};
        a->setValues(0, 0, values);
        CStateSwitch::CState state;
        ASSERT_EQ(s->buildExpression(row.text, state), nullptr);
        EXPECT_EQ(s->holds(state), row.holds) << row.value << " " << row.text;
    }
    // A relative bridge path binds and evaluates under the bridge's full name.
    CStateSwitch::CState relative;
    // "^^a" is a path relative to the switch. Once bound, the condition keeps the resolved name
    // "a", which still holds 3 from the last row.
    ASSERT_EQ(s->buildExpression("^^a = 3", relative), nullptr);
    EXPECT_EQ(str(relative.groups[0]->conds[0]->resolvedName), "a");
    EXPECT_TRUE(s->holds(relative));
    // A UI parameter without a bridge under the switch is ignored.
    const int bound = s->boundParams.count();
    uiParam(s, "plain", {{"is-simple-attr", "true"}});
    EXPECT_EQ(s->boundParams.count(), bound);

    CStateSwitch::CState unbound;
    // This condition was never bound, so no UI parameter stands behind it.
    unbound.groups.push()->conds.push()->bridgeName = "ui.nowhere";
    EXPECT_TRUE(s->holds(unbound)) << "a condition without a UI parameter counts as met";
}

TEST_F(StateSwitchLink, StatesApplyToTheirTargets)
{
    CObject* notice = build(editor->ui, "core:object", "notice");
    // The first state holds while mode-bridge is 0. The second has no "if", and it is the one
    // applied once the mode turns 1.
    CStateSwitch* s = makeSwitch({}, {{{"if", "ui.mode-bridge=0"}, {"state-target", "^notice"}, {"state-attrs", "is-hidden"},
                                       {"is-hidden", "true"}},
                                      {{"state-target", "^notice"}, {"state-attrs", "is-hidden missing"},
                                       {"is-hidden", "false"}}});
    EXPECT_EQ(attrText(notice, "is-hidden"), "true") << "applied at the end of the build";
    const double one = 1.0;
    modeBridge->setValues(0, 0, &one);
    EXPECT_EQ(attrText(notice, "is-hidden"), "false");
    EXPECT_TRUE(notice->attributes.contains("missing")) << "an absent attribute sets an empty value";
    // Only mode-bridge is named by a condition, so one parameter is bound.
    EXPECT_EQ(s->boundParams.count(), 1);

    CObject::destroyTree(s);
    // a is named twice and b once, so the switch makes one dynamic UI parameter per bridge, the
    // second under the "#1" suffix.
    s = makeSwitch({}, {{{"if", "a = 0 | a = 1"}, {"state-attrs", "x"}, {"x", "1"}},
                        {{"if", "b = 0"}, {"state-attrs", "x"}, {"x", "2"}}});
    EXPECT_NE(s->findObject("ui.switch.ui-param-dynamic"), nullptr);
    EXPECT_NE(s->findObject("ui.switch.ui-param-dynamic#1"), nullptr);
    EXPECT_EQ(s->findObject("ui.switch.ui-param-dynamic#2"), nullptr) << "one UI parameter per bridge";
}

TEST_F(StateSwitchLink, RegistrationErrors)
{
    // Each row builds a switch with one faulty state, and only the start of the first error
    // message is checked. The switch is destroyed before the next row builds another under the
    // same name.
    const std::vector<std::pair<std::vector<AttrTexts>, const char*>> rows = {
        {{{{"if", "a = 1"}}}, "Both state-attrs and state-tag are empty in ui.switch.state"},
        {{{{"state-attrs", "x if"}}}, "Reserved attribute name specified in state-attrs in ui.switch.state"},
        {{{{"if", "ui.nowhere = 1"}, {"state-attrs", "x"}}}, "Unable to find object 'ui.nowhere' ('ui.nowhere')"},
        {{{{"if", "ui.interface-client = 1"}, {"state-attrs", "x"}}},
         "Incompatible type of object 'ui.interface-client' ('ui.interface-client')"},
        {{{{"if", "a = 1"}, {"state-target", "^gone"}, {"state-attrs", "x"}}},
         "Unable to find object '^gone' ('ui.gone')"},
    };
    for (const auto& [states, expected] : rows) {
        CErrorList* errors = nullptr;
        CStateSwitch* s = makeSwitch({}, states, &errors);
        EXPECT_EQ(firstMessage(errors).substr(0, std::string(expected).size()), expected);
        CObject::destroyTree(s);
    }
    CErrorList* errors = nullptr;
    // The switch's own target names nothing, and that lookup error is the first one reported.
    CStateSwitch* s = makeSwitch({{"target", "^button"}}, {{{"state-tag", "test:nothing"}}}, &errors);
    EXPECT_EQ(firstMessage(errors), "Unable to find object '^button' ('ui.button')") << "a target naming nothing";
    CObject::destroyTree(s);
}

TEST_F(StateSwitchLink, ATemplateReplacesTheObjectWhosePressSwitchedIt)
{
    // Both tags used by the states below get an entry in ui's template table.
    editor->ui->templates[CDualString("test:press-button")] = editor->ui;
    editor->ui->templates[CDualString("core:object")] = editor->ui;
    auto* button = dynamic_cast<CPressButton*>(build(editor->ui, "test:press-button", "button"));
    const std::uint64_t first = button->serial;
    // mode-bridge starts at 0, so the state without "if" holds first and its tag replaces the
    // button during the build. The first state takes over after a press sets the mode to 1.
    makeSwitch({{"target", "^button"}},
               {{{"if", "ui.mode-bridge = 1"}, {"state-tag", "core:object"}},
                {{"state-tag", "test:press-button"}, {"state-attrs", ""}}});
    CObject* current = editor->root->findObject("ui.button");
    ASSERT_NE(current, nullptr);
    EXPECT_NE(current->serial, first) << "the default state's tag replaced the first button";
    pump();
    auto* pressed = dynamic_cast<CPressButton*>(current);
    ASSERT_NE(pressed, nullptr);
    // The press swaps the object out of the tree while onPress is still running, and the event
    // returns no error.
    EXPECT_EQ(pressed->runEvent("press"), nullptr) << "replaced inside its own press";
    CObject* replaced = editor->root->findObject("ui.button");
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(dynamic_cast<CPressButton*>(replaced), nullptr) << "now the other template";
    // current is read after the replacement, which works only while its destruction waits for the
    // event that pump runs.
    EXPECT_EQ(dynamic_cast<CPressButton*>(current)->presses, 1) << "the old button finished its press";
    // Runs the posted destruction of the replaced button before the fixture tears down.
    pump();
}

TEST_F(StateSwitchLink, DeferredDestructionTakesTheObjectOutAtOnce)
{
    CObject* doomed = build(editor->ui, "test:recorder", "doomed");
    build(doomed, "test:recorder", "child");
    journal().clear();
    // The object is released and detached at once, but its deletion is posted as an event.
    destroyTreeLater(doomed);
    EXPECT_EQ(editor->root->findObject("ui.doomed"), nullptr);
    EXPECT_EQ(journal(), (std::vector<std::string>{"ui.doomed release", "ui.doomed detach"}));
    // The doomed object is out of the tree, so a new object of the same name can be built beside
    // it.
    EXPECT_NE(build(editor->ui, "core:object", "doomed"), nullptr) << "its name is free";
    pump();
    EXPECT_EQ(journal().back(), "ui.doomed delete") << "destroyed by the posted event";

    // Destroyed with the bridge when the posted event never ran.
    CObject* other = build(editor->ui, "test:recorder", "other");
    destroyTreeLater(other);
    journal().clear();
    // closeEditors deletes an object whose posted destruction never ran.
    closeEditors();
    EXPECT_NE(std::find(journal().begin(), journal().end(), "ui.other delete"), journal().end());
    pump();
}

} // namespace
} // namespace drl
