// Writing and reading one compressed block of the size of a parameter bank.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Core/CErrorList.h"
#include "Core/CInlineBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/Streams.h"

namespace {

using namespace drl;

// The same tag is used for writing and for reading, so the read benchmark decodes exactly the
// block that the write path produces.
constexpr std::uint32_t tagAbnk = fourCharTag("abnk");

// Bank-like content: records of a parameter name and a value.
CByteBlock bankData(int size)
{
    static const char* const names[] = {"delay-left", "delay-right", "gain-1", "gain-2",
                                        "low-pass",   "high-pass",   "width",  "output"};
    // A fixed seed makes the content identical on every call, so both benchmarks work on the same
    // bytes for a given size.
    std::mt19937 random(9900);
    CByteBlock block;
    block.resize(size);
    for (int at = 0; at < size;) {
        const char* name = names[random() % 8];
        const double value = static_cast<double>(random() % 1000) / 1000.0;
        // Each 32-byte record holds the zero-padded name from offset 0 and the double's bytes at
        // offset 24. The longest name has 11 characters, so it always ends before the value.
        std::uint8_t record[32] = {};
        const std::size_t length = std::strlen(name);
        std::memcpy(record, name, length);
        std::memcpy(record + 24, &value, sizeof value);
        // The last record is cut short when the size is not a multiple of 32. For example, 9900 =
        // 309 × 32 + 12, so the final piece copies only 12 bytes.
        const int piece = std::min(size - at, 32);
        std::memcpy(block.data() + at, record, static_cast<std::size_t>(piece));
        at += piece;
    }
    return block;
}

std::vector<std::uint8_t> compressed(const CByteBlock& data)
{
    CMemoryWriteBuffer buffer(2048);
    // The caller owns the returned error list and deletes it here. Deleting a null pointer does
    // nothing.
    delete buffer.writeCompressedData(data, tagAbnk);
    CByteBlock bytes;
    delete buffer.takeData(bytes, false);
    return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

void BM_WriteCompressedBlock(benchmark::State& state)
{
    const CByteBlock data = bankData(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new buffer is made on each pass, so the timing includes creating it and no output
        // builds up across passes.
        CMemoryWriteBuffer buffer(2048);
        CErrorList* error = buffer.writeCompressedData(data, tagAbnk);
        if (error) {
            delete error;
            state.SkipWithError("write failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.size());
    }
    // The byte count uses the uncompressed size, so write and read report throughput in the same
    // source bytes.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ReadCompressedBlock(benchmark::State& state)
{
    // Compression runs once, outside the timed loop, so only decoding is timed.
    const std::vector<std::uint8_t> block = compressed(bankData(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        CMemoryReader reader(block.data(), block.size());
        CByteBlock out;
        CErrorList* error = reader.readCompressedData(out, tagAbnk);
        if (error) {
            delete error;
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// 9900 bytes: the factory bank; 256 KB: a large user bank.
BENCHMARK(BM_WriteCompressedBlock)->Arg(9900)->Arg(256 * 1024);
BENCHMARK(BM_ReadCompressedBlock)->Arg(9900)->Arg(256 * 1024);

} // namespace

BENCHMARK_MAIN();
