#pragma once
// Field helpers shared by the graphics data set readers and writers: reals
// are stored as the 8 bytes of an IEEE-754 double, little-endian.
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/Streams.h"

namespace drl {

class CErrorList;

// A 32-bit field read as a signed number.
CErrorList* readSigned(CInputStream& stream, std::int32_t& out);

// The head every data set starts with: format version 1, then the count of
// its first table. A set of another version reads as empty (known false).
// The error comes back as the stream gave it, for the caller to pass on.
CErrorList* readSetHead(CInputStream& stream, bool& known, std::uint32_t& count);
CErrorList* writeSetHead(COutputStream& stream, std::uint32_t count);

// Reads the count scales of a variant table and answers the index of the
// one nearest to wanted (-1 for none). The error comes back unwrapped.
CErrorList* readScaleTable(CInputStream& stream, std::uint32_t count, double wanted, std::int32_t& chosen);

// Writes the variant count and the scales (the keys) of a variant table.
template <class Map>
CErrorList* writeScaleTable(COutputStream& stream, const Map& variants)
{
    CErrorList* error = stream.writeInt32(static_cast<std::uint32_t>(variants.count()));
    for (auto it = variants.begin(); !error && !it.isEnd(); it.next())
        error = writeDouble(stream, it.key());
    return error;
}

// Index of the scale nearest to uiScale, the first of equal distances; -1
// when none is nearer than 99999 (no scales, or only unusable ones).
class CScaleChoice {
public:
    explicit CScaleChoice(double wanted) : wanted_(wanted) {}
    void offer(std::int32_t index, double scale);
    std::int32_t chosen() const { return chosen_; }

private:
    double wanted_;
    double best_ = 99999.0;
    std::int32_t chosen_ = -1;
};

} // namespace drl
