/*
 * Tests image layer records. It covers reading the right scale variant from memory or from a file,
 * the run-length mask encoder's run kinds, headers and geometry, and writing and rereading variant
 * tables. It also covers the sample-shade walk over a raw mask and the refusal of damaged masks
 * and fields. Records are built with layerRecord and opaqueMask and read through CMemoryReader or
 * CFileReader. Masks are compared byte for byte through maskOf, and ScaleGuard sets the scale by
 * which a read picks its variant.
 */
#include "Other/CImageLayer.h"

#include <gtest/gtest.h>

#include "Other/DataSetTestSupport.h"
#include "Support/TestSupport.h"

namespace drl {
namespace {

using namespace test;

class CImageLayerTest : public BlockCountTest {};

// Pixels (blue, green, red, alpha) of one row.
std::vector<std::uint8_t> rowOf(const std::vector<std::uint8_t>& alphas, std::uint8_t shade)
{
    std::vector<std::uint8_t> pixels;
    // Green and red are fixed at 2 and 3; the encoder tests expect only the first (blue) byte to
    // be stored as a pixel's shade.
    for (std::uint8_t a : alphas)
        pixels.insert(pixels.end(), {shade, 2, 3, a});
    return pixels;
}

Bytes maskOf(const CImageLayer& layer)
{
    return Bytes(layer.getMask(), layer.getMask() + layer.getMaskLength());
}

// A three-variant record (scales 0.8, 1.0, 1.25) whose masks are opaque rows
// of shades 10, 20 and 30 and whose cell widths are 5, 6 and 7.
Bytes threeVariantRecord()
{
    FileBytes f;
    layerRecord(f, 2, 2, {0.8, 1.0, 1.25}, {opaqueMask(5, 2, 10), opaqueMask(5, 2, 20), opaqueMask(5, 2, 30)}, 5, 2);
    return f.bytes;
}

TEST_F(CImageLayerTest, KeepsTheVariantNearestTheScale)
{
    const struct {
        double scale;
        int cellWidth;
    } cases[] = {{1.0, 6}, {1.125, 6}, {1.2, 7}, {5.0, 7}, {0.9, 5}, {0.1, 5}};
    for (const auto& c : cases) {
        ScaleGuard scale(c.scale);
        CImageLayer layer;
        const Bytes record = threeVariantRecord();
        CMemoryReader in(record.data(), record.size());
        ASSERT_EQ(layer.read(in), nullptr);
        EXPECT_EQ(layer.cellWidth, c.cellWidth) << "scale " << c.scale;
        EXPECT_EQ(layer.colorSlot, 2u);
        EXPECT_EQ(layer.maskX, -1);
        EXPECT_EQ(layer.maskY, -2);
        // (cellWidth - 4) * 10 maps widths 5, 6 and 7 to shades 10, 20 and 30, so the shade must
        // be sampled from the kept variant's own mask.
        EXPECT_EQ(layer.sampleShade, (c.cellWidth - 4) * 10) << "the opaque shade of the kept variant";
    }
}

TEST_F(CImageLayerTest, MemoryBorrowsAndFileCopiesTheMask)
{
    const Bytes record = threeVariantRecord();
    CImageLayer borrowed;
    CMemoryReader in(record.data(), record.size());
    ASSERT_EQ(borrowed.read(in), nullptr);
    // A memory reader leaves maskData pointing into record and maskBlock empty, so record has to
    // outlive borrowed.
    EXPECT_NE(borrowed.maskData, nullptr);
    EXPECT_TRUE(borrowed.maskBlock.isEmpty());

    TempFolder folder;
    writeFile(folder / "layer.bin", record);
    CFileReader file;
    ASSERT_EQ(file.open(pathString(folder / "layer.bin"), 0), nullptr);
    CImageLayer owned;
    ASSERT_EQ(owned.read(file), nullptr);
    delete file.close();
    // The file reader copies the mask into the layer's block and leaves maskData null. The copy
    // equals the borrowed mask, which is the 1.0 variant's shade-20 mask.
    EXPECT_EQ(owned.maskData, nullptr);
    EXPECT_EQ(maskOf(owned), maskOf(borrowed));
    EXPECT_EQ(maskOf(owned), opaqueMask(5, 2, 20));
}

TEST_F(CImageLayerTest, WithoutAVariantInReachTheLayerHasNoMask)
{
    // An empty scale list and a single scale far from the current one both leave no mask and the
    // default sample shade 255.
    for (const std::vector<double>& scales : {std::vector<double>{}, std::vector<double>{200000.0}}) {
        FileBytes f;
        std::vector<Bytes> masks(scales.size(), opaqueMask(1, 1, 1));
        layerRecord(f, 0, 2, scales, masks, 1, 1);
        CImageLayer layer;
        CMemoryReader in(f.bytes.data(), f.bytes.size());
        ASSERT_EQ(layer.read(in), nullptr);
        EXPECT_EQ(layer.getMask(), nullptr);
        EXPECT_EQ(layer.sampleShade, 255);
    }
}

TEST_F(CImageLayerTest, EncoderKindsHeadersAndSplits)
{
    CImageLayer layer;
    // Alphas 3, 4, 248, 249: transparent, blended, blended, opaque.
    const auto pixels = rowOf({3, 4, 248, 249}, 77);
    layer.encode(1.0, 0, pixels.data(), 4, 1, 32, 0, 0, 0, 0, 0.0, 2, false);
    // The expected mask is a 2-byte row count of 1, then row 0's 4-byte offset 6, then runs with
    // headers of the form count << 3 | kind. First comes one transparent pixel with no data. Next
    // come two blended pixels, each carrying shade 77 and its alpha. Last comes one opaque pixel
    // carrying shade 77. So alpha 3 is transparent, 4 and 248 are blended, and 249 is opaque.
    EXPECT_EQ(maskOf(layer), (Bytes{1, 0, 6, 0, 0, 0, 1 << 3 | 0, 2 << 3 | 1, 77, 4, 77, 248, 1 << 3 | 2, 77}));

    const struct {
        int width;
        Bytes headers; // each run's header bytes, format 1, opaque
    } runs[] = {{31, {31 << 3 | 2}},
                {32, {(32 << 3 | 4 | 2) & 255, (32 << 3) >> 8}},
                {8192, {(8191 << 3 | 6) & 255, (8191 << 3 | 6) >> 8, 1 << 3 | 2}}};
    // In format 1 an opaque run carries only its header. Counts up to 31 fit one byte, and bit 2
    // marks a two-byte little-endian header: 32 pixels give 32 << 3 | 6 = 262, bytes 6 and 1. The
    // largest two-byte header holds 8191 (65534), so 8192 pixels split into runs of 8191 and 1.
    for (const auto& r : runs) {
        const auto row = rowOf(std::vector<std::uint8_t>(static_cast<std::size_t>(r.width), 255), 0);
        layer.encode(1.0, 0, row.data(), r.width, 1, 32, 0, 0, 0, 0, 0.0, 1, false);
        Bytes expected{1, 0, 6, 0, 0, 0};
        expected.insert(expected.end(), r.headers.begin(), r.headers.end());
        EXPECT_EQ(maskOf(layer), expected) << r.width << " pixels";
        EXPECT_TRUE(CImageLayer::isValidMask(layer.getMask(), layer.getMaskLength(), r.width, 1, 1));
    }
}

TEST_F(CImageLayerTest, EncoderGeometryEmptyRowsAndVariants)
{
    std::vector<std::uint8_t> pixels(32 * 4 * 4, 255);
    for (int x = 0; x < 32; ++x)
        pixels[static_cast<std::size_t>((32 + x) * 4 + 3)] = 0; // row 1 transparent
    CImageLayer layer;
    layer.encode(1.0, 3, pixels.data(), 32, 4, 32, -2, 5, 1, 2, -2.5, 4, false);
    const std::uint8_t* mask = layer.getMask();
    // Row count 4; row 1's offset in bytes 6 to 9 is 0, which is what a fully transparent row gets
    // in place of runs.
    EXPECT_EQ(mask[0], 4);
    EXPECT_EQ(mask[6] | mask[7] << 8 | mask[8] << 16 | mask[9] << 24, 0);
    EXPECT_TRUE(CImageLayer::isValidMask(mask, layer.getMaskLength(), 32, 4, 4));
    EXPECT_EQ(layer.cellWidth, 33);
    EXPECT_EQ(layer.cellHeight, 6);
    EXPECT_EQ(layer.advance, -3.0);
    EXPECT_EQ(layer.maskX, -2);
    EXPECT_EQ(layer.colorSlot, 3u);

    // Variants go to the table and are written; the layer's own mask is not.
    CImageLayer written;
    // With the last argument true, the encoder files each result in variants under its scale
    // instead of setting the layer's own mask.
    written.encode(0.8, 1, pixels.data(), 32, 4, 32, 0, 0, 0, 0, 2.5, 2, true);
    written.encode(1.25, 1, pixels.data(), 32, 4, 32, 0, 0, 0, 0, 2.5, 2, true);
    EXPECT_EQ(written.getMask(), nullptr);
    ASSERT_EQ(written.variants.count(), 2);
    EXPECT_EQ(written.variants.findValue(0.8)->advance, 3.0);
    CMemoryWriteBuffer buffer(2048);
    ASSERT_EQ(written.write(buffer), nullptr);
    const Bytes record = contentOf(buffer);
    // Read back at 1.3, the record keeps the 1.25 variant; colour slot, pixel format and the 4-row
    // mask height come through.
    ScaleGuard scale(1.3);
    CImageLayer reread;
    CMemoryReader in(record.data(), record.size());
    ASSERT_EQ(reread.read(in), nullptr);
    EXPECT_EQ(reread.colorSlot, 1u);
    EXPECT_EQ(reread.pixelFormat, 2u);
    EXPECT_EQ(reread.maskHeight, 4);

    CMemoryWriteBuffer again(2048);
    ASSERT_EQ(reread.write(again), nullptr);
    // The 12 bytes are colour slot 1, pixel format 2 and a variant count of 0, each a four-byte
    // little-endian word.
    EXPECT_EQ(contentOf(again), (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0})) << "a read layer has no variants";
}

TEST_F(CImageLayerTest, SampleShadeWalk)
{
    const struct {
        const char* what;
        Bytes mask;
        int shade;
    } cases[] = {
        {"no rows", {0, 0}, 255},
        {"two-byte opaque header", {1, 0, 6, 0, 0, 0, 0x06, 0x01, 237}, 237},
        {"one-byte blended header lands on the alpha", {1, 0, 6, 0, 0, 0, 1 << 3 | 1, 200, 90}, 90},
        {"empty first row walks from the mask start", {2, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0}, 0},
        {"ten steps without a blended or opaque kind", Bytes{1, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 128},
        {"walk reaches the mask's end", {1, 0, 6, 0, 0, 0, 0, 0, 2}, 128},
    };
    // The walk gives 255 for a mask without rows. It gives 128 when it reaches the mask's end or
    // takes ten steps without meeting a blended or opaque run. Otherwise it reads a byte of that
    // run: 237 after the two-byte header 0x0106, and 90, the second byte, for the blended run.
    for (const auto& c : cases)
        EXPECT_EQ(CImageLayer::walkSampleShade(c.mask.data(), static_cast<std::int32_t>(c.mask.size())), c.shade)
            << c.what;
}

TEST_F(CImageLayerTest, DamagedMasksAndFieldsAreRefused)
{
    const Bytes good = opaqueMask(5, 2, 20);
    Bytes badOffset = good;
    // Row 0's offset becomes 200, past the end of the 22-byte mask.
    badOffset[2] = 200;
    Bytes kind3 = good;
    // Byte 10 is row 0's first run header, after the 2-byte count and two 4-byte offsets; kind 3
    // is none of the three kinds the encoder writes.
    kind3[10] = 5 << 3 | 3;
    const struct {
        const char* what;
        std::uint32_t format;
        Bytes mask;
        int width;
        int height;
        const char* message;
    } cases[] = {
        {"rows differ from the height", 2, good, 5, 3, "Invalid run-length mask (5 x 3 pixels, 22 bytes)."},
        {"runs do not cover the width", 2, good, 6, 2, "Invalid run-length mask (6 x 2 pixels, 22 bytes)."},
        {"row offset outside", 2, badOffset, 5, 2, "Invalid run-length mask (5 x 2 pixels, 22 bytes)."},
        {"kind 3", 2, kind3, 5, 2, "Invalid run-length mask (5 x 2 pixels, 22 bytes)."},
        {"pixel format 3", 3, good, 5, 2, "Invalid pixel format 3."},
    };
    // 22 bytes are 2 + 2*4 of count and offsets plus two rows of one header and five shades. Each
    // refusal must also leave the layer without a mask.
    for (const auto& c : cases) {
        FileBytes f;
        layerRecord(f, 0, c.format, {1.0}, {c.mask}, c.width, c.height);
        CImageLayer layer;
        CMemoryReader in(f.bytes.data(), f.bytes.size());
        EXPECT_EQ(firstMessage(layer.read(in)), c.message) << c.what;
        EXPECT_EQ(layer.getMask(), nullptr) << c.what;
    }
    FileBytes huge;
    // Colour slot 0, format 2, and one variant at scale 1.0 whose cell width word 0x80000000
    // appears unsigned in the message as 2147483648 and is refused.
    huge.u32(0).u32(2).u32(1).f64(1.0).u32(0x80000000u).u32(1).f64(0).u32(0).u32(0).u32(1).u32(1).u32(0);
    CImageLayer layer;
    CMemoryReader in(huge.bytes.data(), huge.bytes.size());
    EXPECT_EQ(firstMessage(layer.read(in)),
              "Image layer size out of range (cell 2147483648 x 1, mask 1 x 1).");
}

} // namespace
} // namespace drl
