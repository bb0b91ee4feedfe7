// The host state chunk's byte form: reserved bytes and one tagged compressed
// block; short chunks hold no state, and damaged or foreign chunks fail with
// the reader's message and leave the content as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Audio/CAudioStateChunk.h"
#include "Support/TestStrings.h"
#include "Support/TestSupport.h"

namespace drl {
namespace {

using namespace test;

using Bytes = std::vector<std::uint8_t>;

class StateChunk : public BlockCountTest {
protected:
    static Bytes wrap(const std::string& content, bool isProgram, bool hostChunkForm)
    {
        // The content is wrapped in place, replacing the block's bytes with the chunk form.
        CByteBlock block(content.data(), static_cast<int>(content.size()));
        CErrorList* errors = CAudioStateChunk::wrap(block, isProgram, hostChunkForm);
        EXPECT_EQ(errors, nullptr) << message(errors);
        return Bytes(block.data(), block.data() + block.size());
    }

    // The first message of reading a chunk (empty on success) and its content
    // ("-" when it held none); the content starts as "before".
    static std::pair<std::string, std::string> unwrap(const void* data, std::int32_t size, bool isProgram,
                                                      bool hostChunkForm = true)
    {
        // The content starts as "before", so a failed read can be checked to leave it untouched.
        CByteBlock content("before", 6);
        bool hasContent = true;
        const std::string error = firstMessage(
            CAudioStateChunk::unwrap(data, size, isProgram, hostChunkForm, content, hasContent));
        const std::string text(reinterpret_cast<const char*>(content.data()), static_cast<std::size_t>(content.size()));
        if (!error.empty()) {
            EXPECT_EQ(text, "before") << "a failed read leaves the content";
        }
        // "-" stands for a read that reported no content, as opposed to empty content.
        return {error, hasContent ? text : "-"};
    }

    static std::pair<std::string, std::string> unwrap(const Bytes& chunk, bool isProgram, bool hostChunkForm = true)
    {
        return unwrap(chunk.data(), static_cast<std::int32_t>(chunk.size()), isProgram, hostChunkForm);
    }
};

TEST_F(StateChunk, ProgramsAndBanksComeBackInBothForms)
{
    const Bytes program = wrap("preset bytes", true, true);
    // In host form, 16 zero reserved bytes come first, then the four-byte tag "aprs".
    ASSERT_GT(program.size(), 28u);
    EXPECT_EQ(Bytes(program.begin(), program.begin() + 16), Bytes(16, 0));
    EXPECT_EQ(std::string(program.begin() + 16, program.begin() + 20), "aprs");
    EXPECT_EQ(unwrap(program, true), std::make_pair(std::string(), std::string("preset bytes")));

    Bytes foreignReserved = program;
    std::memset(foreignReserved.data(), 0xA5, 16);
    // Filling the 16 reserved bytes with 0xA5 still reads back, because they are skipped rather
    // than checked.
    EXPECT_EQ(unwrap(foreignReserved, true).second, "preset bytes") << "the reserved bytes are never examined";

    const Bytes bank = wrap("bank bytes", false, false);
    // Without the host form there are no reserved bytes, so the bank tag "abnk" starts at byte 0.
    EXPECT_EQ(std::string(bank.begin(), bank.begin() + 4), "abnk");
    EXPECT_EQ(unwrap(bank, false, false).second, "bank bytes");
    // Empty content round-trips as present but empty, unlike the "-" of a short chunk.
    EXPECT_EQ(unwrap(wrap("", false, true), false).second, "");
}

TEST_F(StateChunk, ShortChunksHoldNoState)
{
    const Bytes zeros(16, 0);
    // In host form, sizes of 16 or less, including negative ones, yield neither state nor error.
    for (const std::int32_t size : {0, 16, -1, -100000})
        EXPECT_EQ(unwrap(zeros.data(), size, true), std::make_pair(std::string(), std::string("-"))) << size;
    // A null pointer with a positive size also yields no state.
    EXPECT_EQ(unwrap(nullptr, 4096, true).second, "-") << "no bytes at all";
}

TEST_F(StateChunk, DamagedOrForeignChunksFailAndChangeNothing)
{
    const Bytes program = wrap(std::string(300, 'p'), true, true);
    Bytes badCheck = program;
    // In the bare form the length sits at byte 4 and its check at byte 8; host form puts
    // everything 16 bytes later, so byte 24 is the check's first byte.
    badCheck[24] ^= 1;
    // A declared length above the cap, with the check its four bytes need.
    Bytes hugeLength = wrap("x", true, false);
    const std::uint32_t declared = CInputStream::maxCompressedBytes + 1;
    std::memcpy(hugeLength.data() + 4, &declared, 4);
    // This is Adler-32 over the four length bytes (a from 1, b from 0, both modulo 65521), so the
    // check still matches and only the length cap can reject the chunk.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (int i = 4; i < 8; ++i) {
        a = (a + hugeLength[i]) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t check = b << 16 | a;
    std::memcpy(hugeLength.data() + 8, &check, 4);

    // A program chunk read as a bank fails on its tag.
    EXPECT_EQ(unwrap(program, false).first,
              "Invalid ID encountered when reading compressed data (expected 1802396257, read 1936879713).");
    EXPECT_EQ(unwrap(badCheck, true).first.rfind("Invalid CRC encountered when reading compressed data", 0), 0u);
    // Cutting the chunk to 40 bytes truncates the compressed stream, so the read must fail.
    EXPECT_NE(unwrap(Bytes(program.begin(), program.begin() + 40), true).first, "") << "truncated zlib stream";
    // Unlike the host form, the bare form reports an error for a negative size.
    EXPECT_NE(unwrap(program.data(), -5, true, false).first, "") << "a negative size reads no bytes";
    // The declared length is the cap plus one, 67108865 against 67108864.
    EXPECT_EQ(unwrap(hugeLength, true, false).first,
              "Compressed data length 67108865 exceeds the limit of 67108864 bytes.");
}

} // namespace
} // namespace drl
