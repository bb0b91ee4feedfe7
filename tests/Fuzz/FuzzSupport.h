#pragma once
// Shared tooling of the fuzz targets: property checks that stop the run with
// a readable reason, error lists turned into text, and a per-process scratch
// folder for the readers that take files.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Core/CDualString.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"

namespace drl {
class CObject;
}

namespace drl::fuzz {

using Bytes = std::vector<std::uint8_t>;

// Prints the broken property and aborts, so that libFuzzer keeps the input.
[[noreturn]] void fail(const char* property, const char* file, int line);

#define DRL_FUZZ_CHECK(condition) ((condition) ? (void)0 : ::drl::fuzz::fail(#condition, __FILE__, __LINE__))

// Deletes an error list; true when there was one.
bool failed(CErrorList* errors);

// The units of a string, for comparisons of either width.
std::u16string unitsOf(const CDualString& text);

// True when no unit before the terminator is zero.
bool hasNoZeroUnit(const CDualString& text);

// The units of a text as its UTF-8 encoding keeps them: surrogate units
// have no UTF-8 form and are left out.
std::u16string encodableUnitsOf(const CDualString& text);

// A folder of this process below the system's temporary folder, made on first
// use and removed at exit; ends in "/".
const std::string& scratchFolder();

// Writes bytes to a file (replacing it); aborts when that fails.
void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size);

} // namespace drl::fuzz

namespace drl::fuzz {

// Registers the class table and makes the shared root, once per process.
void ensureRegistry();

// Registers the class table and builds the shared root from the embedded
// shared document (converters, templates), once per process. Use it instead
// of ensureRegistry in targets that need what the document defines.
void ensureSharedDocument();

// Adds a child of the class tag under parent, sets its attributes and builds
// it; aborts when that fails.
CObject* buildChild(CObject* parent, const char* tag, const char* name,
                    std::initializer_list<std::pair<const char*, const char*>> attrs);

// The bytes a writer left in a memory write buffer; aborts when it fails.
template <typename Write>
Bytes writtenBy(Write write);

// Reads data as a T (a preset or a bank: load and save) and puts its stable
// written form in out; false when data does not read. Names lose their
// surrogate units in the wire form, so two item names that differ only by
// them become one item when read back: the stable form is the one written
// from the read-back copy.
template <typename T>
bool stableWrittenForm(const std::uint8_t* data, std::size_t size, Bytes& out);

// Reads a stable written form as a T and writes it: the same bytes.
template <typename T>
void checkRewrites(const Bytes& written);

} // namespace drl::fuzz

namespace drl::fuzz {

template <typename Write>
Bytes writtenBy(Write write)
{
    CMemoryWriteBuffer buffer(2048);
    DRL_FUZZ_CHECK(!failed(write(buffer)));
    CByteBlock block;
    DRL_FUZZ_CHECK(!failed(buffer.takeData(block, true)));
    return Bytes(block.data(), block.data() + block.size());
}

} // namespace drl::fuzz

namespace drl::fuzz {

template <typename T>
bool stableWrittenForm(const std::uint8_t* data, std::size_t size, Bytes& out)
{
    CMemoryReader reader(data, size);
    T first;
    if (failed(first.load(reader)))
        return false;
    const Bytes once = writtenBy([&](COutputStream& stream) { return first.save(stream); });
    CMemoryReader again(once.data(), once.size());
    T second;
    DRL_FUZZ_CHECK(!failed(second.load(again)));
    out = writtenBy([&](COutputStream& stream) { return second.save(stream); });
    return true;
}

template <typename T>
void checkRewrites(const Bytes& written)
{
    CMemoryReader reader(written.data(), written.size());
    T read;
    DRL_FUZZ_CHECK(!failed(read.load(reader)));
    DRL_FUZZ_CHECK(writtenBy([&](COutputStream& stream) { return read.save(stream); }) == written);
}

} // namespace drl::fuzz
