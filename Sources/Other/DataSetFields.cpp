/*
 * Reads and writes the version head, signed fields and scale tables of graphics data sets, and
 * picks the stored scale nearest a wanted one.
 */
#include "Other/DataSetFields.h"

#include <cmath>
#include <cstring>

#include "Core/StreamErrors.h"

namespace drl {

CErrorList* readSigned(CInputStream& stream, std::int32_t& out)
{
    std::uint32_t value = 0;
    if (CErrorList* error = stream.readInt32(value))
        return DRL_STREAM_PASS(error);
    out = static_cast<std::int32_t>(value);
    return nullptr;
}

CErrorList* readSetHead(CInputStream& stream, bool& known, std::uint32_t& count)
{
    // Reset first, so a failed read or another version leaves known false and count 0; for another
    // version nothing past the version word is read.
    known = false;
    count = 0;
    std::uint32_t version = 0;
    if (CErrorList* error = stream.readInt32(version))
        return error;
    if (version != 1)
        return nullptr;
    known = true;
    return stream.readInt32(count);
}

CErrorList* writeSetHead(COutputStream& stream, std::uint32_t count)
{
    CErrorList* error = stream.writeInt32(1);
    if (!error)
        error = stream.writeInt32(count);
    return error;
}

CErrorList* readScaleTable(CInputStream& stream, std::uint32_t count, double wanted, std::int32_t& chosen)
{
    CScaleChoice choice(wanted);
    for (std::uint32_t i = 0; i < count; ++i) {
        double scale = 0.0;
        if (CErrorList* error = readDouble(stream, scale))
            return error;
        choice.offer(static_cast<std::int32_t>(i), scale);
    }
    chosen = choice.chosen();
    return nullptr;
}

void CScaleChoice::offer(std::int32_t index, double scale)
{
    const double distance = std::fabs(scale - wanted_);
    // Strict less keeps the first of equal distances (wanted 1.5, scales 1 and 2: index 0); a NaN
    // distance never wins.
    if (distance < best_) {
        best_ = distance;
        chosen_ = index;
    }
}

} // namespace drl
