#include "Core/StreamErrors.h"

#include <cinttypes>
#include <cstdio>

namespace drl {

CDualString decimalText(std::int64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%" PRId64, value);
    return CDualString(text);
}

CDualString unsignedText(std::uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIu64, value);
    return CDualString(text);
}

} // namespace drl
