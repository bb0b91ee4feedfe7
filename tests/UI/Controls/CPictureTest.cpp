// Pictures: alignment by exact text, the crop box (absent, "0", insets at a
// scale), tiling and the compact size, drawn in the flat red of "Panel".
#include "UI/Controls/CPicture.h"
#include "UI/Controls/ControlsTestSupport.h"

namespace drl {
namespace {

using namespace test;

class PictureTest : public ControlsTest {
protected:
    // "is.picture": image 0 of 40 x 10 pixels, range "small" with one of 20 x 10.
    static void SetUpTestSuite()
    {
        ControlsTest::SetUpTestSuite();
        if (CImageSet* set = newSharedImageSet("picture")) {
            set->setImage(0, solidImage(40, 10, 0));
            set->setImage(1, solidImage(20, 10, 0));
            set->ranges.findOrInsert("small")->value = {1, 1};
        }
    }

    CPicture* picture(const AttrTexts& extra, int x = 10, int y = 20, int width = 100, int height = 30)
    {
        AttrTexts attrs = {{"image-set", "shared::is.picture"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        return place<CPicture>("ui:picture", x, y, width, height, attrs);
    }
};

constexpr Pixel red{0, 0, 200};

TEST_F(PictureTest, AlignmentCropAndTiling)
{
    const struct {
        AttrTexts attrs;
        PixelBox painted; // in the 100 x 30 view at (10, 20)
    } cases[] = {
        {{{"pic-alignment-h", "center"}}, {40, 20, 40, 10}},
        {{{"pic-alignment-h", "right"}, {"pic-alignment-v", "bottom"}}, {70, 40, 40, 10}},
        {{{"pic-alignment-h", "Center"}, {"pic-alignment-v", "center"}}, {10, 30, 40, 10}}, // letter case: left
        {{{"pic-alignment-h", "left"}, {"pic-alignment-v", "top"}}, {10, 20, 40, 10}},
        // Tiled from the aligned position over the whole view area.
        {{{"crop", "0"}, {"pic-alignment-h", "center"}, {"is-tiling-x", "true"}, {"is-tiling-y", "true"}},
         {10, 20, 100, 30}},
        // Insets clip the image to the box.
        {{{"crop", "L5 T12"}, {"is-tiling-x", "true"}}, {15, 32, 95, 10}},
        {{{"crop", "T25"}}, {10, 45, 40, 5}},
        {{{"crop", "L60 R60"}, {"is-tiling-x", "true"}}, {0, 0, 0, 0}}, // an empty box draws nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.painted));
        CPicture* v = picture(c.attrs);
        ASSERT_TRUE(render(v));
        EXPECT_EQ(paintedBox(), c.painted);
        if (c.painted.width > 0) {
            EXPECT_EQ(at(c.painted.x, c.painted.y), red);
        }
    }
}

TEST_F(PictureTest, CropRegionChoice)
{
    // Without "crop" the picture has a region of its own, equal to the total rectangle.
    CPicture* plain = picture({});
    EXPECT_TRUE(plain->isCrop);
    EXPECT_EQ(plain->pictureRegion, plain->lastBuiltinRegion + 1);
    const CLayoutRect& own = plain->regions[plain->pictureRegion]->rect;
    EXPECT_TRUE(sameRect(own, 10, 20, 100, 30)) << rectText(own);
    CPicture* area = picture({{"crop", "0"}});
    EXPECT_FALSE(area->isCrop);
    EXPECT_EQ(area->pictureRegion, area->lastBuiltinRegion);
}

TEST_F(PictureTest, ScaledCropInsetsAndCompactSize)
{
    uiScale = 1.5;
    // "TB2" at 1.5: 3 pixels off the top and the bottom of the total rectangle.
    CPicture* cropped = picture({{"crop", "TB2"}, {"is-tiling-y", "true"}});
    const CLayoutRect& total = cropped->area->totalRect;
    const CLayoutRect& box = cropped->regions[cropped->pictureRegion]->rect;
    EXPECT_TRUE(sameRect(box, total.x, total.y + 3, total.width, total.height - 6)) << rectText(box);
    ASSERT_TRUE(render(cropped));
    const int x = static_cast<int>(total.x);
    const int y = static_cast<int>(total.y);
    EXPECT_EQ(paintedBox(), (PixelBox{x, y + 3, 40, static_cast<int>(total.height) - 6}));

    // At scale 2 a 20 x 10 image reports 10 x 5, which the layout scales back.
    uiScale = 2.0;
    CPicture* compact = picture({{"image-set-range", "small"}, {"width", "compact"}, {"height", "compact"}});
    EXPECT_DOUBLE_EQ(compact->getAttrDouble("compact-width"), 10.0);
    EXPECT_DOUBLE_EQ(compact->getAttrDouble("compact-height"), 5.0);
    // Without an image the compact size is 0 x 0.
    CPicture* empty = place<CPicture>("ui:picture", 0, 0, 10, 10);
    EXPECT_DOUBLE_EQ(empty->getAttrDouble("compact-width"), 0.0);
    EXPECT_DOUBLE_EQ(empty->getAttrDouble("compact-height"), 0.0);
}

} // namespace
} // namespace drl
