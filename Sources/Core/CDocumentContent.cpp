// Compiled documents: the shared text table, the stored subtrees of run-time
// templates and the structural check that every document passes before it
// is read.
#include "Core/CDocumentContent.h"

#include <cstring>

#include "Core/Allocator.h"

namespace drl {

// --- Texts --------------------------------------------------------------------

CDocumentStrings::~CDocumentStrings()
{
    // The pool is an owned block only when decode copied it (isInPlace 0); an in-place pool
    // belongs to the document.
    if (!isInPlace && pool != nullptr)
        freeBlock(const_cast<std::uint8_t*>(pool));
    // strings deletes the texts from the last to the first and frees its storage.
}

void CDocumentStrings::decode(const std::uint8_t* document, bool inPlace)
{
    // Nothing here checks bounds: the document must already have passed checkDocument, which
    // guarantees the table fits in the pool and each text ends inside it.
    const std::uint32_t count = readU32(document);
    const std::uint32_t poolSize = readU32(document + 4);
    if (inPlace) {
        // In place, the pool is the caller's memory and must outlive this object and every text
        // read through it.
        pool = document + 8;
        isInPlace = 1;
    } else {
        // Text offsets count from the pool's first byte, so the same offsets serve the copy
        // unchanged.
        auto* copy = static_cast<std::uint8_t*>(allocBlock(poolSize));
        std::memcpy(copy, document + 8, poolSize);
        pool = copy;
        isInPlace = 0;
    }
    stringCount = static_cast<std::int32_t>(count);
    strings.reserve(stringCount);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Entry i of the offset table is the u32 at pool + 4 * i; the text starts that many bytes
        // into the pool and runs to its NUL.
        const std::uint8_t* text = pool + readU32(pool + 4 * i);
        strings.push()->assignUtf8(reinterpret_cast<const char*>(text));
    }
}

void CDocumentStrings::release(CDocumentStrings* strings)
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference;
    // acq_rel makes the other holders' earlier work visible before the delete.
    if (strings != nullptr && strings->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete strings;
}

// --- Template subtrees --------------------------------------------------------

CDocumentContent::~CDocumentContent()
{
    // Each content record holds one reference on the shared texts; a null pointer is allowed.
    CDocumentStrings::release(strings);
    // When the copy fit, buffer points at inlineBuffer inside this record and must not be freed.
    if (buffer != nullptr && buffer != inlineBuffer)
        freeBlock(buffer);
}

void CDocumentContent::referTo(const std::uint8_t* subtree)
{
    // Only data is set: buffer stays null and length 0, and the referenced bytes must outlive this
    // record.
    isInPlace = 1;
    data = subtree;
}

void CDocumentContent::copyFrom(const std::uint8_t* subtree, std::uint32_t size)
{
    isInPlace = 0;
    // Up to 32 bytes are copied into inlineBuffer; for example a 20-byte subtree stays inline
    // while a 40-byte one gets its own block.
    buffer = size <= static_cast<std::uint32_t>(inlineSize) ? inlineBuffer
                                                             : static_cast<std::uint8_t*>(allocBlock(size));
    std::memcpy(buffer, subtree, size);
    length = static_cast<std::int32_t>(size);
    data = buffer;
}

// --- Structural check ---------------------------------------------------------

namespace {

// Walks the node tree recursively with a cursor passed by reference, each step consuming the bytes
// it checked; the first failure records its reason and its offset from the document's start and
// makes every caller return false.
class CDocumentChecker {
public:
    CDocumentChecker(const std::uint8_t* document, std::uint32_t textCount)
        : base(document), texts(textCount)
    {
    }

    // One node at cursor, which ends no later than end.
    bool node(const std::uint8_t*& cursor, const std::uint8_t* end, int depth)
    {
        // The limit bounds the recursion: the root is at depth 0 and each child or template root
        // is one level deeper.
        if (depth > maxDocumentDepth)
            return fail(cursor, "nesting too deep");
        if (!has(cursor, end, 1))
            return fail(cursor, "node cut short");
        // Kind 0 is an element; every other value is taken as a content node.
        const std::uint8_t kind = *cursor++;
        return kind == 0 ? element(cursor, end, depth) : content(cursor, end, depth);
    }

    const char* reason = nullptr;
    std::uint64_t offset = 0;

private:
    bool element(const std::uint8_t*& cursor, const std::uint8_t* end, int depth)
    {
        if (!has(cursor, end, 2))
            return fail(cursor, "attribute count cut short");
        const std::uint32_t attributeCount = readU16(cursor);
        cursor += 2;
        // All name/value pairs are bounds-checked at once (4 bytes per pair), so the loop below
        // reads indices without further checks.
        if (!has(cursor, end, 4ull * attributeCount))
            return fail(cursor, "attributes past the end");
        // Runs over 2 × attributeCount u16 indices, names and values alike, stepping 2 bytes each.
        for (std::uint32_t i = 0; i < 2 * attributeCount; ++i, cursor += 2) {
            if (!isText(cursor))
                return false;
        }
        if (!has(cursor, end, 2))
            return fail(cursor, "child count cut short");
        const std::uint32_t childCount = readU16(cursor);
        cursor += 2;
        // Children have no size up front; each child's prefix and node check their own bounds
        // against end.
        for (std::uint32_t i = 0; i < childCount; ++i) {
            if (!prefix(cursor, end) || !node(cursor, end, depth + 1))
                return false;
        }
        return true;
    }

    bool content(const std::uint8_t*& cursor, const std::uint8_t* end, int depth)
    {
        // Six bytes: the u16 tag followed by the u32 length L.
        if (!has(cursor, end, 6))
            return fail(cursor, "template header cut short");
        if (!isText(cursor))
            return false;
        const std::uint32_t length = readU32(cursor + 2);
        cursor += 6;
        if (!has(cursor, end, length))
            return fail(cursor, "template past the end");
        // The subtree's walk is bounded by its own L bytes, so a template cannot reach into the
        // node that follows it.
        const std::uint8_t* subtreeEnd = cursor + length;
        if (!prefix(cursor, subtreeEnd))
            return false;
        // An instance reads the root's attributes and children separately, so
        // the root must be an element.
        if (!has(cursor, subtreeEnd, 1) || *cursor != 0)
            return fail(cursor, "template root is not an element");
        if (!node(cursor, subtreeEnd, depth + 1))
            return false;
        // The cursor jumps to the declared end, so bytes after the root element but inside L are
        // skipped.
        cursor = subtreeEnd;
        return true;
    }

    // The tag and name indices before a child's node.
    bool prefix(const std::uint8_t*& cursor, const std::uint8_t* end)
    {
        if (!has(cursor, end, 4))
            return fail(cursor, "child header cut short");
        if (!isText(cursor) || !isText(cursor + 2))
            return false;
        cursor += 4;
        return true;
    }

    bool isText(const std::uint8_t* at)
    {
        // On a bad index fail records it and returns false, which the || passes on.
        return readU16(at) < texts || fail(at, "text index out of range");
    }

    static bool has(const std::uint8_t* cursor, const std::uint8_t* end, std::uint64_t count)
    {
        // The 64-bit count lets callers pass products such as 4 × attributeCount without wrapping.
        return static_cast<std::uint64_t>(end - cursor) >= count;
    }

    bool fail(const std::uint8_t* at, const char* why)
    {
        reason = why;
        // Offsets are counted from the document's first byte, not from the current node.
        offset = static_cast<std::uint64_t>(at - base);
        return false;
    }

    const std::uint8_t* base;
    std::uint32_t texts;
};

// Offset in the pool of its last zero byte; -1 when there is none.
std::int64_t lastZeroInPool(const std::uint8_t* pool, std::uint32_t size)
{
    // Scans from the end. A text whose start lies at or before this byte meets a NUL no later than
    // here, so it ends inside the pool.
    for (std::int64_t i = static_cast<std::int64_t>(size) - 1; i >= 0; --i) {
        if (pool[i] == 0)
            return i;
    }
    return -1;
}

} // namespace

bool checkDocument(const std::uint8_t* document, std::uint64_t size, const char*& reason, std::uint64_t& offset)
{
    reason = nullptr;
    offset = 0;
    // The header is the two u32 fields N and P.
    if (size < 8) {
        reason = "header cut short";
        return false;
    }
    const std::uint32_t count = readU32(document);
    const std::uint32_t poolSize = readU32(document + 4);
    // In 64 bits: with 32-bit arithmetic, N = 0x40000000 would give 4 × N = 0 and pass.
    if (4ull * count > poolSize) {
        reason = "text table larger than the text pool";
        return false;
    }
    // 8ull keeps a pool size near 2^32 from wrapping the sum below size.
    if (8ull + poolSize > size) {
        reason = "text pool past the end";
        offset = 4;
        return false;
    }
    const std::uint8_t* pool = document + 8;
    const std::int64_t lastZero = lastZeroInPool(pool, poolSize);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t start = readU32(pool + 4 * i);
        // Only each text's start is checked; lastZero alone guarantees the terminator.
        if (static_cast<std::int64_t>(start) > lastZero) {
            reason = "text does not end inside the text pool";
            offset = 8 + 4ull * i;
            return false;
        }
    }
    // The root's u16 tag and u16 name follow the pool; the cursor skips those 4 bytes to reach the
    // root node.
    const std::uint8_t* cursor = pool + poolSize;
    const std::uint8_t* end = document + size;
    if (end - cursor < 4) {
        reason = "root header cut short";
        offset = 8ull + poolSize;
        return false;
    }
    cursor += 4;
    // The number of texts is the bound for every index that the walk checks.
    CDocumentChecker checker(document, count);
    if (!checker.node(cursor, end, 0)) {
        reason = checker.reason;
        offset = checker.offset;
        return false;
    }
    return true;
}

} // namespace drl
