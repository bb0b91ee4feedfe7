/*
 * Derives the style's nine published look attributes from four boolean switches and forces the
 * editor's windows to redraw. Each switch handler discards its value and calls applyStyle, which
 * rereads all four switches through publish and then redraws through redrawWindows. The window
 * list comes from the shared window data reached through the windowSharedData target that init
 * sets up.
 */
#include "UI/CStyle.h"

#include "UI/CView.h"
#include "UI/CWindowSharedData.h"

namespace drl {

namespace {

CErrorList* setBool(CObject* object, const char* name, bool value)
{
    return object->setAttribute(CDualString(name), CDualString(value ? "true" : "false"), true);
}

} // namespace

CErrorList* CStyle::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Fixed path, no change event, the owner as receiver; isRequired is set after setup because
    // setup clears it, so a missing shared data object is logged.
    windowSharedData.setup(this, CDualString("ui.window-shared-data"), emptyString, nullptr, emptyString);
    windowSharedData.isRequired = true;
    return nullptr;
}

CErrorList* CStyle::attrUiFlatPanels(CAttrValue&)
{
    return applyStyle();
}

CErrorList* CStyle::attrUiShadows(CAttrValue&)
{
    return applyStyle();
}

CErrorList* CStyle::attrUiSpotlight(CAttrValue&)
{
    return applyStyle();
}

CErrorList* CStyle::attrUiTextures(CAttrValue&)
{
    return applyStyle();
}

CErrorList* CStyle::applyStyle()
{
    if (CErrorList* errors = publish())
        return addError(errors, DRL_HERE, fullName, emptyString);
    redrawWindows();
    return nullptr;
}

CErrorList* CStyle::publish()
{
    const bool flat = getAttrBool(CDualString("ui-flat-panels"));
    const bool shadows = getAttrBool(CDualString("ui-shadows"));
    const bool spotlight = getAttrBool(CDualString("ui-spotlight"));
    const bool textures = getAttrBool(CDualString("ui-textures"));
    // The texture opacity and the two panel slots by flat panels and textures.
    double textureOpacity = 0.0;
    const char* panel = "Panel";
    const char* panelGradient = "PanelGradient";
    // Example: textures and flat both on give texture opacity 0.5 with the plain slots; both off
    // give 0.33 with both realistic slots; flat alone gives opacity 0 and makes only the gradient
    // slot realistic.
    if (textures)
        textureOpacity = flat ? 0.5 : 1.0;
    else if (flat)
        panelGradient = "RealisticPanelGradient";
    else {
        textureOpacity = 0.33;
        panel = "RealisticPanel";
        panelGradient = "RealisticPanelGradient";
    }
    // Each assignment runs only while no earlier one failed, so the first error is returned and
    // the later attributes keep their old values.
    CErrorList* errors = setAttribute(CDualString("button-image-set"),
                                      CDualString(flat ? "shared::is.buttonreal" : "shared::is.button"), true);
    if (errors == nullptr)
        errors = setBool(this, "is-global-light-hidden", !spotlight);
    if (errors == nullptr)
        errors = setBool(this, "is-shadow-hidden", !shadows);
    if (errors == nullptr)
        errors = setAttribute(CDualString("title-frame-spread"), CDualString(flat ? "1" : "0"), true);
    if (errors == nullptr)
        errors = setAttr(CDualString("overlay-gradient-opacity"), (flat ? 0.0 : 1.0) * (spotlight ? 0.66 : 1.0), true);
    if (errors == nullptr)
        errors = setAttr(CDualString("scroller-shadow-opacity"), shadows ? 0.33 : 0.0, true);
    if (errors == nullptr)
        errors = setAttr(CDualString("overlay-texture-opacity"), textureOpacity, true);
    if (errors == nullptr)
        errors = setAttribute(CDualString("panel-color"), CDualString(panel), true);
    if (errors == nullptr)
        errors = setAttribute(CDualString("panel-gradient-color"), CDualString(panelGradient), true);
    return errors;
}

// Marks the root view of every registered window for a complete redraw;
// names that no longer resolve are skipped.
void CStyle::redrawWindows()
{
    CWindowSharedData* shared = windowSharedData.get();
    if (shared == nullptr)
        return;
    for (int i = 0; i < shared->windowList.count(); ++i) {
        // Each list entry is a name. The window's view is the found object's parent, and a parent
        // that is not a view is skipped.
        CObject* renderer = findObject(*shared->windowList[i]);
        if (renderer == nullptr)
            continue;
        if (auto* view = dynamic_cast<CView*>(renderer->parent))
            view->invalidate();
    }
}

void CStyle::registerMembers(CClassDescriptor* descriptor)
{
    // Base members are registered first, then the four switch handlers on top.
    CObject::registerMembers(descriptor);
    descriptor->setAttrHandler("ui-flat-panels", &attrUiFlatPanelsHandler);
    descriptor->setAttrHandler("ui-shadows", &attrUiShadowsHandler);
    descriptor->setAttrHandler("ui-spotlight", &attrUiSpotlightHandler);
    descriptor->setAttrHandler("ui-textures", &attrUiTexturesHandler);
}

} // namespace drl
