/*
 * Exercises the reading and writing of an image set and of a font built on it. The image set is a
 * versioned record of named index ranges, followed by images stored at explicit indexes. Files are
 * built by hand with FileBytes. imageRecord encodes real layers through CImageLayer, so the reader
 * receives genuine masks. Each test either reads with readFromMemory or writes with writtenBytes,
 * then checks the indexed slots, the range lookups, or the reported error and source file.
 */
#include "Other/CImageSet.h"

#include <gtest/gtest.h>

#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/DataSetTestSupport.h"
#include "Support/TestSupport.h"

namespace drl {
namespace {

using namespace test;

class CImageSetTest : public BlockCountTest {};

// An image of one layer per format given, each with one variant at 1.0.
FileBytes& imageRecord(FileBytes& f, const std::vector<std::uint32_t>& formats, std::uint8_t shade)
{
    // The layer count comes first, so an empty format list writes a count of zero and yields an
    // image with no layers, as at index 6.
    f.u32(static_cast<std::uint32_t>(formats.size()));
    for (std::uint32_t format : formats) {
        // The 3 x 2 pixels take 4 bytes each, giving 24 bytes all set to 255; the first byte of
        // each pixel is then set to the shade, so images can be told apart by their sampleShade.
        std::vector<std::uint8_t> pixels(4 * 3 * 2, 255);
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            pixels[i] = shade;
        CImageLayer layer;
        layer.encode(1.0, 0, pixels.data(), 3, 2, 32, 0, 0, 0, 0, 0.0, format, false);
        // The record repeats the format, then carries one variant at scale 1.0 holding the encoded
        // mask bytes, then the 3 x 2 size.
        layerRecord(f, format, format, {1.0}, {Bytes(layer.getMask(), layer.getMask() + layer.getMaskLength())}, 3,
                    2);
    }
    return f;
}

// Ranges "" 1-8 and "Pushed" twice (the second wins); images at 8, 4, 6 and
// 4 again (the second wins), of formats 1, 2 and 4 and an image without layers.
Bytes sampleSet()
{
    FileBytes f;
    // This writes version 1 and three ranges, each as name, first and last; "Pushed" 4-6 replaces
    // the earlier "Pushed" 2-3.
    f.u32(1).u32(3).str("").u32(1).u32(8).str("Pushed").u32(2).u32(3).str("Pushed").u32(4).u32(6);
    // Five image records follow, each an index and then its record, the first at index 8.
    f.u32(5).u32(8);
    imageRecord(f, {1, 2, 4}, 8);
    f.u32(4);
    imageRecord(f, {2}, 40);
    f.u32(6);
    imageRecord(f, {}, 0);
    f.u32(4);
    imageRecord(f, {2}, 41);
    f.u32(9);
    imageRecord(f, {4}, 9);
    return f.bytes;
}

TEST_F(CImageSetTest, RangesImagesAndHoles)
{
    CImageSet set;
    ASSERT_EQ(readFromMemory(set, sampleSet()), nullptr);
    // The count is the highest index, 9, plus one; slots never written read as null.
    EXPECT_EQ(set.images.count(), 10);
    for (int i : {0, 1, 2, 3, 5, 7})
        EXPECT_EQ(set.imageAt(i), nullptr) << i;
    EXPECT_EQ(set.imageAt(-1), nullptr);
    EXPECT_EQ(set.imageAt(10), nullptr);
    EXPECT_EQ(set.imageAt(6)->layers.count(), 0);
    // Shade 41 comes from the second index-4 record, which replaced the one with shade 40.
    EXPECT_EQ(set.imageAt(4)->layers[0]->sampleShade, 41) << "the later entry of index 4";
    ASSERT_EQ(set.imageAt(8)->layers.count(), 3);
    const std::uint32_t formats[] = {1, 2, 4};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(set.imageAt(8)->layers[i]->pixelFormat, formats[i]);
    ASSERT_NE(set.findRange(CDualString("Pushed")), nullptr);
    EXPECT_EQ(set.findRange(CDualString("Pushed"))->first, 4);
    EXPECT_EQ(set.findRange(CDualString(""))->last, 8);
    // Range names are matched with case taken into account.
    EXPECT_EQ(set.findRange(CDualString("pushed")), nullptr);
}

TEST_F(CImageSetTest, WritesFilledSlotsInIndexOrderAndReadsBack)
{
    CImageSet set;
    // B is inserted before A, yet the writer emits them in name order.
    set.ranges.findOrInsert(CDualString("B"))->value = {2, 3};
    set.ranges.findOrInsert(CDualString("A"))->value = {0, 1};
    for (int index : {6, 2}) {
        auto* image = new CImage();
        CImageLayer* layer = image->layers.push();
        const std::vector<std::uint8_t> pixels(4, 200);
        for (double scale : {0.8, 1.0, 1.25})
            layer->encode(scale, 1, pixels.data(), 1, 1, 32, 0, 0, index, 0, 0.0, 2, true);
        set.setImage(index, image);
    }
    const Bytes file = writtenBytes(set);
    // version, 2 ranges in name order ("A" first), 2 images, index 2 first.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 13), (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 'A'}));
    CImageSet reread;
    ASSERT_EQ(readFromMemory(reread, file), nullptr);
    // Seven slots result, the highest written index 6 plus one.
    EXPECT_EQ(reread.images.count(), 7);
    EXPECT_EQ(reread.imageAt(2)->layers[0]->cellWidth, 3);
    EXPECT_EQ(reread.imageAt(6)->layers[0]->cellWidth, 7);
    EXPECT_EQ(reread.imageAt(6)->layers[0]->colorSlot, 1u);
    EXPECT_EQ(reread.ranges.count(), 2);
}

TEST_F(CImageSetTest, VersionTwoGivesAnEmptySet)
{
    FileBytes f;
    f.u32(2).u32(77);
    CImageSet set;
    // Filling the set first shows that the version-2 read empties both tables rather than keeping
    // earlier contents.
    ASSERT_EQ(readFromMemory(set, sampleSet()), nullptr);
    ASSERT_EQ(readFromMemory(set, f.bytes), nullptr);
    EXPECT_EQ(set.images.count(), 0);
    EXPECT_EQ(set.ranges.count(), 0);
}

TEST_F(CImageSetTest, DamagedFilesFail)
{
    // Every truncation of the sample must fail and name the image-set source file.
    expectEveryPrefixFails<CImageSet>(sampleSet(), "Sources/Other/CImageSet.cpp");

    FileBytes farIndex;
    // Version 1, no ranges and one image, at index 0x110000 (1114112), which the reader rejects
    // with the message below.
    farIndex.u32(1).u32(0).u32(1).u32(0x110000);
    imageRecord(farIndex, {2}, 1);
    CImageSet set;
    expectError(readFromMemory(set, farIndex.bytes), "Image index 1114112 out of range.",
                {"Sources/Other/CImageSet.cpp"});

    // A layer count far beyond the data fails at the data's end, not at an allocation.
    FileBytes manyLayers;
    // Version 1, no ranges, one image at index 0, declaring 0xFFFFFFF0 layers with no layer bytes
    // after it.
    manyLayers.u32(1).u32(0).u32(1).u32(0).u32(0xFFFFFFF0u);
    EXPECT_NE(message(readFromMemory(set, manyLayers.bytes)), "<no error>");
    // The failed read leaves no images behind.
    EXPECT_EQ(set.images.count(), 0);
}

TEST_F(CImageSetTest, FontsCarryMetricsAndKeepTheirGlyphsForAnotherVersion)
{
    FileBytes f;
    // The font file is version 1, the whole sample image set, then line height 14, line spacing 3
    // and descent -2 stored as unsigned.
    f.u32(1).raw(sampleSet()).u32(14).u32(3).u32(static_cast<std::uint32_t>(-2));
    CFont font;
    EXPECT_EQ(font.getTypeTag(), 0x746E6F66u);
    ASSERT_EQ(readFromMemory(font, f.bytes), nullptr);
    EXPECT_EQ(font.lineHeight, 14);
    EXPECT_EQ(font.lineSpacing, 3);
    EXPECT_EQ(font.descent, -2);
    EXPECT_EQ(font.images.count(), 10);

    FileBytes version2;
    version2.u32(2);
    // A version-2 font read keeps the images and metrics already held, unlike a bare image set,
    // which is emptied.
    ASSERT_EQ(readFromMemory(font, version2.bytes), nullptr);
    EXPECT_EQ(font.images.count(), 10);
    EXPECT_EQ(font.lineHeight, 14);

    expectEveryPrefixFails<CFont>(f.bytes, "Sources/Other/CFont.cpp");
}

} // namespace
} // namespace drl
