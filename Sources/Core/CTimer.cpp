// Timer objects: hidden windows whose system timer raises "tick".
#include "Core/CTimer.h"

#include <cmath>

#include "Core/CFloatControlGuard.h"
#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"
#include "Core/StreamErrors.h"

namespace drl {

namespace {

DRL_STATIC_ORDER(staticOrder::windowClasses) CStaticHolder<CTimerClass> timerWindowClassHolder;

} // namespace

constinit CTimerClass& timerWindowClass = timerWindowClassHolder.get();

namespace {

// Two periods closer than this are the same period.
constexpr double periodTolerance = 2.220446049250313e-16; // 2^-52
// Values at or below this are no rate (or no interval) at all.
constexpr double smallestSetting = 0.0001;
// The longest elapse the system timers take, in milliseconds.
constexpr double longestElapseMs = 2147483647.0;

bool isRate(double rate, double expected)
{
    return std::fabs(rate - expected) <= periodTolerance;
}

// period in milliseconds, rounded to the nearest integer, halves up; an
// elapse too long (or not a number) for the system is cut to the longest.
std::uint32_t elapseMilliseconds(double period)
{
    const double ms = std::floor(period * 1000.0 + 0.5);
    if (!(ms < longestElapseMs))
        return static_cast<std::uint32_t>(longestElapseMs);
    return static_cast<std::uint32_t>(ms);
}

// Window procedure of the timer windows: a timer message raises "tick" on
// the timer whose pointer the window carries.
std::intptr_t timerWindowProc(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    CFloatControlGuard guard;
    auto* timer = static_cast<CTimer*>(CMessageWindow::userData(window));
    if (timer == nullptr || message != UI_MSG_TIMER)
        return CMessageWindow::defaultProc(window, message, wParam, lParam);
    if (CErrorList* errors = timer->sendEvent(CDualString("tick"), false)) {
        // A handler may have destroyed the timer (release clears the slot).
        auto* still = static_cast<CTimer*>(CMessageWindow::userData(window));
        addError(errors, DRL_HERE, still != nullptr ? still->fullName : emptyString, emptyString);
        logAndDeleteErrors(errors);
    }
    return 0;
}

} // namespace

// --- Window class -------------------------------------------------------------

CErrorList* CTimerClass::init(const CDualString& prefix)
{
    className = prefix;
    className.append("Timer");
    className.widen();
    const std::uint32_t code = CMessageWindow::registerClass(className.wideData(), &timerWindowProc);
    if (code == 0) {
        isRegistered = true;
        return nullptr;
    }
    // A class of that name from elsewhere serves as well; it is not ours to unregister.
    if (code == CMessageWindow::errorClassAlreadyExists)
        return nullptr;
    return addError(nullptr, DRL_HERE, emptyString,
                    "@drlstr_CTimerClass_init_ClassRegError Unable to register timer window class '%1': error %2.",
                    className, unsignedText(code));
}

CTimerClass::~CTimerClass()
{
    release();
}

void CTimerClass::release()
{
    if (isRegistered)
        CMessageWindow::unregisterClass(className.wideData());
    isRegistered = false;
}

// --- Timer --------------------------------------------------------------------

CTimer::CTimer() = default;

CTimer::~CTimer()
{
    // release normally did this; a timer deleted without it must not tick on.
    stopTimer();
}

void CTimer::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setAttrHandler(CDualString("fps"), &attrFpsHandler);
    descriptor->setAttrHandler(CDualString("interval"), &attrIntervalHandler);
}

CErrorList* CTimer::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    std::uint32_t code = 0;
    window = CMessageWindow::create(timerWindowClass.className.wideData(), code);
    if (window == nullptr)
        return addError(nullptr, DRL_HERE, fullName, "@drlstr_CTimer_init_CreateWindow Timer window creation error %1.",
                        unsignedText(code));
    CMessageWindow::setUserData(window, this);
    period = 0.0;
    return nullptr;
}

CErrorList* CTimer::applyPendingAttributes()
{
    if (CErrorList* errors = CObject::applyPendingAttributes())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CTimer::release()
{
    stopTimer();
    CObject::release();
}

void CTimer::stopTimer()
{
    if (isRunning) {
        CMessageWindow::killTimer(window, timerId);
        isRunning = false;
    }
    if (window != nullptr) {
        // Cleared first, so a tick already on its way finds no timer.
        CMessageWindow::setUserData(window, nullptr);
        CMessageWindow::destroy(window);
        window = nullptr;
    }
}

CErrorList* CTimer::attrFps(CAttrValue& value)
{
    double rate = value.getReal(0.0);
    if (!(rate > smallestSetting))
        rate = 30.0;
    // The three common rates get fixed, shorter periods (100, about 66.7 and
    // 50 ticks per second), to which the documents are tuned.
    double newPeriod = std::fabs(1.0 / rate);
    if (isRate(rate, 60.0))
        newPeriod = 0.01;
    else if (isRate(rate, 40.0))
        newPeriod = 0.015;
    else if (isRate(rate, 30.0))
        newPeriod = 0.02;
    return changePeriod(newPeriod);
}

CErrorList* CTimer::attrInterval(CAttrValue& value)
{
    double seconds = value.getReal(0.0);
    if (!(seconds > smallestSetting))
        seconds = 1.0 / 30.0;
    return changePeriod(seconds);
}

CErrorList* CTimer::changePeriod(double newPeriod)
{
    // The same period keeps the running timer and its phase.
    if (std::fabs(newPeriod - period) <= periodTolerance)
        return nullptr;
    period = newPeriod;
    if (CErrorList* errors = initTimer())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CTimer::initTimer()
{
    if (isRunning) {
        CMessageWindow::killTimer(window, timerId);
        isRunning = false;
    }
    if (!(period > 0.0))
        return nullptr;
    std::uint32_t code = 0;
    timerId = CMessageWindow::setTimer(window, 0, elapseMilliseconds(period), code);
    if (timerId == 0)
        return addError(nullptr, DRL_HERE, fullName, "@drlstr_CTimer_initTimer_createTimer Timer creation error %1.",
                        unsignedText(code));
    isRunning = true;
    return nullptr;
}

} // namespace drl
