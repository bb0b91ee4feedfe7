#pragma once
// UTF-16 code units of code points: one outside the Basic Multilingual
// Plane is a surrogate pair, two units. Plain arithmetic, no system call:
// the text conversions of the system layer and the text helpers above it
// share it.
#include <cstdint>

namespace drl {

// Whether two units, in this order, are a surrogate pair.
inline bool isSurrogatePair(unsigned high, unsigned low)
{
    return high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF;
}

// The code point of a surrogate pair (isSurrogatePair(high, low)).
inline std::uint32_t surrogatePairCodePoint(unsigned high, unsigned low)
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The UTF-16 units of a code point (at most U+10FFFF) into units: 2 for one
// above U+FFFF (a surrogate pair), else 1.
inline int codePointUnits(std::uint32_t code, char16_t units[2])
{
    if (code <= 0xFFFF) {
        units[0] = static_cast<char16_t>(code);
        return 1;
    }
    code -= 0x10000;
    units[0] = static_cast<char16_t>(0xD800 + (code >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    return 2;
}

} // namespace drl
