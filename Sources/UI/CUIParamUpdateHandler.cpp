/*
 * Supplies no-op defaults for single-parameter mode and keeps the bookkeeping for registered-names
 * mode. registerUIParam switches modes and records the paths. performRegisterUIParam, called by
 * each child's init, binds the child to the path that resolves to its full name, then rechecks
 * activity. Activate and deactivate notices only trigger that recheck, and handleUIParam rechecks
 * before forwarding a value change. checkUIParamActivity sets isActive, and computeDisabled
 * decides the disabled state of the object's view. Errors leave tagged with the object's full
 * name.
 */
#include "UI/CUIParamUpdateHandler.h"

#include "Core/CObject.h"
#include "UI/CUIParam.h"
#include "UI/CView.h"

namespace drl {

namespace {

// A null list passes through unchanged, so callers can return located(...) directly whether or not
// an error happened.
CErrorList* located(CErrorList* errors, CObject* object)
{
    return errors != nullptr ? addError(errors, DRL_HERE, object != nullptr ? object->fullName : emptyString, emptyString)
                             : nullptr;
}

} // namespace

CUIParamUpdateHandler::~CUIParamUpdateHandler() = default;

void CUIParamUpdateHandler::bindUIParam(CUIParam*) {}

void CUIParamUpdateHandler::onUIParamActivate(CUIParam*) {}

void CUIParamUpdateHandler::onUIParamDeactivate(CUIParam*) {}

CErrorList* CUIParamUpdateHandler::onUIParamValuesChange(CUIParam*, std::int32_t, std::int32_t)
{
    return nullptr;
}

CErrorList* CUIParamUpdateHandler::onUIParamUpdate(const CUIParamUpdate&)
{
    return nullptr;
}

CObject* CUIParamUpdateHandler::ownObject()
{
    // A cross-cast from this interface to the object that implements it. It gives null when the
    // implementing class is not a CObject.
    return dynamic_cast<CObject*>(this);
}

std::int32_t CUIParamUpdateHandler::registerUIParam(const CDualString& path, bool countsForActivity)
{
    // No method here clears the flag: once a path is registered, the single-parameter callbacks
    // stop being used.
    isRegisteredMode = true;
    // operator[] creates the entry. Ids run 0, 1, 2, ... from nextId.
    CUIParamRegistration& registration = registrations[nextId];
    registration.countsForActivity = countsForActivity;
    registration.path = path;
    registration.param = nullptr;
    return nextId++;
}

CUIParam* CUIParamUpdateHandler::registeredParam(std::int32_t id) const
{
    const CUIParamRegistration* registration = registrations.findValue(id);
    return registration != nullptr ? registration->param : nullptr;
}

CErrorList* CUIParamUpdateHandler::performRegisterUIParam(CUIParam* uiParam)
{
    if (!isRegisteredMode) {
        bindUIParam(uiParam);
        return nullptr;
    }
    CObject* object = ownObject();
    if (object == nullptr)
        return addError(nullptr, DRL_HERE, emptyString, "@drlstr_CUIParamUpdateHandler_registerUIParam_NotObject Not an object.");
    CDualString resolved;
    for (auto& entry : registrations) {
        object->resolveName(resolved, entry.value.path);
        // The first registration whose resolved path equals the child's full name wins, and any
        // earlier binding is overwritten. A child that matches no path returns null without
        // binding.
        if (CDualString::compare(resolved, uiParam->fullName) == 0) {
            entry.value.param = uiParam;
            // One new binding can change whether all counted registrations are active, so activity
            // and the disabled state are recomputed.
            return located(checkUIParamActivity(), object);
        }
    }
    return nullptr;
}

CErrorList* CUIParamUpdateHandler::activateUIParam(CUIParam* uiParam)
{
    if (!isRegisteredMode) {
        onUIParamActivate(uiParam);
        return nullptr;
    }
    return located(checkUIParamActivity(), ownObject());
}

CErrorList* CUIParamUpdateHandler::deactivateUIParam(CUIParam* uiParam)
{
    if (!isRegisteredMode) {
        onUIParamDeactivate(uiParam);
        return nullptr;
    }
    return located(checkUIParamActivity(), ownObject());
}

CErrorList* CUIParamUpdateHandler::handleUIParam(CUIParam* uiParam, std::int32_t firstElement,
                                                 std::int32_t elementCount)
{
    if (!isRegisteredMode)
        return located(onUIParamValuesChange(uiParam, firstElement, elementCount), ownObject());
    // Rechecking on every notice keeps isActive current before it filters this notice.
    if (CErrorList* errors = checkUIParamActivity())
        return located(errors, ownObject());
    // Notices that arrive while inactive are dropped, not queued.
    if (!isActive)
        return nullptr;
    for (const auto& entry : registrations) {
        if (entry.value.param == uiParam) {
            // The id is the registration's map key, the value registerUIParam returned.
            const CUIParamUpdate update{firstElement, elementCount, uiParam, entry.key};
            return located(onUIParamUpdate(update), ownObject());
        }
    }
    return nullptr;
}

CErrorList* CUIParamUpdateHandler::checkUIParamActivity()
{
    // Starts true, so a handler with no counted registrations is active. The first unbound counted
    // registration (unless ignoreUnbound) or inactive one makes it false and stops the loop.
    isActive = true;
    for (const auto& entry : registrations) {
        const CUIParamRegistration& registration = entry.value;
        if (!registration.countsForActivity)
            continue;
        if (registration.param == nullptr) {
            if (ignoreUnbound)
                continue;
            isActive = false;
            break;
        }
        if (!registration.param->updateActivity()) {
            isActive = false;
            break;
        }
    }
    CObject* object = ownObject();
    auto* view = dynamic_cast<CView*>(object);
    // Computed before the view check, although only a view uses the result.
    const bool disable = computeDisabled(view);
    // A non-view object still gets isActive updated, but no disabled state is set.
    if (view == nullptr)
        return nullptr;
    return located(view->setDisabled(disable), object);
}

// The disabled state that a check applies: the view's own "is-disabled", an
// unbound counted registration (per policy) or an inactive one.
bool CUIParamUpdateHandler::computeDisabled(CObject* view)
{
    // The view's own "is-disabled" is the result when no registration forces it.
    const bool disabled = view != nullptr && view->getAttrBool("is-disabled");
    for (const auto& entry : registrations) {
        const CUIParamRegistration& registration = entry.value;
        if (!registration.countsForActivity || (ignoreUnbound && registration.param == nullptr))
            continue;
        if (registration.param == nullptr) {
            // Example: with ignoreUnbound false, disableWhenUnbound false and one unbound counted
            // registration, isActive is false, yet the view stays enabled unless "is-disabled" is
            // set.
            if (disableWhenUnbound)
                return true;
            continue;
        }
        if (!registration.param->updateActivity())
            return true;
    }
    return disabled;
}

} // namespace drl
