// The light overlay: the light image's position in the window.
#include "UI/Controls/CGlobalTexture.h"
#include "UI/Controls/ControlsTestSupport.h"

namespace drl {
namespace {

using namespace test;

class GlobalTextureTest : public ControlsTest {
protected:
    static void SetUpTestSuite()
    {
        ControlsTest::SetUpTestSuite();
        if (CImageSet* set = newSharedImageSet("light"))
            set->setImage(0, solidImage(400, 300, 0));
    }
};

TEST_F(GlobalTextureTest, LightCentreSitsAtTheWindowFractionShiftedByAQuarterOfTheOffset)
{
    CView* window = view("win");
    ASSERT_TRUE(set(window, "width", "510").empty());
    ASSERT_EQ(window->updateViewArea(), nullptr);
    const AttrTexts attrs = {{"image-set", "shared::is.light"}, {"crop", "0"}, {"pos-x", "0.5"}, {"pos-y", "0.25"}};
    auto* light = place<CGlobalTexture>("ui:overlay-global-light", 40, 20, 100, 50, attrs);
    // x: 510 x 0.5 - 200 + 40 / 4; y: 200 x 0.25 - 150 + 20 / 4.
    EXPECT_EQ(light->position[0], 65);
    EXPECT_EQ(light->position[1], -95);
    // It draws the part of the light that falls inside its view area (here up to the tile's end).
    ASSERT_TRUE(render(light));
    EXPECT_EQ(paintedBox(), (PixelBox{65, 20, 63, 50}));
    render(light, 1, 0);
    EXPECT_EQ(paintedBox(), (PixelBox{0, 20, 12, 50}));

    // Without a light image the arithmetic runs with a 0 x 0 size and nothing is drawn.
    auto* dark = place<CGlobalTexture>("ui:overlay-global-light", 40, 20, 100, 50, {{"pos-x", "0.5"}});
    render(dark);
    EXPECT_EQ(paintedBox(), (PixelBox{0, 0, 0, 0}));
}

} // namespace
} // namespace drl
