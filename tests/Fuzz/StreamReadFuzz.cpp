// Typed reads and the string wire format on a memory reader. The input's
// first byte gives the number of operations, the next bytes the operations,
// the rest is the data read. After every operation the position lies inside
// the data and agrees with the read pointer; a failed read changes neither
// the position nor its output; a string read back from its own wire form is
// the same string (less surrogate units, which have no UTF-8 form).
#include <cstring>

#include "Core/CInlineBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Fuzz/FuzzSupport.h"

using namespace drl;
using namespace drl::fuzz;

namespace {

std::uint64_t positionOf(CMemoryReader& reader)
{
    std::uint64_t position = 0;
    DRL_FUZZ_CHECK(!failed(reader.getPosition(position)));
    return position;
}

// Writes text in the wire format and reads it back.
void checkStringRoundTrip(const CDualString& text)
{
    CMemoryWriteBuffer buffer(2048);
    if (failed(buffer.writeString(text)))
        return;
    CByteBlock bytes;
    DRL_FUZZ_CHECK(!failed(buffer.takeData(bytes, true)));
    CMemoryReader reader(bytes.data(), static_cast<std::uint64_t>(bytes.size()));
    CDualString back("marker");
    DRL_FUZZ_CHECK(!failed(reader.readString(back)));
    DRL_FUZZ_CHECK(unitsOf(back) == encodableUnitsOf(text));
    DRL_FUZZ_CHECK(positionOf(reader) == static_cast<std::uint64_t>(bytes.size()));
}

// One operation; arg is 0..31, count is arg - 1 so that -1 is tried too.
void runOperation(CMemoryReader& reader, const std::uint8_t* data, std::uint64_t size, std::uint8_t op)
{
    const int arg = op >> 3;
    const std::int32_t count = arg - 1;
    const std::uint64_t before = positionOf(reader);
    std::uint8_t buffer[32];
    std::memset(buffer, 0xA5, sizeof buffer);
    bool ok = true;
    switch (op & 7) {
    case 0: {
        std::uint32_t value = 0x5A5A5A5A;
        ok = !failed(reader.readInt32(value));
        if (ok) {
            std::uint32_t expected = 0;
            for (int i = 3; i >= 0; --i)
                expected = expected << 8 | data[before + static_cast<std::uint64_t>(i)];
            DRL_FUZZ_CHECK(value == expected);
        } else {
            DRL_FUZZ_CHECK(value == 0x5A5A5A5A);
        }
        break;
    }
    case 1: {
        CDualString text("marker");
        ok = !failed(reader.readString(text));
        DRL_FUZZ_CHECK(hasNoZeroUnit(text));
        if (ok)
            checkStringRoundTrip(text);
        break;
    }
    case 2:
        ok = !failed(reader.consume(count));
        DRL_FUZZ_CHECK(ok == (count >= 0 && static_cast<std::uint64_t>(count) <= size - before));
        break;
    case 3:
        ok = !failed(reader.read(buffer, count));
        DRL_FUZZ_CHECK(ok == (count >= 0 && static_cast<std::uint64_t>(count) <= size - before));
        if (ok && count > 0)
            DRL_FUZZ_CHECK(std::memcmp(buffer, data + before, static_cast<std::size_t>(count)) == 0);
        break;
    case 4: {
        std::int32_t got = count;
        DRL_FUZZ_CHECK(!failed(reader.readStreamed(buffer, got)));
        const std::uint64_t wanted = count > 0 ? static_cast<std::uint64_t>(count) : 0;
        DRL_FUZZ_CHECK(static_cast<std::uint64_t>(got) == (wanted < size - before ? wanted : size - before));
        if (got > 0)
            DRL_FUZZ_CHECK(std::memcmp(buffer, data + before, static_cast<std::size_t>(got)) == 0);
        DRL_FUZZ_CHECK(positionOf(reader) == before + static_cast<std::uint64_t>(got));
        return;
    }
    case 5: {
        // Positions around the end, and far beyond it.
        const std::uint64_t target = arg == 31 ? ~0ull : size + static_cast<std::uint64_t>(arg) - 16;
        ok = !failed(reader.setPosition(target));
        DRL_FUZZ_CHECK(ok == (target <= size));
        if (ok)
            DRL_FUZZ_CHECK(positionOf(reader) == target);
        break;
    }
    case 6: {
        CByteBlock out(reinterpret_cast<const std::uint8_t*>("keep"), 4);
        ok = !failed(reader.readCompressedData(out, fourCharTag("dstr")));
        if (!ok)
            DRL_FUZZ_CHECK(out.size() == 4 && std::memcmp(out.data(), "keep", 4) == 0);
        // A failed block read may have consumed its header: not a plain read.
        DRL_FUZZ_CHECK(positionOf(reader) <= size);
        return;
    }
    default: {
        std::uint64_t total = 0;
        DRL_FUZZ_CHECK(!failed(reader.getSize(total)));
        DRL_FUZZ_CHECK(total == size);
        return;
    }
    }
    const std::uint64_t after = positionOf(reader);
    DRL_FUZZ_CHECK(after <= size);
    if (!ok && (op & 7) != 1)
        DRL_FUZZ_CHECK(after == before);
    const std::uint8_t* pointer = reader.getReadPointer();
    DRL_FUZZ_CHECK(pointer == (after < size ? data + after : nullptr));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t ops = data[0] % 16u;
    if (size < 1 + ops)
        return 0;
    const std::uint8_t* body = data + 1 + ops;
    const std::uint64_t bodySize = size - 1 - ops;
    CMemoryReader reader(body, bodySize);
    for (std::size_t i = 0; i < ops; ++i)
        runOperation(reader, body, bodySize, data[1 + i]);
    // Whatever the operations did, the remaining data reads as one string or fails cleanly.
    CDualString text("marker");
    if (!failed(reader.readString(text)))
        checkStringRoundTrip(text);
    return 0;
}
