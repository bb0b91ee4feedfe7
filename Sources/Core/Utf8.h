#pragma once
// The UTF-8 rules of the string wire format, the text line reader and
// CDualString::assignUtf8.
// Decoding is lenient: continuation bytes are only masked, never tested, and
// a code point above U+FFFF keeps its low 16 bits when stored.
#include <cstdint>

namespace drl {

// Bytes of the sequence that a lead byte starts: 1 to 4, or 0 for a byte
// that cannot start one (0x80 to 0xBF, 0xF8 to 0xFF) and is skipped.
inline int utf8SequenceLength(std::uint8_t lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC0 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    return 0;
}

// Code point of a sequence of length bytes (1 to 4) at bytes.
inline std::uint32_t utf8Decode(const std::uint8_t* bytes, int length)
{
    static constexpr std::uint8_t leadMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    std::uint32_t value = bytes[0] & leadMask[length];
    for (int i = 1; i < length; ++i)
        value = value << 6 | (bytes[i] & 0x3Fu);
    return value;
}

// True for a code point that ends the text it is decoded into: 0, and every
// code point whose low 16 bits are 0 (U+10000, U+20000, ...), since storing
// it would put a zero unit inside the text, which no text may hold before its
// terminator.
inline bool utf8EndsText(std::uint32_t code)
{
    return (code & 0xFFFFu) == 0;
}

// Encodes one 16-bit unit into out (room for 3 bytes); surrogate units give
// nothing. Returns the number of bytes.
inline int utf8Encode(std::uint32_t unit, std::uint8_t* out)
{
    if (unit < 0x80) {
        out[0] = static_cast<std::uint8_t>(unit);
        return 1;
    }
    if (unit < 0x800) {
        out[0] = static_cast<std::uint8_t>(0xC0 | unit >> 6);
        out[1] = static_cast<std::uint8_t>(0x80 | (unit & 0x3F));
        return 2;
    }
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return 0;
    out[0] = static_cast<std::uint8_t>(0xE0 | unit >> 12);
    out[1] = static_cast<std::uint8_t>(0x80 | (unit >> 6 & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | (unit & 0x3F));
    return 3;
}

} // namespace drl
