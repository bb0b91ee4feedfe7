#pragma once
// The global settings of the user interface (tag "ui:global-settings", the
// object "ui.global-settings"): its attributes are linked to shared
// attributes, and each handler keeps a member up to date that readers take
// directly. This holds the two members the drags read.
#include "Core/CObject.h"

namespace drl {

class CGlobalSettings : public CObject {
public:
    CErrorList* attrShiftKeyPrecision(CAttrValue& value);
    CErrorList* attrTabletMode(CAttrValue& value);

    DRL_ATTR_HANDLER(CGlobalSettings, attrShiftKeyPrecision)
    DRL_ATTR_HANDLER(CGlobalSettings, attrTabletMode)
    static void registerMembers(CClassDescriptor* descriptor);

    bool isTabletMode = false;
    // Factor of pointer movement while fine adjustment is on; 0.0 until set.
    double fineFactor = 0.0;
};

} // namespace drl
