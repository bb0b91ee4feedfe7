#include "UI/CViewBaseState.h"

namespace drl {

CViewBaseState::CViewBaseState() = default;

CViewBaseState::~CViewBaseState() = default;

CErrorList* CViewBaseState::init()
{
    if (CErrorList* errors = CViewBasePlacement::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    baseVisual.name = emptyString;
    baseVisual.colorState = getAttrString("color-state");
    baseVisual.imageSetRange = getAttrString("image-set-range");
    shownVisual = baseVisual;
    targetVisual = baseVisual;
    latestVisual = baseVisual;
    return nullptr;
}

CErrorList* CViewBaseState::initChilds()
{
    if (CErrorList* errors = CObject::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CViewBaseState::onSetState(CAttrMap&)
{
    return nullptr;
}

CErrorList* CViewBaseState::onTimer()
{
    return nullptr;
}

CErrorList* CViewBaseState::onUnsetState(CAttrMap&)
{
    return nullptr;
}

void CViewBaseState::registerMembers(CClassDescriptor* descriptor)
{
    CViewBasePlacement::registerMembers(descriptor);
    descriptor->setEventHandler("set-state", &onSetStateHandler);
    descriptor->setEventHandler("timer", &onTimerHandler);
    descriptor->setEventHandler("unset-state", &onUnsetStateHandler);
}

} // namespace drl
