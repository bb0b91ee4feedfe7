// Frames: the border grid laid out from the corner sizes, and golden tiles of
// a small hand-made frame whose every pixel is derived by hand: opaque
// alpha masks draw ramp entry 255, fills the ramp entry of the sample shade;
// at draw-opacity 0.33 a mask pixel moves by floor(0.33 x 32768) / 32768
// (255 gives 84, 100 gives 32) and a fill by round(0.33 x 255) / 256
// (77 gives 25, 178 gives 58).
#include "Other/CImageLayer.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/ControlsTestSupport.h"

namespace drl {
namespace {

using namespace test;

constexpr std::int32_t frameFirst = 10; // the test range's first index
constexpr int fillShade = 77;

class FrameTest : public ControlsTest {
protected:
    // "is.frame": range "frame" at 10 to 17. Corners 2 x 2 in slot 0, each
    // with its pixel nearest the centre transparent; edges 2 pixels thick
    // and 5 long in slot 1; the bottom-right corner's sample shade 77.
    static void SetUpTestSuite()
    {
        ControlsTest::SetUpTestSuite();
        CImageSet* made = newSharedImageSet("frame");
        if (made == nullptr)
            return;
        CImageSet& set = *made;
        set.ranges.findOrInsert("frame")->value = {frameFirst, frameFirst + 7};
        set.setImage(frameFirst + 6, imageFromRows({"##", "#."}, 0));
        set.setImage(frameFirst + 7, imageFromRows({"##", ".#"}, 0));
        set.setImage(frameFirst + 4, imageFromRows({"#.", "##"}, 0));
        set.setImage(frameFirst + 5, imageFromRows({".#", "##"}, 0));
        set.imageAt(frameFirst + 5)->layers[0]->sampleShade = fillShade;
        for (int offset : {3, 0})
            set.setImage(frameFirst + offset, imageFromRows({"#####", "#####"}, 1));
        for (int offset : {1, 2})
            set.setImage(frameFirst + offset, imageFromRows({"##", "##", "##", "##", "##"}, 1));
    }

    CFrame* frameView(const char* tag, int x, int y, int width, int height, const AttrTexts& extra = {},
                      const char* parent = "win")
    {
        AttrTexts attrs = {{"image-set", "shared::is.frame"}, {"image-set-range", "frame"}, {"color", "Ramp"},
                           {"color-slots", ".|/Button"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        return place<CFrame>(tag, x, y, width, height, attrs, parent);
    }

    // Gives the frame a set of four solid corners (width x height each, 0
    // for none) at 0 to 3 = top-left, top-right, bottom-left, bottom-right,
    // and 1 x 1 edges, then runs an area update.
    void useCorners(CFrame* v, const int (&corners)[4][2])
    {
        cornerSet = std::make_unique<CImageSet>();
        const int offsets[4] = {6, 7, 4, 5};
        for (int k = 0; k < 4; ++k)
            if (corners[k][0] > 0)
                cornerSet->setImage(offsets[k], solidImage(corners[k][0], corners[k][1], 0));
        for (int offset : {0, 1, 2, 3})
            cornerSet->setImage(offset, solidImage(1, 1, 1));
        v->imageSet = cornerSet.get();
        selectRange(v, "");
        ASSERT_EQ(v->handleViewAreaUpdate(v->area->totalRect, v->area->clipRect), nullptr);
    }

    static PixelBox cell(CFrame* v, int column, int row)
    {
        const CLayoutRect& r = v->regions[v->cellRegions[column][row]]->rect;
        return PixelBox{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                   static_cast<int>(r.height)};
    }

    void TearDown() override
    {
        // The views only point at the set; it goes before the blocks are counted.
        cornerSet.reset();
        ControlsTest::TearDown();
    }

    std::unique_ptr<CImageSet> cornerSet;
};

TEST_F(FrameTest, BorderGridFollowsTheCornerSizes)
{
    // 20-pixel corners in a 30-pixel frame: 15 each side, no middle column.
    CFrame* narrow = frameView("ui:frame", 10, 10, 30, 50, {{"has-borders", "true"}});
    useCorners(narrow, {{20, 20}, {20, 20}, {20, 20}, {20, 20}});
    EXPECT_TRUE(narrow->prepareDrawCached(++frame));
    EXPECT_EQ(cell(narrow, 0, 0), (PixelBox{10, 10, 15, 20}));
    EXPECT_EQ(cell(narrow, 2, 2), (PixelBox{25, 40, 15, 20}));
    EXPECT_EQ(cell(narrow, 0, 1), (PixelBox{10, 30, 15, 10}));
    for (int row = 0; row < 3; ++row) // a zero rectangle at the view's origin
        EXPECT_EQ(cell(narrow, 1, row), (PixelBox{10, 10, 0, 0})) << row;

    // A 10 x 12 bottom-right corner in a 100 x 50 frame is anchored at +90, +38.
    CFrame* wide = frameView("ui:frame", 7, 9, 100, 50, {{"has-borders", "true"}});
    useCorners(wide, {{2, 2}, {2, 2}, {2, 2}, {10, 12}});
    EXPECT_TRUE(wide->prepareDrawCached(++frame));
    EXPECT_EQ(wide->partPositions[2][2][0], 97);
    EXPECT_EQ(wide->partPositions[2][2][1], 47);
    EXPECT_EQ(cell(wide, 1, 1), (PixelBox{9, 11, 88, 36}));

    // Without a top-left and a bottom-left image the left column is empty:
    // nothing is drawn, not even the fill of the bottom-right image's colour.
    CFrame* open = frameView("ui:frame", 0, 0, 40, 40, {{"has-borders", "true"}});
    useCorners(open, {{0, 0}, {4, 4}, {0, 0}, {4, 4}});
    EXPECT_FALSE(render(open));
    EXPECT_FALSE(open->bordersVisible);
    open->renderSector(tilePixels, 0, 0, CIntRect{0, 0, 128, 128});
    EXPECT_EQ(paintedBox(), (PixelBox{0, 0, 0, 0}));
}

TEST_F(FrameTest, FixedFrameSurroundsTheVisiblePart)
{
    // The frame's right half lies outside its 60 x 60 parent at (10, 10).
    CView* holder = make("win", "holder",
                         {{"placement", "overlay"}, {"alignment-h", "left"}, {"alignment-v", "top"},
                          {"outer-border", "L10 T10"}, {"width", "60"}, {"height", "60"}});
    ASSERT_EQ(holder->updateViewArea(), nullptr);
    const char* parent = "win.holder";
    CFrame* fixed = frameView("ui:frame", 30, 10, 60, 20, {{"has-borders", "true"}, {"is-fixed-frame", "true"}}, parent);
    CFrame* loose = frameView("ui:frame", 30, 40, 60, 20, {{"has-borders", "true"}}, parent);
    EXPECT_TRUE(fixed->prepareDrawCached(++frame));
    EXPECT_TRUE(loose->prepareDrawCached(frame));
    EXPECT_EQ(cell(fixed, 2, 0), (PixelBox{68, 20, 2, 2}));
    EXPECT_EQ(fixed->partPositions[2][0][0], 68);
    EXPECT_EQ(cell(loose, 2, 0), (PixelBox{98, 50, 2, 2}));
    // The loose frame's right column lies outside its clip: only the left part is drawn.
    render(loose);
    EXPECT_EQ(paintedBox(), (PixelBox{40, 50, 30, 20}));
    render(fixed);
    EXPECT_EQ(paintedBox(), (PixelBox{40, 20, 30, 20}));
    EXPECT_EQ(at(69, 20), (Pixel{0, 0, 255}));
}

TEST_F(FrameTest, GoldenTilesOfFrameAndShadow)
{
    // C corner (ramp entry 255), E edge (Button), F fill (ramp entry 77), . untouched.
    const char* const map[16] = {
        "CCEEEEEEEEEEEECC", "C.EEEEEEEEEEEE.C", "EEFFFFFFFFFFFFEE", "EEFFFFFFFFFFFFEE",
        "EEFFFFFFFFFFFFEE", "EEFFFFFFFFFFFFEE", "EEFFFFFFFFFFFFEE", "EEFFFFFFFFFFFFEE",
        "EEFFFFFFFFFFFFEE", "EEFFFFFFFFFFFFEE", "EEFFFFFFFFFFFFEE", "EEFFFFFFFFFFFFEE",
        "EEFFFFFFFFFFFFEE", "EEFFFFFFFFFFFFEE", "C.EEEEEEEEEEEE.C", "CCEEEEEEEEEEEECC",
    };
    const struct {
        const char* tag;
        const char* drawOpacity;
        Pixel corner, edge, fill;
    } cases[] = {
        {"ui:frame", "1", {0, 0, 255}, {0, 100, 0}, {178, 0, 77}},
        {"ui:shadow", "0.33", {0, 0, 84}, {0, 32, 0}, {58, 0, 25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        CFrame* v = frameView(c.tag, 20, 30, 16, 16, {{"has-borders", "true"}, {"draw-opacity", c.drawOpacity}});
        ASSERT_TRUE(render(v));
        EXPECT_EQ(paintedBox(), (PixelBox{20, 30, 16, 16}));
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const char kind = map[y][x];
                const Pixel expected = kind == 'C' ? c.corner : kind == 'E' ? c.edge : kind == 'F' ? c.fill : Pixel{};
                EXPECT_EQ(at(20 + x, 30 + y), expected) << x << ", " << y;
            }
        }
    }
}

TEST_F(FrameTest, WithoutBordersTheViewAreaIsFilled)
{
    CFrame* v = frameView("ui:frame", 5, 6, 30, 20);
    ASSERT_TRUE(render(v));
    EXPECT_EQ(paintedBox(), (PixelBox{5, 6, 30, 20}));
    EXPECT_EQ(at(5, 6), (Pixel{178, 0, 77}));
    // A range without an image 5 gives no colour: nothing to draw.
    selectRange(v, "none");
    EXPECT_FALSE(render(v));
}

} // namespace
} // namespace drl
