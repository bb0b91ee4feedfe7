#include "Platform/Posix/Utf8Text.h"

#include "Platform/Utf16Units.h"

namespace drl {

namespace {

void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The continuation bytes a lead byte announces: 0 to 3, or -1 for a byte
// that cannot lead a sequence.
int followingBytes(unsigned lead)
{
    return lead < 0x80             ? 0
           : (lead & 0xE0) == 0xC0 ? 1
           : (lead & 0xF0) == 0xE0 ? 2
           : (lead & 0xF8) == 0xF0 ? 3
                                   : -1;
}

// Decodes one UTF-8 sequence at text and moves past it; a malformed one, or
// one beyond U+10FFFF, gives U+FFFD. Never reads past the terminator.
std::uint32_t decodeUtf8(const unsigned char*& text)
{
    const unsigned lead = *text++;
    int follow = followingBytes(lead);
    if (follow < 0)
        return 0xFFFD;
    std::uint32_t code = follow == 0 ? lead : lead & (0x3Fu >> follow);
    for (; follow > 0; --follow) {
        if ((*text & 0xC0) != 0x80)
            return 0xFFFD;
        code = (code << 6) | (*text++ & 0x3Fu);
    }
    return code > 0x10FFFF ? 0xFFFD : code;
}

// Reads count bytes as UTF-8 into out; false when they are not valid UTF-8
// (an overlong form, as any led by 0xC0 or 0xC1; a surrogate; beyond
// U+10FFFF, as any led by 0xF5 to 0xF7; a cut sequence).
bool strictUtf8(const unsigned char* text, int count, std::u16string& out)
{
    static constexpr std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    for (int i = 0; i < count;) {
        const unsigned lead = text[i];
        const int follow = followingBytes(lead);
        if (follow < 0 || count - i <= follow)
            return false;
        std::uint32_t code = follow == 0 ? lead : lead & (0x3Fu >> follow);
        for (int k = 1; k <= follow; ++k) {
            if ((text[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (text[i + k] & 0x3Fu);
        }
        if (code < least[follow] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        appendUtf16(out, code);
        i += follow + 1;
    }
    return true;
}

} // namespace

void appendUtf16(std::u16string& out, std::uint32_t code)
{
    char16_t units[2];
    out.append(units, static_cast<std::size_t>(codePointUnits(code, units)));
}

std::u16string keyTextToUtf16(const char* bytes, int count)
{
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    std::u16string out;
    if (count > 0 && strictUtf8(text, count, out))
        return out;
    out.clear();
    for (int i = 0; i < count; ++i)
        out += static_cast<char16_t>(text[i]);
    return out;
}

std::string utf16ToUtf8(const char16_t* text, std::size_t length, LoneSurrogate lone)
{
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        std::uint32_t code = text[i];
        if (i + 1 < length && isSurrogatePair(code, text[i + 1]))
            code = surrogatePairCodePoint(code, text[++i]);
        else if (lone == LoneSurrogate::Replace && code >= 0xD800 && code <= 0xDFFF)
            code = 0xFFFD;
        appendUtf8(out, code);
    }
    return out;
}

bool toNativePath(const char16_t* path, std::int32_t length, std::string& out)
{
    if (!path || length <= 0)
        return false;
    const auto units = static_cast<std::size_t>(length);
    if (std::char_traits<char16_t>::find(path, units, u'\0'))
        return false;
    out = utf16ToUtf8(path, units, LoneSurrogate::Keep);
    return true;
}

int utf8ToUtf16(const char* text, char16_t* buffer, int capacity)
{
    int length = 0;
    for (auto at = reinterpret_cast<const unsigned char*>(text); *at;) {
        char16_t units[2];
        const int count = codePointUnits(decodeUtf8(at), units);
        if (length + count > capacity)
            return 0;
        for (int i = 0; i < count; ++i)
            buffer[length++] = units[i];
    }
    return length;
}

} // namespace drl
