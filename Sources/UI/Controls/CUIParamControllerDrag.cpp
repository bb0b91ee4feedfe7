// The drag gestures of the UI parameter controller: start, steps in the
// scale and offset modes, absolute values, the end, and the named scale
// events that drive the same gesture from view commands.
#include <cstdint>

#include "Core/CAttrValue.h"
#include "Core/Log.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CUIParamController.h"

namespace drl {

namespace {

// Beyond these a drag step has overshot the value range (values ending
// exactly at 0 or 1 do not count).
constexpr double rangeLow = -0.0001;
constexpr double rangeHigh = 1.0001;

} // namespace

void CUIParamController::beginDrag(int mode, int first, int count, CUIParamController* newPeer)
{
    // A second start ends the running drag, so that its edit is closed.
    if (isDragging || isEditOpen)
        endDrag();
    findUIParams();
    if (uiParam == nullptr)
        return;
    if (parentView == nullptr) {
        logMessage(fullName, "Drag refused: the controller's parent is not a view.");
        return;
    }
    dragScale = dragFactor() * (newPeer != nullptr ? newPeer->sensitivity : sensitivity);
    dragMode = mode;
    if (first == -1 || count == -1) {
        firstElement = 0;
        count = elementCount();
    } else {
        firstElement = first;
    }
    startValues.resize(count > 0 ? count : 0);
    for (int i = 0; i < startValues.count(); ++i)
        startValues[i] = normValueOf(static_cast<std::int32_t>(static_cast<std::int64_t>(firstElement) + i));
    scaleAxis = centre();
    peer = newPeer;
    isCursorWrapped = mode != modeAbsolute;
    // The pointer belongs to the peer's drag: a follower that put it back when
    // it stops mid-drag would take the peer's current move away.
    const bool putsPointerBack = isCursorWrapped && newPeer == nullptr;
    logAndDeleteErrors(dragInfo.start(parentView, newPeer != nullptr ? &newPeer->dragInfo : nullptr, true,
                                      isCursorWrapped, putsPointerBack));
    isEditOpen = false;
    isDragging = true;
}

void CUIParamController::drag(bool isFine, bool invert, bool limitAtRange)
{
    if (!isDragging || dragMode == modeAbsolute)
        return;
    findUIParams();
    if (uiParam == nullptr)
        return;
    dragInfo.update(isFine);
    if (isCursorWrapped && peer == nullptr)
        dragInfo.resetCursor(false);
    // The total within the limits: a limit set at an overshoot keeps further movement out.
    double d = dragInfo.isVertical ? dragInfo.posY : dragInfo.posX;
    if (invert)
        d = -d;
    const int c = isSecondComponent ? 1 : 0;
    for (int i = 0; i < startValues.count(); ++i) {
        const auto element = static_cast<std::int32_t>(static_cast<std::int64_t>(firstElement) + i);
        double v = 0.0;
        if (dragMode == modeOffset) {
            v = startValues[i] - dragScale * d;
        } else {
            if (controlSurface != nullptr && !isPointSelected(element))
                continue;
            v = (startValues[i] - scaleAxis) * (1.0 - dragScale * d) + scaleAxis;
        }
        if (limitAtRange && (v < rangeLow || v > rangeHigh))
            dragInfo.setOneSidedLimit();
        v = clampNorm(v);
        if (updateTimer != nullptr) {
            pendingValues[element] = v;
            continue;
        }
        ensureEditOpen();
        if (isDiscrete()) {
            CParamBridge* bridge = uiParam->bridge;
            v = bridge->valueToNorm(roundHalfAway(bridge->normToValue(v, c)), c);
        }
        writeElement(element, v);
    }
}

void CUIParamController::setValue(double normValue)
{
    findUIParams();
    if (uiParam == nullptr || !isDragging || dragMode != modeAbsolute)
        return;
    const double v = clampNorm(normValue);
    for (int i = 0; i < startValues.count(); ++i) {
        const auto element = static_cast<std::int32_t>(static_cast<std::int64_t>(firstElement) + i);
        if (updateTimer != nullptr) {
            pendingValues[element] = v;
            continue;
        }
        ensureEditOpen();
        writeElement(element, v);
    }
}

void CUIParamController::endDrag()
{
    if (updateTimer != nullptr)
        logAndDeleteErrors(onUpdateTimer());
    if (isEditOpen) {
        closeEdit();
        isEditOpen = false;
    }
    if (isDragging)
        dragInfo.stop();
    startValues.clear();
    isDragging = false;
    peer = nullptr;
    editLeader = nullptr;
}

CErrorList* CUIParamController::onStartScale(CAttrMap& params)
{
    beginDrag(modeScale, intParam(params, "element"), intParam(params, "element-count"), nullptr);
    return nullptr;
}

CErrorList* CUIParamController::onAdvanceScale(CAttrMap& params)
{
    drag(params.at("is-shift").getBool(false), false, false);
    return nullptr;
}

CErrorList* CUIParamController::onFinishScale()
{
    endDrag();
    return nullptr;
}

} // namespace drl
