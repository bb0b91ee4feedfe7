#pragma once
// Test tooling for named events: a listener class whose handlers write to the
// journal and may run a per-object action, the window classes that event
// bridges need, and fixtures that build trees with an event bridge.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Core/CStdEventBridge.h"
#include "ObjectTestSupport.h"
#include "Platform/CMessagePump.h"
#include "Platform/CThread.h"
#include "Support/TestThreads.h"
#include "UI/CUIEventBridge.h"
#include "UI/CWindowClass.h"

namespace drl::test {

// Prefix of the window classes the tests register.
inline const char* testClassPrefix()
{
    return "Miravel test ";
}

class CListener : public CObject {
public:
    using CAction = std::function<CErrorList*(CListener& self, CAttrMap& params)>;

    // "hear": notes "<name> hear <event-name>[ x=<x>]" and the thread, then runs the action.
    CErrorList* onHear(CAttrMap& params)
    {
        std::string line = label() + " hear " + str(valueText(params, "event-name"));
        if (params.contains("x"))
            line += " x=" + str(valueText(params, "x"));
        journal().push_back(line);
        heardOn = CThread::currentId();
        return action ? action(*this, params) : nullptr;
    }
    // "tap": parameterless; notes "<name> tap".
    CErrorList* onTap()
    {
        journal().push_back(label() + " tap");
        return nullptr;
    }

    DRL_EVENT_HANDLER(CListener, onHear)
    DRL_EVENT_HANDLER_NO_PARAMS(CListener, onTap)

    static void registerMembers(CClassDescriptor* descriptor)
    {
        CObject::registerMembers(descriptor);
        descriptor->setEventHandler("hear", &onHearHandler);
        descriptor->setEventHandler("tap", &onTapHandler);
    }

    static CDualString valueText(CAttrMap& params, const char* key)
    {
        CAttrValue* value = params.findValue(CDualString(key));
        return value != nullptr ? value->toString() : CDualString("<absent>");
    }

    std::string label() const { return objectLabel(*this); }

    CAction action;
    std::uint32_t heardOn = 0;
};

// Frees the copies the bridge's transport keeps for reuse: a count of the
// blocks in use taken around work that keeps blocks for the life of the
// process (a store's cache) then leaves out that bounded store, which the
// bridge frees when it is destroyed.
inline void releaseKeptCopies(CStdEventBridge* bridge)
{
    if (auto* transport = dynamic_cast<CUIEventBridge*>(bridge->transport))
        transport->releaseKeptCopies();
}

// The registry of ObjectTest plus "test:listener" and the window classes, once per process.
inline void ensureEventSupport()
{
    ensureRegistry();
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    registerTestClass<CListener>("test:listener");
    CErrorList* errors = CWindowClass::init(testClassPrefix());
    EXPECT_EQ(errors, nullptr) << message(errors);
}

class EventTest : public ObjectTest {
protected:
    void SetUp() override
    {
        ensureEventSupport();
        ObjectTest::SetUp();
    }

    // Dispatches what the test left queued for this thread's windows, then
    // checks the blocks.
    void TearDown() override
    {
        pump();
        ObjectTest::TearDown();
    }

    // Dispatches what is queued for this thread's windows.
    static std::size_t pump() { return CMessagePump::pumpUntilIdle(); }

    static CStdEventBridge* addBridge(CObject* parent, const char* name)
    {
        auto* bridge = dynamic_cast<CStdEventBridge*>(build(parent, "ui:ui-event-bridge", name));
        EXPECT_NE(bridge, nullptr);
        return bridge;
    }

    static CListener* addListener(CObject* parent, const char* name)
    {
        auto* listener = dynamic_cast<CListener*>(build(parent, "test:listener", name));
        EXPECT_NE(listener, nullptr);
        return listener;
    }

    // Makes the bridge look as if another thread had created it, so that
    // deliveries to its objects are posted; its window still belongs to this
    // thread, which dispatches them when it pumps.
    static void pretendForeignThread(CStdEventBridge* bridge)
    {
        bridge->bridgeThreadId = static_cast<std::int32_t>(CThread::currentId() + 1);
    }
};

// Tests on a tree root (with its server) > "ui" (event bridge), made by
// makeRootAndBridge. At the end the tree is destroyed, then what it left
// queued for this thread's windows is dispatched.
class BridgedTreeTest : public TreeTest<CObject, EventTest> {
protected:
    void makeRootAndBridge()
    {
        root = newRoot<CObject>();
        ui = addBridge(root, "ui");
    }

    CStdEventBridge* ui = nullptr;
};

} // namespace drl::test
