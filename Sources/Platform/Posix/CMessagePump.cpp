#include "Platform/CMessagePump.h"

#include <algorithm>
#include <array>

#include "Platform/CClock.h"
#include "Platform/CNativeBackend.h"
#include "Platform/Posix/ChildProcesses.h"
#include "Platform/Posix/MessageQueues.h"

namespace drl {

using namespace messaging;

namespace {

struct PumpCount {
    std::size_t taken = 0;     // messages and ticks taken from the queue
    std::size_t delivered = 0; // of those, the ones whose window still existed
};

// Under the queue's lock only while the message is copied out: the ring
// frees nothing when a message leaves it.
bool takeMessage(ThreadQueue& queue, QueuedMessage& message)
{
    CCriticalSectionLock guard(queue.lock);
    return queue.messages.pop(message);
}

void dispatchQueued(ThreadQueue& queue, PumpCount& count)
{
    std::size_t pending = 0;
    {
        CCriticalSectionLock guard(queue.lock);
        pending = queue.messages.size();
    }
    QueuedMessage message{};
    for (; pending > 0 && takeMessage(queue, message); --pending) {
        ++count.taken;
        count.delivered += deliver(message) ? 1 : 0;
    }
    // Delivered at the next pass.
    admitHeldMessages(queue);
}

// Marks the timer as delivered for now and moves its next tick past now,
// keeping its phase; false when it was killed or reset meanwhile.
bool takeTick(ThreadQueue& queue, std::uint64_t window, std::uintptr_t id, std::uint64_t now)
{
    CCriticalSectionLock guard(queue.lock);
    const auto found = std::find_if(queue.timers.begin(), queue.timers.end(), [&](const WindowTimer& timer) {
        return timer.window == window && timer.id == id;
    });
    if (found == queue.timers.end() || found->due > now)
        return false;
    found->due += ((now - found->due) / found->elapse + 1) * found->elapse;
    return true;
}

void dispatchDueTimers(ThreadQueue& queue, PumpCount& count)
{
    const std::uint64_t now = CClock::tickCount();
    // The due timers are copied out a batch at a time into the stack, so the
    // queue's lock is held without allocating. A tick taken moves its timer
    // past now, so the next batch finds only the timers not yet seen.
    constexpr std::size_t batchSize = 16;
    std::array<WindowTimer, batchSize> due;
    for (std::size_t found = batchSize; found == batchSize;) {
        found = 0;
        {
            CCriticalSectionLock guard(queue.lock);
            for (const WindowTimer& timer : queue.timers)
                if (timer.due <= now && found < batchSize)
                    due[found++] = timer;
        }
        // A window procedure may set, kill or reset timers while ticks run, so
        // each one is looked up again just before it is delivered.
        for (std::size_t i = 0; i < found; ++i) {
            const WindowTimer& timer = due[i];
            if (!takeTick(queue, timer.window, timer.id, now))
                continue;
            ++count.taken;
            count.delivered += deliver(QueuedMessage{timer.window, UI_MSG_TIMER, timer.id, 0}) ? 1 : 0;
        }
    }
}

PumpCount pumpOnce()
{
    ThreadQueue& queue = currentQueue();
    PumpCount count;
    // The display's events first (input runs at once), then what was posted,
    // the timers, and last one paint per window for everything invalidated.
    const std::size_t input = nativeBackend().pumpInput();
    count.taken += input;
    count.delivered += input;
    dispatchQueued(queue, count);
    dispatchDueTimers(queue, count);
    const std::size_t paints = nativeBackend().pumpPaints();
    count.taken += paints;
    count.delivered += paints;
    // A chooser that was killed but took long to die is reaped here.
    reapEndedChildren();
    return count;
}

} // namespace

std::size_t CMessagePump::pumpMessages()
{
    return pumpOnce().delivered;
}

std::size_t CMessagePump::pumpForHostIdle()
{
    return pumpOnce().delivered;
}

std::size_t CMessagePump::pumpUntilIdle()
{
    std::size_t delivered = 0;
    for (PumpCount count = pumpOnce(); count.taken > 0; count = pumpOnce())
        delivered += count.delivered;
    return delivered;
}

void CMessagePump::postQuit(int exitCode)
{
    ThreadQueue& queue = currentQueue();
    CCriticalSectionLock guard(queue.lock);
    queue.isQuitPosted = true;
    queue.quitCode = exitCode;
}

bool CMessagePump::takeQuit(int& exitCode)
{
    ThreadQueue& queue = currentQueue();
    CCriticalSectionLock guard(queue.lock);
    if (!queue.isQuitPosted)
        return false;
    queue.isQuitPosted = false;
    exitCode = queue.quitCode;
    return true;
}

} // namespace drl
