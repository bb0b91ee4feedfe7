#pragma once
// Characters of a text's UTF-16 code units: one outside the Basic
// Multilingual Plane is a surrogate pair, two units; a lone surrogate is a
// character of its own.
#include <cstdint>

#include "Core/CDualString.h"
#include "Platform/Utf16Units.h"

namespace drl {

// The code units of the character at text[at]: 2 for a surrogate pair, else 1.
inline std::int32_t characterUnits(const CDualString& text, std::int32_t at)
{
    if (at < 0 || at + 1 >= text.length())
        return 1;
    return isSurrogatePair(text.unitAt(at), text.unitAt(at + 1)) ? 2 : 1;
}

// The code point of the character at text[at] (0 <= at < length).
inline std::uint32_t codePointAt(const CDualString& text, std::int32_t at)
{
    const unsigned unit = text.unitAt(at);
    if (characterUnits(text, at) == 1)
        return unit;
    return surrogatePairCodePoint(unit, text.unitAt(at + 1));
}

} // namespace drl
