// Commands bound to a view's events and the base view's control events.
#include <gtest/gtest.h>

#include "UI/CViewCommand.h"
#include "UI/ViewStateTestSupport.h"

namespace drl {
namespace {

using namespace test;

using ViewCommands = StateTreeTest;

// "name=value:type" of every parameter of an event, type b, r, i or s.
std::string describe(CAttrMap& params)
{
    std::string out;
    for (auto it = params.begin(); !it.isEnd(); ++it) {
        static const char types[] = "bris";
        out += str(it.key()) + "=" + str(it.value().toString()) + ":" + types[it.value().type] + " ";
    }
    return out;
}

TEST_F(ViewCommands, RunEventToEachTargetWithItsOwnParameters)
{
    LogCapture log;
    auto* target = dynamic_cast<CListener*>(root->findObject("ui.target"));
    std::vector<std::string> received;
    target->action = [&](CListener&, CAttrMap& params) {
        received.push_back(describe(params));
        params.at("count").setInt(99); // each target has a map of its own
        return nullptr;
    };
    CView* v = view("win.c");
    CAttrMap press;
    press.at("x").setInt(5);
    press.at("y").setInt(7);
    ASSERT_EQ(v->runEvent("mouse-press", press), nullptr);
    const std::string expected = "count=12:i flag=true:b popup-tag=ui:confirm:s x=5:i ";
    EXPECT_EQ(received, (std::vector<std::string>{expected, expected}));
    EXPECT_EQ(log.lines(), (Strings{"Target not found: 'ui.missing' (command mouse-press) // ui.win.c"}));
    // The state and attribute steps ran after the missing target.
    EXPECT_TRUE(v->activeStates.contains("pushed"));
    EXPECT_EQ(v->getAttrInt("note"), 12);  // the set-attr target did not resolve: the view itself
    EXPECT_TRUE(v->getAttrBool("flag"));   // toggled from absent
    // Without parameters of the caller nothing is forwarded, and no error.
    received.clear();
    ASSERT_EQ(v->runCommand("mouse-press", nullptr), nullptr);
    EXPECT_EQ(received, (std::vector<std::string>{"count=12:i flag=true:b popup-tag=ui:confirm:s x=from-data:s ",
                                                  "count=12:i flag=true:b popup-tag=ui:confirm:s x=from-data:s "}));
    EXPECT_FALSE(v->getAttrBool("flag"));
}

TEST_F(ViewCommands, ConditionsErrorsAndBindings)
{
    CView* v = view("win.c");
    // Names without commands succeed and do nothing.
    EXPECT_EQ(v->runCommand("error-preset-load", nullptr), nullptr);
    // A command with a condition is skipped while a transition runs.
    ASSERT_EQ(v->setStates("pushed", false), nullptr);
    v->isAttrMorphing = true;
    ASSERT_EQ(v->runCommand("mouse-release-r", nullptr), nullptr);
    EXPECT_TRUE(heard().empty());
    v->isAttrMorphing = false;
    ASSERT_EQ(v->runCommand("mouse-release-r", nullptr), nullptr);
    EXPECT_EQ(heard().size(), 1u);
    // A parameter object with a child that is no parameter; an event the target lacks.
    const struct {
        const char* event;
        const char* message;
    } failing[] = {
        {"mouse-press-r", "Unexpected tag 'core:object', expected <param>."},
        {"mouse-move", "no-such-event"},
    };
    for (const auto& f : failing) {
        CAttrMap params;
        CErrorList* errors = v->runEvent(f.event, params);
        const Strings lines = entries(errors);
        ASSERT_FALSE(lines.empty()) << f.event;
        EXPECT_NE(lines.front().find(f.message), std::string::npos) << lines.front();
        EXPECT_NE(lines.back().find("ui.win.c"), std::string::npos) << lines.back();
    }
    // toggle-state of two names sets both; the reset of an object that is no shared attribute is ignored.
    ASSERT_EQ(v->runEvent("mouse-cancel"), nullptr);
    EXPECT_TRUE(v->activeStates.contains("a") && v->activeStates.contains("b"));
    ASSERT_EQ(v->runEvent("mouse-cancel"), nullptr);
    EXPECT_TRUE(v->activeStates.contains("a") && v->activeStates.contains("b"));
    // Binding twice lists once; unbinding the last command removes the entry.
    auto* command = dynamic_cast<CViewCommand*>(root->findObject("ui.win.c.bridged"));
    v->bindCommand("mouse-release", command);
    EXPECT_EQ(v->commands.findValue("mouse-release")->count(), 1);
    v->unbindCommand("mouse-release", command);
    EXPECT_FALSE(v->commands.contains("mouse-release"));
    // A command outside a view.
    CErrorList* errors = nullptr;
    make<CViewCommand>("run-event-params", "cmd", {{"on-event", "x"}}, &errors, "ui:view-command");
    EXPECT_EQ(firstMessage(errors), "Parent object is not a view.");
}

TEST_F(ViewCommands, BridgedEventRunsAfterTheHandler)
{
    CView* v = view("win.c");
    CAttrMap params;
    ASSERT_EQ(v->runEvent("mouse-release", params), nullptr);
    EXPECT_TRUE(heard().empty());
    pump();
    EXPECT_EQ(heard().size(), 1u);
}

TEST_F(ViewCommands, MouseEnterAndExit)
{
    CView* v = view("win.c");
    CAttrMap params;
    // The commands run before "hover" is set, so the condition sees the view unhovered.
    ASSERT_EQ(v->runEvent("mouse-enter"), nullptr);
    EXPECT_EQ(heard(), (Strings{"ui.target hear <absent>"})); // nothing forwarded from mouse-enter
    EXPECT_TRUE(v->activeStates.contains("hover"));
    ASSERT_EQ(v->runEvent("mouse-enter"), nullptr);
    EXPECT_EQ(heard().size(), 1u);
    ASSERT_EQ(v->runEvent("mouse-exit"), nullptr);
    EXPECT_FALSE(v->activeStates.contains("hover"));
    // A failing mouse-enter command leaves the state alone.
    CView* low = view("win.low");
    make<CViewCommand>("win.low", "fail", {{"on-event", "mouse-enter"}, {"run-event", "nope"}, {"run-event-target", "ui.target"}},
                       nullptr, "ui:view-command");
    EXPECT_FALSE(entries(low->runEvent("mouse-enter")).empty());
    EXPECT_FALSE(low->activeStates.contains("hover"));
    // Handlers without commands succeed.
    for (const char* event : {"mouse-wheel", "mouse-xbutton-press", "key-press", "focus"})
        EXPECT_EQ(low->runEvent(event, params), nullptr) << event;
}

TEST_F(ViewCommands, RoutingFlagsAndFocusLoss)
{
    CView* c = view("win.c");
    CView* low = view("win.low");
    EXPECT_TRUE(c->isFocusable);
    EXPECT_FALSE(low->isClickThrough); // absent: false after init
    ASSERT_TRUE(set(low, "is-click-through", "true").empty());
    EXPECT_TRUE(low->isClickThrough);
    ASSERT_TRUE(set(low, "is-focusable", "true").empty());
    EXPECT_FALSE(low->isFocusable); // read at init only
    ASSERT_EQ(c->sendFocusLost(), nullptr);
    EXPECT_EQ(renderer()->events, (std::vector<std::string>{"focus-lost"}));
    ASSERT_TRUE(set(view("win"), "window", "").empty());
    ASSERT_EQ(c->sendFocusLost(), nullptr);
    EXPECT_EQ(renderer()->events.size(), 1u);
}

} // namespace
} // namespace drl
