#include "UI/CWindowCloser.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "Core/ObjectTestSupport.h"
#include "UI/CView.h"
#include "UI/CWindowSharedData.h"

namespace drl {
namespace {

using namespace test;
using Strings = std::vector<std::string>;

// A root view that notes "pre-close-window" and answers as its "answer"
// attribute says: "confirm" or "deny" at once, "later" keeps the request's
// parameters for answerLater, "fail" returns an error.
class CCloseView : public CView {
public:
    CErrorList* onPreCloseWindow(CAttrMap& params) override
    {
        journal().push_back(objectLabel(*this) + " pre-close " + str(params.at("queue-id").toString()));
        const std::string answer = str(getAttrString("answer"));
        if (answer == "fail")
            return addError(nullptr, DRL_HERE, fullName, "@drlstr_CCloseView_test_Refused Refused.");
        if (answer == "later") {
            kept = params;
            return nullptr;
        }
        return answerWindowCloser(params, answer != "deny");
    }
    CErrorList* answerLater(bool confirm) { return answerWindowCloser(kept, confirm); }

    CAttrMap kept;
};

// A window renderer as the closer and the shared data see one: its root
// view is named by the attribute "root"; "perform-close-window" is noted.
class CCloseWindow : public CObject, public CInstanceWindow {
public:
    CErrorList* onPerformCloseWindow()
    {
        journal().push_back(objectLabel(*this) + " perform-close");
        return nullptr;
    }
    DRL_EVENT_HANDLER_NO_PARAMS(CCloseWindow, onPerformCloseWindow)
    static void registerMembers(CClassDescriptor* descriptor)
    {
        CObject::registerMembers(descriptor);
        descriptor->setEventHandler("perform-close-window", &onPerformCloseWindowHandler);
    }

    CObject* getRootView() override { return findObject(getAttrString("root")); }
    CErrorList* updateActualPosition() override { return nullptr; }
    void getActualPosition(double& left, double& top) override { left = top = 0.0; }
    void getWindowSize(double& width, double& height) override { width = height = 0.0; }
    void getInnerBorder(double& b, double& l, double& r, double& t) override { b = l = r = t = 0.0; }
    bool isBelowInZOrder(CInstanceWindow*) override { return true; }
    CObject* viewAt(double, double, bool) override { return nullptr; }
};

class WindowCloser : public TreeTest<CObject, ObjectTest> {
protected:
    static void SetUpTestSuite()
    {
        ensureRegistry();
        registerTestClass<CCloseView>("test:close-view");
        registerTestClass<CCloseWindow>("test:close-window");
    }

    void SetUp() override
    {
        ObjectTest::SetUp();
        root = newRoot<CObject>();
        ui = build(root, "core:object", "ui");
        data = dynamic_cast<CWindowSharedData*>(build(ui, "ui:window-shared-data", "window-shared-data"));
        closer = dynamic_cast<CWindowCloser*>(build(data, "ui:window-closer", "window-closer"));
        ASSERT_NE(closer, nullptr);
        window = addWindow("window", "ui.main");
    }

    CCloseView* view(CObject* parent, const char* name, const char* answer, bool modal = false)
    {
        auto* v = dynamic_cast<CCloseView*>(add(parent, "test:close-view", name));
        EXPECT_EQ(v->setAttribute("answer", answer, false), nullptr);
        EXPECT_EQ(v->setAttribute("is-modal-window", modal ? "true" : "false", false), nullptr);
        return v;
    }

    CObject* addWindow(const char* name, const char* rootName)
    {
        CObject* w = add(ui, "test:close-window", name);
        EXPECT_EQ(w->setAttribute("root", rootName, false), nullptr);
        return w;
    }

    std::int32_t request(const std::vector<CObject*>& views)
    {
        const std::int32_t id = closer->newRequest(window->fullName);
        for (CObject* v : views)
            closer->addView(id, v->fullName);
        return id;
    }

    CErrorList* answer(const char* event, std::int32_t id, CObject* from)
    {
        CAttrMap params;
        params.at("queue-id").setInt(id);
        params.at("window").setFromText(from->fullName);
        return closer->runEvent(event, params);
    }

    CObject* ui = nullptr;
    CWindowSharedData* data = nullptr;
    CWindowCloser* closer = nullptr;
    CObject* window = nullptr;
};

TEST_F(WindowCloser, ImmediateConfirmationsPerformInsideRequestClose)
{
    CCloseView* a = view(ui, "a", "confirm");
    CCloseView* b = view(ui, "b", "confirm");
    const std::int32_t id = request({a, b});
    EXPECT_EQ(id, 1);
    EXPECT_EQ(closer->requestClose(id), nullptr);
    EXPECT_EQ(journal(), (Strings{"ui.a pre-close 1", "ui.b pre-close 1", "ui.window perform-close"}));
    EXPECT_FALSE(closer->hasRequest(id));

    // A request without views is performed at once; ids are never reused.
    journal().clear();
    const std::int32_t empty = request({});
    EXPECT_EQ(empty, 2);
    EXPECT_EQ(closer->requestClose(empty), nullptr);
    EXPECT_EQ(journal(), (Strings{"ui.window perform-close"}));
}

TEST_F(WindowCloser, DenialsAndLateAnswers)
{
    // A denial after every earlier view answered removes the request; a
    // later confirmation of that id does nothing.
    CCloseView* first = view(ui, "first", "confirm");
    CCloseView* denier = view(ui, "denier", "deny");
    const std::int32_t denied = request({first, denier});
    EXPECT_EQ(closer->requestClose(denied), nullptr);
    EXPECT_FALSE(closer->hasRequest(denied));
    EXPECT_EQ(answer("confirm-close-window", denied, denier), nullptr);

    // A denial while an earlier view has not answered strands the request:
    // the earlier confirmation stops at the denial.
    CCloseView* late = view(ui, "late", "later");
    const std::int32_t stranded = request({late, denier});
    EXPECT_EQ(closer->requestClose(stranded), nullptr);
    EXPECT_TRUE(closer->hasRequest(stranded));
    EXPECT_EQ(late->answerLater(true), nullptr);
    EXPECT_TRUE(closer->hasRequest(stranded));

    // A late view's answer performs; a second answer overwrites the first.
    CCloseView* slow = view(ui, "slow", "later");
    const std::int32_t pending = request({slow, first});
    EXPECT_EQ(closer->requestClose(pending), nullptr);
    EXPECT_TRUE(closer->hasRequest(pending));
    closer->setAnswer(pending, slow->fullName, false);
    EXPECT_TRUE(closer->isDenied(pending));
    EXPECT_EQ(slow->answerLater(true), nullptr);
    EXPECT_FALSE(closer->hasRequest(pending));

    // Without "queue-id" the answer is for id 0, which no request has.
    CAttrMap noId;
    noId.at("window").setFromText(first->fullName);
    EXPECT_EQ(closer->runEvent("confirm-close-window", noId), nullptr);
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "ui.window perform-close"), 1);
}

TEST_F(WindowCloser, FailuresAbandonOrStrandTheRequest)
{
    // A view that fails to answer abandons the close, which succeeds.
    CCloseView* failing = view(ui, "failing", "fail");
    const std::int32_t abandoned = request({failing});
    EXPECT_EQ(closer->requestClose(abandoned), nullptr);
    EXPECT_FALSE(closer->hasRequest(abandoned));

    // Lookup errors strand the request.
    struct Case {
        const char* viewPath;
        const char* expected;
    };
    const Case cases[] = {{"ui.nobody", "Unable to find object"},
                          {"ui.window", "Incompatible type of object"}};
    for (const Case& c : cases) {
        const std::int32_t id = closer->newRequest(window->fullName);
        closer->addView(id, c.viewPath);
        const std::string text = message(closer->requestClose(id));
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.viewPath << ": " << text;
        EXPECT_TRUE(closer->hasRequest(id));
    }

    // The window renderer gone when everyone confirmed.
    const std::int32_t gone = closer->newRequest("ui.closed-window");
    EXPECT_NE(message(closer->requestClose(gone)).find("Unable to find object"), std::string::npos);
    EXPECT_TRUE(closer->hasRequest(gone));
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "ui.window perform-close"), 0);
}

TEST_F(WindowCloser, SharedDataAsksModalWindowsFirstEachGroupFromTheLast)
{
    CCloseView* main = view(ui, "main", "confirm");
    CCloseView* modal = view(main, "modal", "confirm", true);
    CCloseView* popup = view(main, "popup", "confirm");
    CCloseView* other = view(ui, "other", "confirm");
    CCloseView* modal2 = view(main, "modal2", "confirm", true);
    CObject* windows[] = {window, addWindow("w-modal", "ui.main.modal"), addWindow("w-popup", "ui.main.popup"),
                          addWindow("w-other", "ui.other"), addWindow("w-modal2", "ui.main.modal2")};
    (void)modal, (void)popup, (void)other, (void)modal2;
    for (CObject* w : windows)
        EXPECT_EQ(data->registerWindow(w), nullptr);
    EXPECT_EQ(data->closeWindow(window), nullptr);
    EXPECT_EQ(journal(), (Strings{"ui.main.modal2 pre-close 1", "ui.main.modal pre-close 1",
                                  "ui.main.popup pre-close 1", "ui.main pre-close 1", "ui.window perform-close"}));

    // An entry that no longer names a renderer ends the close with the
    // lookup error; the request stays in the closer, never asked.
    journal().clear();
    data->windowList.append(new CDualString("ui.closed"));
    EXPECT_NE(message(data->closeWindow(window)).find("Unable to find object"), std::string::npos);
    EXPECT_TRUE(closer->hasRequest(2));
    EXPECT_TRUE(journal().empty());
}

} // namespace
} // namespace drl
