#include "UI/CGlobalSettings.h"

#include <cmath>

namespace drl {

CErrorList* CGlobalSettings::attrShiftKeyPrecision(CAttrValue& value)
{
    // 1 / (1.5 * (20/3)^x), in this exact form.
    const double x = value.getReal(0.0);
    fineFactor = 1.0 / std::exp(std::log(20.0 / 3.0) * x + std::log(1.5));
    return nullptr;
}

CErrorList* CGlobalSettings::attrTabletMode(CAttrValue& value)
{
    isTabletMode = value.getBool(false);
    return nullptr;
}

void CGlobalSettings::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setAttrHandler("shift-key-precision", &attrShiftKeyPrecisionHandler);
    descriptor->setAttrHandler("tablet-mode", &attrTabletModeHandler);
}

} // namespace drl
