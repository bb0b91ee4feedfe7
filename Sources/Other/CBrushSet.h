#pragma once
// A set of brushes in file order. File: u32 version 1, u32 brushCount, the
// brush records.
#include "Core/CDataSet.h"
#include "Core/CInlineArray.h"
#include "Core/Streams.h"
#include "Other/CBrush.h"

namespace drl {

class CBrushSet : public CDataSet {
public:
    std::uint32_t getTypeTag() override { return fourCharTag("brsh"); }
    CErrorList* read(CInputStream& stream) override;
    CErrorList* write(COutputStream& stream) override;

    COwningArray<CBrush, 4> brushes;
};

} // namespace drl
