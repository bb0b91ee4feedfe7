#include "Core/StreamErrors.h"

#include <cinttypes>
#include <cstdio>

#include "Platform/CFile.h"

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

CDualString fileErrorText(std::uint32_t code)
{
    char16_t words[257];
    std::int32_t length = CFile::errorText(code, words, 256);
    // Without the line break and full stop that some systems end them with.
    while (length > 0 && (words[length - 1] == u'\n' || words[length - 1] == u'\r' || words[length - 1] == u' ' ||
                          words[length - 1] == u'.'))
        --length;
    words[length] = 0;
    CDualString text = unsignedText(code);
    if (length > 0) {
        text.append(": ");
        text.append(CDualString(words));
    }
    return text;
}

} // namespace drl
