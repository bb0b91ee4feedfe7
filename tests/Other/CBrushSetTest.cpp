/*
 * Builds brush set files byte by byte with FileBytes and reads them back through the shared
 * helpers, either from memory or from a file. The tests check which scale variant each brush keeps
 * and whether its dab bytes are borrowed from the input or owned. They also check that the writer
 * reproduces the sample exactly, and that truncated or damaged files fail with a message and leave
 * no brushes.
 */
#include "Other/CBrushSet.h"

#include <gtest/gtest.h>

#include "Other/DataSetTestSupport.h"
#include "Support/TestSupport.h"

namespace drl {
namespace {

using namespace test;

class CBrushSetTest : public BlockCountTest {};

// A brush of b = 1 with variants at 0.8, 1.0 and 1.25 of dab sizes 2, 3 and
// 4, each dab byte holding the dab size; then a brush without variants.
Bytes sampleBrushes()
{
    FileBytes f;
    // The two leading words are followed by the first brush: width 2.5, sub-pixel bits 1 and a
    // count of three scales. Each variant then gives its dab size n, a centre of n/2, a block
    // length of n*n*4 and that many bytes.
    f.u32(1).u32(2).f64(2.5).u32(1).u32(3).f64(0.8).f64(1.0).f64(1.25);
    for (std::uint32_t n : {2u, 3u, 4u})
        f.u32(n).f64(n / 2.0).u32(n * n * 4).fill(n * n * 4, static_cast<std::uint8_t>(n));
    f.f64(4.5).u32(4).u32(0);
    return f.bytes;
}

TEST_F(CBrushSetTest, KeepsTheVariantNearestTheScale)
{
    const struct {
        double scale;
        std::uint32_t dabSize;
    } cases[] = {{1.0, 3}, {1.5, 4}, {0.9, 2}, {1.125, 3}};
    for (const auto& c : cases) {
        ScaleGuard scale(c.scale);
        CBrushSet set;
        ASSERT_EQ(readFromMemory(set, sampleBrushes()), nullptr);
        ASSERT_EQ(set.brushes.count(), 2);
        const CBrush* brush = set.brushes[0];
        EXPECT_EQ(brush->dabSize, c.dabSize) << c.scale;
        EXPECT_EQ(brush->dabCentre, c.dabSize / 2.0);
        EXPECT_EQ(brush->width, 2.5);
        // The kept block's last byte must equal its dab size, so the bytes came from the chosen
        // variant and not only its header; size 3 checks index 3*3*4-1 = 35.
        EXPECT_EQ(brush->getDabs()[brush->dabSize * brush->dabSize * 4 - 1], c.dabSize);
        EXPECT_EQ(set.brushes[1]->dabSize, 0u);
        EXPECT_EQ(set.brushes[1]->getDabs(), nullptr);
    }
}

TEST_F(CBrushSetTest, MemoryBorrowsFileOwnsAndWriterMatchesReader)
{
    CBrushSet borrowed;
    CBrushSet owned;
    ASSERT_EQ(readFromMemory(borrowed, sampleBrushes()), nullptr);
    ASSERT_EQ(readFromFile(owned, sampleBrushes()), nullptr);
    EXPECT_NE(borrowed.brushes[0]->borrowedDabs, nullptr);
    EXPECT_EQ(owned.brushes[0]->borrowedDabs, nullptr);
    // 36 bytes is the whole 3*3*4 block of the dab size 3 variant, the one kept at the scale in
    // effect when no ScaleGuard is set.
    EXPECT_EQ(std::memcmp(owned.brushes[0]->getDabs(), borrowed.brushes[0]->getDabs(), 36), 0);

    CBrushSet made;
    CBrush* brush = made.brushes.push();
    brush->width = 2.5;
    brush->subPixelBits = 1;
    for (std::uint32_t n : {4u, 2u, 3u}) {
        // Variants are inserted as 1.25, 0.8, 1.0, yet the written bytes must equal the sample,
        // which lists them in rising scale.
        CBrush::CVariant& v = brush->variants.findOrInsert(n == 2 ? 0.8 : (n == 3 ? 1.0 : 1.25))->value;
        v.dabSize = n;
        v.dabCentre = n / 2.0;
        Bytes dabs(n * n * 4, static_cast<std::uint8_t>(n));
        v.dabs.assign(dabs.data(), static_cast<int>(dabs.size()));
    }
    made.brushes.push()->width = 4.5;
    made.brushes[1]->subPixelBits = 4;
    EXPECT_EQ(writtenBytes(made), sampleBrushes());
}

TEST_F(CBrushSetTest, DamagedFilesFail)
{
    // Cutting the sample off at any length short of its end must make the read fail.
    expectEveryPrefixFails<CBrushSet>(sampleBrushes(), "Sources/Other/CBrushSet.cpp");
    const struct {
        const char* what;
        Bytes file;
        const char* message;
    } cases[] = {
        {"block length differs", FileBytes().u32(1).u32(1).f64(1).u32(1).u32(1).f64(1).u32(2).f64(1).u32(15).fill(15, 0).bytes,
         "Dab block of 15 bytes does not fit dab size 2 with 1 sub-pixel bits."},
        {"sub-pixel bits above 8", FileBytes().u32(1).u32(1).f64(1).u32(9).u32(0).bytes,
         "Brush sub-pixel bits 9 out of range."},
    };
    // By the sample's n*n*4 rule, dab size 2 with one sub-pixel bit needs 16 bytes, so a block of
    // 15 is refused; sub-pixel bits above 8 are refused as well.
    for (const auto& c : cases) {
        CBrushSet set;
        EXPECT_EQ(firstMessage(readFromMemory(set, c.file)), c.message) << c.what;
        // A refused file leaves the set with no brushes rather than a partly filled list.
        EXPECT_EQ(set.brushes.count(), 0);
    }
    FileBytes version2;
    // A file whose first word is 2 rather than 1, followed by one more word, reads without error.
    version2.u32(2).u32(5);
    CBrushSet set;
    EXPECT_EQ(readFromMemory(set, version2.bytes), nullptr);
    EXPECT_EQ(set.getTypeTag(), 0x68737262u);
}

} // namespace
} // namespace drl
