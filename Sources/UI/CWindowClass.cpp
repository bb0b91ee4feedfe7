#include "UI/CWindowClass.h"

#include "Core/CFloatControlGuard.h"
#include "Core/StaticOrder.h"
#include "UI/CUIEventBridge.h"

namespace drl {

namespace {

struct CRegisteredClass {
    CDualString name; // 16-bit, so that its units can be handed to the platform
    bool owned = false; // registered by this library, not found registered already
};

// Unregisters at unload what this library registered.
struct CWindowClassHolder {
    CRegisteredClass uiClass;
    CRegisteredClass bridgeClass;

    ~CWindowClassHolder() { CWindowClass::release(); }
};

DRL_STATIC_ORDER(staticOrder::windowClasses) CWindowClassHolder holder;

void unregisterClass(CRegisteredClass& registered)
{
    if (registered.owned && CMessageWindow::unregisterClass(registered.name.wideData()) == 0)
        registered.owned = false;
}

const char16_t* unitsOf(const CRegisteredClass& registered)
{
    return registered.name.isWide() ? registered.name.wideData() : u"";
}

// Registers the class prefix + suffix; message is the error text for a failure.
CErrorList* registerClass(CRegisteredClass& registered, const CDualString& prefix, const char* suffix,
                          CWindowProc proc, const char* message)
{
    CDualString name(prefix);
    name.append(suffix);
    name.widen();
    if (CDualString::compare(name, registered.name) != 0) {
        unregisterClass(registered);
        registered.name = name;
        registered.owned = false;
    }
    const std::uint32_t code = CMessageWindow::registerClass(registered.name.wideData(), proc);
    if (code == 0)
        registered.owned = true;
    else if (code != CMessageWindow::errorClassAlreadyExists)
        return addError(nullptr, DRL_HERE, emptyString, message, name,
                        CDualString::fromInt(static_cast<int>(code), 0, 10));
    return nullptr;
}

} // namespace

CErrorList* CWindowClass::init(const CDualString& prefix)
{
    // The user-interface window procedure comes with the window layer; until
    // then its class answers every message with the default handling.
    if (CErrorList* errors = registerClass(holder.uiClass, prefix, "UIWindow", &CMessageWindow::defaultProc,
                                           "@drlstr_CWindowClass_init_RegClassError Unable to register window "
                                           "class '%1' (error %2)."))
        return errors;
    return registerClass(holder.bridgeClass, prefix, "Bridge", &bridgeWindowProc,
                         "@drlstr_CWindowClass_init_RegBridgeClassError Unable to register bridge window class "
                         "'%1' (error %2).");
}

void CWindowClass::release()
{
    unregisterClass(holder.bridgeClass);
    unregisterClass(holder.uiClass);
}

const char16_t* CWindowClass::uiClassName()
{
    return unitsOf(holder.uiClass);
}

const char16_t* CWindowClass::bridgeClassName()
{
    return unitsOf(holder.bridgeClass);
}

std::intptr_t bridgeWindowProc(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam)
{
    CFloatControlGuard guard;
    auto* bridge = static_cast<CUIEventBridge*>(CMessageWindow::userData(window));
    if (bridge == nullptr || message != UI_MSG_BRIDGE_EVENT)
        return CMessageWindow::defaultProc(window, message, wParam, lParam);
    const auto id = static_cast<std::int32_t>(static_cast<std::uint32_t>(lParam));
    if (CErrorList* errors = bridge->dispatchQueued(id)) {
        logErrors(errors);
        delete errors;
    }
    return 0;
}

} // namespace drl
