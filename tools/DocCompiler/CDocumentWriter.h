#pragma once
// Builds a compiled document: a table of unique UTF-8 texts followed by the
// node tree, whose elements refer to the texts by 16-bit index. Nodes are
// written as they are opened; counts and template lengths are patched when
// they are closed, so the texts are numbered in the order they are written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace drl {

class CDocumentWriter {
public:
    using Attribute = std::pair<std::string, std::string>;

    static constexpr uint32_t maxTexts = 0x10000;      // text indices are 16 bits
    static constexpr uint32_t maxAttributes = 0xFFFF;  // attribute counts are 16 bits
    static constexpr uint32_t maxChildren = 0xFFFF;    // child counts are 16 bits
    static constexpr uint64_t maxLength = 0xFFFFFFFF;  // pool size and template length are 32 bits

    CDocumentWriter();

    // The document's root element: its tag and name are stored as the empty
    // text; its attributes go to the object the document is loaded into.
    bool beginRoot(const std::vector<Attribute>& attributes, std::string& error);
    // A child element of the open element, or the root element of the open template.
    bool beginElement(const std::string& tag, const std::string& name,
                      const std::vector<Attribute>& attributes, std::string& error);
    // A run-time template child of the open element; it must receive exactly
    // one element before it is closed.
    bool beginTemplate(const std::string& name, std::string& error);
    // Element text: a "content" child whose attribute "value" holds the text.
    bool addText(const std::string& text, std::string& error);
    // Closes the innermost open element or template.
    bool endElement(std::string& error);
    // Lays out the header and the text table in front of the node tree.
    bool finish(std::vector<uint8_t>& document, std::string& error) const;

private:
    struct COpenNode {
        bool isTemplate = false;
        bool hasRoot = false;       // template: its element has been written
        size_t countPos = 0;        // element: position of the child count
        uint32_t childCount = 0;
        size_t lengthPos = 0;       // template: position of the subtree length
        size_t subtreeStart = 0;    // template: first byte of the subtree
    };

    bool intern(const std::string& text, uint16_t& index, std::string& error);
    // Interns both texts and writes their indices: a tag and a name, or an
    // attribute's name and value.
    bool putTextPair(const std::string& first, const std::string& second, std::string& error);
    bool countChild(std::string& error);
    bool writeElementBody(const std::vector<Attribute>& attributes, std::string& error);
    bool beginTemplateRoot(const std::string& tag, const std::string& name,
                           const std::vector<Attribute>& attributes, std::string& error);
    void putU8(uint8_t value);
    void putU16(uint16_t value);
    void putU32(uint32_t value);
    void patchU16(size_t pos, uint16_t value);
    void patchU32(size_t pos, uint32_t value);

    std::vector<std::string> texts;
    std::unordered_map<std::string, uint16_t> textIndex;
    std::vector<uint8_t> nodes;
    std::vector<COpenNode> openNodes;
    bool rootStarted = false;
};

} // namespace drl
