/*
 * Implements the settings' attribute handlers. Each handler reads its value with a default of
 * false, 0 or 0.0 and stores it in one member. The three precision handlers first turn the real
 * value into a factor through the matching Of function. registerMembers binds each attribute name
 * to its handler after the base members. Every handler returns null, so no value is rejected.
 */
#include "UI/CGlobalSettings.h"

#include <cmath>

namespace drl {

// The factors are exponentials of a linear function of x, computed in this
// exact form so that every build gives the same doubles.
double CGlobalSettings::dragFactorOf(double x)
{
    // This is a·b^x written as exp(ln b·x + ln a): x = 0 gives 0.05, and x = 1 gives 0.05·0.02 =
    // 0.001.
    return std::exp(std::log(0.02) * x + std::log(0.05));
}

double CGlobalSettings::wheelFactorOf(double x)
{
    // x = 0 gives 0.2 per wheel step, and x = 1 gives 0.2·0.025 = 0.005.
    return std::exp(std::log(0.024999999999999998) * x + std::log(0.2));
}

double CGlobalSettings::fineFactorOf(double x)
{
    // The reciprocal of 1.5·6.67^x: x = 0 gives about 0.667 of the pointer movement, and x = 1
    // gives 1/10 = 0.1.
    return 1.0 / std::exp(std::log(6.666666666666667) * x + std::log(1.5));
}

CErrorList* CGlobalSettings::attrBuiltinRefresh(CAttrValue& value)
{
    isBuiltinRefresh = value.getBool(false);
    return nullptr;
}

CErrorList* CGlobalSettings::attrDragPrecision(CAttrValue& value)
{
    // A value read as the default 0.0 still yields the factor 0.05, not zero.
    dragFactor = dragFactorOf(value.getReal(0.0));
    return nullptr;
}

CErrorList* CGlobalSettings::attrMouseWheelPrecision(CAttrValue& value)
{
    wheelFactor = wheelFactorOf(value.getReal(0.0));
    return nullptr;
}

CErrorList* CGlobalSettings::attrOversamplingLevel(CAttrValue& value)
{
    oversamplingLevel = value.getInt(0);
    return nullptr;
}

CErrorList* CGlobalSettings::attrRadialKnobMode(CAttrValue& value)
{
    isRadialKnobMode = value.getBool(false);
    return nullptr;
}

CErrorList* CGlobalSettings::attrShiftKeyPrecision(CAttrValue& value)
{
    fineFactor = fineFactorOf(value.getReal(0.0));
    return nullptr;
}

CErrorList* CGlobalSettings::attrShowKnobLabels(CAttrValue& value)
{
    isShowKnobLabels = value.getBool(false);
    return nullptr;
}

CErrorList* CGlobalSettings::attrShowVirtualKeyboard(CAttrValue& value)
{
    isShowVirtualKeyboard = value.getBool(false);
    return nullptr;
}

CErrorList* CGlobalSettings::attrTabletMode(CAttrValue& value)
{
    isTabletMode = value.getBool(false);
    return nullptr;
}

void CGlobalSettings::registerMembers(CClassDescriptor* descriptor)
{
    // The base class's members are registered first, then this class's handlers are added to the
    // same descriptor.
    CObject::registerMembers(descriptor);
    descriptor->setAttrHandler("builtin-refresh", &attrBuiltinRefreshHandler);
    descriptor->setAttrHandler("drag-precision", &attrDragPrecisionHandler);
    descriptor->setAttrHandler("mouse-wheel-precision", &attrMouseWheelPrecisionHandler);
    descriptor->setAttrHandler("oversampling-level", &attrOversamplingLevelHandler);
    descriptor->setAttrHandler("radial-knob-mode", &attrRadialKnobModeHandler);
    descriptor->setAttrHandler("shift-key-precision", &attrShiftKeyPrecisionHandler);
    descriptor->setAttrHandler("show-knob-labels", &attrShowKnobLabelsHandler);
    descriptor->setAttrHandler("show-virtual-keyboard", &attrShowVirtualKeyboardHandler);
    descriptor->setAttrHandler("tablet-mode", &attrTabletModeHandler);
}

} // namespace drl
