#pragma once
// The holder of a process-wide object of the library: every static object
// with a destructor, at namespace scope or in a function, sits in one. The
// C++ runtime destroys static objects at an unload and at a process exit
// alike; the holder destroys its object only while CLibraryEntry allows it
// (an unload, or a program that links the library without its entry), so
// that at a process exit nothing is freed, destroyed or closed while the
// host's exit code or its other threads may still use the library. The
// plug-in's symbol check fails on a static object whose destructor the
// runtime would run unheld.
//
// The object lives in a union member, constructed by the holder's
// constructor, which is constexpr where the object's is: a holder can be
// constinit. Objects declared in a header are reached through a reference
// bound to get(), which is constant-initialised as well.
#include <utility>

#include "Platform/CLibraryEntry.h"

namespace drl {

template <typename T>
class CStaticHolder {
public:
    template <typename... Args>
    constexpr explicit CStaticHolder(Args&&... args) : value_(std::forward<Args>(args)...)
    {
    }
    ~CStaticHolder()
    {
        if (CLibraryEntry::staticsMayBeDestroyed())
            value_.~T();
    }
    CStaticHolder(const CStaticHolder&) = delete;
    CStaticHolder& operator=(const CStaticHolder&) = delete;

    constexpr T& get() { return value_; }
    constexpr const T& get() const { return value_; }
    T& operator*() { return value_; }
    T* operator->() { return &value_; }

private:
    union {
        T value_;
    };
};

} // namespace drl
