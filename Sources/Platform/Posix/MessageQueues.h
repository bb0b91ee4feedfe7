#pragma once
// Shared state of the message windows where the system has none: the window
// classes, the registry of live windows by id, and one message queue with
// its timers per thread. Lock order: registry, then a thread's queue. No
// window procedure is ever called with either lock held.
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/CCriticalSection.h"
#include "Platform/CMessageWindow.h"

namespace drl::messaging {

struct QueuedMessage {
    std::uint64_t window;
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

struct WindowTimer {
    std::uint64_t window;
    std::uintptr_t id;
    std::uint64_t elapse; // milliseconds
    std::uint64_t due;    // clock time of the next tick
};

// The most posted messages that wait in one thread's queue's ring (32 KB).
// The library's posters keep few messages pending at a time: an event
// bridge one per event not yet dispatched (the audio thread's parameter
// drains one per editor connector), a file chooser one with its answer. When
// the ring is full, each window holds one more message of its own (see
// CMessageWindow::post), so that a window always has a message pending once
// posted to; a post beyond that is refused, as a post to a full queue is
// where windows are native.
constexpr std::size_t maximumQueuedMessages = 1024;

// Posted messages in arrival order, in a ring of fixed room made with the
// queue, on the thread that makes it: appending and taking out allocate
// nothing, so a post from any thread (the audio thread among them) never
// calls the heap.
class MessageRing {
public:
    explicit MessageRing(std::size_t room) : slots(room) {}

    bool empty() const { return count == 0; }
    std::size_t size() const { return count; }
    std::size_t capacity() const { return slots.size(); }

    // Appends the message; false (nothing appended) when the ring is full.
    bool push(const QueuedMessage& message)
    {
        if (count == slots.size())
            return false;
        slots[(first + count) % slots.size()] = message;
        ++count;
        return true;
    }

    // Takes the oldest message out; false when there is none.
    bool pop(QueuedMessage& message)
    {
        if (count == 0)
            return false;
        message = slots[first];
        first = (first + 1) % slots.size();
        --count;
        return true;
    }

    // Removes the messages that match, keeping the order of the others.
    template <typename Predicate>
    std::size_t removeIf(Predicate matches)
    {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const QueuedMessage& message = slots[(first + i) % slots.size()];
            if (!matches(message))
                slots[(first + kept++) % slots.size()] = message;
        }
        const std::size_t removed = count - kept;
        count = kept;
        return removed;
    }

private:
    std::vector<QueuedMessage> slots;
    std::size_t first = 0;
    std::size_t count = 0;
};

// One thread's posted messages (any thread appends) and the timers of its
// windows (touched only on the thread itself).
struct ThreadQueue {
    CCriticalSection lock;
    MessageRing messages{maximumQueuedMessages};
    std::vector<WindowTimer> timers;
    bool hasHeld = false;      // a window of this queue holds a message the ring had no room for
    bool isQuitPosted = false; // a quit request not yet taken by the loop
    int quitCode = 0;
};

struct WindowEntry {
    CWindowProc proc;
    void* userData;
    std::shared_ptr<ThreadQueue> queue; // the owning thread's
    std::u16string className;
    bool isDestroying; // UI_MSG_DESTROY is being delivered
    // A message posted while the ring was full, which enters the ring when
    // the owning thread's pump has made room (under its queue's lock).
    bool hasHeld = false;
    QueuedMessage held{};
};

struct Registry {
    Registry();
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    CCriticalSection lock;
    std::unordered_map<std::u16string, CWindowProc> classes;
    std::unordered_map<std::uint64_t, WindowEntry> windows;
    std::uint64_t nextId = 1; // ids are never reused
    // The queue of every thread that made one, by its address, which the
    // thread keeps under queueKey (used with the lock held). Without the key
    // (the system had none left, or it was released: releaseQueueKey) the
    // threads share one queue, kept under null.
    std::unordered_map<const ThreadQueue*, std::shared_ptr<ThreadQueue>> threadQueues;
    pthread_key_t queueKey{};
    bool hasQueueKey = false;
};

// The process-wide registry.
Registry& registry();

// The calling thread's queue, made on first use. When the thread ends, its
// windows are destroyed; a process exit leaves it, an unload frees it.
ThreadQueue& currentQueue();

inline CWindowHandle handleOf(std::uint64_t id)
{
    return reinterpret_cast<CWindowHandle>(static_cast<std::uintptr_t>(id));
}

inline std::uint64_t idOf(CWindowHandle window)
{
    return reinterpret_cast<std::uintptr_t>(window);
}

// Moves the messages that the windows of the queue hold into its ring, as
// far as it has room; the queue's owning thread, with no lock held.
void admitHeldMessages(ThreadQueue& queue);

// Calls the window procedure of a live window; false when the window is gone.
bool deliver(const QueuedMessage& message);

} // namespace drl::messaging
