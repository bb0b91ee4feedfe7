#pragma once
// The control surface's embedded sweep object: temporary points per audio
// group that follow a sweep. It keeps its state here; its owner is the
// surface it is embedded in.
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/CInlineArray.h"
#include "Core/CTreeMap.h"
#include "UI/CTarget.h"
#include "UI/Controls/CControlSurfaceStructs.h"

namespace drl {

class CControlSurfaceBase;
class CValueList;

class CControlSurfaceSweep : public CCheckedObject {
public:
    CControlSurfaceSweep() = default;
    CControlSurfaceSweep(const CControlSurfaceSweep&) = delete;
    CControlSurfaceSweep& operator=(const CControlSurfaceSweep&) = delete;

    // Binds the sweep to its surface once the surface's layers exist: reads
    // "temp-point-filter-mode", "temp-point-audio-groups" and the layer named
    // by "temp-point-layer-name". Never fails.
    CErrorList* init(CControlSurfaceBase* surface);
    // Starts a sweep at (x, y) (view pixels): one temporary point per audio
    // group, added without undo; the current group's point comes last and is
    // selected. The unit labels then read "Hz" and "dB".
    CErrorList* update(double x, double y);
    // Fills groups from the audio-group value list (numbers after the last
    // ";" count from 1) and the current layer's group, without duplicates.
    void collectGroups();
    // Ends the sweep: keeps the current group's bandwidth for the next one,
    // removes the temporary points without undo, restores the unit labels.
    CErrorList* finish();

    double tempPointBandwidth = 0.5;
    std::int32_t tempPointFilterMode = -1;
    std::int32_t tempPointLayer = 0;
    // Audio group -> its temporary point.
    CTreeMap<std::int32_t, CControlSurfaceStructs::CPointRef> tempPoints;
    CControlSurfaceStructs::CPointRef sweepPoint;
    CInlineArray<std::int32_t, 4> groups;
    CTarget<CValueList*> tempPointAudioGroups;
    std::int32_t savedCurrentLayer = -1;
    CDualString firstLabel;
    CDualString secondLabel;
    CControlSurfaceBase* owner = nullptr;

private:
    // Saves the unit labels' titles and shows "Hz" / "dB" (sweeping), or puts the saved titles back.
    CErrorList* setUnitTitles(bool sweeping);
};

} // namespace drl
