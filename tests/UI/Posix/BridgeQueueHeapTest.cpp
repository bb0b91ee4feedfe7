// A window's message queue at its bound, and an event bridge posted to far
// past it, from a thread that counts its heap calls (the audio thread posts
// an open editor's parameter drains so): the linker routes malloc, its kin,
// operator new and the small-block allocator's entry through the wrappers
// below. The posts never allocate, and the window's thread still ends up
// with the latest state.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "Core/Allocator.h"
#include "Core/EventTestSupport.h"
#include "Platform/CMessagePump.h"
#include "Platform/CMessageWindow.h"
#include "Platform/Posix/MessageQueues.h"

namespace {

thread_local bool isCounting = false;
thread_local long heapCalls = 0;

void noteHeapRequest(const char* = nullptr, std::size_t = 0)
{
    if (isCounting)
        ++heapCalls;
}

} // namespace

#include "Support/Posix/HeapRequestWrappers.h"

extern "C" {
void* __real__ZN3drl10allocBlockEm(std::uint64_t size);

void* __wrap__ZN3drl10allocBlockEm(std::uint64_t size)
{
    noteHeapRequest();
    return __real__ZN3drl10allocBlockEm(size);
}
} // extern "C"

namespace drl {
namespace {

using namespace test;

constexpr std::size_t bound = messaging::maximumQueuedMessages;

// Runs post on another thread, counting its heap and block requests.
template <typename Post>
long countedOnOtherThread(Post post)
{
    long calls = 0;
    runOnOtherThread([&] {
        isCounting = true;
        heapCalls = 0;
        post();
        calls = heapCalls;
        isCounting = false;
    });
    return calls;
}

std::vector<std::uintptr_t> delivered;

std::intptr_t recordingProc(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (message != UI_MSG_BRIDGE_EVENT)
        return CMessageWindow::defaultProc(window, message, wParam, lParam);
    delivered.push_back(wParam);
    return 0;
}

// Fills the calling thread's queue with messages the window ignores.
void fillQueue(CWindowHandle window)
{
    for (std::size_t i = 0; i < bound; ++i)
        ASSERT_EQ(CMessageWindow::post(window, UI_MSG_BRIDGE_EVENT + 1, 0, 0), 0u);
}

// Past the ring's room the window holds one message more; later posts are
// refused until the pump has made room, and what was accepted arrives in order.
TEST(MessageQueueBound, PostsPastTheBoundAllocateNothingAndWhatWasAcceptedArrivesInOrder)
{
    const char16_t* const className = u"Tarvelo Miravel test bounded queue";
    ASSERT_EQ(CMessageWindow::registerClass(className, recordingProc), 0u);
    std::uint32_t errorCode = 0;
    CWindowHandle window = CMessageWindow::create(className, errorCode);
    ASSERT_NE(window, nullptr);
    delivered.clear();
    std::vector<std::uintptr_t> accepted;
    accepted.reserve(3 * bound);
    std::size_t refused = 0;
    const long calls = countedOnOtherThread([&] {
        for (std::size_t i = 0; i < 3 * bound; ++i) {
            const std::uint32_t code = CMessageWindow::post(window, UI_MSG_BRIDGE_EVENT, i, 0);
            if (code == 0)
                accepted.push_back(i);
            refused += code == CMessageWindow::errorNotEnoughQuota ? 1 : 0;
        }
    });
    EXPECT_EQ(calls, 0) << "heap calls of the posting thread";
    EXPECT_EQ(accepted.size(), bound + 1);
    EXPECT_EQ(refused, 2 * bound - 1);
    CMessagePump::pumpUntilIdle();
    EXPECT_EQ(delivered, accepted);
    EXPECT_EQ(CMessageWindow::post(window, UI_MSG_BRIDGE_EVENT, 0, 0), 0u) << "room again once taken";
    CMessagePump::pumpUntilIdle();
    EXPECT_TRUE(CMessageWindow::destroy(window));
    EXPECT_EQ(CMessageWindow::unregisterClass(className), 0u);
}

// root > "ui" (event bridge) > "a", which listens to "src" and reads the
// latest value when it hears. The poster posts as a parameter connector
// posts its drains: once a drain is pending, the next post waits for it to
// run, and the drain clears the mark before it reads, as an editor reads the
// parameters at a drain.
class BridgeQueueBound : public BridgedTreeTest {};

TEST_F(BridgeQueueBound, DrainsPostedFarPastTheQueueBoundAllocateNothingAndTheLatestValueArrives)
{
    makeRootAndBridge();
    CListener* a = addListener(ui, "a");
    a->listenObject("src", "ping", "hear");
    CObject* src = build(root, "core:object", "src");
    std::atomic<int> latest{-1};
    std::atomic<bool> isPending{false};
    int seen = -2;
    a->action = [&](CListener&, CAttrMap&) {
        isPending = false;
        seen = latest.load();
        return nullptr;
    };
    auto* transport = static_cast<CUIEventBridge*>(ui->transport);
    // The first post of the event, through the tree's server, fills in the
    // parameters the later ones repeat; once dispatched, its copy is kept.
    CAttrMap params;
    runOnOtherThread([&] { EXPECT_EQ(src->sendEvent("ping", params, false), nullptr); });
    pump();
    ASSERT_EQ(journal(), (Strings{"ui.a hear ping"}));

    // The window's thread is busy: its queue is full. The drain's post is
    // held by the window; the poster posts nothing more while it is pending.
    // A second event, posted meanwhile, is refused by the queue and waits
    // in the bridge behind the held one.
    fillQueue(transport->window);
    const long heldCalls = countedOnOtherThread([&] {
        for (int i = 0; i < 100; ++i) {
            latest = i;
            if (!isPending.exchange(true))
                delete transport->postEvent(params);
        }
    });
    EXPECT_EQ(heldCalls, 0) << "heap and block requests of the posting thread, queue full";
    CAttrMap other(params);
    other.at("x").setFromText("after");
    runOnOtherThread([&] { EXPECT_EQ(transport->postEvent(other), nullptr); });
    EXPECT_EQ(transport->queuedCount(), 2);
    pump();
    EXPECT_EQ(seen, 99);
    EXPECT_EQ(journal(), (Strings{"ui.a hear ping", "ui.a hear ping", "ui.a hear ping x=after"}));

    // The window's thread pumps while the poster posts.
    constexpr int changes = static_cast<int>(20 * bound);
    std::atomic<bool> isPosting{true};
    long calls = 0;
    int posts = 0;
    int failures = 0;
    std::thread poster([&] {
        isCounting = true;
        heapCalls = 0;
        for (int i = 0; i < changes; ++i) {
            latest = i;
            if (isPending.exchange(true))
                continue;
            CErrorList* errors = transport->postEvent(params);
            ++posts;
            failures += errors != nullptr ? 1 : 0;
            delete errors;
        }
        calls = heapCalls;
        isCounting = false;
        isPosting = false;
    });
    while (isPosting)
        pump();
    poster.join();
    pump();
    EXPECT_EQ(calls, 0) << "heap and block requests of the posting thread, " << posts << " posts";
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(seen, changes - 1);
    EXPECT_EQ(transport->queuedCount(), 0);
}

} // namespace
} // namespace drl
