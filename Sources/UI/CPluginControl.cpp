#include "UI/CPluginControl.h"

namespace drl {

CErrorList* CPluginControl::onAb()
{
    return nullptr;
}

void CPluginControl::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setEventHandler("on-ab", &onAbHandler);
}

} // namespace drl
