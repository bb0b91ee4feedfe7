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

    // Binds the sweep to its surface once the surface's layers exist.
    CErrorList* init(CControlSurfaceBase* surface);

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
};

} // namespace drl
