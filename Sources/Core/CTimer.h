#pragma once
// Timer objects (registry tag "core:timer"): everything periodic in the user
// interface runs on them. A timer is configured by its attribute "fps" (ticks
// per second) or "interval" (seconds between ticks), whichever was set last,
// and raises the object event "tick" at that rate; objects that need a clock
// create a timer child and listen to its "tick".
//
// Each timer is a hidden message window of the class that timerWindowClass
// registers once per load of the library. Its ticks arrive on the thread that
// created it, through that thread's message loop, and never on the audio
// thread; attribute changes must come from that same thread. A timer without
// "fps" and "interval" stays idle.
#include <cstdint>

#include "Core/CObject.h"
#include "Platform/CMessageWindow.h"

namespace drl {

class CTimer : public CObject {
public:
    CTimer();
    ~CTimer() override;

    // Creates the hidden window; the period starts unset (0).
    CErrorList* init() override;
    // Runs the queued handlers of "fps" and "interval", which start the timer.
    CErrorList* applyPendingAttributes() override;
    // Stops the timer and destroys the window.
    void release() override;

    // "fps": ticks per second; at most 0.0001 (or not a number) counts as 30.
    // The rates 60, 40 and 30 tick every 10, 15 and 20 ms; others every 1/rate s.
    virtual CErrorList* attrFps(CAttrValue& value);
    // "interval": seconds between ticks; at most 0.0001 counts as 1/30 s.
    virtual CErrorList* attrInterval(CAttrValue& value);

    // (Re)starts the system timer with the current period; 0 leaves it stopped.
    CErrorList* initTimer();

    DRL_ATTR_HANDLER(CTimer, attrFps)
    DRL_ATTR_HANDLER(CTimer, attrInterval)

    static void registerMembers(CClassDescriptor* descriptor);

    // The id that the running system timer was set under; 0 when none was set.
    std::uintptr_t timerId = 0;
    // The hidden window; null before init and when its creation failed.
    CWindowHandle window = nullptr;
    // Seconds between ticks; 0 while no period has been set.
    double period = 0.0;
    // True while a system timer is set on the window.
    bool isRunning = false;

private:
    // Takes the new period unless it equals the current one, then restarts.
    CErrorList* changePeriod(double newPeriod);
    void stopTimer();
};

// Holder of the window class of the timers' hidden windows, registered once
// per load of the library and unregistered at unload when this library
// registered it.
class CTimerClass {
public:
    CTimerClass() = default;
    CTimerClass(const CTimerClass&) = delete;
    CTimerClass& operator=(const CTimerClass&) = delete;
    ~CTimerClass();

    // Registers the class named prefix + "Timer". A class of that name that
    // exists already counts as registered (and is left registered at unload).
    CErrorList* init(const CDualString& prefix);

    // Unregisters the class when this library registered it (unload; tests).
    void release();

    // True when this library registered the class.
    bool isRegistered = false;
    // The class name, 16-bit; empty until init.
    CDualString className;
};

extern CTimerClass& timerWindowClass;

} // namespace drl
