#pragma once
// Compiled documents: the decoded text table of one loaded document and the
// stored subtree of a run-time template.
//
// A compiled document is a table of unique UTF-8 texts followed by a tree of
// nodes that refer to the texts by 16-bit index (all integers little-endian,
// read byte by byte):
//   u32 N (number of texts), u32 P (size of the text pool),
//   N x u32 text offsets counted from offset 8, the texts (each NUL-ended),
//   u16 root tag, u16 root name, the root node.
// A node starts with a kind byte: 0 for an element (u16 attribute count,
// name/value index pairs, u16 child count, per child its u16 tag, u16 name
// and node), anything else for a content node (u16 tag, u32 length L, then L
// bytes holding the stored subtree: u16 tag, u16 name and an element node).
#include <atomic>
#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CDualString.h"
#include "Core/CInlineArray.h"

namespace drl {

// The texts of one loaded document, decoded once and shared by every template
// of the document through a reference count.
class CDocumentStrings : public CCheckedObject {
public:
    CDocumentStrings() = default;
    CDocumentStrings(const CDocumentStrings&) = delete;
    CDocumentStrings& operator=(const CDocumentStrings&) = delete;
    ~CDocumentStrings();

    // Decodes the N texts of a checked document. With inPlace the pool stays in
    // the document's memory; otherwise the pool is copied into a block owned here.
    void decode(const std::uint8_t* document, bool inPlace);

    // Text by index; the index was checked against stringCount when the document was.
    const CDualString& text(std::uint16_t index) const { return *strings[index]; }

    void addRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Gives back one reference and deletes the texts with the last one.
    static void release(CDocumentStrings* strings);

    // Templates of the shared tree are instantiated by every plug-in instance,
    // possibly on several threads at once, so the count is atomic.
    std::atomic<std::int32_t> refCount{1};
    std::int32_t stringCount = 0;
    const std::uint8_t* pool = nullptr; // offset 8 of the document
    std::uint8_t isInPlace = 1;         // 1: pool points into the resource and is not owned
    COwningArray<CDualString, 4> strings;
};

// The stored subtree of a run-time template, owned by the object read from
// the template's content node (CObject::content).
class CDocumentContent : public CCheckedObject {
public:
    static constexpr std::int32_t inlineSize = 32;

    CDocumentContent() = default;
    CDocumentContent(const CDocumentContent&) = delete;
    CDocumentContent& operator=(const CDocumentContent&) = delete;
    ~CDocumentContent();

    // Points at the subtree inside the loaded document.
    void referTo(const std::uint8_t* subtree);
    // Copies the subtree's bytes (inside this record when they fit).
    void copyFrom(const std::uint8_t* subtree, std::uint32_t size);

    std::uint8_t inlineBuffer[inlineSize] = {};
    std::uint8_t* buffer = nullptr;     // own copy; null when in place
    std::int32_t length = 0;            // size of the own copy; 0 when in place
    std::uint8_t isInPlace = 0;
    const std::uint8_t* data = nullptr; // first byte of the subtree (its u16 tag)
    CDualString tag;                    // registry tag of the template's root element
    CDocumentStrings* strings = nullptr;
};

// Little-endian integers at an unaligned position.
inline std::uint16_t readU16(const std::uint8_t* at)
{
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

inline std::uint32_t readU32(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Checks the structure of a whole compiled document of size bytes: header,
// text table and pool, every node (templates included) inside its bounds,
// every text index below N and a nesting depth the reader can follow. The
// reader reads only checked documents and so never leaves their bytes. On
// failure returns false with a short reason and the byte offset at fault.
bool checkDocument(const std::uint8_t* document, std::uint64_t size, const char*& reason, std::uint64_t& offset);

// Deepest nesting of nodes, templates included, that a document may have.
constexpr int maxDocumentDepth = 256;

} // namespace drl
