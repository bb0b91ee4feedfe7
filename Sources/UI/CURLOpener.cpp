#include "UI/CURLOpener.h"

#include "Core/CClassDescriptor.h"
#include "Core/Log.h"
#include "Core/Utf16.h"
#include "Platform/CUrlLauncher.h"

namespace drl {

namespace {

// True when text starts with the ASCII prefix (given in lower case), in any case.
bool startsWithNoCase(const CDualString& text, const char* prefix)
{
    // Checks one unit per prefix character, so text shorter than the prefix fails.
    int i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.length())
            return false;
        unsigned unit = text.unitAt(i);
        if (unit >= 'A' && unit <= 'Z')
            unit += 'a' - 'A';
        if (unit != static_cast<unsigned char>(prefix[i]))
            return false;
    }
    return true;
}

void appendByte(CDualString& out, unsigned byte)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    char text[4] = {static_cast<char>(byte), '\0', '\0', '\0'};
    // The threshold covers space, control characters, DEL and every UTF-8 lead or continuation
    // byte. Example: a space gives "%20", and U+00E9 gives "%C3%A9". Other ASCII characters,
    // including '%' and '#', pass unchanged.
    if (byte <= 0x20 || byte >= 0x7F) {
        text[0] = '%';
        text[1] = digits[byte >> 4];
        text[2] = digits[byte & 0xF];
    }
    out.append(text);
}

// Appends the UTF-8 bytes of a code point (a lone surrogate as U+FFFD).
void appendCodePoint(CDualString& out, std::uint32_t code)
{
    // A lone surrogate cannot be encoded as UTF-8, so it becomes U+FFFD, which is written as
    // "%EF%BF%BD".
    if (code >= 0xD800 && code <= 0xDFFF)
        code = 0xFFFD;
    if (code < 0x80) {
        appendByte(out, code);
    } else if (code < 0x800) {
        appendByte(out, 0xC0 | code >> 6);
        appendByte(out, 0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        appendByte(out, 0xE0 | code >> 12);
        appendByte(out, 0x80 | (code >> 6 & 0x3F));
        appendByte(out, 0x80 | (code & 0x3F));
    } else {
        appendByte(out, 0xF0 | code >> 18);
        appendByte(out, 0x80 | (code >> 12 & 0x3F));
        appendByte(out, 0x80 | (code >> 6 & 0x3F));
        appendByte(out, 0x80 | (code & 0x3F));
    }
}

} // namespace

void CURLOpener::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setEventHandler(CDualString("open-url"), &onOpenUrlHandler);
}

bool CURLOpener::encodeAddress(const CDualString& address, CDualString& out)
{
    out.assign(emptyString);
    if (!startsWithNoCase(address, "http://") && !startsWithNoCase(address, "https://"))
        return false;
    // Advances by the units the character at i occupies, so each code point is encoded once.
    for (int i = 0; i < address.length(); i += characterUnits(address, i))
        appendCodePoint(out, codePointAt(address, i));
    return true;
}

bool CURLOpener::openAddress()
{
    CDualString address;
    if (!encodeAddress(getAttrString(CDualString("url")), address)) {
        logMessage(fullName, "Link not opened: only http and https addresses are opened");
        return false;
    }
    if (!CUrlLauncher::open(address.narrowData())) {
        logMessage(fullName, "Link not opened: no browser could be started");
        return false;
    }
    return true;
}

CErrorList* CURLOpener::onOpenUrl(CAttrMap&)
{
    // The result is dropped, so the event never reports failure. The reason is logged by
    // openAddress.
    openAddress();
    return nullptr;
}

} // namespace drl
