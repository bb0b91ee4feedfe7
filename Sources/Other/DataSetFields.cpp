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

void CScaleChoice::offer(std::int32_t index, double scale)
{
    const double distance = std::fabs(scale - wanted_);
    if (distance < best_) {
        best_ = distance;
        chosen_ = index;
    }
}

} // namespace drl
