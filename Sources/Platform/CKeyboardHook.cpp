/*
 * Keeps one process-wide hook object in an ordered static holder and sends keystrokes to a single
 * target window. install, remove and hookProc all run under the lock. backend_ records which
 * back-end made hookHandle, so removal and chaining go to that back-end.
 */
#include "Platform/CKeyboardHook.h"
#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"

#include "Platform/CNativeBackend.h"

namespace drl {

namespace {

DRL_STATIC_ORDER(staticOrder::windowClasses) CStaticHolder<CKeyboardHook> keyboardHookHolder;

} // namespace

constinit CKeyboardHook& keyboardHook = keyboardHookHolder.get();

CKeyboardHook::CKeyboardHook() = default;

CKeyboardHook::~CKeyboardHook()
{
    CCriticalSectionLock guard(lock);
    targetWindow = nullptr;
    // backend_ is null when install never ran, so there is nothing to remove.
    if (hookHandle && backend_)
        backend_->removeKeyHook(hookHandle);
    hookHandle = nullptr;
}

bool CKeyboardHook::isInstalled()
{
    CCriticalSectionLock guard(lock);
    return hookHandle != nullptr;
}

void CKeyboardHook::removeLocked()
{
    targetWindow = nullptr;
    if (hookHandle) {
        backend_->removeKeyHook(hookHandle);
        hookHandle = nullptr;
    }
}

void CKeyboardHook::install(CWindowHandle window)
{
    CCriticalSectionLock guard(lock);
    // The earlier hook is removed first, even for the same window, so only one handle exists.
    if (targetWindow)
        removeLocked();
    targetWindow = window;
    backend_ = &nativeBackend();
    hookHandle = backend_->installKeyHook(window);
}

void CKeyboardHook::remove(CWindowHandle window)
{
    CCriticalSectionLock guard(lock);
    if (window == targetWindow)
        removeLocked();
}

std::intptr_t CKeyboardHook::hookProc(int code, std::uintptr_t wParam, std::intptr_t lParam)
{
    CCriticalSectionLock guard(lock);
    if (code == codeAction && targetWindow) {
        // Bit 31 of the keystroke flags marks a release, as keyFlags sets it.
        const bool isRelease = (static_cast<std::uint64_t>(lParam) & 0x80000000u) != 0;
        CNativeWindow::sendMessage(targetWindow, isRelease ? UI_MSG_HOOK_KEY_UP : UI_MSG_HOOK_KEY_DOWN, wParam, lParam);
        return 1;
    }
    void* const hook = hookHandle;
    // With no hook installed yet, the chain call falls back to the back-end in force.
    CNativeBackend& backend = backend_ ? *backend_ : nativeBackend();
    return backend.callNextHook(hook, code, wParam, lParam);
}

} // namespace drl
