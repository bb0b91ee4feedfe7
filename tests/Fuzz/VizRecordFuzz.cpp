// Visualisation records. The input is read as frames, one after the other,
// into one slot until a frame fails or the data ends. A failed frame leaves
// the slot's record where and as it was; the position stays inside the data;
// a record that reads is framed again and reads back to the same bytes.
#include "Audio/CAudioVizData.h"
#include "Core/CMemoryReader.h"
#include "Fuzz/FuzzSupport.h"

using namespace drl;
using namespace drl::fuzz;

namespace {

// The record as a frame: type, body size, body.
Bytes frameOf(CAudioVizData& record)
{
    const Bytes body = writtenBy([&](COutputStream& out) { return record.write(out); });
    return writtenBy([&](COutputStream& out) {
        CErrorList* errors = out.writeInt32(record.type);
        if (errors == nullptr)
            errors = out.writeInt32(static_cast<std::uint32_t>(body.size()));
        if (errors == nullptr)
            errors = out.write(body.data(), static_cast<std::int32_t>(body.size()));
        return errors;
    });
}

void checkRoundTrip(CAudioVizData& record)
{
    const Bytes frame = frameOf(record);
    CMemoryReader reader(frame.data(), frame.size());
    CAudioVizData* back = nullptr;
    DRL_FUZZ_CHECK(!failed(CAudioVizData::readRecord(reader, back)));
    DRL_FUZZ_CHECK(back != nullptr && back->type == record.type);
    DRL_FUZZ_CHECK(frameOf(*back) == frame);
    delete back;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CMemoryReader reader(data, size);
    auto* marker = new CAudioVizDataRGB();
    marker->red = 0x1234;
    CAudioVizData* slot = marker;
    const Bytes markerFrame = frameOf(*marker);
    std::uint64_t position = 0;
    while (position < size) {
        CAudioVizData* const before = slot;
        const Bytes beforeFrame = before != nullptr ? frameOf(*before) : Bytes();
        const bool ok = !failed(CAudioVizData::readRecord(reader, slot));
        DRL_FUZZ_CHECK(!failed(reader.getPosition(position)));
        DRL_FUZZ_CHECK(position <= size);
        if (!ok) {
            DRL_FUZZ_CHECK(slot == before);
            if (slot != nullptr)
                DRL_FUZZ_CHECK(frameOf(*slot) == beforeFrame);
            break;
        }
        if (slot != nullptr)
            checkRoundTrip(*slot);
    }
    if (slot == marker)
        DRL_FUZZ_CHECK(frameOf(*slot) == markerFrame);
    delete slot;
    return 0;
}
