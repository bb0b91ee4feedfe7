#pragma once
// Test tooling for named events: a listener class whose handlers write to the
// journal and may run a per-object action, the window classes that event
// bridges need, a fixture that builds trees with an event bridge, and a
// bounded way to run work on another thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "Core/CStdEventBridge.h"
#include "ObjectTestSupport.h"
#include "Platform/CMessagePump.h"
#include "Platform/CThread.h"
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

    std::string label() const { return fullName.isEmpty() ? std::string("<root>") : str(fullName); }

    CAction action;
    std::uint32_t heardOn = 0;
};

// The registry of ObjectTest plus "test:listener" and the window classes, once per process.
inline void ensureEventSupport()
{
    ensureRegistry();
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    CClassDescriptor* listener = classDescriptors.push();
    CListener::registerMembers(listener);
    EXPECT_EQ(CObject::registerCreator("test:listener", &createObjectOfClass<CListener>, listener), nullptr);
    CErrorList* errors = CWindowClass::init(testClassPrefix());
    EXPECT_EQ(errors, nullptr) << message(errors);
}

// Runs work on a thread of its own and waits for it; a thread that does not
// end within ten seconds fails the test and ends the process.
inline void runOnOtherThread(const std::function<void()>& work)
{
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the other thread did not finish in time";
        std::abort();
    }
    worker.join();
}

class EventTest : public ObjectTest {
protected:
    void SetUp() override
    {
        ensureEventSupport();
        ObjectTest::SetUp();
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

} // namespace drl::test
