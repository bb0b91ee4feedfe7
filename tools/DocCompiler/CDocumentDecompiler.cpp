/*
 * Rebuilds compiler-readable XML from a compiled document in a single front-to-back pass. run
 * loads the text table and checks the root's empty tag and name. writeElement, writeChild and
 * writeTemplate then recurse through the node tree and append to the output as they go. Every
 * reader shares the cursor pos, which is bounded by limit: the document's end at the top level,
 * narrowed to a template's stored length while that subtree is read. Each reader returns false
 * after fail records the message, and every caller stops at once.
 */
#include "CDocumentDecompiler.h"

#include "DocumentText.h"

#include <cstring>
#include <set>

namespace drl {

namespace {

const std::string templateTag = "template";
const std::string contentTag = "content";
const std::string rootTag = "document";

class CDecompiler {
public:
    CDecompiler(const std::vector<uint8_t>& document, std::string& xml, std::string& error)
        : doc(document), out(xml), error(error), limit(document.size())
    {
    }

    bool run();

private:
    bool fail(size_t at, const std::string& message);
    bool readU8(uint8_t& value);
    bool readU16(uint16_t& value);
    bool readU32(uint32_t& value);
    bool readText(const std::string*& text);
    bool readTexts();
    bool writeElement(const std::string& tag, const std::string& name, int depth);
    bool writeAttributes(const std::string& tag);
    bool writeChildren(int depth);
    bool writeChild(int depth);
    bool writeTemplate(const std::string& name, int depth);
    bool isSoleTextChild(uint16_t count, const std::string*& text);
    void indent(int depth);

    const std::vector<uint8_t>& doc;
    std::string& out;
    std::string& error;
    std::vector<std::string> texts;
    size_t pos = 0;
    size_t limit;  // end of the node being read: the document or a template's subtree
};

bool CDecompiler::fail(size_t at, const std::string& message)
{
    // Produces messages such as "offset 12: the node runs past its end".
    error = "offset " + std::to_string(at) + ": " + message;
    return false;
}

bool CDecompiler::readU8(uint8_t& value)
{
    // Readers check against limit rather than the document size, so a read inside a template
    // cannot run into the bytes after it.
    if (limit - pos < 1)
        return fail(pos, "the node runs past its end");
    value = doc[pos++];
    return true;
}

bool CDecompiler::readU16(uint16_t& value)
{
    if (limit - pos < 2)
        return fail(pos, "the node runs past its end");
    // Little-endian: the bytes 0x34 0x12 give 0x1234.
    value = static_cast<uint16_t>(doc[pos] | doc[pos + 1] << 8);
    pos += 2;
    return true;
}

bool CDecompiler::readU32(uint32_t& value)
{
    if (limit - pos < 4)
        return fail(pos, "the node runs past its end");
    value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | doc[pos + i];
    pos += 4;
    return true;
}

bool CDecompiler::readText(const std::string*& text)
{
    const size_t at = pos;
    uint16_t index = 0;
    if (!readU16(index))
        return false;
    if (index >= texts.size())
        return fail(at, "text index " + std::to_string(index) + " is not in the table");
    text = &texts[index];
    return true;
}

bool CDecompiler::readTexts()
{
    uint32_t count = 0;
    uint32_t poolSize = 0;
    if (!readU32(count) || !readU32(poolSize))
        return false;
    // The header is the text count, then the pool size. The pool begins at byte 8 and opens with
    // one 32-bit offset per text, relative to the pool. For the texts "" and "a" the count is 2,
    // the pool size is 8 + 1 + 2 = 11, and the offsets are 8 and 9.
    const uint64_t tableSize = 4 * static_cast<uint64_t>(count);
    if (tableSize > poolSize || 8 + static_cast<uint64_t>(poolSize) > doc.size())
        return fail(0, "the text table does not fit in the document");
    const uint8_t* pool = doc.data() + 8;
    texts.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = pos;
        uint32_t offset = 0;
        readU32(offset);
        // Each text runs from its offset to the first zero byte inside the pool; an offset that
        // points into the offset table itself is refused.
        const void* end = offset < poolSize ? std::memchr(pool + offset, 0, poolSize - offset) : nullptr;
        if (offset < tableSize || end == nullptr)
            return fail(at, "text " + std::to_string(i) + " does not lie in the text pool");
        texts.emplace_back(reinterpret_cast<const char*>(pool + offset),
                           static_cast<const uint8_t*>(end) - (pool + offset));
        if (!doctext::isRepresentable(texts.back()))
            return fail(at, "text " + std::to_string(i) + " is not UTF-8 that XML can hold");
    }
    // The node tree starts right after the pool.
    pos = 8 + static_cast<size_t>(poolSize);
    return true;
}

void CDecompiler::indent(int depth)
{
    out.append(2 * static_cast<size_t>(depth), ' ');
}

bool CDecompiler::run()
{
    if (!readTexts())
        return false;
    const size_t at = pos;
    const std::string* tag = nullptr;
    const std::string* name = nullptr;
    if (!readText(tag) || !readText(name))
        return false;
    // The writer stores the root's tag and name as the empty text; the XML root is always written
    // under the tag "document".
    if (!tag->empty() || !name->empty())
        return fail(at, "the root element's tag and name must be the empty text");
    out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (!writeElement(rootTag, std::string(), 0))
        return false;
    // Trailing bytes could not survive the round trip, so they are an error.
    if (pos != doc.size())
        return fail(pos, "bytes follow the root element");
    return true;
}

bool CDecompiler::writeElement(const std::string& tag, const std::string& name, int depth)
{
    const size_t at = pos;
    uint8_t kind = 0;
    if (!readU8(kind))
        return false;
    // Kind 0 is an element; a non-zero kind marks a stored template, which only writeChild
    // accepts.
    if (kind != 0)
        return fail(at, "a template where an element is required");
    if (depth > CDocumentDecompiler::maxDepth)
        return fail(at, "elements nest deeper than " + std::to_string(CDocumentDecompiler::maxDepth) + " levels");
    // "template" is refused as an element tag because the compiler would read it back as a
    // template.
    if (!doctext::isXmlName(tag) || tag == templateTag)
        return fail(at, "the tag '" + tag + "' cannot be written as an XML element");
    indent(depth);
    out += "<" + tag;
    if (!name.empty()) {
        out += " name=\"";
        doctext::appendEscaped(out, name, true);
        out += "\"";
    }
    if (!writeAttributes(tag))
        return false;
    uint16_t count = 0;
    if (!readU16(count))
        return false;
    const std::string* text = nullptr;
    // After the tag and name, an element holds its kind, attribute count, attribute pairs and
    // child count, followed by the children.
    if (count == 0) {
        out += "/>\n";
    } else if (isSoleTextChild(count, text)) {
        out += ">";
        doctext::appendEscaped(out, *text, false);
        out += "</" + tag + ">\n";
    } else {
        out += ">\n";
        for (uint16_t i = 0; i < count; ++i) {
            if (!writeChild(depth + 1))
                return false;
        }
        indent(depth);
        out += "</" + tag + ">\n";
    }
    return true;
}

bool CDecompiler::writeAttributes(const std::string& tag)
{
    uint16_t count = 0;
    if (!readU16(count))
        return false;
    std::set<std::string> seen;
    for (uint16_t i = 0; i < count; ++i) {
        const size_t at = pos;
        const std::string* name = nullptr;
        const std::string* value = nullptr;
        if (!readText(name) || !readText(value))
            return false;
        // "name" is refused because the compiler would take it as the element's name, and XML
        // cannot hold the same attribute twice.
        if (!doctext::isXmlName(*name) || *name == "name" || !seen.insert(*name).second)
            return fail(at, "the attribute '" + *name + "' of <" + tag + "> cannot be written as XML");
        out += " " + *name + "=\"";
        doctext::appendEscaped(out, *value, true);
        out += "\"";
    }
    return true;
}

// A lone "content" child holding non-blank text is written as element text;
// the compiler turns it back into the same child. Moves past the child only
// when it is written that way.
bool CDecompiler::isSoleTextChild(uint16_t count, const std::string*& text)
{
    // In bytes, the child is tag (0), name (2), kind (4), attribute count (5), attribute name (7),
    // attribute value (9) and child count (11), 13 bytes in all. Tag and name must both be
    // "content", as the writer stores element text.
    if (count != 1 || limit - pos < 13)
        return false;
    const auto u16 = [this](size_t at) { return static_cast<size_t>(doc[at] | doc[at + 1] << 8); };
    const size_t tag = u16(pos);
    const size_t name = u16(pos + 2);
    const size_t attrName = u16(pos + 7);
    const size_t attrValue = u16(pos + 9);
    // Blank text is excluded because the compiler drops blank runs, so such a child would not come
    // back.
    if (tag != name || tag >= texts.size() || texts[tag] != contentTag || doc[pos + 4] != 0 ||
        u16(pos + 5) != 1 || attrName >= texts.size() || texts[attrName] != "value" ||
        attrValue >= texts.size() || doctext::isBlank(texts[attrValue]) || u16(pos + 11) != 0)
        return false;
    text = &texts[attrValue];
    pos += 13;
    return true;
}

bool CDecompiler::writeChild(int depth)
{
    const std::string* tag = nullptr;
    const std::string* name = nullptr;
    if (!readText(tag) || !readText(name))
        return false;
    // Peeks at the kind byte without consuming it; for an element, writeElement reads the zero
    // itself.
    if (pos < limit && doc[pos] != 0) {
        if (*tag != templateTag)
            return fail(pos, "a stored subtree under the tag '" + *tag + "' instead of \"template\"");
        ++pos;
        return writeTemplate(*name, depth);
    }
    return writeElement(*tag, *name, depth);
}

bool CDecompiler::writeTemplate(const std::string& name, int depth)
{
    const std::string* tag = nullptr;
    uint32_t length = 0;
    if (!readText(tag) || !readU32(length))
        return false;
    // A template child holds its element's tag, then a 32-bit length covering the repeated tag,
    // the empty name and the element.
    if (length > limit - pos)
        return fail(pos, "the template runs past its end");
    const size_t outerLimit = limit;
    // Narrowing limit makes any read past the stored length fail; the outer limit is restored only
    // when the subtree ends exactly at that length.
    limit = pos + length;
    const size_t at = pos;
    uint16_t prefixTag = 0;
    const std::string* prefixName = nullptr;
    if (!readU16(prefixTag) || !readText(prefixName))
        return false;
    if (prefixTag >= texts.size() || texts[prefixTag] != *tag || !prefixName->empty())
        return fail(at, "the template's element must repeat its tag and have the empty name");
    indent(depth);
    out += "<template";
    if (!name.empty()) {
        out += " name=\"";
        doctext::appendEscaped(out, name, true);
        out += "\"";
    }
    out += ">\n";
    if (!writeElement(*tag, std::string(), depth + 1))
        return false;
    if (pos != limit)
        return fail(pos, "the template's length does not match its element");
    limit = outerLimit;
    indent(depth);
    out += "</template>\n";
    return true;
}

} // namespace

bool CDocumentDecompiler::decompile(const std::vector<uint8_t>& document, std::string& xml, std::string& error)
{
    // Cleared so that the output holds only this document's text.
    xml.clear();
    CDecompiler decompiler(document, xml, error);
    return decompiler.run();
}

} // namespace drl
