#include "DocumentText.h"

#include <cstdint>

namespace drl::doctext {

namespace {

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isXmlChar(uint32_t cp)
{
    if (cp < 0x20)
        return cp == 0x09 || cp == 0x0A || cp == 0x0D;
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return false;
    return cp != 0xFFFE && cp != 0xFFFF;
}

// Decodes one character of at most three bytes; 0 bytes consumed on a
// malformed, overlong or four-byte sequence.
size_t decodeBmpChar(std::string_view s, size_t at, uint32_t& cp)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t lead = byte(at);
    size_t length = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        cp = lead & 0x0F;
    } else {
        return 0;
    }
    if (at + length > s.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    return cp < minimum ? 0 : length;
}

bool isNameStart(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == ':' || u >= 0x80;
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

} // namespace

bool isBlank(std::string_view text)
{
    for (char c : text) {
        if (!isXmlSpace(c))
            return false;
    }
    return true;
}

bool hasCharAboveBmp(std::string_view utf8)
{
    for (char c : utf8) {
        if ((static_cast<uint8_t>(c) & 0xF8) == 0xF0)
            return true;
    }
    return false;
}

bool isRepresentable(std::string_view utf8)
{
    size_t at = 0;
    while (at < utf8.size()) {
        uint32_t cp = 0;
        const size_t length = decodeBmpChar(utf8, at, cp);
        if (length == 0 || !isXmlChar(cp))
            return false;
        at += length;
    }
    return true;
}

bool isXmlName(std::string_view name)
{
    if (name.empty() || !isNameStart(name[0]))
        return false;
    for (char c : name) {
        if (!isNameChar(c))
            return false;
    }
    return true;
}

void appendEscaped(std::string& out, std::string_view text, bool inAttribute)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += inAttribute ? "&quot;" : "\""; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += inAttribute ? "&#9;" : "\t"; break;
        case '\n': out += inAttribute ? "&#10;" : "\n"; break;
        default: out += c; break;
        }
    }
}

} // namespace drl::doctext
