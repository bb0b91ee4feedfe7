// Parameter data sets: descriptions, keyed items (text and raw), storage
// blocks and value blocks. The input's first byte picks the reader, the rest
// is the data set. One that reads is written, the written form read back and
// written again to the same bytes; a description that fails is left
// undefined. A storage takes the layout its data set's header names (when
// plausible), so that reads get past the layout check.
#include <cstring>

#include "Audio/CAudioParamDataItem.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Core/CMemoryReader.h"
#include "Fuzz/FuzzSupport.h"

using namespace drl;
using namespace drl::fuzz;

namespace {

// Reads a fresh T made by make, writes it, reads that back and writes again.
template <typename Make, typename Load, typename Save>
void checkRoundTrip(const std::uint8_t* data, std::size_t size, Make make, Load load, Save save)
{
    auto first = make();
    CMemoryReader reader(data, size);
    const bool ok = !failed(load(*first, reader));
    std::uint64_t position = 0;
    DRL_FUZZ_CHECK(!failed(reader.getPosition(position)) && position <= size);
    if (ok) {
        const Bytes written = writtenBy([&](COutputStream& out) { return save(*first, out); });
        auto second = make();
        CMemoryReader again(written.data(), written.size());
        DRL_FUZZ_CHECK(!failed(load(*second, again)));
        DRL_FUZZ_CHECK(writtenBy([&](COutputStream& out) { return save(*second, out); }) == written);
        delete second;
    }
    delete first;
}

std::int32_t int32At(const std::uint8_t* data, std::size_t size, std::size_t offset)
{
    std::uint32_t value = 0;
    if (offset + 4 <= size)
        std::memcpy(&value, data + offset, 4);
    return static_cast<std::int32_t>(value);
}

void checkStorage(const std::uint8_t* data, std::size_t size)
{
    CAudioParamLayout layout;
    const std::int32_t esize = int32At(data, size, 4);
    const std::int32_t dtype = int32At(data, size, 8);
    if (esize >= 1 && esize <= 16)
        layout.esize = esize;
    if (dtype >= 0 && dtype <= 2)
        layout.dtype = dtype;
    checkRoundTrip(
        data, size,
        [&] {
            auto* storage = new CAudioParamStorage();
            storage->setLayout(layout);
            return storage;
        },
        [](CAudioParamStorage& s, CInputStream& in) { return s.load(in); },
        [](CAudioParamStorage& s, COutputStream& out) { return s.save(out); });
}

template <typename T>
void checkItem(const std::uint8_t* data, std::size_t size)
{
    checkRoundTrip(
        data, size, [] { return new T(); }, [](CAudioParamDataItem& i, CInputStream& in) { return i.load(in); },
        [](CAudioParamDataItem& i, COutputStream& out) { return i.save(out); });
}

// A value block with the buffer its values point into.
struct CReceivedBlock : CCheckedObject {
    CAudioParamValueBlock block;
    CAudioParamValueBuffer buffer;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    ensureSharedDocument();
    const std::uint8_t* body = data + 1;
    const std::size_t bodySize = size - 1;
    switch (data[0] % 5) {
    case 0: {
        CAudioParamInfo info;
        CMemoryReader reader(body, bodySize);
        if (failed(info.load(reader))) {
            DRL_FUZZ_CHECK(!info.isDefined);
            return 0;
        }
        checkRoundTrip(
            body, bodySize, [] { return new CAudioParamInfo(); },
            [](CAudioParamInfo& i, CInputStream& in) { return i.load(in); },
            [](CAudioParamInfo& i, COutputStream& out) { return i.save(out); });
        break;
    }
    case 1:
        checkItem<CAudioParamDataItemString>(body, bodySize);
        break;
    case 2:
        checkItem<CAudioParamDataItemRaw>(body, bodySize);
        break;
    case 3:
        checkStorage(body, bodySize);
        break;
    default:
        checkRoundTrip(
            body, bodySize, [] { return new CReceivedBlock(); },
            [](CReceivedBlock& r, CInputStream& in) { return r.block.load(in, r.buffer); },
            [](CReceivedBlock& r, COutputStream& out) { return r.block.save(out); });
        break;
    }
    return 0;
}
