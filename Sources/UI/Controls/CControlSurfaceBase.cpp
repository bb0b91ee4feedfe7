/*
 * Builds the control surface model's start-up state and the layer services every part of the
 * surface shares. init runs the base view set-up, binds the required settings, interface client
 * and color swatch targets, copies the configuration attributes into members, reserves the drawing
 * regions and creates the 60 fps auto-scroll timer. initChilds runs after the children exist: it
 * initialises the sweep and the read-outs, binds the zoom label when zooming is on and sends
 * "control-surface-ready" last, so init must run first. The layer services change one record of
 * layers by trusted index and mostly invalidate only on an actual change. setLayerPoints and
 * addToSelection keep the point cache, hover state and selection in line.
 */
#include "UI/Controls/CControlSurfaceBase.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CAttrValue.h"
#include "Core/CDualStringList.h"
#include "UI/CColorSwatch.h"
#include "UI/CGlobalSettings.h"
#include "UI/CTextView.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"
#include "UI/Controls/CRuler.h"
#include "UI/Controls/CSpectrumContainer.h"

namespace drl {

namespace {

// Adds this place and the given name to a non-null error list and passes null through, so a call's
// result can be wrapped whether or not it failed.
CErrorList* located(CErrorList* errors, const CDualString& name)
{
    return errors != nullptr ? addError(errors, DRL_HERE, name, emptyString) : nullptr;
}

} // namespace

CControlSurfaceBase::CControlSurfaceBase() = default;

// The lists of hairline and point-number views only refer to children, which
// the object tree destroys; the owned arrays free their records here.
CControlSurfaceBase::~CControlSurfaceBase()
{
    zoomInLabel.reset();
    updateTimer.reset();
    unholdTimer.reset();
    spectrumContainer.reset();
    scrollerBaseViewYAlt.reset();
    scrollerBaseViewY.reset();
    scrollerBaseViewX.reset();
    rulers.clear();
    colorSwatch.reset();
    layers.clear();
    interfaceClient.reset();
    globalSettings.reset();
    dragInfo.stop();
    autoScrollTimer.reset();
}

void CControlSurfaceBase::updateScrollOffsets() {}

CErrorList* CControlSurfaceBase::updateVisuals()
{
    return nullptr;
}

CErrorList* CControlSurfaceBase::init()
{
    if (CErrorList* errors = CView::init())
        return located(errors, fullName);
    globalSettings.setup(this, CDualString("ui.global-settings"), emptyString, nullptr, emptyString);
    globalSettings.isRequired = true;
    interfaceClient.setup(this, emptyString, emptyString, nullptr, CDualString("interface-client"));
    interfaceClient.isRequired = true;
    colorSwatch.setup(this, emptyString, emptyString, nullptr, CDualString("color-swatch"));
    colorSwatch.isRequired = true;
    // Without an interface client the surface has no undo group (attaching needs a client).
    if (CAudioInterfaceClient* client = interfaceClient.resolve())
        changeGroup.attach(client);
    CDualStringList names;
    // Sets up one ruler target per space-separated name in the "ruler" attribute: "left bottom"
    // sets up two.
    getAttrString("ruler").split(names, ' ', true);
    for (const CDualString* name : names)
        rulers.push()->setup(this, *name, emptyString, nullptr, emptyString);

    freehandRightButtonDelta = getAttrDouble("freehand-right-button-delta");
    isDblClickAddPoint = getAttrBool("is-dblclick-add-point");
    isDrawSegments = getAttrBool("is-draw-segments");
    isExportX = getAttrBool("is-export-x");
    isExportY = getAttrBool("is-export-y");
    isExportBw = getAttrBool("is-export-bw");
    isFreehandModeAllowed = getAttrBool("is-freehand-mode-allowed");
    isGainShown = getAttrBool("is-gain-shown");
    isSelectionAreaEnabled = getAttrBool("is-selection-area-enabled");
    isSimpleXYIgnoreMinMax = getAttrBool("is-simple-xy-ignore-minmax");
    isSimpleXYParamMode = getAttrBool("is-simple-xy-param-mode");
    isZoomingEnabled = getAttrBool("is-zooming-enabled");
    maxPointNumberShown = getAttrInt("max-point-number-shown");
    maxPointNumberShownGroups = getAttrInt("max-point-number-shown-groups");
    // Simple-xy parameter mode allows freehand drawing whatever "is-freehand-mode-allowed" says.
    if (isSimpleXYParamMode)
        isFreehandModeAllowed = 1;
    isGraphPointUpdatePending = 1;
    if (CErrorList* errors = writeReadoutAttributes())
        return errors;

    plotWidth = 0.001;
    plotHeight = 0.001;
    // Four regions are reserved and their indices kept: the selection area, the horizontal and
    // vertical crosshair lines and the anchor line; the crosshair starts hidden.
    selectionAreaRegion = addRegion();
    crosshairRegionH = addRegion();
    crosshairRegionV = addRegion();
    isCrosshairShown = 0;
    anchorLineRegion = addRegion();
    isShowHairlines = getAttrBool("is-show-hairlines");
    // Color slots 0 to 5 are named only when the view has a colors object; slot 3 comes from
    // "segment-underlay-color", and the others get fixed names.
    if (colors != nullptr) {
        colors->setColorName(0, CDualString("/CSSelectBG"));
        colors->setColorName(1, CDualString("/CSSelectLine"));
        colors->setColorName(2, CDualString("/CSSegment"));
        colors->setColorName(3, getAttrString("segment-underlay-color"));
        colors->setColorName(4, CDualString("/CrosshairLine"));
        colors->setColorName(5, CDualString("/GraphCurrentLines"));
    }
    readAutoBandTypes();
    scrollerBaseViewX.setup(this, emptyString, emptyString, nullptr, CDualString("scroller-base-view-x"));
    scrollerBaseViewY.setup(this, emptyString, emptyString, nullptr, CDualString("scroller-base-view-y"));
    scrollerBaseViewYAlt.setup(this, emptyString, emptyString, nullptr, CDualString("scroller-base-view-y-alt"));
    spectrumContainer.setup(this, emptyString, emptyString, nullptr, CDualString("spectrum-container"));
    if (CErrorList* errors = makeAutoScrollTimer())
        return errors;
    listenObject(fullName, CDualString("on-csv-load"), CDualString("perform-csv-load"));
    listenObject(fullName, CDualString("on-csv-save"), CDualString("perform-csv-save"));
    return nullptr;
}

// The read-out attributes start hidden, bottom-aligned, with no band selected.
CErrorList* CControlSurfaceBase::writeReadoutAttributes()
{
    if (CErrorList* errors = setAttribute(CDualString("curpos-active-color"), CDualString("Default"), false))
        return located(errors, fullName);
    if (CErrorList* errors = setAttribute(CDualString("curpos-alignment"), CDualString("bottom"), false))
        return located(errors, fullName);
    const struct {
        const char* name;
        std::int32_t value;
    } integers[] = {{"curpos-band-sel", -1},
                    {"curpos-hide-labels", 1},
                    {"curpos-hide-spectrum", 1},
                    {"curpos-hide-values", 1},
                    {"curpos-hide-td-values", 1}};
    for (const auto& entry : integers)
        if (CErrorList* errors = setAttr<std::int32_t>(CDualString(entry.name), entry.value, false))
            return located(errors, fullName);
    return nullptr;
}

// "add-band-auto-types": comma-separated triples low, high, type; a trailing
// incomplete triple is ignored; a part that is no number reads as 0.
void CControlSurfaceBase::readAutoBandTypes()
{
    const CDualString& text = getAttrString("add-band-auto-types");
    if (text.isEmpty())
        return;
    CDualStringList parts;
    text.split(parts, ',', true);
    // Each part is trimmed before conversion, so "20, 200, 3" reads the same as "20,200,3".
    const auto number = [&parts](int i) { return static_cast<std::int32_t>(parts[i]->trim().toInt(0, nullptr)); };
    // Example: "20,200,3,400,500" has five parts; i = 0 reads one triple, then i = 3 fails 3 + 2 <
    // 5, so 400 and 500 are dropped.
    for (int i = 0; i + 2 < parts.count(); i += 3) {
        CAutoBandType* band = autoBandTypes.push();
        band->low = number(i);
        band->high = number(i + 1);
        band->type = number(i + 2);
    }
}

CErrorList* CControlSurfaceBase::makeAutoScrollTimer()
{
    CAttrMap overrides;
    overrides.at("fps").setInt(60);
    CObject* timer = nullptr;
    CErrorList* errors = createChild(timer, getAttrString("timer-tag"), CDualString("auto-scroll-timer"), true,
                                     &overrides, nullptr);
    // The override map is local to this function, so the timer's pointer to it is cleared before
    // returning, on failure as well.
    if (timer != nullptr)
        timer->overrides = nullptr;
    if (errors != nullptr)
        return located(errors, fullName);
    // Reached only without errors; the target is bound by the created timer's full name, and its
    // "tick" event is routed to the "auto-scroll-timer" handler.
    autoScrollTimer.setup(this, timer->fullName, emptyString, nullptr, emptyString);
    autoScrollTimer.isRequired = true;
    autoScrollTimer.listen(CDualString("tick"), CDualString("auto-scroll-timer"));
    return nullptr;
}

CErrorList* CControlSurfaceBase::initChilds()
{
    if (CErrorList* errors = CView::initChilds())
        return located(errors, fullName);
    if (CErrorList* errors = sweep.init(this))
        return located(errors, fullName);
    if (CErrorList* errors = updateCursorReadouts())
        return located(errors, fullName);
    // isZoomingEnabled was read in init, so the zoom label is required only on a surface that
    // zooms.
    if (isZoomingEnabled) {
        zoomInLabel.setup(this, emptyString, emptyString, nullptr, CDualString("zoom-in-label"));
        zoomInLabel.isRequired = true;
    }
    // Sent last, once the sweep and the read-outs are in place; located passes a null result
    // straight through.
    return located(sendEvent(CDualString("control-surface-ready"), false), fullName);
}

void CControlSurfaceBase::queueLayout()
{
    if (area != nullptr)
        area->requestRectUpdate();
}

// --- Layer services -------------------------------------------------------------------------

int CControlSurfaceBase::addLayer(const CDualString& name)
{
    // The returned index is the record's position, taken before the push: the first layer gets 0
    // and the next gets 1.
    const int index = layers.count();
    layers.push()->name = name;
    return index;
}

void CControlSurfaceBase::activateLayer(int layer)
{
    CLayerData* record = layers[layer];
    // The layer is first marked active, then marked inactive again when any bound value parameter
    // returns false from updateActivity; null parameter slots are skipped, and the scan stops at
    // the first false.
    record->isInactive = 0;
    CUIParam* params[valueParamCount];
    record->valueParams(params);
    for (CUIParam* param : params) {
        if (param != nullptr && !param->updateActivity()) {
            record->isInactive = 1;
            break;
        }
    }
    invalidate();
}

void CControlSurfaceBase::deactivateLayer(int layer)
{
    layers[layer]->isInactive = 1;
    invalidate();
}

void CControlSurfaceBase::setLayerColorSwatch(int layer, CColorSwatch* swatch)
{
    CLayerData* record = layers[layer];
    // A null swatch, or the swatch already bound, leaves the record and the display unchanged;
    // otherwise the target is bound by the swatch's full name and made required.
    if (swatch == nullptr || record->colorSwatch.resolve() == swatch)
        return;
    record->colorSwatch.setup(this, swatch->fullName, emptyString, nullptr, emptyString);
    record->colorSwatch.isRequired = true;
    invalidate();
}

void CControlSurfaceBase::setLayerFreeformDistanceThreshold(int layer, double value)
{
    // Stored without an invalidate, unlike the flag setters below.
    layers[layer]->freeformDistanceThreshold = value;
}

void CControlSurfaceBase::setLayerFreeformPointCount(int layer, std::int32_t value)
{
    layers[layer]->freeformPointCount = value;
}

void CControlSurfaceBase::setLayerDragSegments(int layer, bool value)
{
    std::uint8_t& flag = layers[layer]->isDragSegments;
    // The stored byte is compared with 0 or 1, so setting the current value again causes no
    // redraw.
    if (flag == (value ? 1 : 0))
        return;
    flag = value ? 1 : 0;
    invalidate();
}

void CControlSurfaceBase::setLayerEditable(int layer, bool value)
{
    std::uint8_t& flag = layers[layer]->isEditable;
    if (flag == (value ? 1 : 0))
        return;
    flag = value ? 1 : 0;
    invalidate();
}

void CControlSurfaceBase::setLayerVisible(int layer, bool value)
{
    std::uint8_t& flag = layers[layer]->isVisible;
    if (flag == (value ? 1 : 0))
        return;
    flag = value ? 1 : 0;
    invalidate();
}

void CControlSurfaceBase::setLayerSorted(int layer, bool value)
{
    CLayerData* record = layers[layer];
    if (record->isSorted == (value ? 1 : 0))
        return;
    record->isSorted = value ? 1 : 0;
    // Only switching sorting on rebuilds the point order; switching it off keeps the current
    // order, and neither case invalidates.
    if (value)
        rebuildPointOrder(layer);
}

void CControlSurfaceBase::setLayerVertical(int layer, bool value)
{
    CLayerData* record = layers[layer];
    if (record->isVertical == (value ? 1 : 0))
        return;
    record->isVertical = value ? 1 : 0;
    // A change of axis rebuilds the order only for a sorted layer.
    if (record->isSorted)
        rebuildPointOrder(layer);
}

// A free axis keeps the position the user gave it; a fixed axis takes the new value.
void CControlSurfaceBase::setLayerPoints(int layer, const CInlineArray<CPointData, 1>& newPoints)
{
    CLayerData* record = layers[layer];
    // The old cache is copied before the assignment so that the user's positions can be carried
    // over.
    const CInlineArray<CPointData, 1> old(record->points);
    record->points = newPoints;
    // Only indices present in both caches are merged: with 3 old points and 5 new ones, points 0
    // to 2 are merged, while points 3 and 4 take the new values whole.
    const int common = old.count() < newPoints.count() ? old.count() : newPoints.count();
    for (int i = 0; i < common; ++i) {
        CPointData& entry = record->points[i];
        if (!entry.isFixedX)
            entry.x = old[i].x;
        if (!entry.isFixedY)
            entry.y = old[i].y;
    }
    // Hover references are dropped because an index may now name a different point.
    hoverPoints.clear();
    hoverPoint = CPointRef();
    isGraphPointUpdatePending = 1;
    invalidate();
    // The read-out point, if it still exists, is put back into the selection as not picked.
    if (existing(curposPoint))
        addToSelection(curposPoint, false);
    refreshLayer(layer);
}

void CControlSurfaceBase::addToSelection(const CPointRef& ref, bool picked)
{
    if (!existing(ref))
        return;
    const CLayerData* record = layers[ref.layer];
    if (record->isInactive || record->arePointsHidden)
        return;
    // The containment check keeps a point from entering the selection twice.
    if (!contains(selection, ref))
        selection.append(ref);
    const int at = pickedPoints.indexOf(ref);
    // Unpicking only removes the point from pickedPoints; it stays in selection.
    if (picked && at < 0)
        pickedPoints.append(ref);
    else if (!picked && at >= 0)
        pickedPoints.removeAt(at);
}

} // namespace drl
