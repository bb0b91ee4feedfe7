#pragma once
// Dispatches the calling thread's queued window messages and due timers to
// the window procedures of its windows. On Windows the host's message loop
// normally does this; the pump serves tests and hosts without one. Elsewhere
// the pump is the only way messages are delivered: the editor's idle call
// drives it.
#include <cstddef>

namespace drl {

class CMessagePump {
public:
    // Dispatches the messages queued for this thread's windows now (messages
    // posted while they run wait for the next pump; on Windows they run too),
    // then every timer that is due, each once. Returns the number of messages
    // and ticks dispatched.
    static std::size_t pumpMessages();

    // Pumps until nothing is left to dispatch; returns the total dispatched.
    static std::size_t pumpUntilIdle();

    // What a host's idle call into an open editor dispatches before the
    // editor renders. On Linux that call is the only regular entry a host
    // makes, so it runs one pump: what is queued now and the timers that are
    // due, never waiting for more. On Windows the host's message loop
    // dispatches everything and this does nothing.
    static std::size_t pumpForHostIdle();

    // Asks the calling thread's message loop to end (a stand-alone
    // application whose main window has gone). The request stays queued
    // until the loop takes it; the pump never dispatches it.
    static void postQuit(int exitCode);

    // Takes the calling thread's pending quit request: true (with its exit
    // code) when one was posted and not yet taken.
    static bool takeQuit(int& exitCode);
};

} // namespace drl
