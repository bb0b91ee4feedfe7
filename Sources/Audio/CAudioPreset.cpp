/*
 * Reads and writes a preset's data set: its name, the item count, then each item's name and
 * length-prefixed blob, walked in the tree map's order. While loading, each item name containing
 * non-ASCII units is sent through an in-memory write and read. That gives it the key it would also
 * get after any later save and load. readSizedBlock grows a blob in bounded steps, so a damaged
 * size fails at the end of the stream instead of reserving its full amount up front.
 * splitPresetName cuts the "id:name" form of a preset name.
 */
#include "Audio/CAudioPreset.h"

#include "Audio/ParamStreams.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"

namespace drl {

namespace {

// Bytes read at most in one step of a sized block before it grows again.
constexpr std::int32_t blockStep = 4096;

// Attaches this file's tag and the given line to an error list.
CErrorList* here(CErrorList* errors, int line)
{
    return addError(errors, "Sources/Audio/CAudioPreset", line, emptyString, emptyString);
}

// A name read from stored bytes in the form it keeps through any number of
// saves and loads: text with units beyond ASCII (from invalid UTF-8 too) is
// written and read back once.
CErrorList* normalizeName(CDualString& text)
{
    // The scan stops at the first unit of 0x80 or above; names made only of ASCII are returned
    // unchanged.
    bool ascii = true;
    for (int i = 0; ascii && i < text.length(); ++i)
        ascii = text.unitAt(i) < 0x80;
    if (ascii)
        return nullptr;
    // Writing with the buffer's string encoding and reading the bytes back replaces the text with
    // whatever form it takes after that round trip.
    CMemoryWriteBuffer buffer(256);
    CByteBlock bytes;
    CErrorList* errors = buffer.writeString(text);
    if (errors == nullptr)
        errors = buffer.takeData(bytes, true);
    if (errors != nullptr)
        return errors;
    CMemoryReader reader(bytes.data(), static_cast<std::uint64_t>(bytes.size()));
    return reader.readString(text);
}

} // namespace

CErrorList* readSizedBlock(CInputStream& in, CByteBlock& out)
{
    std::int32_t size = 0;
    if (CErrorList* errors = readCount(in, size))
        return errors;
    // out is cleared only after the size reads successfully; a failed read leaves out grown to
    // include the unfilled step.
    out.clear();
    std::int32_t have = 0;
    while (have < size) {
        // The step stays 4096 until more than 4096 bytes are read, then equals the bytes already
        // read: size 10000 reads 4096, 4096, 1808, and size 20000 reads 4096, 4096, 8192, 3616.
        const std::int32_t room = have > blockStep ? have : blockStep;
        const std::int32_t step = size - have < room ? size - have : room;
        out.resize(have + step);
        if (CErrorList* errors = in.read(out.data() + have, step))
            return errors;
        have += step;
    }
    return nullptr;
}

void CAudioPreset::assign(const CAudioPreset& other)
{
    // Guards self-assignment, which would otherwise copy the map onto itself.
    if (this == &other)
        return;
    name = other.name;
    items = other.items;
}

void CAudioPreset::clear()
{
    items.clear();
}

CErrorList* CAudioPreset::save(COutputStream& out) const
{
    CErrorList* errors = out.writeString(name);
    if (errors == nullptr)
        errors = writeInt(out, items.count());
    // Map iteration follows name order, which is the order the data set requires; the loop stops
    // at the first error.
    for (auto it = items.begin(); errors == nullptr && !it.isEnd(); ++it) {
        errors = out.writeString(it.key());
        if (errors == nullptr)
            errors = writeInt(out, it.value().size());
        // An empty blob writes only its size of 0.
        if (errors == nullptr && it.value().size() > 0)
            errors = out.write(it.value().data(), it.value().size());
    }
    return errors != nullptr ? here(errors, __LINE__) : nullptr;
}

CErrorList* CAudioPreset::load(CInputStream& in)
{
    // Items are cleared first, so on failure the preset holds only the items read before the
    // error.
    items.clear();
    CErrorList* errors = in.readString(name);
    std::int32_t count = 0;
    if (errors == nullptr)
        errors = readInt(in, count);
    // Every item takes at least its name length and blob size.
    if (errors == nullptr)
        errors = in.checkCountFits(count, 8);
    for (std::int32_t i = 0; errors == nullptr && i < count; ++i) {
        CDualString itemName;
        errors = in.readString(itemName);
        if (errors == nullptr)
            errors = normalizeName(itemName);
        if (errors == nullptr)
            errors = readSizedBlock(in, insertItem(itemName));
    }
    return errors != nullptr ? here(errors, __LINE__) : nullptr;
}

CByteBlock& CAudioPreset::insertItem(const CDualString& itemName)
{
    return items.findOrInsert(itemName)->value;
}

void splitPresetName(const CDualString& full, CDualString& id, CDualString& name)
{
    // "reg:Warm" gives id "reg" and name "Warm"; "a:b:c" splits at the first colon into "a" and
    // "b:c"; an empty string skips the search.
    const int colon = full.isEmpty() ? -1 : full.findChar(':', 0);
    if (colon < 0) {
        id.assign(emptyString);
        name.assign(full);
        return;
    }
    // rest is copied before id and name are assigned, so the split still works when full is the
    // same object as id.
    CDualString rest = full.mid(colon + 1, -1);
    id = full.mid(0, colon);
    name = rest;
}

} // namespace drl
