/*
 * Binds the control surface's attribute and event names to handlers, and implements the attribute
 * setters and several events. The crosshair and slider-mode setters store a flag and repaint only
 * when it changes; the shadow setter always repaints. update-fps creates, retunes or releases a
 * child timer held in updateTimer. Auto-scroll follows either a rubber-band drag or the selected
 * points. Group copy, the CSV dialogs, freeform-off and range updates act on the layers and their
 * parameters.
 */
#include "Core/CAttrValue.h"
#include "Core/CClassDescriptor.h"
#include "Core/Log.h"
#include "UI/CFileDialog.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CMinMax.h"
#include "UI/Controls/CControlSurfaceVisual.h"

namespace drl {

CControlSurface::CControlSurface() = default;

CControlSurface::~CControlSurface()
{
    bandwidthDrag.stop();
}

void CControlSurface::registerMembers(CClassDescriptor* descriptor)
{
    // The base view's members are registered first, then the surface's own handlers.
    CView::registerMembers(descriptor);
    descriptor->setAttrHandler("is-crosshair-shown", &attrIsCrosshairShownHandler);
    descriptor->setAttrHandler("is-slider-mode", &attrIsSliderModeHandler);
    descriptor->setAttrHandler("ui-style-shadow-hidden", &attrUiStyleShadowHiddenHandler);
    descriptor->setAttrHandler("update-fps", &attrUpdateFpsHandler);
    descriptor->setEventHandler("auto-scroll-timer", &onAutoScrollTimerHandler);
    descriptor->setEventHandler("copy-group", &onCopyGroupHandler);
    descriptor->setEventHandler("csv-load", &onCsvLoadHandler);
    descriptor->setEventHandler("csv-save", &onCsvSaveHandler);
    descriptor->setEventHandler("disable-freeform-drawing", &onDisableFreeformDrawingHandler);
    descriptor->setEventHandler("min-max-update", &onMinMaxUpdateHandler);
    descriptor->setEventHandler("perform-csv-load", &onPerformCsvLoadHandler);
    descriptor->setEventHandler("perform-csv-save", &onPerformCsvSaveHandler);
    descriptor->setEventHandler("reset", &onResetHandler);
    descriptor->setEventHandler("sel-next", &onSelNextHandler);
    descriptor->setEventHandler("sel-prev", &onSelPrevHandler);
    descriptor->setEventHandler("toggle-freeform-drawing", &onToggleFreeformDrawingHandler);
    descriptor->setEventHandler("unhold-timer", &onUnholdTimerHandler);
    descriptor->setEventHandler("update-timer", &onUpdateTimerHandler);
}

CErrorList* CControlSurface::attrIsCrosshairShown(CAttrValue& value)
{
    const std::uint8_t shown = value.getBool(false) ? 1 : 0;
    if (shown != isCrosshairShown) {
        isCrosshairShown = shown;
        invalidate();
    }
    return nullptr;
}

// The plot's margins depend on slider mode, so a change also re-lays the surface out.
CErrorList* CControlSurface::attrIsSliderMode(CAttrValue& value)
{
    const std::uint8_t slider = value.getBool(false) ? 1 : 0;
    if (slider != isSliderMode) {
        isSliderMode = slider;
        invalidate();
        queueLayout();
    }
    return nullptr;
}

CErrorList* CControlSurface::attrUiStyleShadowHidden(CAttrValue& value)
{
    isShadowHidden = value.getBool(false) ? 1 : 0;
    invalidate();
    return nullptr;
}

CErrorList* CControlSurface::attrUpdateFps(CAttrValue& value)
{
    bool ok = false;
    // The text is trimmed and parsed as an integer. A value that does not parse, or is 0 or less,
    // releases any existing timer.
    const std::int32_t fps = value.toString().trim().toInt(0, &ok);
    CObject* timer = updateTimer.resolve();
    if (!ok || fps <= 0) {
        if (timer != nullptr) {
            timer->releaseChildBridged();
            updateTimer.reset();
        }
        return nullptr;
    }
    // An existing timer is only retuned through its fps attribute.
    if (timer != nullptr) {
        if (CErrorList* errors = timer->setAttr<std::int32_t>(CDualString("fps"), fps, true))
            return addError(errors, DRL_HERE, fullName, emptyString);
        return nullptr;
    }
    CAttrMap overrides;
    overrides.at("fps").setInt(fps);
    CErrorList* errors = createChild(timer, getAttrString("timer-tag"), CDualString("update-timer"), true,
                                     &overrides, nullptr);
    // overrides is a local variable, so the timer's pointer to it is cleared before the function
    // returns.
    if (timer != nullptr)
        timer->overrides = nullptr;
    if (errors != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The target is bound to the new timer by its full name and marked required.
    updateTimer.setup(this, timer->fullName, emptyString, nullptr, emptyString);
    updateTimer.isRequired = true;
    return nullptr;
}

// Follows a rubber band dragged towards the edge of the visible part, else
// brings the selected points (the curpos point last) into sight.
CErrorList* CControlSurface::onAutoScrollTimer()
{
    // Nothing scrolls while in slider mode, while points are being dragged or while freehand
    // drawing is in progress.
    if (isSliderMode || isPointDragActive || isFreeformInProgress)
        return nullptr;
    // A near-zero area would make the divisions by its width and height below meaningless.
    if (area == nullptr || area->totalRect.width < 0.1 || area->totalRect.height < 0.1)
        return nullptr;
    if (isSelectionAreaDrag) {
        double x = 0.0;
        double y = 0.0;
        getMousePos(x, y, false);
        // The scroll offsets are refreshed before the mouse position, as a fraction of the whole
        // area, is followed on each axis.
        updateScrollOffsets();
        followPosition(false, x / area->totalRect.width, true);
        followPosition(true, y / area->totalRect.height, true);
        if (CErrorList* errors = applyScrollOffsets())
            return addError(errors, DRL_HERE, fullName, emptyString);
        if (CErrorList* errors = updateSelectionArea(x, y))
            return addError(errors, DRL_HERE, fullName, emptyString);
        return nullptr;
    }
    if (!isScrollUpdatePending)
        return nullptr;
    bool first = true;
    // Only the first point found gets first set to true; points that no longer exist are skipped
    // without using it up. y is flipped, as in the pixel-to-plot mapping.
    const auto follow = [&](const CPointRef& ref) {
        const CPointData* point = getPointData(ref);
        if (point == nullptr)
            return;
        followPosition(false, point->x, first);
        followPosition(true, 1.0 - point->y, first);
        first = false;
    };
    for (const CPointRef& ref : selection)
        follow(ref);
    follow(curposPoint);
    if (CErrorList* errors = applyScrollOffsets())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// Copies each editable, active layer's values of the current group to group
// "text" (counted from 1); a group below 1 copies nothing.
CErrorList* CControlSurface::onCopyGroup(CAttrMap& params)
{
    // The target group comes from the "text" parameter and counts from 1, hence group - 1 below.
    const int group = params.at("text").getInt(0);
    if (group < 1)
        return nullptr;
    for (CLayerData* record : layers) {
        if (!record->isEditable || record->isInactive)
            continue;
        CUIParam* const params[] = {record->uiParamCount, record->uiParamXY,
                                    record->uiParamX,     record->uiParamY,
                                    record->uiParamBw,    record->uiParamDyn,
                                    record->uiParamFilterMode, record->uiParamPrevFilterMode};
        // For each layer, copyValuesToGroup is called only on the first bound parameter in this
        // order (the count first), and the loop then stops.
        for (CUIParam* param : params) {
            if (param != nullptr) {
                param->copyValuesToGroup(group - 1);
                break;
            }
        }
    }
    return nullptr;
}

// The chosen file comes back as "on-csv-load" / "on-csv-save", which the
// surface hears as "perform-csv-load" / "perform-csv-save".
CErrorList* CControlSurface::openCsvDialog(std::int32_t mode, const char* resultEvent)
{
    CFileDialogRequest request;
    request.mode = mode;
    request.filters[CDualString("csv")] = CDualString("Comma-separated values file");
    request.resultEvent = CDualString(resultEvent);
    return CFileDialog::createDialog(this, getNativeWindow(), request);
}

// A dialog that cannot be opened (no chooser program) says why through the
// file's error command.
CErrorList* CControlSurface::onCsvLoad()
{
    // A dialog that fails is reported through the error-csv-load command instead of being returned
    // directly.
    if (CErrorList* errors = openCsvDialog(FILE_DIALOG_OPEN, "on-csv-load"))
        return reportFileError("error-csv-load", errors);
    return nullptr;
}

CErrorList* CControlSurface::onCsvSave()
{
    if (CErrorList* errors = openCsvDialog(FILE_DIALOG_SAVE, "on-csv-save"))
        return reportFileError("error-csv-save", errors);
    return nullptr;
}

CErrorList* CControlSurface::onDisableFreeformDrawing()
{
    if (CErrorList* errors = setFreeformDrawing(currentLayer, false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// A range object changed: the layers using it as their x or y range re-read
// their position parameters through it.
CErrorList* CControlSurface::onMinMaxUpdate(CAttrMap& params)
{
    const CDualString sender = params.at("sender").toString();
    CTarget<CMinMax*> range;
    range.setup(this, sender, emptyString, nullptr, emptyString);
    // An unknown sender is logged and ignored; no error is returned.
    if (range.resolve() == nullptr) {
        logMessage(fullName, "Unable to find min/max object: %s", narrowCopy(sender).narrowData());
        range.reset();
        return nullptr;
    }
    // Two targets match when every compared setup field is equal; the resolved objects are not
    // compared.
    const auto same = [&range](const CTarget<CMinMax*>& other) {
        return CDualString::compare(other.attrName, range.attrName) == 0 &&
               CDualString::compare(other.changeEvent, range.changeEvent) == 0 &&
               other.receiver == range.receiver && other.isRequired == range.isRequired &&
               CDualString::compare(other.defaultPath, range.defaultPath) == 0 && other.owner == range.owner;
    };
    for (int j = 0; j < layers.count(); ++j) {
        CLayerData* record = layers[j];
        const bool isX = same(record->minMaxX);
        const bool isY = same(record->minMaxY);
        // The combined xy parameter is refreshed when either axis uses this range; the x and y
        // parameters are refreshed only for their own axis.
        CUIParam* const refreshed[] = {record->uiParamXY != nullptr && (isX || isY) ? record->uiParamXY : nullptr,
                                       isX ? record->uiParamX : nullptr, isY ? record->uiParamY : nullptr};
        for (CUIParam* param : refreshed) {
            if (param == nullptr)
                continue;
            // The temporary target is reset on every exit, including this error path.
            if (CErrorList* errors = onLayerParamValuesChange(j, param, 0, 0)) {
                range.reset();
                return addError(errors, DRL_HERE, fullName, emptyString);
            }
        }
    }
    range.reset();
    return nullptr;
}

} // namespace drl
