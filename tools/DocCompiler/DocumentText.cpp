#include "DocumentText.h"

#include <cstdint>
#include <string>

#include <expat.h>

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

// Which characters above ASCII a name may hold is the parser's to say (XML
// 1.0 gives letter and digit classes that are not every character): the
// compiler reads the text form with that parser, so a name is asked of it as
// the name of an attribute.
bool parserTakesName(std::string_view name)
{
    const std::string probe = "<a " + std::string(name) + "=\"\"/>";
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr)
        return false;
    const bool taken = XML_Parse(parser, probe.data(), static_cast<int>(probe.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return taken;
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
    bool ascii = true;
    for (char c : name) {
        if (!isNameChar(c))
            return false;
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    return ascii || parserTakesName(name);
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
