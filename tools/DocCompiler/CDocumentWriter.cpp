/*
 * Accumulates the node tree's bytes in nodes while interning every text it meets, then places the
 * header and text table in front of them in finish. The caller opens the root with beginRoot,
 * nests beginElement, beginTemplate and addText calls, and closes each open node with endElement.
 * openNodes mirrors the open elements and templates so that a child count or template length can
 * be patched into its placeholder on close. All multi-byte values are little-endian. finish
 * refuses a document whose root was never opened or that still has open nodes.
 */
#include "CDocumentWriter.h"

#include "DocumentText.h"

namespace drl {

namespace {

const std::string templateTag = "template";
const std::string contentTag = "content";
const std::string contentValue = "value";

constexpr uint8_t elementKind = 0;
constexpr uint8_t contentKind = 1;

} // namespace

CDocumentWriter::CDocumentWriter()
{
    // Text 0 is the empty text: the root's tag and name and every empty value.
    texts.emplace_back();
    textIndex.emplace(std::string(), 0);
}

bool CDocumentWriter::intern(const std::string& text, uint16_t& index, std::string& error)
{
    const auto found = textIndex.find(text);
    if (found != textIndex.end()) {
        index = found->second;
        return true;
    }
    // Checked only for new texts; a repeated text was accepted when it first appeared.
    if (doctext::hasCharAboveBmp(text)) {
        error = "a text holds a character above U+FFFF, which a compiled document cannot hold";
        return false;
    }
    // maxTexts is 65536, so the last index handed out is 65535, which still fits in 16 bits.
    if (texts.size() >= maxTexts) {
        error = "more than " + std::to_string(maxTexts) + " distinct texts; text indices are 16 bits";
        return false;
    }
    index = static_cast<uint16_t>(texts.size());
    texts.push_back(text);
    textIndex.emplace(text, index);
    return true;
}

bool CDocumentWriter::putTextPair(const std::string& first, const std::string& second, std::string& error)
{
    uint16_t firstIndex = 0;
    uint16_t secondIndex = 0;
    if (!intern(first, firstIndex, error) || !intern(second, secondIndex, error))
        return false;
    putU16(firstIndex);
    putU16(secondIndex);
    return true;
}

bool CDocumentWriter::beginRoot(const std::vector<Attribute>& attributes, std::string& error)
{
    if (rootStarted) {
        error = "a document has one root element";
        return false;
    }
    rootStarted = true;
    // Both indices 0 refer to the empty text that the constructor interned.
    putU16(0);
    putU16(0);
    return writeElementBody(attributes, error);
}

bool CDocumentWriter::countChild(std::string& error)
{
    COpenNode& parent = openNodes.back();
    // maxChildren is 0xFFFF, the largest count that the 16-bit field holds.
    if (parent.childCount >= maxChildren) {
        error = "an element has more than " + std::to_string(maxChildren) + " children";
        return false;
    }
    ++parent.childCount;
    return true;
}

bool CDocumentWriter::beginElement(const std::string& tag, const std::string& name,
                                   const std::vector<Attribute>& attributes, std::string& error)
{
    if (openNodes.empty()) {
        error = "an element outside the root element";
        return false;
    }
    // Inside a template, the next element is the template's stored element, so it is written in
    // the subtree form rather than as a counted child.
    if (openNodes.back().isTemplate)
        return beginTemplateRoot(tag, name, attributes, error);
    return countChild(error) && putTextPair(tag, name, error) && writeElementBody(attributes, error);
}

bool CDocumentWriter::beginTemplateRoot(const std::string& tag, const std::string& name,
                                        const std::vector<Attribute>& attributes, std::string& error)
{
    COpenNode& holder = openNodes.back();
    if (holder.hasRoot) {
        error = "a template holds exactly one element";
        return false;
    }
    if (!name.empty()) {
        error = "the element of a template has no name; the template's name belongs on <template>";
        return false;
    }
    holder.hasRoot = true;
    uint16_t tagIndex = 0;
    if (!intern(tag, tagIndex, error))
        return false;
    putU16(tagIndex);
    // lengthPos marks the 32-bit placeholder. subtreeStart is the byte after it, so the length
    // counts the repeated tag, the empty name and the element body.
    holder.lengthPos = nodes.size();
    putU32(0);
    holder.subtreeStart = nodes.size();
    // The subtree starts with its root element's tag again and the empty name.
    putU16(tagIndex);
    putU16(0);
    return writeElementBody(attributes, error);
}

bool CDocumentWriter::beginTemplate(const std::string& name, std::string& error)
{
    if (openNodes.empty()) {
        error = "a template outside the root element";
        return false;
    }
    if (openNodes.back().isTemplate) {
        error = "the element of a template cannot itself be a template";
        return false;
    }
    if (!countChild(error) || !putTextPair(templateTag, name, error))
        return false;
    // Kind 1 after the tag pair tells the reader that a stored subtree follows instead of an
    // element.
    putU8(contentKind);
    COpenNode node;
    node.isTemplate = true;
    // The template node has no child count of its own; its one element is written by
    // beginTemplateRoot.
    openNodes.push_back(node);
    return true;
}

bool CDocumentWriter::writeElementBody(const std::vector<Attribute>& attributes, std::string& error)
{
    if (attributes.size() > maxAttributes) {
        error = "an element has more than " + std::to_string(maxAttributes) + " attributes";
        return false;
    }
    putU8(elementKind);
    putU16(static_cast<uint16_t>(attributes.size()));
    for (const Attribute& attribute : attributes) {
        if (!putTextPair(attribute.first, attribute.second, error))
            return false;
    }
    COpenNode node;
    node.countPos = nodes.size();
    // Placeholder for the child count; countChild raises childCount as children arrive, and
    // endElement writes it here.
    putU16(0);
    openNodes.push_back(node);
    return true;
}

bool CDocumentWriter::addText(const std::string& text, std::string& error)
{
    if (openNodes.empty() || openNodes.back().isTemplate) {
        error = "text is not allowed here; a template holds exactly one element";
        return false;
    }
    return beginElement(contentTag, contentTag, {{contentValue, text}}, error) && endElement(error);
}

bool CDocumentWriter::endElement(std::string& error)
{
    if (openNodes.empty()) {
        error = "no open element to close";
        return false;
    }
    // Copied before pop_back, which would otherwise leave the reference dangling.
    const COpenNode node = openNodes.back();
    openNodes.pop_back();
    if (!node.isTemplate) {
        // For a template, the stored element is closed by its own endElement first. The next
        // endElement pops the template node, and by then its subtree is complete.
        patchU16(node.countPos, static_cast<uint16_t>(node.childCount));
        return true;
    }
    if (!node.hasRoot) {
        error = "a template holds exactly one element, this one has none";
        return false;
    }
    // Example: a stored element with no attributes or children spans 2 + 2 + 1 + 2 + 2 = 9 bytes.
    const uint64_t length = nodes.size() - node.subtreeStart;
    if (length > maxLength) {
        error = "a template is larger than " + std::to_string(maxLength) + " bytes";
        return false;
    }
    patchU32(node.lengthPos, static_cast<uint32_t>(length));
    return true;
}

bool CDocumentWriter::finish(std::vector<uint8_t>& document, std::string& error) const
{
    if (!rootStarted || !openNodes.empty()) {
        error = "the document is incomplete";
        return false;
    }
    // The pool holds the offset table (4 bytes per text) and each text with its zero terminator:
    // the texts "" and "ab" give 8 + 1 + 3 = 12.
    uint64_t poolSize = 4 * static_cast<uint64_t>(texts.size());
    for (const std::string& text : texts)
        poolSize += text.size() + 1;
    if (poolSize > maxLength) {
        error = "the texts take more than " + std::to_string(maxLength) + " bytes";
        return false;
    }
    document.clear();
    document.reserve(8 + poolSize + nodes.size());
    const auto put32 = [&document](uint64_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            document.push_back(static_cast<uint8_t>(value >> shift));
    };
    put32(texts.size());
    put32(poolSize);
    // Offsets are relative to the pool's start, so the first text lies just after the table.
    uint64_t offset = 4 * static_cast<uint64_t>(texts.size());
    for (const std::string& text : texts) {
        put32(offset);
        offset += text.size() + 1;
    }
    for (const std::string& text : texts) {
        document.insert(document.end(), text.begin(), text.end());
        document.push_back(0);
    }
    document.insert(document.end(), nodes.begin(), nodes.end());
    return true;
}

void CDocumentWriter::putU8(uint8_t value)
{
    nodes.push_back(value);
}

void CDocumentWriter::putU16(uint16_t value)
{
    nodes.push_back(static_cast<uint8_t>(value));
    nodes.push_back(static_cast<uint8_t>(value >> 8));
}

void CDocumentWriter::putU32(uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        nodes.push_back(static_cast<uint8_t>(value >> shift));
}

void CDocumentWriter::patchU16(size_t pos, uint16_t value)
{
    nodes[pos] = static_cast<uint8_t>(value);
    nodes[pos + 1] = static_cast<uint8_t>(value >> 8);
}

void CDocumentWriter::patchU32(size_t pos, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        nodes[pos + i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace drl
