/*
 * Turns numbers, file error codes and paths into the texts that error messages quote, each as a
 * new CDualString.
 */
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
    // At most 256 units of the system's text are requested, and the extra slot holds the
    // terminator written below.
    std::int32_t length = CFile::errorText(code, words, 256);
    // Without the line break and full stop that some systems end them with.
    while (length > 0 && (words[length - 1] == u'\n' || words[length - 1] == u'\r' || words[length - 1] == u' ' ||
                          words[length - 1] == u'.'))
        --length;
    words[length] = 0;
    // An empty system text leaves the number alone, such as "30" instead of "30: Read-only file
    // system".
    CDualString text = unsignedText(code);
    if (length > 0) {
        text.append(": ");
        text.append(CDualString(words));
    }
    return text;
}

CDualString shownPath(const CDualString& path)
{
    const char16_t separator = CFile::shownSeparator();
    // The path comes back unchanged when the system shows '/' or it has no '/'. Otherwise a
    // widened copy gets each '/' replaced.
    if (separator == u'/' || path.findChar('/', 0) < 0)
        return path;
    CDualString copy(path);
    copy.widen();
    char16_t* units = copy.wideData();
    for (int i = 0; i < copy.length(); ++i)
        if (units[i] == u'/')
            units[i] = separator;
    return copy;
}

} // namespace drl
