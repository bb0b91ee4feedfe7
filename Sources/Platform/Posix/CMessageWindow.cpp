#include "Platform/CMessageWindow.h"
#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"

#include <algorithm>
#include <utility>

#include "Platform/CClock.h"
#include "Platform/Posix/MessageQueues.h"
#include "Platform/Posix/SystemRegistrations.h"

namespace drl {

namespace messaging {

namespace {

constexpr std::uint64_t minimumElapse = 10;
constexpr std::uint64_t maximumElapse = 0x7FFFFFFF;

// Ends a thread's queue when the thread ends, as the system does where
// windows are native: its windows are destroyed, and messages still queued
// for them go with the queue. The system runs a key's destructor at a
// thread's end but not at a process exit, so the queue of the thread that
// exits stays whole for what the host's exit code still does on it.
void endThreadQueue(void* own)
{
    Registry& windows = registry();
    CCriticalSectionLock guard(windows.lock);
    const auto found = windows.threadQueues.find(static_cast<const ThreadQueue*>(own));
    if (found == windows.threadQueues.end())
        return;
    const std::shared_ptr<ThreadQueue> queue = std::move(found->second);
    windows.threadQueues.erase(found);
    std::erase_if(windows.windows, [&queue](const auto& entry) { return entry.second.queue == queue; });
}

// The calling thread's queue, with the registry lock held: the key is used
// under that lock only, as it may be deleted while threads still run. A
// thread without one is given made, a queue made outside the lock (its ring
// is the larger part of it); null when made is empty. A queue that the key
// cannot keep (or a thread's without the key) is the one shared under null.
const std::shared_ptr<ThreadQueue>* lockedOwnQueue(Registry& windows, std::shared_ptr<ThreadQueue>& made)
{
    const ThreadQueue* own = nullptr;
    if (windows.hasQueueKey) {
        own = static_cast<const ThreadQueue*>(pthread_getspecific(windows.queueKey));
        if (own == nullptr && made && pthread_setspecific(windows.queueKey, made.get()) == 0) {
            const ThreadQueue* key = made.get();
            return &windows.threadQueues.emplace(key, std::move(made)).first->second;
        }
    }
    const auto found = windows.threadQueues.find(own);
    if (found != windows.threadQueues.end())
        return &found->second;
    if (!made)
        return nullptr;
    return &windows.threadQueues.emplace(own, std::move(made)).first->second;
}

// The calling thread's queue with the registry lock held, or null when it has none yet.
ThreadQueue* lockedExistingQueue(Registry& windows)
{
    std::shared_ptr<ThreadQueue> none;
    const std::shared_ptr<ThreadQueue>* queue = lockedOwnQueue(windows, none);
    return queue != nullptr ? queue->get() : nullptr;
}

std::shared_ptr<ThreadQueue> ownQueue()
{
    Registry& windows = registry();
    std::shared_ptr<ThreadQueue> made;
    for (;;) {
        {
            CCriticalSectionLock guard(windows.lock);
            if (const std::shared_ptr<ThreadQueue>* queue = lockedOwnQueue(windows, made))
                return *queue;
        }
        made = std::make_shared<ThreadQueue>();
    }
}

// When the window is alive and owned by the calling thread, runs
// action(registry, id, queue of the calling thread) with the registry lock
// and then the queue's lock held and returns its result; otherwise returns
// failed, with the error code.
template <typename Result, typename Action>
Result withOwnWindow(CWindowHandle window, std::uint32_t& errorCode, Result failed, Action action)
{
    const std::uint64_t id = idOf(window);
    Registry& windows = registry();
    CCriticalSectionLock guard(windows.lock);
    const auto found = windows.windows.find(id);
    if (found == windows.windows.end()) {
        errorCode = CMessageWindow::errorInvalidWindowHandle;
        return failed;
    }
    ThreadQueue* const own = lockedExistingQueue(windows);
    if (own == nullptr || found->second.queue.get() != own) {
        errorCode = CMessageWindow::errorAccessDenied;
        return failed;
    }
    ThreadQueue& queue = *own;
    errorCode = 0;
    CCriticalSectionLock queueGuard(queue.lock);
    return action(windows, id, queue);
}

bool isValidName(const char16_t* className)
{
    return className && *className;
}

} // namespace

// Constructed before and destroyed after the window classes of the runtime.
// Destroyed at an unload only, with the queues of the threads still living:
// its key is deleted first, so no thread that ends later calls into the
// library.
DRL_STATIC_ORDER(staticOrder::platform) CStaticHolder<Registry> registryInstance;

Registry::Registry()
{
    hasQueueKey = pthread_key_create(&queueKey, endThreadQueue) == 0;
}

Registry::~Registry()
{
    if (hasQueueKey)
        pthread_key_delete(queueKey);
}

} // namespace messaging

// Destroys nothing: the queues stay, and from now on every thread takes the
// one shared queue (a window made before, on its thread's own queue, no
// longer gets its messages; the library is going away, or the process).
void releaseQueueKey()
{
    messaging::Registry& windows = messaging::registry();
    CCriticalSectionLock guard(windows.lock);
    if (std::exchange(windows.hasQueueKey, false))
        pthread_key_delete(windows.queueKey);
}

namespace messaging {

Registry& registry()
{
    return *registryInstance;
}

ThreadQueue& currentQueue()
{
    // The registry keeps the queue.
    return *ownQueue();
}

void admitHeldMessages(ThreadQueue& queue)
{
    {
        CCriticalSectionLock guard(queue.lock);
        if (!queue.hasHeld)
            return;
    }
    Registry& windows = registry();
    CCriticalSectionLock guard(windows.lock);
    CCriticalSectionLock queueGuard(queue.lock);
    bool isLeft = false;
    for (auto& [id, entry] : windows.windows) {
        if (!entry.hasHeld || entry.queue.get() != &queue)
            continue;
        if (queue.messages.push(entry.held))
            entry.hasHeld = false;
        else
            isLeft = true;
    }
    queue.hasHeld = isLeft;
}

bool deliver(const QueuedMessage& message)
{
    CWindowProc proc = nullptr;
    {
        Registry& windows = registry();
        CCriticalSectionLock guard(windows.lock);
        const auto found = windows.windows.find(message.window);
        if (found == windows.windows.end())
            return false;
        proc = found->second.proc;
    }
    proc(handleOf(message.window), message.message, message.wParam, message.lParam);
    return true;
}

} // namespace messaging

using namespace messaging;

std::uint32_t CMessageWindow::registerClass(const char16_t* className, CWindowProc proc)
{
    if (!isValidName(className) || !proc)
        return errorInvalidParameter;
    Registry& windows = registry();
    CCriticalSectionLock guard(windows.lock);
    if (!windows.classes.emplace(className, proc).second)
        return errorClassAlreadyExists;
    return 0;
}

std::uint32_t CMessageWindow::unregisterClass(const char16_t* className)
{
    if (!isValidName(className))
        return errorClassNotRegistered;
    Registry& windows = registry();
    CCriticalSectionLock guard(windows.lock);
    const auto found = windows.classes.find(className);
    if (found == windows.classes.end())
        return errorClassNotRegistered;
    const bool inUse = std::any_of(windows.windows.begin(), windows.windows.end(),
                                   [&](const auto& entry) { return entry.second.className == found->first; });
    if (inUse)
        return errorClassHasWindows;
    windows.classes.erase(found);
    return 0;
}

CWindowHandle CMessageWindow::create(const char16_t* className, std::uint32_t& errorCode)
{
    errorCode = errorClassNotFound;
    if (!isValidName(className))
        return nullptr;
    // The entry is made here and only moved into the registry under its
    // lock; one refused goes after the lock. The class is looked up by the
    // entry's copy of its name, so that the lookup makes no key of its own.
    decltype(Registry::windows) made;
    made.emplace(0, WindowEntry{nullptr, nullptr, ownQueue(), className, false});
    decltype(Registry::windows)::node_type entry = made.extract(made.begin());
    Registry& windows = registry();
    CCriticalSectionLock guard(windows.lock);
    const auto found = windows.classes.find(entry.mapped().className);
    if (found == windows.classes.end())
        return nullptr;
    const std::uint64_t id = windows.nextId++;
    entry.key() = id;
    entry.mapped().proc = found->second;
    windows.windows.insert(std::move(entry));
    errorCode = 0;
    return handleOf(id);
}

bool CMessageWindow::destroy(CWindowHandle window)
{
    std::uint32_t errorCode = 0;
    // Marked first: a destroy from the window's own handling of UI_MSG_DESTROY does nothing.
    const bool isMarked = withOwnWindow(window, errorCode, false, [](Registry& windows, std::uint64_t id, ThreadQueue&) {
        return !std::exchange(windows.windows.at(id).isDestroying, true);
    });
    if (!isMarked)
        return false;
    // As the system does: the window hears of its end while it still exists.
    send(window, UI_MSG_DESTROY, 0, 0);
    // The window's entry is taken out under the locks and freed after them.
    decltype(Registry::windows)::node_type gone;
    return withOwnWindow(window, errorCode, false, [&gone](Registry& windows, std::uint64_t id, ThreadQueue& queue) {
        gone = windows.windows.extract(id);
        queue.messages.removeIf([id](const QueuedMessage& message) { return message.window == id; });
        std::erase_if(queue.timers, [id](const WindowTimer& timer) { return timer.window == id; });
        return true;
    });
}

bool CMessageWindow::isWindow(CWindowHandle window)
{
    Registry& windows = registry();
    CCriticalSectionLock guard(windows.lock);
    return windows.windows.contains(idOf(window));
}

bool CMessageWindow::setUserData(CWindowHandle window, void* data)
{
    Registry& windows = registry();
    CCriticalSectionLock guard(windows.lock);
    const auto found = windows.windows.find(idOf(window));
    if (found == windows.windows.end())
        return false;
    found->second.userData = data;
    return true;
}

void* CMessageWindow::userData(CWindowHandle window)
{
    Registry& windows = registry();
    CCriticalSectionLock guard(windows.lock);
    const auto found = windows.windows.find(idOf(window));
    return found == windows.windows.end() ? nullptr : found->second.userData;
}

std::intptr_t CMessageWindow::defaultProc(CWindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t)
{
    return 0;
}

std::uint32_t CMessageWindow::post(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                   std::intptr_t lParam)
{
    const std::uint64_t id = idOf(window);
    Registry& windows = registry();
    CCriticalSectionLock guard(windows.lock);
    const auto found = windows.windows.find(id);
    if (found == windows.windows.end())
        return errorInvalidWindowHandle;
    WindowEntry& entry = found->second;
    ThreadQueue& queue = *entry.queue;
    CCriticalSectionLock queueGuard(queue.lock);
    const QueuedMessage posted{id, message, wParam, lParam};
    // Behind a held message, the window's later ones wait too: its messages keep their order.
    if (!entry.hasHeld && queue.messages.push(posted))
        return 0;
    if (entry.hasHeld)
        return errorNotEnoughQuota;
    entry.held = posted;
    entry.hasHeld = true;
    queue.hasHeld = true;
    return 0;
}

std::intptr_t CMessageWindow::send(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                   std::intptr_t lParam)
{
    CWindowProc proc = nullptr;
    {
        Registry& windows = registry();
        CCriticalSectionLock guard(windows.lock);
        const auto found = windows.windows.find(idOf(window));
        if (found == windows.windows.end() || found->second.queue.get() != lockedExistingQueue(windows))
            return 0;
        proc = found->second.proc;
    }
    return proc(window, message, wParam, lParam);
}

std::uintptr_t CMessageWindow::setTimer(CWindowHandle window, std::uintptr_t timerId, std::uint32_t elapseMs,
                                        std::uint32_t& errorCode)
{
    if (timerId == 0)
        timerId = 1;
    const std::uint64_t elapse = std::clamp<std::uint64_t>(elapseMs, minimumElapse, maximumElapse);
    // A full list moves into storage reserved here, outside the locks (which
    // a post from another thread takes), and its old storage is freed here too.
    std::vector<WindowTimer> storage;
    for (;;) {
        std::size_t room = 0;
        const std::uintptr_t result =
            withOwnWindow(window, errorCode, std::uintptr_t{0}, [&](Registry&, std::uint64_t id, ThreadQueue& queue) {
                const std::uint64_t due = CClock::tickCount() + elapse;
                const auto found = std::find_if(queue.timers.begin(), queue.timers.end(), [&](const WindowTimer& timer) {
                    return timer.window == id && timer.id == timerId;
                });
                if (found != queue.timers.end()) {
                    *found = WindowTimer{id, timerId, elapse, due};
                    return timerId;
                }
                if (queue.timers.size() == queue.timers.capacity()) {
                    if (storage.capacity() <= queue.timers.size()) {
                        room = 2 * queue.timers.size() + 4;
                        return std::uintptr_t{0};
                    }
                    storage.assign(queue.timers.begin(), queue.timers.end());
                    queue.timers.swap(storage);
                }
                queue.timers.push_back(WindowTimer{id, timerId, elapse, due});
                return timerId;
            });
        if (room == 0)
            return result;
        storage.reserve(room);
    }
}

bool CMessageWindow::killTimer(CWindowHandle window, std::uintptr_t timerId)
{
    std::uint32_t errorCode = 0;
    return withOwnWindow(window, errorCode, false, [timerId](Registry&, std::uint64_t id, ThreadQueue& queue) {
        return std::erase_if(queue.timers, [&](const WindowTimer& timer) {
                   return timer.window == id && timer.id == timerId;
               }) != 0;
    });
}

} // namespace drl
