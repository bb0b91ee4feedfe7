#pragma once
// The global settings of the user interface (tag "ui:global-settings", the
// object "ui.global-settings"): the user's handling preferences shared by
// every editor of the maker's plug-ins. The document links each attribute
// (except oversampling-level) to the shared attribute of the same name
// under "ui.global-data"; each handler keeps one member up to date, and the
// precision settings become ready factors once, in the handler. Readers take
// the members directly on each use; no event is sent on a change.
#include <cstdint>

#include "Core/CObject.h"

namespace drl {

class CGlobalSettings : public CObject {
public:
    // Factors of a precision setting x (no clamping; larger x, smaller steps).
    static double dragFactorOf(double x);
    static double wheelFactorOf(double x);
    static double fineFactorOf(double x);

    CErrorList* attrBuiltinRefresh(CAttrValue& value);
    CErrorList* attrDragPrecision(CAttrValue& value);
    CErrorList* attrMouseWheelPrecision(CAttrValue& value);
    CErrorList* attrOversamplingLevel(CAttrValue& value);
    CErrorList* attrRadialKnobMode(CAttrValue& value);
    CErrorList* attrShiftKeyPrecision(CAttrValue& value);
    CErrorList* attrShowKnobLabels(CAttrValue& value);
    CErrorList* attrShowVirtualKeyboard(CAttrValue& value);
    CErrorList* attrTabletMode(CAttrValue& value);

    DRL_ATTR_HANDLER(CGlobalSettings, attrBuiltinRefresh)
    DRL_ATTR_HANDLER(CGlobalSettings, attrDragPrecision)
    DRL_ATTR_HANDLER(CGlobalSettings, attrMouseWheelPrecision)
    DRL_ATTR_HANDLER(CGlobalSettings, attrOversamplingLevel)
    DRL_ATTR_HANDLER(CGlobalSettings, attrRadialKnobMode)
    DRL_ATTR_HANDLER(CGlobalSettings, attrShiftKeyPrecision)
    DRL_ATTR_HANDLER(CGlobalSettings, attrShowKnobLabels)
    DRL_ATTR_HANDLER(CGlobalSettings, attrShowVirtualKeyboard)
    DRL_ATTR_HANDLER(CGlobalSettings, attrTabletMode)
    static void registerMembers(CClassDescriptor* descriptor);

    // Value change per pixel of drag (times a control's own sensitivity); 0.0 until set.
    double dragFactor = 0.0;
    // For the plug-in's main window: the host's idle calls render, the render timer does not.
    bool isBuiltinRefresh = false;
    bool isRadialKnobMode = false;
    bool isShowKnobLabels = true;
    bool isShowVirtualKeyboard = true;
    // Drags neither hide the pointer nor move it back.
    bool isTabletMode = false;
    // Value change per wheel step; 0.0 until set.
    double wheelFactor = 0.0;
    // Kept for the attribute's sake; nothing reads it.
    std::int32_t oversamplingLevel = 0;
    // Factor of pointer movement while fine adjustment is on; 0.0 until set.
    double fineFactor = 0.0;
};

} // namespace drl
