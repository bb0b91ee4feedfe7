#pragma once
// The knob ("ui:knob"): shows component 0 of one element of its UI parameter
// ("ui-param") as one frame of its image-set range and changes it through
// its drag controller child ("ui-param-controller"): a linear drag in the
// inner zone, a radial drag (or a jump to the pointed value) in the ring when
// the global settings ask for radial mode, wheel steps, and a double click
// that resets the element. Knobs named by "linked-knob" follow its drags,
// resets and wheel steps (Ctrl with the left button, always with the right
// one), in the same undo step as this knob's change. While
// hovered it shows its scale labels ("knob-labels"); with Alt at the press
// it edits every active audio group and lists them in the view named by
// "knob-multichange".
//
// The mouse handlers replace the view's: a knob runs no view commands for
// its mouse events. A drag always ends: on release, on a cancel (also while
// disabled), when disabling runs "mouse-exit", and before a new press starts
// another. User-interface thread only; no lock.
#include <cstdint>

#include "UI/CTarget.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

namespace drl {

class CColorSwatch;
class CDualStringList;
class CGlobalSettings;
class CKnobLabels;
class CUIParam;
class CUIParamController;

class CKnob : public CView, public CUIParamUpdateHandler {
public:
    static constexpr int dragNone = 0;
    static constexpr int dragLinear = 1;
    static constexpr int dragRadial = 2;
    // Where a pointer lies (radialValue's zones).
    enum Zone { zoneInner, zoneRing, zoneOutside };

    ~CKnob() override;

    CErrorList* init() override;
    CErrorList* initChilds() override;
    CErrorList* onMouseCancel() override;
    CErrorList* onMouseCancelR() override;
    CErrorList* onMouseEnter() override;
    CErrorList* onMouseExit() override;
    CErrorList* onMouseMove(CAttrMap& params) override;
    CErrorList* onMousePress(CAttrMap& params) override;
    CErrorList* onMousePressR(CAttrMap& params) override;
    CErrorList* onMouseRelease(CAttrMap& params) override;
    CErrorList* onMouseReleaseR(CAttrMap& params) override;
    CErrorList* onMouseWheel(CAttrMap& params) override;
    void draw() override;
    CErrorList* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;

    virtual CErrorList* attrElement(CAttrValue& value);
    DRL_ATTR_HANDLER(CKnob, attrElement)
    static void registerMembers(CClassDescriptor* descriptor);

    void bindUIParam(CUIParam* param) override;
    void onUIParamActivate(CUIParam* param) override { onUIParamActivityChange(param); }
    void onUIParamDeactivate(CUIParam* param) override { onUIParamActivityChange(param); }
    CErrorList* onUIParamValuesChange(CUIParam* param, std::int32_t first, std::int32_t count) override;
    void onUIParamActivityChange(CUIParam* param);

    // Disabled while the bound parameter is inactive or the element negative.
    CErrorList* updateDisabled();
    // Fills linkedKnobs from "linked-knob" once.
    void findLinkedKnobs();
    // Starts (on) or stops the linked knobs' gestures at the pointer (x, y).
    void switchDrag(bool on, double x, double y, bool isDoubleClick);
    // Ends this knob's drag and, when they follow it, its linked knobs' drags.
    void stopDrag();
    // The zone of (x, y) in view pixels.
    Zone zoneAt(double x, double y) const;
    // The radial value 0 .. 1 that (x, y) points at.
    double radialValue(double x, double y) const;
    // The image index for the drawn value (without the range offset).
    std::int32_t frameIndex() const;

    // --- Multichange display -----------------------------------------------------------------
    CErrorList* showLinkedState(bool show);
    CErrorList* buildMultichangeItems();
    CErrorList* collectMultichangeValues(CDualStringList& names, CDualStringList& values);

    double centerX = 0.0;
    double centerY = 0.0;
    std::int32_t dragMode = dragNone;
    CTarget<CColorSwatch*> colorSwatch;
    std::int32_t colorIndex = 0;
    double value = 0.0;
    std::int32_t imagePos[2] = {0, 0};
    double pixelCenterX = 0.0;
    double pixelCenterY = 0.0;
    double pixelInnerRadius = 0.0;
    double pixelOuterRadius = 0.0;
    std::int32_t firstFrame = 0;
    std::int32_t lastFrame = -1;
    std::int32_t element = 0;
    CTarget<CGlobalSettings*> globalSettings;
    double innerRadius = 0.0;
    bool isLinkInversed = false;
    bool isMultichangeShown = false;
    bool linkInvert = false;
    bool isLinkedDragActive = false;
    CTarget<CKnobLabels*> knobLabels;
    CTarget<CView*> multichangeView;
    // Serial numbers of the display's items released and not yet destroyed by
    // the event bridge: they stay children until then and count no more.
    CInlineArray<std::uint64_t, 4> releasedItems;
    // References to the linked knobs (the records are the knob's, not the knobs).
    COwningArray<CTarget<CKnob*>, 4> linkedKnobs;
    double outerRadius = 0.0;
    CUIParam* uiParam = nullptr;
    CUIParamController* controller = nullptr;
    // The undo data of the double click being handled, which every reset it
    // makes joins; -1 otherwise.
    std::int32_t resetUndoId = -1;
    double zoneStart = 0.0;
    double zoneEnd = 0.0;

private:
    // A press of either button; the right button always takes the linked knobs along.
    CErrorList* press(CAttrMap& params, bool isRight);
    // Ends a running drag of this knob and its followers; the drawn value catches up.
    CErrorList* endGesture();
    // Starts this knob's own drag (or reset) in mode 1 or 2 at (x, y).
    void beginOwnGesture(int mode, double x, double y, bool isDoubleClick);
    // Shows or hides a linked knob's display while it follows this one.
    CErrorList* spreadMultichange(bool spread);
    CErrorList* hideLinkedMultichange();
    static CErrorList* setMultichangeShown(CKnob* knob, bool show);
    CErrorList* placeMultichange(CView* view);
    void collectLiveItems(CView* items, CInlineArray<CObject*, 8>& live);
    void refreshValue();
    bool isRadialMode();
};

} // namespace drl
