/*
 * Implements the controller's lookups, counting rules, writes, wheel steps, resets and the "scale"
 * and update-timer events. The UI parameters are found lazily by findUIParams and kept. Every
 * value goes through writeElement, which sets the current group and moves each other active group
 * by the same difference. openEdit either begins an edit on the UI parameter or joins a leader's
 * open undo data, and closeEdit reverses that same choice, so the two must pair around a step.
 * getActiveGroups must run before an edit opens, because beginEdit receives activeGroups.
 */
#include "UI/Controls/CUIParamController.h"

#include <climits>
#include <cstdint>

#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CAttrValue.h"
#include "Core/CDualStringList.h"
#include "Core/Log.h"
#include "UI/CGlobalSettings.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/Controls/CControlSurfaceBase.h"

namespace drl {

namespace {

// The document's defaults of drag-precision, mouse-wheel-precision and
// shift-key-precision, used while the global settings cannot be found.
constexpr double defaultDragPrecision = 0.8;
constexpr double controllerWheelPrecision = 0.5;
constexpr double controllerShiftPrecision = 0.5;

// The end of a range of count elements from first, without overflow.
std::int64_t rangeEnd(std::int32_t first, std::int32_t count)
{
    // Widening first before adding keeps the sum exact: INT_MAX + 1 would overflow in 32 bits but
    // gives 2147483648 here, so the element loops stop at the true end.
    return static_cast<std::int64_t>(first) + count;
}

} // namespace

double CUIParamController::clampNorm(double v)
{
    // NaN fails both comparisons and is returned unchanged.
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

std::int32_t CUIParamController::intParam(CAttrMap& params, const char* name)
{
    const CAttrValue* value = params.findValue(CDualString(name));
    if (value == nullptr)
        return -1;
    // Integers pass through as they are, so an explicit -1 reads the same as an absent parameter,
    // and callers take -1 as "all elements".
    if (value->type == CAttrValue::typeInt)
        return value->intValue;
    if (value->type != CAttrValue::typeString || value->text == nullptr)
        return -1;
    bool ok = false;
    const int parsed = value->text->toInt(0, &ok);
    return ok ? parsed : -1;
}

CUIParamController::CUIParamController() = default;

// The drag state stops a drag that release left running (its pointer comes back).
CUIParamController::~CUIParamController()
{
    activeGroups.clear();
    globalSettings.reset();
    startValues.clear();
}

void CUIParamController::registerMembers(CClassDescriptor* descriptor)
{
    CView::registerMembers(descriptor);
    descriptor->setAttrHandler(CDualString("update-fps"), &attrUpdateFpsHandler);
    descriptor->setEventHandler(CDualString("advance-scale"), &onAdvanceScaleHandler);
    descriptor->setEventHandler(CDualString("finish-scale"), &onFinishScaleHandler);
    descriptor->setEventHandler(CDualString("scale"), &onScaleHandler);
    descriptor->setEventHandler(CDualString("start-scale"), &onStartScaleHandler);
    descriptor->setEventHandler(CDualString("update-timer"), &onUpdateTimerHandler);
}

CErrorList* CUIParamController::init()
{
    if (CErrorList* errors = CView::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // These attributes are read here at init; the fields keep those values afterwards.
    isAxisZero = getAttrBool("is-axis-zero");
    useFirstElementReset = getAttrBool("use-first-element-reset");
    sensitivity = getAttrDouble("sensitivity");
    globalSettings.setup(this, "ui.global-settings", emptyString, nullptr, emptyString);
    globalSettings.isRequired = true;
    return nullptr;
}

// A drag left open would keep the UI parameter's edit (the host gesture and
// the undo step) open for good. The parameter may be a sibling that is
// already gone when the parent's children are destroyed: then only the drag
// state is stopped.
void CUIParamController::release()
{
    if (isDragging || isEditOpen) {
        // endDrag reaches into uiParam through closeEdit, so it runs only while the path still
        // names the same object with the same serial.
        if (isUIParamAlive()) {
            endDrag();
        } else {
            dragInfo.stop();
            isEditOpen = isDragging = false;
            pendingValues.clear();
        }
    }
    CView::release();
}

// --- Lookups ---------------------------------------------------------------------------

CUIParam* CUIParamController::findParam(const char* attrName, std::uint64_t& serial)
{
    CUIParam* found = nullptr;
    // An empty attribute means no parameter is wanted, so nothing is searched and nothing is
    // logged.
    if (getAttrString(attrName).isEmpty())
        return nullptr;
    if (CErrorList* errors = findObjectByAttr(found, CDualString(attrName), false)) {
        logAndDeleteErrors(errors);
        return nullptr;
    }
    // The serial is recorded so that isUIParamAlive can later tell whether the object at this path
    // is still the one found here.
    if (found != nullptr)
        serial = found->serial;
    return found;
}

void CUIParamController::findUIParams()
{
    // The surface is searched only while it is unset and named, so a failing search is logged
    // again on every call until it succeeds.
    if (controlSurface == nullptr && !getAttrString("control-surface").isEmpty())
        logAndDeleteErrors(findObjectByAttr(controlSurface, CDualString("control-surface"), false));
    if (uiParam == nullptr) {
        uiParam = findParam("ui-param", uiParamSerial);
        // Set once, when the parameter is first found: with two components the controller edits
        // the second one (component() returns 1).
        if (uiParam != nullptr)
            isSecondComponent = uiParam->getComponentCount() == 2;
    }
    if (uiParamCount == nullptr)
        uiParamCount = findParam("ui-param-count", uiParamCountSerial);
}

bool CUIParamController::isUIParamAlive()
{
    if (uiParam == nullptr)
        return false;
    // Both the pointer and the serial must match, so a different object at the same address passes
    // only if its serial equals the recorded one.
    const CObject* found = findObject(getAttrString("ui-param"));
    return found == uiParam && found->serial == uiParamSerial;
}

// True when the surface's selection is empty or holds point `element` of a layer bound to the parameter.
bool CUIParamController::isPointSelected(std::int32_t element)
{
    // Callers check controlSurface first, because it is dereferenced here without a guard.
    return controlSurface->isPointSelected(uiParam, element);
}

bool CUIParamController::isDiscrete()
{
    // uiParam must be set; when updateActivity reports false, the parameter is treated as not
    // discrete. Only the first converter decides.
    if (!uiParam->updateActivity())
        return false;
    const CParamBridge* bridge = uiParam->bridge;
    return bridge != nullptr && bridge->hasInfo() && !bridge->info.converters.isEmpty() &&
           bridge->info.converters[0] != nullptr && bridge->info.converters[0]->isDiscrete;
}

double CUIParamController::dragFactor()
{
    // The settings are resolved on each call, so settings that appear later take over from the
    // defaults.
    CGlobalSettings* settings = globalSettings.resolve();
    return settings != nullptr ? settings->dragFactor : CGlobalSettings::dragFactorOf(defaultDragPrecision);
}

double CUIParamController::wheelFactor()
{
    CGlobalSettings* settings = globalSettings.resolve();
    return settings != nullptr ? settings->wheelFactor : CGlobalSettings::wheelFactorOf(controllerWheelPrecision);
}

double CUIParamController::fineFactor()
{
    CGlobalSettings* settings = globalSettings.resolve();
    return settings != nullptr ? settings->fineFactor : CGlobalSettings::fineFactorOf(controllerShiftPrecision);
}

// --- Counting rules ----------------------------------------------------------------------

std::int32_t CUIParamController::elementCount()
{
    findUIParams();
    if (uiParamCount != nullptr) {
        // The first value of the count parameter, rounded with roundHalfAway.
        const double n = roundHalfAway(uiParamCount->getValues(0, -1).values[0]);
        // n != n holds only for NaN, which gives 0.
        if (n != n)
            return 0;
        // Saturates so the cast never sees an out-of-range value: 3e9 gives INT_MAX and -3e9 gives
        // INT_MIN.
        if (n <= INT_MIN)
            return INT_MIN;
        return n < INT_MAX ? static_cast<std::int32_t>(n) : INT_MAX;
    }
    // Without a count parameter, the UI parameter's own count is called with -1; the result is 0
    // when neither parameter is found.
    return uiParam != nullptr ? uiParam->getElementCount(-1) : 0;
}

double CUIParamController::centre()
{
    // With the axis at zero, the centre is fixed and the value scan is skipped.
    if (isAxisZero)
        return 0.5;
    findUIParams();
    // The bounds start reversed, so the first value sets both. With no elements the result is (1 +
    // 0) / 2 = 0.5. Example: values 0.2, 0.6 and 0.4 give (0.2 + 0.6) / 2 = 0.4.
    double smallest = 1.0;
    double largest = 0.0;
    const std::int32_t n = elementCount();
    for (std::int32_t i = 0; i < n && uiParam != nullptr; ++i) {
        const double v = normValueOf(i);
        if (v < smallest)
            smallest = v;
        if (v > largest)
            largest = v;
    }
    return (smallest + largest) * 0.5;
}

// Items "<label>;<group>" with a one-based group; an item whose group is 0
// or no number would stand for the current group and is skipped, since the
// current group takes every change anyway.
void CUIParamController::getActiveGroups()
{
    // Cleared first, so that when the groups are switched off or the list is missing, no groups
    // from an earlier gesture remain.
    activeGroups.clear();
    if (!useActiveGroups)
        return;
    // dynamic_cast drops an object at that path that is not a value list.
    auto* list = dynamic_cast<CValueList*>(findObject(getAttrString("active-audio-groups")));
    if (list == nullptr)
        return;
    CDualStringList pieces;
    for (const CDualString* item : list->fullItems) {
        item->split(pieces, ';', true);
        // Only items that split into exactly two pieces count.
        if (pieces.count() != 2)
            continue;
        bool ok = false;
        const int group = pieces[1]->toInt(0, &ok);
        // Groups are stored zero-based. Example: "Bass;3" stores 2, while "Bass;0" and "Bass;x"
        // store nothing.
        if (ok && group > 0)
            activeGroups.append(group - 1);
    }
}

// --- Writes ------------------------------------------------------------------------------

double CUIParamController::normValueOf(std::int32_t element)
{
    // Reads the current group (-1) and picks component 0 or 1; uiParam must be set.
    return uiParam->getNormValues(element, -1).values[component()];
}

void CUIParamController::ensureEditOpen()
{
    // The edit opens at most once per drag; endDrag clears isEditOpen.
    if (isEditOpen)
        return;
    // The groups are rebuilt before the edit opens, because beginEdit receives them.
    getActiveGroups();
    // A follower whose peer edits the same bridge belongs to the peer's gesture.
    if (activeGroups.isEmpty() && peer != nullptr && peer->uiParam != nullptr && uiParam->bridge != nullptr &&
        peer->uiParam->bridge == uiParam->bridge)
        return;
    // On the follower's early return above, isEditOpen stays false. The follower therefore checks
    // again on each write, and endDrag never closes an edit it did not open.
    openEdit(false, -1);
    isEditOpen = true;
}

void CUIParamController::openEdit(bool merge, std::int32_t mergeKey)
{
    // Remembered so that closeEdit reverses the same choice.
    const std::int32_t shared = leaderUndoId();
    isEditJoined = shared != -1;
    // leaderUndoId returns an id only when this bridge exists, so the bridge is set on this
    // branch.
    if (isEditJoined)
        uiParam->bridge->setUndoId(shared);
    else
        uiParam->beginEdit(merge, mergeKey, &activeGroups);
}

void CUIParamController::closeEdit()
{
    // An edit that did not join is ended on the parameter. A joined edit only resets the bridge's
    // undo id to -1, leaving the leader's undo data open.
    if (!isEditJoined) {
        uiParam->endEdit();
        return;
    }
    isEditJoined = false;
    if (uiParam->bridge != nullptr)
        uiParam->bridge->setUndoId(-1);
}

std::int32_t CUIParamController::leaderUndoId() const
{
    if (editLeader == nullptr || editLeader->uiParam == nullptr)
        return -1;
    const CParamBridge* own = uiParam->bridge;
    const CParamBridge* led = editLeader->uiParam->bridge;
    // Returns -1 when there is no leader, when either bridge is missing, or when both controllers
    // share one bridge; in those cases openEdit begins an edit of its own.
    return own != nullptr && led != nullptr && own != led ? led->openUndoId : -1;
}

// The current group takes the value; every other active group moves by the
// same difference, clamped on its own.
void CUIParamController::writeElement(std::int32_t element, double value)
{
    const int c = component();
    // The whole record is read and written back, so the other component keeps its value.
    CUIParamValues record = uiParam->getNormValues(element, -1);
    const double old = record.values[c];
    record.values[c] = value;
    uiParam->setNormValues(element, record, -1);
    for (int i = 0; i < activeGroups.count(); ++i) {
        const std::int32_t group = activeGroups[i];
        // The current group was written above; skipping it here keeps the difference from being
        // applied twice.
        if (group == uiParam->currentGroup)
            continue;
        CUIParamValues other = uiParam->getNormValues(element, group);
        // The difference is taken before clamping. Example: the current group goes from 0.5 to 0.7
        // and another group sits at 0.9, so that group gets clampNorm(0.9 + 0.2) = 1.0.
        other.values[c] = clampNorm(other.values[c] + (value - old));
        uiParam->setNormValues(element, other, group);
    }
}

void CUIParamController::applyWheel(double delta, int first, int count, bool isFine)
{
    // A wheel notch is ignored while a drag holds the edit open, so it never mixes into that
    // drag's undo step.
    if (isEditOpen)
        return;
    findUIParams();
    if (uiParam == nullptr)
        return;
    const int c = component();
    double step = 0.0;
    // A discrete parameter steps by the normalized value of plain +1, or of -1 when delta is 0.01
    // or less, so a delta of 0 steps down. A continuous one scales delta: with a wheel factor of
    // 0.02 and a fine factor of 0.1, a fine notch of +1 moves 0.002.
    if (isDiscrete())
        step = uiParam->bridge->valueToNorm(delta > 0.01 ? 1.0 : -1.0, c);
    else
        step = wheelFactor() * delta * (isFine ? fineFactor() : 1.0);
    getActiveGroups();
    openEdit(true, count == 1 ? first : -1);
    const std::int64_t end = rangeEnd(first, count);
    for (std::int64_t e = first; e < end; ++e) {
        const auto element = static_cast<std::int32_t>(e);
        writeElement(element, clampNorm(normValueOf(element) + step));
    }
    closeEdit();
    // A drag running meanwhile continues from the stepped values.
    for (int j = 0; j < startValues.count(); ++j) {
        // startValues[j] belongs to element firstElement + j, and only elements inside the stepped
        // range move. Example: a drag from element 2 with three values and a wheel step on
        // elements 3 and 4 shift startValues[1] and startValues[2], unclamped.
        const std::int64_t element = static_cast<std::int64_t>(firstElement) + j;
        if (element >= first && element < end)
            startValues[j] += step;
    }
}

void CUIParamController::holdEdit(bool hold, std::int32_t mergeKey)
{
    findUIParams();
    if (uiParam == nullptr)
        return;
    // Releasing the hold ends the edit that a preceding hold began.
    if (!hold) {
        uiParam->endEdit();
        return;
    }
    getActiveGroups();
    // The groups are refreshed first, because beginEdit takes them.
    uiParam->beginEdit(true, mergeKey, &activeGroups);
}

std::int32_t CUIParamController::openReset()
{
    findUIParams();
    CParamBridge* bridge = uiParam != nullptr ? uiParam->bridge : nullptr;
    // Returns -1 when no parameter or bridge is found; closeReset then does nothing with it.
    return bridge != nullptr ? bridge->createResetUndo(uiParam->currentGroup) : -1;
}

void CUIParamController::closeReset(std::int32_t undoId)
{
    // Submits only for a real undo id and a client that resolves.
    CParamBridge* bridge = undoId != -1 && uiParam != nullptr ? uiParam->bridge : nullptr;
    if (CAudioInterfaceClient* client = bridge != nullptr ? bridge->client.resolve() : nullptr)
        client->submitUndoData(undoId, emptyString);
}

void CUIParamController::resetElements(int first, int count, std::int32_t undoId)
{
    findUIParams();
    if (uiParam == nullptr)
        return;
    // -1 in either argument means every element from 0; a count of 0 or less does nothing.
    if (first == -1 || count == -1) {
        first = 0;
        count = elementCount();
    }
    if (count <= 0)
        return;
    const std::int64_t end = rangeEnd(first, count);
    for (std::int64_t e = first; e < end; ++e) {
        const auto element = static_cast<std::int32_t>(e);
        // activeGroups is not rebuilt here, so it holds whatever the last getActiveGroups left;
        // when it is empty, only the -1 group is reset.
        if (activeGroups.isEmpty()) {
            uiParam->resetValues(element, true, useFirstElementReset, -1, undoId);
            continue;
        }
        for (int i = 0; i < activeGroups.count(); ++i)
            uiParam->resetValues(element, true, useFirstElementReset, activeGroups[i], undoId);
    }
}

// --- Events --------------------------------------------------------------------------------

CErrorList* CUIParamController::onScale(CAttrMap& params)
{
    // The factor defaults to 0 when "scale" is absent, which pulls every element onto the centre.
    const double k = params.at("scale").getReal(0.0);
    std::int32_t first = intParam(params, "element");
    std::int32_t count = intParam(params, "element-count");
    findUIParams();
    if (uiParam == nullptr)
        return nullptr;
    // The centre is taken before any write, so every element scales about the same point. Example:
    // values 0.2 and 0.6 with k = 2 give a centre of 0.4 and results 0.0 and 0.8.
    const double m = centre();
    if (first == -1 || count == -1) {
        first = 0;
        count = elementCount();
    }
    getActiveGroups();
    // One edit spans the whole loop, and unlike openEdit it never joins a leader's undo data.
    uiParam->beginEdit(false, -1, &activeGroups);
    const std::int64_t end = rangeEnd(first, count);
    for (std::int64_t e = first; e < end; ++e) {
        const auto element = static_cast<std::int32_t>(e);
        writeElement(element, clampNorm((normValueOf(element) - m) * k + m));
    }
    uiParam->endEdit();
    return nullptr;
}

CErrorList* CUIParamController::attrUpdateFps(CAttrValue& value)
{
    const std::int32_t fps = value.getInt(0);
    // Below 1, the timer is no longer listened to and is released, so drags write directly again.
    if (fps < 1) {
        if (updateTimer != nullptr) {
            unlistenObject(updateTimer->fullName, CDualString("tick"));
            updateTimer->releaseChildBridged();
            updateTimer = nullptr;
        }
        return nullptr;
    }
    // An existing timer only has its rate changed.
    if (updateTimer != nullptr) {
        CAttrValue rate;
        rate.setInt(fps);
        if (CErrorList* errors = updateTimer->setAttributeValue(CDualString("fps"), rate, true))
            return addError(errors, DRL_HERE, fullName, emptyString);
        return nullptr;
    }
    CAttrMap attrs;
    attrs.at("fps").setInt(fps);
    CObject* timer = nullptr;
    // The timer is made from the tag named by "timer-tag" with its fps set, and its tick is routed
    // to the "update-timer" event registered above.
    if (CErrorList* errors = createChild(timer, getAttrString("timer-tag"), CDualString("update-timer"), false,
                                         nullptr, &attrs))
        return addError(errors, DRL_HERE, fullName, emptyString);
    updateTimer = timer;
    listenObject(timer->fullName, CDualString("tick"), CDualString("update-timer"));
    return nullptr;
}

CErrorList* CUIParamController::onUpdateTimer()
{
    // With nothing pending, no edit is opened.
    if (pendingValues.begin().isEnd())
        return nullptr;
    // Taken out first: a write may reach code that drags again.
    CInlineArray<std::int32_t, 8> elements;
    CInlineArray<double, 8> values;
    // The tree map yields elements in ascending order, and a later drag value replaced an earlier
    // one, so each element is written once.
    for (auto it = pendingValues.begin(); !it.isEnd(); ++it) {
        elements.append(it.key());
        values.append(it.value());
    }
    pendingValues.clear();
    // When the parameter is unset, the taken values are dropped.
    if (uiParam == nullptr)
        return nullptr;
    for (int i = 0; i < elements.count(); ++i) {
        // Opens the edit lazily; after the first write it returns at once.
        ensureEditOpen();
        writeElement(elements[i], values[i]);
    }
    return nullptr;
}

} // namespace drl
