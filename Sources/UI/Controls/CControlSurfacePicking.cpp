// The control surface's picking, filter-mode toggles, the filter-type popup
// and the unhold timer that delivers the parameter updates held during a
// gesture.
#include "Core/Application.h"
#include "Core/CAttrValue.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceBase.h"

namespace drl {

namespace {

int pickingRounded(double value)
{
    return static_cast<int>(roundHalfAway(value));
}

} // namespace

CErrorList* CControlSurfaceBase::selectAt(double x, double y, bool toggle, bool editableOnly)
{
    // The pending graph-point update and the redraw happen even when there is nothing to hit.
    isGraphPointUpdatePending = 1;
    invalidate();
    if (pointVisuals.count() == 0)
        return nullptr;
    // Points are tested before segments, so a click on a segment's end point picks the point.
    const int hit = findPointAt(x, y, editableOnly, false);
    if (hit >= 0) {
        const CPointRef ref{pointVisuals[hit]->layer, pointVisuals[hit]->point};
        // Toggling a selected point deselects it, also dropping it from the picked points; if it
        // was the current point, the stored selectedPoint is published instead.
        if (toggle && contains(selection, ref)) {
            if (ref == curposPoint)
                publishSelectedPoint(selectedPoint);
            selection.removeAt(selection.indexOf(ref));
            const int picked = pickedPoints.indexOf(ref);
            if (picked >= 0)
                pickedPoints.removeAt(picked);
        } else {
            publishSelectedPoint(ref);
            addToSelection(ref, true);
        }
        updateSliderBars();
        return nullptr;
    }
    // pickedSegment stays negative when nothing is hit, and the earlier selection is then kept.
    pickedSegment = findSegmentAt(x, y, editableOnly);
    if (pickedSegment >= 0) {
        // A picked segment drags vertically only.
        dragInfo.isXLocked = true;
        // lockedX holds the drag's current total x, so later x motion is ignored.
        dragInfo.lockedX = dragInfo.totalX;
        const CSegmentVisual* segment = segmentVisuals[pickedSegment];
        // Both ends join the selection and replace any earlier segment ends.
        addToSelection(segment->from, false);
        addToSelection(segment->to, false);
        pickedSegmentEnds.clear();
        pickedSegmentEnds.append(segment->from);
        pickedSegmentEnds.append(segment->to);
    }
    updateSliderBars();
    return nullptr;
}

void CControlSurfaceBase::toggleFilterMode(const CPointRef& point, bool onlyEnable, bool commitUndo)
{
    if (point.layer < 0 || point.layer >= layers.count())
        return;
    CLayerData* record = layers[point.layer];
    CUIParam* mode = record->uiParamFilterMode;
    CUIParam* previous = record->uiParamPrevFilterMode;
    // Layers without both mode parameters have no filter modes to toggle.
    if (mode == nullptr || previous == nullptr)
        return;
    const double current = mode->getValues(point.point).values[0];
    const double remembered = previous->getValues(point.point).values[0];
    // The mode parameter always joins the change group before any value changes.
    changeGroup.addParam(mode);
    // An enabled band is switched off by remembering its type in the previous-mode parameter and
    // writing default values to the mode; with onlyEnable it stays as it is.
    if (pickingRounded(current) != 0) {
        if (onlyEnable)
            return;
        changeGroup.addParam(previous);
        previous->setValues(point.point, CUIParamValues{{current, 0.0, 0.0, 0.0}});
        mode->setValues(point.point, CUIParamValues{});
    } else {
        double next = remembered;
        // With no type remembered, autoBandType picks one from the point's x mapped back through
        // mapAxisValue.
        if (pickingRounded(remembered) == 0) {
            const double x = record->getPoint(point.point).x;
            next = autoBandType(point.layer, mapAxisValue(false, point.layer, x, true));
        }
        mode->setValues(point.point, CUIParamValues{{next, 0.0, 0.0, 0.0}});
        logAndDeleteErrors(updateCurrentGraphPoint(true));
    }
    // Leaving the commit to the caller lets several toggles share one undo step.
    if (commitUndo)
        changeGroup.commit(CDualString("Filter type change"));
}

CErrorList* CControlSurfaceBase::updateCurrentGraphPoint(bool force)
{
    // The hovered point wins over the current point whenever both of its fields are set.
    const CPointRef focused = hoverPoint.layer != -1 && hoverPoint.point != -1 ? hoverPoint : curposPoint;
    int index = -1;
    if (focused.layer >= 0 && focused.layer < layers.count() && focused.point >= 0 &&
        focused.point < layers[focused.layer]->pointCount && layers[focused.layer]->uiParamFilterMode != nullptr) {
        CUIParam* mode = layers[focused.layer]->uiParamFilterMode;
        // A point with a disabled mode is only reported when forced; otherwise -1 goes out.
        if (force || pickingRounded(mode->getValues(focused.point).values[0]) > 0)
            index = focused.point;
    }
    if (CErrorList* errors = setAttr<std::int32_t>(CDualString("current-graph-point"), index, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CControlSurfaceBase::openFilterTypePopup(double x, double y)
{
    // The popup exists only in free mode, and only a click on an editable point opens it.
    if (isSliderMode || isSimpleXYParamMode || pointVisuals.count() == 0)
        return nullptr;
    const int hit = findPointAt(x, y, true, false);
    if (hit < 0)
        return nullptr;
    const CPointRef ref{pointVisuals[hit]->layer, pointVisuals[hit]->point};
    const CLayerData* record = layers[ref.layer];
    if (record->filterModeValueList.isEmpty())
        return nullptr;
    // The popup's result adds a point here when nothing ends up picked.
    popupLayer = ref.layer;
    popupX = x;
    popupY = y;
    // The selection is reset to the clicked point, so the popup's choice applies to it;
    // graph-point updates are then suppressed.
    clearSelection(true);
    selectAt(x, y, false, true);
    isGraphPointUpdateSuppressed = 1;

    const double originX = area != nullptr ? area->totalRect.x : 0.0;
    const double originY = area != nullptr ? area->totalRect.y : 0.0;
    CAttrMap params;
    params.at("popup-tag").setFromText(getAttrString("popup-list-tag"));
    params.at("is-manual-coords").setInt(1);
    params.at("is-popup-toggle-always-create").setInt(1);
    // Click coordinates become unscaled view-relative offsets: x 50, origin 100 and uiScale 2 give
    // 75.
    params.at("shift-x").setReal((x + originX) / uiScale);
    params.at("shift-y").setReal((y + originY) / uiScale);
    params.at("popup-inner-border").setFromText("LR6");
    params.at("popup-text-source").setFromText(record->filterModeValueList);
    // Only a single selected point preselects an item: mode 2 with leadingCount 1 selects item 3.
    if (selection.count() == 1) {
        const CPointRef& selected = selection[0];
        CUIParam* mode = layers[selected.layer]->uiParamFilterMode;
        auto* list = dynamic_cast<CValueList*>(findObject(layers[selected.layer]->filterModeValueList));
        if (mode != nullptr && list != nullptr)
            params.at("selected-item")
                .setInt(pickingRounded(mode->getValues(selected.point).values[0]) + list->leadingCount);
    }
    if (CErrorList* errors = runEvent(CDualString("popup-toggle"), params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CControlSurfaceBase::startUnholdTimer()
{
    // A running timer is dropped at once (its held updates are delivered now):
    // a bridged release, which finds its object by name, would destroy the
    // new timer of the same name instead. This runs from the gesture
    // handlers, never from the timer's own tick.
    if (CObject* running = unholdTimer.resolve()) {
        // The target is reset before the destroy, so stopUnholdTimer finds no timer and only
        // flushes the held updates.
        unholdTimer.reset();
        CObject::destroyTree(running);
        if (CErrorList* errors = stopUnholdTimer())
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    CAttrMap overrides;
    // Held updates are delivered 0.2 after the last start.
    overrides.at("interval").setReal(0.2);
    CObject* timer = nullptr;
    CErrorList* errors =
        createChild(timer, getAttrString("timer-tag"), CDualString("unhold-timer"), true, &overrides, nullptr);
    // The timer's pointer to the local overrides map is cleared before the map goes out of scope.
    if (timer != nullptr)
        timer->overrides = nullptr;
    if (errors != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    unholdTimer.setup(this, timer->fullName, emptyString, nullptr, emptyString);
    unholdTimer.isRequired = true;
    // The timer's ticks reach this surface as "unhold-timer" events.
    unholdTimer.listen(CDualString("tick"), CDualString("unhold-timer"));
    return nullptr;
}

CErrorList* CControlSurfaceBase::stopUnholdTimer()
{
    if (CObject* timer = unholdTimer.resolve()) {
        timer->releaseChildBridged();
        unholdTimer.reset();
    }
    // Only editable layers hold updates; the first flush error returns and leaves the remaining
    // parameters unflushed.
    for (CLayerData* record : layers) {
        if (!record->isEditable)
            continue;
        CUIParam* params[valueParamCount];
        record->valueParams(params);
        for (CUIParam* param : params)
            if (param != nullptr)
                if (CErrorList* errors = param->flushUpdates())
                    return addError(errors, DRL_HERE, fullName, emptyString);
    }
    return nullptr;
}

} // namespace drl
