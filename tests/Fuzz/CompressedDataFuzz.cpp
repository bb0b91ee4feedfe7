// Compressed blocks and the zip streams under them. The input is read as one
// block (tag "aprs"), as a raw zlib stream through CInputZipStream, and is
// itself written as a block and as a zlib stream and read back. A failed
// block read leaves its output as it was and the reader inside the data; a
// block that reads is written again and reads back the same.
#include <cstring>

#include "Core/CInlineBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/ZipStreams.h"
#include "Fuzz/FuzzSupport.h"

using namespace drl;
using namespace drl::fuzz;

namespace {

constexpr std::uint32_t tag = fourCharTag("aprs");

bool sameBytes(const CByteBlock& block, const std::uint8_t* data, std::size_t size)
{
    return static_cast<std::size_t>(block.size()) == size && (size == 0 || std::memcmp(block.data(), data, size) == 0);
}

std::uint64_t positionOf(CMemoryReader& reader)
{
    std::uint64_t position = 0;
    DRL_FUZZ_CHECK(!failed(reader.getPosition(position)));
    return position;
}

// Writes data as one block and reads it back.
void checkBlockRoundTrip(const std::uint8_t* data, std::size_t size)
{
    CMemoryWriteBuffer buffer(2048);
    const CByteBlock source(data, static_cast<int>(size));
    DRL_FUZZ_CHECK(!failed(buffer.writeCompressedData(source, tag)));
    CByteBlock block;
    DRL_FUZZ_CHECK(!failed(buffer.takeData(block, true)));
    CMemoryReader reader(block.data(), static_cast<std::uint64_t>(block.size()));
    CByteBlock back;
    DRL_FUZZ_CHECK(!failed(reader.readCompressedData(back, tag)));
    DRL_FUZZ_CHECK(sameBytes(back, data, size));
    DRL_FUZZ_CHECK(positionOf(reader) == static_cast<std::uint64_t>(block.size()));
}

void readAsBlock(const std::uint8_t* data, std::size_t size)
{
    CMemoryReader reader(data, size);
    CByteBlock out(reinterpret_cast<const std::uint8_t*>("keep"), 4);
    if (failed(reader.readCompressedData(out, tag))) {
        DRL_FUZZ_CHECK(sameBytes(out, reinterpret_cast<const std::uint8_t*>("keep"), 4));
        DRL_FUZZ_CHECK(positionOf(reader) <= size);
        return;
    }
    DRL_FUZZ_CHECK(positionOf(reader) <= size);
    checkBlockRoundTrip(out.data(), static_cast<std::size_t>(out.size()));
}

// Inflates the input in pieces of growing size until it fails, ends or has
// given 1 MB.
void readAsZipStream(const std::uint8_t* data, std::size_t size)
{
    CMemoryReader reader(data, size);
    CInputZipStream zip;
    if (failed(zip.open(reader)))
        return;
    std::uint8_t piece[4096];
    std::int32_t total = 0;
    for (std::int32_t count = 1; total < (1 << 20); count = count * 2 % 4093 + 1) {
        if (failed(zip.read(piece, count)))
            break;
        total += count;
    }
    delete zip.readEnd();
    delete zip.close();
    DRL_FUZZ_CHECK(positionOf(reader) <= size);
}

// Deflates the input through the zip stream in pieces and inflates it back.
void checkZipRoundTrip(const std::uint8_t* data, std::size_t size)
{
    CMemoryWriteBuffer buffer(2048);
    {
        COutputZipStream zip;
        DRL_FUZZ_CHECK(!failed(zip.open(buffer, static_cast<std::int32_t>(size % 11) - 1)));
        std::size_t done = 0;
        for (std::size_t piece = 1; done < size; piece = piece * 3 % 1000 + 1) {
            const std::size_t count = piece < size - done ? piece : size - done;
            DRL_FUZZ_CHECK(!failed(zip.write(data + done, static_cast<std::int32_t>(count))));
            done += count;
        }
        DRL_FUZZ_CHECK(!failed(zip.close()));
    }
    CByteBlock stream;
    DRL_FUZZ_CHECK(!failed(buffer.takeData(stream, true)));
    CMemoryReader reader(stream.data(), static_cast<std::uint64_t>(stream.size()));
    CInputZipStream zip;
    DRL_FUZZ_CHECK(!failed(zip.open(reader)));
    CByteBlock back;
    back.resize(static_cast<int>(size));
    DRL_FUZZ_CHECK(!failed(zip.read(back.data(), static_cast<std::int32_t>(size))));
    DRL_FUZZ_CHECK(!failed(zip.readEnd()));
    DRL_FUZZ_CHECK(!failed(zip.close()));
    DRL_FUZZ_CHECK(sameBytes(back, data, size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readAsBlock(data, size);
    readAsZipStream(data, size);
    checkBlockRoundTrip(data, size);
    checkZipRoundTrip(data, size);
    return 0;
}
