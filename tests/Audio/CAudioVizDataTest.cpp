// Visualisation records: their body formats, frames written and read back,
// skipped frames of unknown types and frames cut short.
#include "Audio/CAudioVizData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Core/CInlineBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Support/TestStrings.h"
#include "Support/TestSupport.h"

namespace drl {
namespace {

using namespace test;

using Bytes = std::vector<std::uint8_t>;

// Moves what the buffer holds into a byte block and copies it into a vector. A null error list
// counts as success; on failure the EXPECT reports it, and the vector may still come back short or
// empty.
Bytes takeBytes(CMemoryWriteBuffer& buffer)
{
    CByteBlock block;
    EXPECT_EQ(buffer.takeData(block, false), nullptr);
    return Bytes(block.data(), block.data() + block.size());
}

// Serialises only the record's body, with no type or size header, into a buffer created with 2048.
// The sizes checked below all hang on this body-only form.
Bytes bodyOf(CAudioVizData& record)
{
    CMemoryWriteBuffer body(2048);
    EXPECT_EQ(record.write(body), nullptr);
    return takeBytes(body);
}

// A frame with the given type and size field around a body.
Bytes frame(std::uint32_t type, std::uint32_t size, const Bytes& body)
{
    // Writes type, then size, each as four little-endian bytes, since byte i is v >> 8·i; size 40
    // becomes 40, 0, 0, 0. The header is always 8 bytes, which is why the consumed counts below
    // are 8 plus the body.
    Bytes out;
    for (std::uint32_t v : {type, size})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes frameOf(CAudioVizData& record)
{
    const Bytes body = bodyOf(record);
    // Uses the record's own type and the true body length, so the frame is the well-formed input
    // that readRecord should accept.
    return frame(record.type, static_cast<std::uint32_t>(body.size()), body);
}

class VizData : public BlockCountTest {
protected:
    // readRecord on the bytes; the error text ("" on success) and the bytes consumed.
    static std::string readFrom(const Bytes& bytes, CAudioVizData*& slot, std::uint64_t* consumed = nullptr)
    {
        CMemoryReader reader(bytes.data(), bytes.size());
        // readRecord may replace what slot points to; firstMessage yields "" when no error list
        // comes back.
        const std::string error = firstMessage(CAudioVizData::readRecord(reader, slot));
        if (consumed != nullptr) {
            // The reader's position after the call is the number of bytes taken from the frame. It
            // is only fetched when the caller asks for it.
            EXPECT_EQ(reader.getPosition(*consumed), nullptr);
        }
        return error;
    }

    static void fillCommon(CAudioVizData& record)
    {
        // Negative and multi-byte values make byte order and sign visible in the body: -1 is
        // written as four 0xFF bytes and 0xABCD as CD AB 00 00.
        record.selector = -1;
        record.subId = 7;
        record.extra = 0xABCD;
        record.time = 1.25;
        record.id = -3;
    }

    static void expectCommon(const CAudioVizData& record)
    {
        EXPECT_EQ(record.selector, -1);
        EXPECT_EQ(record.subId, 7);
        EXPECT_EQ(record.extra, 0xABCDu);
        EXPECT_EQ(record.time, 1.25);
        EXPECT_EQ(record.id, -3);
    }
};

TEST_F(VizData, EveryRecordComesBackFromItsFrame)
{
    CAudioVizDataMeter meter;
    fillCommon(meter);
    meter.value0 = 11;
    meter.value1 = 12;
    CAudioVizDataInfo info;
    fillCommon(info);
    info.text = u"Gain \u00e9\u4e2d";
    info.value = 99;
    CAudioVizDataRGB rgb;
    fillCommon(rgb);
    rgb.red = 1;
    rgb.green = 2;
    rgb.blue = 3;
    EXPECT_EQ(bodyOf(meter).size(), 40u);
    EXPECT_EQ(bodyOf(rgb).size(), 48u);
    EXPECT_EQ(bodyOf(info).size(), 32u + 10u);
    // The body starts with selector, subId and extra as 32-bit little-endian fields in that order:
    // FF FF FF FF, 07 00 00 00, CD AB 00 00.
    const Bytes common = bodyOf(meter);
    EXPECT_EQ(Bytes(common.begin(), common.begin() + 12),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0xCD, 0xAB, 0, 0}));

    // The slot starts out holding a record of another type, and the same slot is reused for three
    // reads. Only the last record is deleted here, so each read must release the record it
    // replaces.
    CAudioVizData* slot = new CAudioVizDataRGB();
    ASSERT_EQ(readFrom(frameOf(meter), slot), "");
    auto* readMeter = dynamic_cast<CAudioVizDataMeter*>(slot);
    ASSERT_NE(readMeter, nullptr);
    expectCommon(*readMeter);
    EXPECT_EQ(readMeter->value0, 11u);
    EXPECT_EQ(readMeter->value1, 12u);

    ASSERT_EQ(readFrom(frameOf(info), slot), "");
    auto* readInfo = dynamic_cast<CAudioVizDataInfo*>(slot);
    ASSERT_NE(readInfo, nullptr);
    expectCommon(*readInfo);
    EXPECT_TRUE(readInfo->text.isWide());
    EXPECT_EQ(CDualString::compare(readInfo->text, info.text), 0);
    EXPECT_EQ(readInfo->value, 99u);

    ASSERT_EQ(readFrom(frameOf(rgb), slot), "");
    auto* readRgb = dynamic_cast<CAudioVizDataRGB*>(slot);
    ASSERT_NE(readRgb, nullptr);
    EXPECT_EQ(readRgb->blue, 3u);
    delete slot;
}

TEST_F(VizData, SpectrumKeepsUpToFourElementsInline)
{
    // The counts sit around an inline limit of four: 0 and 4 must read back inline, 5 must not.
    for (std::int32_t count : {0, 4, 5}) {
        CAudioVizDataSpectrum spectrum;
        ASSERT_TRUE(spectrum.setBinCount(count));
        for (std::int32_t i = 0; i < count; ++i)
            spectrum.bins[i] = static_cast<std::uint64_t>(100 + i);
        spectrum.value0 = 5;
        spectrum.number0 = 6;
        spectrum.number1 = 7;
        spectrum.value1 = 8;
        // The body is a fixed 52 bytes plus 8 per 64-bit bin; for example, count 5 gives 92.
        EXPECT_EQ(bodyOf(spectrum).size(), static_cast<std::size_t>(52 + 8 * count));
        CAudioVizData* slot = nullptr;
        ASSERT_EQ(readFrom(frameOf(spectrum), slot), "") << count;
        auto* read = dynamic_cast<CAudioVizDataSpectrum*>(slot);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->binCount, count);
        EXPECT_EQ(read->isInline(), count <= 4);
        for (std::int32_t i = 0; i < count; ++i)
            EXPECT_EQ(read->bins[i], static_cast<std::uint64_t>(100 + i));
        EXPECT_EQ(read->value1, 8u);
        delete slot;
    }
}

TEST_F(VizData, FramesOfOtherTypesAreSkippedBySize)
{
    const struct {
        std::uint32_t type;
        Bytes body;
    } cases[] = {{2, {1, 2, 3}}, {5, {1, 2, 3}}, {77, {}}, {9, Bytes(40, 0)}};
    for (const auto& c : cases) {
        CAudioVizData* slot = new CAudioVizDataMeter();
        std::uint64_t consumed = 0;
        Bytes bytes = frame(c.type, static_cast<std::uint32_t>(c.body.size()), c.body);
        // One byte past the frame must stay unread: consumed has to equal 8 plus the body, not
        // include 0xEE.
        bytes.push_back(0xEE);
        EXPECT_EQ(readFrom(bytes, slot, &consumed), "") << c.type;
        EXPECT_EQ(slot, nullptr) << "the old record is destroyed";
        EXPECT_EQ(consumed, 8 + c.body.size());
    }

    // A known type ignores its size field and reads its own body.
    CAudioVizDataMeter meter;
    CAudioVizData* slot = nullptr;
    std::uint64_t consumed = 0;
    // Type 0 with a size field of 0 still takes the meter's 40-byte body: 8 + 40 = 48 bytes are
    // consumed.
    EXPECT_EQ(readFrom(frame(0, 0, bodyOf(meter)), slot, &consumed), "");
    EXPECT_EQ(consumed, 48u);
    delete slot;
}

TEST_F(VizData, BrokenFramesFailAndLeaveTheSlotAsItWas)
{
    CAudioVizDataSpectrum spectrum;
    // Six bins exceed the inline four; memset clears all 48 bytes (6 × 8) so the body is fully
    // defined.
    ASSERT_TRUE(spectrum.setBinCount(6));
    std::memset(spectrum.bins, 0, 48);
    Bytes cut = frameOf(spectrum);
    // Dropping the last 10 bytes cuts into the final bins, leaving the count intact but its data
    // short.
    cut.resize(cut.size() - 10);
    Bytes negative = frameOf(spectrum);
    // The count sits 24 bytes into the body, after the 8-byte header. It reads 06 00 00 00; making
    // the first and last bytes 0xFF gives FF 00 00 FF, that is 0xFF0000FF, or -16776961 as a
    // signed 32-bit value.
    negative[8 + 24] = 0xFF;
    negative[8 + 27] = 0xFF; // count 0xFF0000FF: negative
    Bytes unbacked = frameOf(spectrum);
    const std::int32_t most = CAudioVizDataSpectrum::maxBins;
    // A count at the allowed maximum with only six bins of data behind it must fail on running out
    // of data.
    std::memcpy(&unbacked[8 + 24], &most, 4);
    const struct {
        const char* what;
        Bytes bytes;
        std::string error;
    } cases[] = {
        {"header cut short", Bytes{0, 0, 0, 0, 40, 0}, "Premature end of memory resource"},
        {"body cut short", cut, "Premature end of memory resource"},
        {"skipped body cut short", frame(9, 5, {1, 2}), "Premature end of memory resource"},
        {"negative element count", negative, "Invalid spectrum element count -16776961."},
        {"skip size of 2^31", frame(9, 0x80000000u, {}), "Record size 2147483648 too large."},
        // Sizes far beyond the data fail before memory is claimed for them.
        {"largest skip size", frame(9, 0x7FFFFFFFu, {1, 2}), "Premature end of memory resource"},
        {"largest element count", unbacked, "Premature end of memory resource"},
    };
    for (const auto& c : cases) {
        CAudioVizData* kept = new CAudioVizDataRGB();
        CAudioVizData* slot = kept;
        // rfind(..., 0) == 0 checks that the message starts with the expected text. Any failure
        // must leave the slot pointing at the record it held, not null and not replaced.
        EXPECT_EQ(readFrom(c.bytes, slot).rfind(c.error, 0), 0u) << c.what;
        EXPECT_EQ(slot, kept) << c.what;
        delete slot;
    }
}

} // namespace
} // namespace drl
