#pragma once
// The holder of a process-wide object of the library: every static object
// with a destructor, at namespace scope, sits in one. The holder destroys
// its object only while CLibraryEntry allows it: at an unload, after the
// shutdown, and in a program that links the library without its entry
// (tests and tools) at its exit as usual; at a process exit nothing.
//
// On Linux the C++ runtime puts each holder's destructor on the process's
// exit list, tied to the library, where an entry may run at an exit while a
// dlclose on another thread unmaps the library under it. The end of the
// load runs the library's part of the list (Platform/Posix/Entry), which
// takes it off: run then, a destructor only collects its holder, and the
// unload hook destroys the collected objects in the reverse order of their
// construction. (The Windows DLL's runtime keeps an exit list of its own,
// which it runs at the unload under the loader's lock.)
//
// A holder in a function would register its destructor at its first use,
// after the load: the plug-in's symbol check fails on that, as on a static
// object whose destructor the runtime would run unheld.
//
// The object lives in a union member, constructed by the holder's
// constructor, which is constexpr where the object's is: a holder can be
// constinit. Objects declared in a header are reached through a reference
// bound to get(), which is constant-initialised as well.
#include <atomic>
#include <utility>

#include "Platform/CLibraryEntry.h"

namespace drl {

// A holder as the collected list sees it.
class CStaticHolderBase {
public:
    // Destroys the collected objects in the order the runtime would have:
    // it collected them in the reverse order of construction (the last made
    // first), and the list holds the last collected first.
    static void destroyCollected()
    {
        CStaticHolderBase* inOrder = nullptr;
        for (CStaticHolderBase* holder = collected.exchange(nullptr); holder != nullptr;)
            inOrder = std::exchange(holder, std::exchange(holder->next_, inOrder));
        while (inOrder != nullptr) {
            CStaticHolderBase& holder = *std::exchange(inOrder, inOrder->next_);
            holder.destroy_(holder);
        }
    }

protected:
    using Destroy = void (*)(CStaticHolderBase&);

    constexpr explicit CStaticHolderBase(Destroy destroy) : destroy_(destroy) {}

    // The destructor's part: destroys the object where the entry allows
    // it, else collects the holder, once (the runtime runs each entry once).
    void end()
    {
        if (CLibraryEntry::staticsMayBeDestroyed()) {
            destroy_(*this);
            return;
        }
        // A process exit that overtakes the load may collect some holders on
        // its thread while the load collects the others.
        CStaticHolderBase* head = collected.load();
        do
            next_ = head;
        while (!collected.compare_exchange_weak(head, this));
    }

private:
    static inline std::atomic<CStaticHolderBase*> collected{nullptr};

    Destroy destroy_;
    // Written by the destructor, also of a const holder: never read-only.
    mutable CStaticHolderBase* next_ = nullptr;
};

template <typename T>
class CStaticHolder : private CStaticHolderBase {
public:
    template <typename... Args>
    constexpr explicit CStaticHolder(Args&&... args)
        : CStaticHolderBase(destroyValue), value_(std::forward<Args>(args)...)
    {
    }
    ~CStaticHolder() { end(); }
    CStaticHolder(const CStaticHolder&) = delete;
    CStaticHolder& operator=(const CStaticHolder&) = delete;

    constexpr T& get() { return value_; }
    constexpr const T& get() const { return value_; }
    T& operator*() { return value_; }
    T* operator->() { return &value_; }

private:
    static void destroyValue(CStaticHolderBase& base) { static_cast<CStaticHolder&>(base).value_.~T(); }

    union {
        T value_;
    };
};

} // namespace drl
