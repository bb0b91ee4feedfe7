#include "Other/DataSetFields.h"

#include <cmath>
#include <cstring>

#include "Core/StreamErrors.h"

namespace drl {

CErrorList* readDouble(CInputStream& stream, double& out)
{
    std::uint8_t bytes[8];
    if (CErrorList* error = stream.read(bytes, 8))
        return DRL_STREAM_PASS(error);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | bytes[i];
    std::memcpy(&out, &bits, 8);
    return nullptr;
}

CErrorList* writeDouble(COutputStream& stream, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    if (CErrorList* error = stream.write(bytes, 8))
        return DRL_STREAM_PASS(error);
    return nullptr;
}

CErrorList* readSigned(CInputStream& stream, std::int32_t& out)
{
    std::uint32_t value = 0;
    if (CErrorList* error = stream.readInt32(value))
        return DRL_STREAM_PASS(error);
    out = static_cast<std::int32_t>(value);
    return nullptr;
}

void CScaleChoice::offer(std::int32_t index, double scale)
{
    const double distance = std::fabs(scale - wanted_);
    if (distance < best_) {
        best_ = distance;
        chosen_ = index;
    }
}

} // namespace drl
