#pragma once
// A palette: named colours, named series of colours (a series "Name" of c
// colours is the colours "Name|0" to "Name|c-1", sampled by a position from 0
// to 1) and a default colour, the answer for every name it lacks.
//
// File (little-endian): u32 version 1, u32 colour count, per colour its name,
// opacity (double) and 768 ramp bytes; u32 series count, per series its name
// and u32 count. A later record of a name replaces the earlier one.
#include <cstdint>

#include "Core/CDataSet.h"
#include "Core/CDualString.h"
#include "Core/CTreeMap.h"
#include "Core/Streams.h"

namespace drl {

class CColor;

class CPalette : public CDataSet {
public:
    CPalette();
    ~CPalette() override;
    CPalette(const CPalette&) = delete;
    CPalette& operator=(const CPalette&) = delete;

    std::uint32_t getTypeTag() override { return fourCharTag("plte"); }
    CErrorList* read(CInputStream& stream) override;
    CErrorList* write(COutputStream& stream) override;

    // The colour of that name, or of the series of that name at the position
    // (index rounded half away from zero); otherwise the log line
    // "Color not found: '<name>'" and the default colour. Never null.
    CColor* findColor(const CDualString& name, double position);
    // Deletes the named colours; series and default colour stay.
    void clear();
    // Stores a copy of color under the name, replacing any colour of that name.
    CColor* setColor(const CDualString& name, const CColor& color);

    // A copy of "Default" after a read; an opaque grey ramp rising from 0 to
    // 69 when the palette has no "Default". Never null.
    CColor* defaultColor = nullptr;
    CTreeMap<CDualString, CColor*> colors;
    CTreeMap<CDualString, std::int32_t> series;
};

} // namespace drl
