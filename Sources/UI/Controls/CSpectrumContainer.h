#pragma once
// The spectrum source that the control surface's read-outs may name by
// path ("spectrum-container"). No production class implements it, so the
// surface's target stays unresolved in the product. The dB read-out reads
// curves from it: per column the curve's y pixel, the curve area's top and
// bottom and its dB range.
#include <cstdint>

#include "Core/CInlineArray.h"

namespace drl {

class CErrorList;

struct CSpectrumCurveData {
    CInlineArray<double, 4> columnY;
    double top = 0.0;
    double bottom = 0.0;
    double lowDb = 0.0;
    double highDb = 0.0;
};

struct CSpectrumCurve {
    CInlineArray<std::uint8_t, 4> flags;
    CSpectrumCurveData* data = nullptr;
};

// Whether a curve shows something: a flag set and columns present.
bool spectrumCurveHasData(const CSpectrumCurve* curve);

class CSpectrumContainer {
public:
    virtual ~CSpectrumContainer() = default;
    // Curve index of group group; null when there is none.
    virtual CSpectrumCurve* getCurve(int group, int index) = 0;
    // Clears the displays (a plain click on an empty graph); nothing by default.
    virtual CErrorList* resetDisplays() { return nullptr; }
};

} // namespace drl
