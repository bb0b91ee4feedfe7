#pragma once
// Tooling of the state, command, popup, cursor and drag tests: stand-ins for
// the window object, the window shared data's open requests and the window
// closer, and a fixture that loads ViewStatesTest.xml.
#include <string>
#include <vector>

#include "UI/CInstanceWindow.h"
#include "UI/CWindowSharedData.h"
#include "UI/UIClock.h"
#include "UI/ViewTestSupport.h"

namespace drl::test {

// Notes every event run on it as "<name> <event>"; stands at its "actual-x"
// and "actual-y" on the screen; "render" is sent to its listeners by tests.
class CStateWindow : public CObject, public CInstanceWindow {
public:
#define DRL_STAND_IN_EVENT(op, name)                                                                         \
    CErrorList* op()                                                                                         \
    {                                                                                                        \
        events.push_back(name);                                                                              \
        return nullptr;                                                                                      \
    }                                                                                                        \
    DRL_EVENT_HANDLER_NO_PARAMS(CStateWindow, op)
    DRL_STAND_IN_EVENT(onCloseWindow, "close-window")
    DRL_STAND_IN_EVENT(onPopupClose, "popup-close")
    DRL_STAND_IN_EVENT(onFocusLost, "focus-lost")
    DRL_STAND_IN_EVENT(onUpdateWindowOrigin, "update-window-origin")
    DRL_STAND_IN_EVENT(onContentReady, "content-ready")
#undef DRL_STAND_IN_EVENT

    static void registerMembers(CClassDescriptor* descriptor)
    {
        CObject::registerMembers(descriptor);
        descriptor->setEventHandler("close-window", &onCloseWindowHandler);
        descriptor->setEventHandler("popup-close", &onPopupCloseHandler);
        descriptor->setEventHandler("focus-lost", &onFocusLostHandler);
        descriptor->setEventHandler("update-window-origin", &onUpdateWindowOriginHandler);
        descriptor->setEventHandler("content-ready", &onContentReadyHandler);
    }

    CObject* getRootView() override { return nullptr; }
    CErrorList* updateActualPosition() override
    {
        events.push_back("update-actual-position");
        return nullptr;
    }
    void getActualPosition(double& left, double& top) override
    {
        left = getAttrDouble("actual-x");
        top = getAttrDouble("actual-y");
    }
    void getWindowSize(double& width, double& height) override { width = height = 0.0; }
    void getInnerBorder(double& bottom, double& left, double& right, double& top) override
    {
        bottom = left = right = top = 0.0;
    }
    bool isBelowInZOrder(CInstanceWindow*) override { return true; }
    CObject* viewAt(double, double, bool) override { return nullptr; }
    bool isNativeWindowOpen() override { return isOpen; }
    CWindowHandle getHostWindow() override { return hostWindow; }

    std::vector<std::string> events;
    bool isOpen = true;
    CWindowHandle hostWindow = nullptr;
};

// The window shared data with its open requests recorded instead of queued.
class CStandInSharedData : public CWindowSharedData {
public:
    struct Request {
        std::string opener, tag, name, closed;
        bool showErrors;
        std::vector<std::pair<std::string, std::string>> params; // in name order
        std::string param(const char* key) const
        {
            for (const auto& p : params)
                if (p.first == key)
                    return p.second;
            return "<absent>";
        }
    };
    CErrorList* openWindow(const CDualString& openerPath, const CDualString& templateTag, const CDualString& name,
                           const CAttrMap& params, const CDualString& closedName, bool showErrorsFlag) override
    {
        Request r{str(openerPath), str(templateTag), str(name), str(closedName), showErrorsFlag, {}};
        for (auto it = params.begin(); !it.isEnd(); ++it)
            r.params.emplace_back(str(it.key()), str(it.value().toString()));
        requests.push_back(r);
        return nullptr;
    }
    std::vector<Request> requests;
};

// The window closer's side of the close handshake, recorded.
class CStandInCloser : public CObject {
public:
    CErrorList* onConfirm(CAttrMap& params) { return note("confirm", params); }
    CErrorList* onDeny(CAttrMap& params) { return note("deny", params); }
    DRL_EVENT_HANDLER(CStandInCloser, onConfirm)
    DRL_EVENT_HANDLER(CStandInCloser, onDeny)
    static void registerMembers(CClassDescriptor* descriptor)
    {
        CObject::registerMembers(descriptor);
        descriptor->setEventHandler("confirm-close-window", &onConfirmHandler);
        descriptor->setEventHandler("deny-close-window", &onDenyHandler);
    }
    CErrorList* note(const char* what, CAttrMap& params)
    {
        answers.push_back(std::string(what) + " " + str(params.at("queue-id").toString()) + " " +
                          str(params.at("window").toString()));
        return nullptr;
    }
    std::vector<std::string> answers;
};

// A view that switches a state during its own init, before its children and
// its initChilds, and notes the title it had right after.
class CEarlyView : public CView {
public:
    CErrorList* init() override
    {
        if (CErrorList* errors = CView::init())
            return errors;
        CErrorList* errors = setStates("pushed", false);
        titleAfterSet = str(getAttrString("title"));
        return errors;
    }
    std::string titleAfterSet;
};

// Sets uiClock while it lives.
class ClockGuard {
public:
    explicit ClockGuard(double now) : saved(uiClock) { uiClock = now; }
    ~ClockGuard() { uiClock = saved; }
    ClockGuard(const ClockGuard&) = delete;
    ClockGuard& operator=(const ClockGuard&) = delete;

private:
    double saved;
};

class StateTreeTest : public ViewTreeTest {
protected:
    static void SetUpTestSuite()
    {
        ViewTreeTest::SetUpTestSuite();
        registerOnce<CStateWindow>("test:state-window");
        registerOnce<CStandInSharedData>("test:shared-data");
        registerOnce<CStandInCloser>("test:closer");
        registerOnce<CEarlyView>("test:early-view");
    }

    void SetUp() override
    {
        if (!haveTestDocuments())
            FAIL() << "the test documents are missing from this build";
        TreeTest::SetUp();
        root = newRoot<CObject>();
        CErrorList* errors = root->loadFromResource("ViewStatesTest.xml", false);
        ASSERT_EQ(errors, nullptr) << message(errors);
        // What the load ran ("content-ready", "state-ready") is not the tests' business.
        journal().clear();
        renderer()->events.clear();
    }

    CStateWindow* renderer() const { return dynamic_cast<CStateWindow*>(root->findObject("ui.renderer")); }
    CStandInSharedData* shared() const
    {
        return dynamic_cast<CStandInSharedData*>(root->findObject("ui.window-shared-data"));
    }
    CStandInCloser* closer() const { return dynamic_cast<CStandInCloser*>(root->findObject("ui.closer")); }
    // One render pass as far as the views see it: "render" to its listeners.
    void renderAt(double now)
    {
        uiClock = now;
        CErrorList* errors = renderer()->sendEvent("render", false);
        EXPECT_EQ(errors, nullptr) << message(errors);
    }
    // What "ui.target" heard, in order.
    static Strings heard()
    {
        Strings out;
        for (const std::string& line : journal())
            if (line.find(" hear ") != std::string::npos)
                out.push_back(line);
        return out;
    }

    ClockGuard clock{0.0};
};

} // namespace drl::test
