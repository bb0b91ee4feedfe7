#pragma once
// Unnamed auto-reset event: set() lets one waiting thread through (or the
// next wait() when nobody waits) and the event turns non-signalled again.
// Created non-signalled.
namespace drl {

class CAutoResetEvent {
public:
    CAutoResetEvent();
    ~CAutoResetEvent();
    CAutoResetEvent(const CAutoResetEvent&) = delete;
    CAutoResetEvent& operator=(const CAutoResetEvent&) = delete;

    void set();
    // Blocks until the event is signalled, then resets it.
    void wait();

private:
    alignas(16) unsigned char storage_[128];
};

} // namespace drl
