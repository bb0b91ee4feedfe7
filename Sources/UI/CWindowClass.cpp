/*
 * Registers the user-interface and bridge window classes through a static holder, which
 * unregisters them when it is destroyed at unload. The bridge procedure forwards posted events to
 * the CUIEventBridge stored in a window's user data.
 */
#include "UI/CWindowClass.h"

#include "Core/CFloatControlGuard.h"
#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"
#include "UI/CRegisteredWindowClass.h"
#include "UI/CUIEventBridge.h"

namespace drl {

namespace {

// Unregisters at unload what this library registered.
struct CWindowClassHolder {
    CRegisteredWindowClass uiClass;
    CRegisteredWindowClass bridgeClass;

    ~CWindowClassHolder() { CWindowClass::release(); }
};

DRL_STATIC_ORDER(staticOrder::windowClasses) CStaticHolder<CWindowClassHolder> holder;

} // namespace

CErrorList* CWindowClass::init(const CDualString& prefix)
{
    // If the user-interface class fails, the bridge class is not attempted.
    if (CErrorList* errors = holder->uiClass.registerClass(prefix, "UIWindow", &windowProc,
                                                           "@drlstr_CWindowClass_init_RegClassError Unable to register "
                                                           "window class '%1' (error %2).",
                                                           DRL_HERE, true))
        return errors;
    return holder->bridgeClass.registerClass(prefix, "Bridge", &bridgeWindowProc,
                                             "@drlstr_CWindowClass_init_RegBridgeClassError Unable to register bridge "
                                             "window class '%1' (error %2).",
                                             DRL_HERE);
}

void CWindowClass::release()
{
    // The bridge class is unregistered before the user-interface class, the reverse of the order
    // in init.
    holder->bridgeClass.release();
    holder->uiClass.release();
}

const char16_t* CWindowClass::uiClassName()
{
    return holder->uiClass.name();
}

const char16_t* CWindowClass::bridgeClassName()
{
    return holder->bridgeClass.name();
}

std::intptr_t bridgeWindowProc(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam)
{
    CFloatControlGuard guard;
    auto* bridge = static_cast<CUIEventBridge*>(CMessageWindow::userData(window));
    if (bridge == nullptr || message != UI_MSG_BRIDGE_EVENT)
        return CMessageWindow::defaultProc(window, message, wParam, lParam);
    // The event index travels in the low 32 bits of lParam, read as signed, so 0xFFFFFFFF arrives
    // as -1. Errors are logged here because the window procedure only returns a result code.
    logAndDeleteErrors(bridge->dispatchThrough(static_cast<std::int32_t>(static_cast<std::uint32_t>(lParam))));
    return 0;
}

} // namespace drl
