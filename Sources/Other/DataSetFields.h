#pragma once
// Field helpers shared by the graphics data set readers and writers: reals
// are stored as the 8 bytes of an IEEE-754 double, little-endian.
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/Streams.h"

namespace drl {

class CErrorList;

CErrorList* readDouble(CInputStream& stream, double& out);
CErrorList* writeDouble(COutputStream& stream, double value);
// A 32-bit field read as a signed number.
CErrorList* readSigned(CInputStream& stream, std::int32_t& out);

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
