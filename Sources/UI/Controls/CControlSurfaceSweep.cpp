/*
 * Lets a sweep show one temporary point per audio group on the owning surface. init reads the
 * sweep's attributes from the surface. update then collects the groups, adds a point for each at
 * the sweep position and records it in tempPoints under its group. finish reads the sweep point's
 * bandwidth, removes every recorded point and restores what update changed. Each update must be
 * followed by finish: setUnitTitles(true) saves the label titles that setUnitTitles(false) writes
 * back. In simple XY param mode, the surface's currentLayer is switched to tempPointLayer for the
 * whole sweep.
 */
#include "UI/Controls/CControlSurfaceSweep.h"

#include "Core/CErrorList.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "UI/Controls/CControlSurfaceBase.h"

namespace drl {

namespace {

// Adds this call site to an error list returned by a surface call, and passes the list on.
CErrorList* located(CErrorList* errors)
{
    return addError(errors, DRL_HERE, emptyString, emptyString);
}

// The audio group of one value-list item: the number after its last ";"
// counts from 1. No ";" skips the item; an empty or non-numeric number is -1.
bool parseGroup(const CDualString& item, std::int32_t& group)
{
    // Example: "Peak;3" gives p = 4, so mid(5, 1) is "3" and group becomes 2. "Peak;" leaves an
    // empty number, so ok is false and group is -1.
    const int p = item.findLast(";", 1, -1);
    if (p < 0)
        return false;
    bool ok = false;
    const int number = item.mid(p + 1, item.length() - p - 1).toInt(0, &ok);
    group = ok ? number - 1 : -1;
    return true;
}

// A linear scan keeps the list free of duplicates and keeps values in the order they first
// appeared.
void appendOnce(CInlineArray<std::int32_t, 4>& list, std::int32_t value)
{
    for (std::int32_t existing : list)
        if (existing == value)
            return;
    list.append(value);
}

} // namespace

CErrorList* CControlSurfaceSweep::init(CControlSurfaceBase* surface)
{
    owner = surface;
    // The audio-group list is bound, and made required, only when a filter mode is set (not -1).
    tempPointFilterMode = surface->getAttrInt(CDualString("temp-point-filter-mode"));
    if (tempPointFilterMode != -1) {
        tempPointAudioGroups.setup(surface, emptyString, emptyString, nullptr, CDualString("temp-point-audio-groups"));
        tempPointAudioGroups.isRequired = true;
    }
    // A negative result keeps the previous tempPointLayer, which starts at 0.
    const int layer = surface->findLayerByName(surface->getAttrString(CDualString("temp-point-layer-name")));
    if (layer >= 0)
        tempPointLayer = layer;
    return nullptr;
}

void CControlSurfaceSweep::collectGroups()
{
    groups.clear();
    // When no list is bound, only the current layer's group is collected.
    if (tempPointAudioGroups.owner != nullptr)
        if (CValueList* list = tempPointAudioGroups.resolve())
            for (const CDualString* item : list->fullItems) {
                std::int32_t group = -1;
                if (parseGroup(*item, group))
                    appendOnce(groups, group);
            }
    // The current layer's count-parameter group is appended last, so update finds it in groups and
    // can defer its point.
    const std::int32_t layer = owner->currentLayer;
    if (layer >= 0 && layer < owner->layers.count())
        if (CUIParam* count = owner->layers[layer]->uiParamCount)
            appendOnce(groups, count->currentGroup);
}

CErrorList* CControlSurfaceSweep::update(double x, double y)
{
    // The surface's own layer is saved here and put back by finish.
    if (owner->isSimpleXYParamMode) {
        savedCurrentLayer = owner->currentLayer;
        owner->currentLayer = tempPointLayer;
    }
    tempPoints.clear();
    sweepPoint = CControlSurfaceStructs::CPointRef{};
    collectGroups();
    const std::int32_t layer = owner->currentLayer;
    const int current = owner->getLayerGroup(layer);
    bool hasCurrent = false;
    for (std::int32_t group : groups) {
        if (group == current) {
            hasCurrent = true;
            continue;
        }
        // An error returns at once; points added so far stay in tempPoints, so finish can still
        // remove them.
        if (CErrorList* errors = owner->addPoint(layer, x, y, true, group))
            return located(errors);
        // A point is recorded only when addPoint actually produced one, that is, when
        // lastAddedPoint is not the empty reference.
        if (owner->lastAddedPoint != CControlSurfaceStructs::CPointRef{})
            tempPoints[group] = owner->lastAddedPoint;
    }
    // The current group's point comes last so that it ends up selected.
    if (hasCurrent) {
        if (CErrorList* errors = owner->addPoint(layer, x, y, true, current))
            return located(errors);
        if (owner->lastAddedPoint != CControlSurfaceStructs::CPointRef{}) {
            tempPoints[current] = owner->lastAddedPoint;
            sweepPoint = owner->lastAddedPoint;
            // The selection is replaced, so the sweep point is the only selected point.
            owner->clearSelection(true);
            owner->addToSelection(sweepPoint, true);
        }
    }
    return setUnitTitles(true);
}

CErrorList* CControlSurfaceSweep::finish()
{
    for (auto it = tempPoints.begin(); !it.isEnd(); ++it) {
        const CControlSurfaceStructs::CPointRef ref = it.value();
        // A reference whose layer is out of range is skipped and only dropped by the clear below.
        if (ref.layer < 0 || ref.layer >= owner->layers.count())
            continue;
        CUIParam* bandwidth = owner->layers[ref.layer]->uiParamBw;
        // The bandwidth is read before the point is removed, and is kept for the next sweep.
        if (ref == sweepPoint && bandwidth != nullptr)
            tempPointBandwidth = bandwidth->getValues(ref.point, -1).values[0];
        // The map key is the audio group the point was added under.
        if (CErrorList* errors = owner->removePoint(ref, true, it.key()))
            return located(errors);
    }
    tempPoints.clear();
    sweepPoint = CControlSurfaceStructs::CPointRef{};
    // The layer comes back before the labels, which may be missing.
    if (owner->isSimpleXYParamMode && savedCurrentLayer >= 0) {
        owner->currentLayer = savedCurrentLayer;
        savedCurrentLayer = -1;
    }
    return setUnitTitles(false);
}

// Sweeping shows "Hz" and "dB" on the unit labels; the end puts the saved titles back.
CErrorList* CControlSurfaceSweep::setUnitTitles(bool sweeping)
{
    CView* labelX = nullptr;
    CView* labelY = nullptr;
    // Both labels are looked up before any title changes, so a failed lookup leaves both titles as
    // they were.
    if (CErrorList* errors = owner->findObjectByAttr(labelX, CDualString("label-units-x"), true))
        return located(errors);
    if (CErrorList* errors = owner->findObjectByAttr(labelY, CDualString("label-units-y"), true))
        return located(errors);
    const CDualString title("title");
    if (sweeping) {
        // Titles are saved only at the start of a sweep; the restore writes these saved copies
        // back.
        firstLabel = labelX->getAttrString(title);
        secondLabel = labelY->getAttrString(title);
    }
    if (CErrorList* errors = labelX->setAttribute(title, sweeping ? CDualString("Hz") : firstLabel, true))
        return located(errors);
    if (CErrorList* errors = labelY->setAttribute(title, sweeping ? CDualString("dB") : secondLabel, true))
        return located(errors);
    return nullptr;
}

} // namespace drl
