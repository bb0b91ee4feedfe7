#pragma once
// The interface through which a parameter-bound object hears from its
// "ui:ui-param" children: which of them exist, when each becomes usable or
// unusable, and when values change.
//
// Two modes. Single-parameter mode (the default): every notice goes straight
// to bindUIParam, onUIParamActivate, onUIParamDeactivate or
// onUIParamValuesChange, and the class tells its UI parameters apart itself.
// Registered-names mode (entered by the first registerUIParam, made in the
// class's init before the children exist): each UI parameter child binds to
// the registration whose relative path designates it; the handler keeps
// isActive (all counted registrations bound and active), keeps the object's
// view disabled while they are not, and passes value changes on as one
// CUIParamUpdate record (with the registration id) through onUIParamUpdate,
// only while isActive.
//
// Name mapping for users of this interface: "all parameters active" is
// isActive, "unbound registrations allowed" is ignoreUnbound.
#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CDualString.h"
#include "Core/CErrorList.h"
#include "Core/CTreeMap.h"

namespace drl {

class CObject;
class CUIParam;

// One expected UI parameter of a registered-names handler.
struct CUIParamRegistration {
    bool countsForActivity = true;
    // Resolved against the handler's own object, such as ".ui-param-group".
    CDualString path;
    // The bound UI parameter (a child of the handler's object); null until one binds.
    CUIParam* param = nullptr;
};

// What onUIParamUpdate receives for one change notice.
struct CUIParamUpdate {
    std::int32_t firstElement = 0;
    // (0, 0): everything may have changed.
    std::int32_t elementCount = 0;
    CUIParam* param = nullptr;
    // The registration id as registerUIParam returned it.
    std::int32_t id = 0;
};

class CUIParamUpdateHandler : public CCheckedObject {
public:
    CUIParamUpdateHandler() = default;
    CUIParamUpdateHandler(const CUIParamUpdateHandler&) = delete;
    CUIParamUpdateHandler& operator=(const CUIParamUpdateHandler&) = delete;

    virtual ~CUIParamUpdateHandler();
    // Single-parameter mode: a UI parameter child registered itself.
    virtual void bindUIParam(CUIParam* uiParam);
    virtual void onUIParamActivate(CUIParam* uiParam);
    virtual void onUIParamDeactivate(CUIParam* uiParam);
    virtual CErrorList* onUIParamValuesChange(CUIParam* uiParam, std::int32_t firstElement, std::int32_t elementCount);
    // Registered-names mode: values of a bound UI parameter changed.
    virtual CErrorList* onUIParamUpdate(const CUIParamUpdate& update);

    // Announces an expected UI parameter by path; returns its id (0, 1, ...).
    std::int32_t registerUIParam(const CDualString& path, bool countsForActivity);
    // Called once by each UI parameter child's init.
    CErrorList* performRegisterUIParam(CUIParam* uiParam);
    CErrorList* activateUIParam(CUIParam* uiParam);
    CErrorList* deactivateUIParam(CUIParam* uiParam);
    // A change notice; (0, 0) means everything may have changed.
    CErrorList* handleUIParam(CUIParam* uiParam, std::int32_t firstElement, std::int32_t elementCount);
    // Recomputes isActive and the view's disabled state (registered-names mode).
    CErrorList* checkUIParamActivity();

    // The UI parameter bound to registration id, or null.
    CUIParam* registeredParam(std::int32_t id) const;

    bool isActive = false;
    bool disableWhenUnbound = true;
    bool ignoreUnbound = false;
    bool isRegisteredMode = false;
    std::int32_t nextId = 0;
    CTreeMap<std::int32_t, CUIParamRegistration> registrations;

private:
    CObject* ownObject();
    bool computeDisabled(CObject* object);
};

} // namespace drl
