#pragma once
// The style (tag "ui:style", the object "ui.style"): turns the four global
// look switches "ui-flat-panels", "ui-shadows", "ui-spotlight" and
// "ui-textures" (live links to the shared attributes of the maker-wide
// store) into nine attributes of its own that views take through live
// links: the button image set, hidden shadows and light, the title frames'
// spread, three overlay opacities and two panel colour slots. Every change
// of a switch republishes all nine and marks every window of the editor for
// a complete redraw.
#include "Core/CObject.h"
#include "UI/CTarget.h"

namespace drl {

class CWindowSharedData;

class CStyle : public CObject {
public:
    CErrorList* init() override;

    // Each handler ignores its value and applies the current switches.
    CErrorList* attrUiFlatPanels(CAttrValue& value);
    CErrorList* attrUiShadows(CAttrValue& value);
    CErrorList* attrUiSpotlight(CAttrValue& value);
    CErrorList* attrUiTextures(CAttrValue& value);
    // Publishes the nine attributes from the four switches (each applied at
    // once, so live links follow before the next), then redraws the windows.
    CErrorList* applyStyle();

    DRL_ATTR_HANDLER(CStyle, attrUiFlatPanels)
    DRL_ATTR_HANDLER(CStyle, attrUiShadows)
    DRL_ATTR_HANDLER(CStyle, attrUiSpotlight)
    DRL_ATTR_HANDLER(CStyle, attrUiTextures)
    static void registerMembers(CClassDescriptor* descriptor);

    CTarget<CWindowSharedData*> windowSharedData;

private:
    CErrorList* publish();
    void redrawWindows();
};

} // namespace drl
