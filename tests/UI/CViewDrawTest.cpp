// Regions, the drawing of one tile (opacity pass, cross-fade, debug
// highlight) and the drawing primitives, with expected pixels derived from
// the raster formulas: fills store the ramp entry at full weight, blends
// move each byte by round(factor x 65536) / 65536 (halves up), masks at
// partial opacity by floor(32768 x opacity) / 32768.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Other/CBrush.h"
#include "UI/CSectorMap.h"
#include "UI/CViewRegion.h"
#include "UI/ViewTestSupport.h"

namespace drl {
namespace {

using namespace test;

// A view whose draw runs the test's painting and counts prepareDraw.
class CPaintView : public CView {
public:
    // Runs the test's painting lambda if one is set, so a view with no paint draws nothing of its
    // own.
    void draw() override
    {
        if (paint)
            paint(*this);
    }
    // Counts each call and returns answer, so a test can see how often prepareDrawCached reaches
    // it.
    bool prepareDraw(std::int32_t) override
    {
        ++prepares;
        return answer;
    }
    std::function<void(CPaintView&)> paint;
    int prepares = 0;
    bool answer = true;
};

using DrawnBox = PixelBox;

TEST(ViewRegion, UpdateCutsTheRectanglePerTile)
{
    CViewRegion clip;
    clip.rect = CLayoutRect{0, 0, 1000, 1000};
    clip.update();
    const struct {
        CLayoutRect rect;
        int firstColumn, columns, firstRow, rows;
        std::vector<DrawnBox> pieces; // empty: the region is empty
    } cases[] = {
        {{2.45, 0, 10, 10}, 0, 1, 0, 1, {{3, 0, 10, 10}}}, // 12.45 rounds to 13 as well
        {{2.44, 0, 10, 10}, 0, 1, 0, 1, {{2, 0, 10, 10}}},
        {{100, 0, 156, 10}, 0, 3, 0, 1, {{100, 0, 28, 10}, {0, 0, 128, 10}, {0, 0, 0, 10}}},
        {{130, 120, 10, 20}, 1, 1, 0, 2, {{2, 120, 10, 8}, {2, 0, 10, 12}}},
        {{-20, -20, 30, 30}, 0, 1, 0, 1, {{0, 0, 10, 10}}},          // clipped to the clip region
        {{10.02, 5, 0.02, 5}, 0, 1, 0, 1, {{10, 5, 0, 5}}},           // zero width after rounding: not clamped
        {{10, 10, 0.000005, 10}, 0, 0, 0, 0, {}},
    };
    // Pieces are in tile-local coordinates, one for each covered 128-pixel tile. For x 100 and
    // width 156 the right edge is 256, so column 0 gets 28 pixels, column 1 all 128 and column 2 a
    // zero-width piece; for y 120 and height 20, row 0 gets 8 rows and row 1 the other 12.
    for (const auto& c : cases) {
        CViewRegion region;
        region.clipRegion = &clip;
        region.rect = c.rect;
        region.update();
        if (c.pieces.empty()) {
            EXPECT_EQ(region.sectorColumns, 0) << rectText(c.rect);
            continue;
        }
        EXPECT_EQ(region.firstColumn, c.firstColumn) << rectText(c.rect);
        EXPECT_EQ(region.sectorColumns, c.columns) << rectText(c.rect);
        EXPECT_EQ(region.firstRow, c.firstRow) << rectText(c.rect);
        EXPECT_EQ(region.sectorRows, c.rows) << rectText(c.rect);
        ASSERT_EQ(region.pieces.count(), static_cast<int>(c.pieces.size())) << rectText(c.rect);
        for (int i = 0; i < region.pieces.count(); ++i) {
            const CIntRect& p = region.pieces[i];
            EXPECT_EQ((DrawnBox{p.x, p.y, p.width, p.height}), c.pieces[i]) << rectText(c.rect) << " piece " << i;
        }
    }
    // An empty clip region empties every region clipped to it.
    CViewRegion emptyClip;
    // A region that was never given a rect is an empty clip.
    emptyClip.update();
    CViewRegion region;
    region.clipRegion = &emptyClip;
    region.rect = CLayoutRect{0, 0, 10, 10};
    region.update();
    EXPECT_EQ(region.sectorColumns, 0);
    EXPECT_TRUE(sameRect(region.effectiveRect, 0, 0, 0, 0));
}

class ViewDraw : public ViewTreeTest {
protected:
    static void SetUpTestSuite()
    {
        ViewTreeTest::SetUpTestSuite();
        registerOnce<CPaintView>("test:paint-view");
    }
    // Each test gets a fresh, zeroed 128 by 128 tile into which views render one sector.
    void SetUp() override
    {
        ViewTreeTest::SetUp();
        // After a skipped base setup no tile is allocated, and TearDown deletes a null pointer.
        if (IsSkipped())
            return;
        tilePixels = new CLinearBitmap();
        ASSERT_EQ(tile().resize(128, 128), nullptr);
        std::memset(tile().data, 0, 128 * 128 * 4);
    }
    void TearDown() override
    {
        delete tilePixels;
        ViewTreeTest::TearDown();
    }
    CLinearBitmap& tile() const { return *tilePixels; }
    // A painter at (x, y) of that size in the window.
    CPaintView* painter(int x, int y, int width, int height, const AttrTexts& extra = {})
    {
        // The outer border puts the overlay's top-left corner at (x, y), for example L100 T20 for
        // painter(100, 20, ...).
        std::string border("L");
        border += std::to_string(x);
        border += " T";
        border += std::to_string(y);
        AttrTexts attrs = {{"placement", "overlay"},   {"alignment-h", "left"}, {"alignment-v", "top"},
                           {"outer-border", border.c_str()}, {"width", widthText(width)},  {"height", heightText(height)},
                           {"image-set", "shared::is.test"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        CPaintView* v = make<CPaintView>("win", "painter", attrs, nullptr, "test:paint-view");
        EXPECT_EQ(v->updateViewArea(), nullptr);
        return v;
    }
    // The buffers keep the number text alive until make reads it, because the attribute list holds
    // bare char pointers.
    const char* widthText(int w) { return (widthBuffer = std::to_string(w)).c_str(); }
    const char* heightText(int h) { return (heightBuffer = std::to_string(h)).c_str(); }

    void render(CView* v, int column = 0, int row = 0, CIntRect rect = {0, 0, 128, 128})
    {
        // Renders tile (column, row) of the view into the shared tile, limited to rect in tile
        // coordinates.
        v->renderSector(tilePixels, column, row, rect);
    }
    Pixel at(int x, int y) const { return pixelAt(tile(), x, y); }
    DrawnBox paintedBox() const { return test::paintedBox(tile()); }
    static void fillArea(CPaintView& v) { v.fillRegion(v.lastBuiltinRegion, v.colors->getColor(0), 0); }

    CLinearBitmap* tilePixels = nullptr;
    std::string widthBuffer;
    std::string heightBuffer;
};

TEST_F(ViewDraw, FillsReachTheCurrentPieceInsideTheClip)
{
    // The view spans x 100 to 160: tile 0 holds 28 of its columns and tile 1 the remaining 32.
    CPaintView* v = painter(100, 20, 60, 40);
    v->paint = fillArea;
    const struct {
        int column;
        CIntRect clip;
        DrawnBox painted;
    } cases[] = {
        {0, {0, 0, 128, 128}, {100, 20, 28, 40}},
        {1, {0, 0, 128, 128}, {0, 20, 32, 40}},
        {1, {10, 30, 5, 100}, {10, 30, 5, 30}},
        {0, {0, 0, 0, 128}, {0, 0, 0, 0}},  // an empty clip draws nothing
        {2, {0, 0, 128, 128}, {0, 0, 0, 0}}, // a tile the region does not cover
    };
    for (const auto& c : cases) {
        // The tile is cleared for each case, so the painted box comes only from this render.
        std::memset(tile().data, 0, 128 * 128 * 4);
        render(v, c.column, 0, c.clip);
        EXPECT_EQ(paintedBox(), c.painted) << c.column << " " << c.clip.x;
        if (c.painted.width > 0) {
            EXPECT_EQ(at(c.painted.x, c.painted.y), (Pixel{0, 0, 200}));
        }
    }
}

TEST_F(ViewDraw, OpacityAndCrossFadeTiles)
{
    CPaintView* v = painter(0, 0, 60, 40);
    v->paint = fillArea;
    // Opacity at or near 1 draws straight into the tile, and lower opacity goes through a blend. A
    // cross-fade draws the shown look and the Hover target and mixes them by progress.
    const struct {
        double opacity;
        bool morphing;
        double progress;
        Pixel inside;
    } cases[] = {
        {1.0, false, 0, {0, 0, 200}},
        {0.9995, false, 0, {0, 0, 200}}, // drawn straight into the tile
        {0.5, false, 0, {0, 0, 100}},    // 200 x 32768 / 65536
        {0.0005, false, 0, {0, 0, 0}},   // below 0.001: nothing
        {1.0, true, 0.005, {0, 0, 199}}, // only the shown look, at 0.995
        {1.0, true, 0.5, {100, 0, 50}},  // both looks at one half
        {1.0, true, 0.995, {199, 0, 0}}, // only the target look, at 0.995
    };
    for (const auto& c : cases) {
        std::memset(tile().data, 0, 128 * 128 * 4);
        // Opacity is set as attribute text, six decimals from to_string, which the view then
        // parses.
        ASSERT_TRUE(set(v, "opacity", std::to_string(c.opacity).c_str()).empty());
        v->isStateMorphing = c.morphing;
        v->morphProgress = c.progress;
        v->targetVisual.colorState = "Hover";
        render(v);
        EXPECT_EQ(at(10, 10), c.inside) << c.opacity << " " << c.progress;
        // x 60 lies just past the 60-wide view, so it stays black in every case.
        EXPECT_EQ(at(60, 10), (Pixel{0, 0, 0}));
    }
    // Cross-fading into Hover added a second colour state to the view's set.
    EXPECT_EQ(v->colors->colorStates.count(), 2);
    // 0.998 goes through the scratch and a blend: 255 becomes 254.
    ASSERT_TRUE(set(v, "color", "Full").empty());
    ASSERT_TRUE(set(v, "opacity", "0.998").empty());
    v->isStateMorphing = false;
    std::memset(tile().data, 0, 128 * 128 * 4);
    render(v);
    EXPECT_EQ(at(10, 10), (Pixel{254, 254, 254}));
}

TEST_F(ViewDraw, WithoutScratchBitmapsViewsDrawIntoTheTile)
{
    CPaintView* v = painter(0, 0, 60, 40);
    v->paint = fillArea;
    // With all three scratch bitmaps null, opacity 0.5 changes nothing and a half-way cross-fade
    // shows only the Hover target look.
    v->opacityScratch = v->morphFromScratch = v->morphToScratch = nullptr;
    ASSERT_TRUE(set(v, "opacity", "0.5").empty());
    render(v);
    EXPECT_EQ(at(10, 10), (Pixel{0, 0, 200}));
    v->isStateMorphing = true;
    v->morphProgress = 0.5;
    v->targetVisual.colorState = "Hover";
    render(v);
    EXPECT_EQ(at(10, 10), (Pixel{200, 0, 0}));
}

TEST_F(ViewDraw, DisabledViewsAndMissingColoursDraw)
{
    CPaintView* v = painter(0, 0, 60, 40);
    v->paint = fillArea;
    ASSERT_TRUE(set(view("win"), "is-disabled", "true").empty());
    render(v);
    EXPECT_EQ(at(10, 10), (Pixel{77, 77, 77}));
    // A null colour (no palette) draws nothing.
    v->paint = [](CPaintView& p) { EXPECT_FALSE(p.fillRegion(1, nullptr, 0)); };
    ASSERT_TRUE(set(view("win"), "is-disabled", "false").empty());
    std::memset(tile().data, 0, 128 * 128 * 4);
    render(v);
    EXPECT_EQ(paintedBox(), (DrawnBox{0, 0, 0, 0}));
}

TEST_F(ViewDraw, ImageRangesPlainTiledAndMasks)
{
    // The color-slots list sets slot 1 to /Button, the slot that image 1 draws with.
    CPaintView* v = painter(0, 0, 290, 40, {{"color-slots", ".|/Button"}});
    const std::int32_t at10[2] = {10, 5};
    v->paint = [&](CPaintView& p) { p.drawImageRange(0, false, at10, 1, 1.0, false, false, false); };
    render(v);
    EXPECT_EQ(paintedBox(), (DrawnBox{10, 5, 4, 4}));
    EXPECT_EQ(at(10, 5), (Pixel{0, 0, 200}));

    // Image 1: 2 x 2 pixels, cell 40, slot 1. Anchored at 172, tiled in tile 1
    // (128 to 255): at 92 (outside), 132, 172, 212 and 252.
    const std::int32_t at172[2] = {172, 5};
    v->paint = [&](CPaintView& p) { p.drawImageRange(1, false, at172, 1, 1.0, true, false, false); };
    std::memset(tile().data, 0, 128 * 128 * 4);
    render(v, 1, 0);
    // In tile-local x the copies at 132, 172, 212 and 252 fall at 4, 44, 84 and 124, each two
    // pixels wide.
    for (int x : {4, 5, 44, 45, 84, 85, 124, 125})
        EXPECT_EQ(at(x, 6), (Pixel{0, 100, 0})) << x;
    for (int x : {0, 3, 6, 43, 46, 126, 127})
        EXPECT_EQ(at(x, 6), (Pixel{0, 0, 0})) << x;
    EXPECT_EQ(paintedBox(), (DrawnBox{4, 5, 122, 2}));

    // The range "knob" starts at image 1.
    v->paint = [&](CPaintView& p) { p.drawImageRange(1, true, at10, 1, 1.0, false, false, false); };
    ASSERT_TRUE(set(v, "image-set-range", "knob").empty());
    v->shownVisual.imageSetRange = "";
    std::memset(tile().data, 0, 128 * 128 * 4);
    render(v);
    EXPECT_EQ(paintedBox(), (DrawnBox{10, 5, 3, 3}));

    // A mask in a colour of the caller, at half opacity: 100 x 16384 / 32768.
    v->paint = [&](CPaintView& p) {
        CImage* image = p.imageSet->imageAt(2);
        // Half opacity on a mask gives floor(32768 x 0.5) / 32768 of the Button green: 100 becomes
        // 50.
        p.drawMaskInRegion(image->layers[0], at10, 1, p.colors->getColor(0), 0.5, false, false);
    };
    ASSERT_TRUE(set(v, "color", "Button").empty());
    std::memset(tile().data, 0, 128 * 128 * 4);
    render(v);
    EXPECT_EQ(at(10, 5), (Pixel{0, 50, 0}));
    EXPECT_EQ(paintedBox(), (DrawnBox{10, 5, 3, 3}));
}

TEST_F(ViewDraw, TilingWithoutAStepDrawsNothing)
{
    CPaintView* v = painter(0, 0, 100, 40);
    CImageSet local;
    local.setImage(0, solidImage(2, 2, 0));
    v->imageSet = &local;
    const std::int32_t pos[2] = {10, 5};
    v->paint = [&](CPaintView& p) { p.drawImageRange(0, false, pos, 1, 1.0, true, true, false); };
    // Tiling steps by the cell width, and a zero, negative or INT32_MIN step must leave the tile
    // untouched.
    for (std::int32_t step : {0, -5, INT32_MIN}) {
        local.imageAt(0)->layers[0]->cellWidth = step;
        render(v);
        EXPECT_EQ(paintedBox(), (DrawnBox{0, 0, 0, 0})) << step;
    }
    // The local image set goes out of scope, so the view must not keep pointing at it.
    v->imageSet = nullptr;
}

TEST_F(ViewDraw, ImageLookupAndQueries)
{
    LogCapture log;
    CPaintView* v = painter(0, 0, 100, 40);
    double width = 0, height = 0;
    // Image 1 has one 40-wide cell and is 2 high, so its range rect is 40 by 2.
    v->getImageRangeRect(1, false, width, height);
    EXPECT_EQ(width, 40.0);
    EXPECT_EQ(height, 2.0);
    // An unknown index gives a zero size and logs nothing.
    v->getImageRangeRect(9, false, width, height);
    EXPECT_EQ(width, 0.0);
    EXPECT_TRUE(log.lines().empty() || log.lines() == Strings{""});
    v->drawRangeName = "missing";
    v->getImageRangeRect(2, true, width, height);
    EXPECT_EQ(width, 3.0); // the offset is taken as an index
    EXPECT_EQ(log.lines().back(), "Range not found <missing>");

    v->drawRangeName = "";
    const struct {
        int alignH, alignV;
        std::int32_t x, y;
    } cases[] = {{0, 0, 49, 19}, {1, 1, 97, 37}, {-1, -1, 0, 0}, {7, 0, 0, 19}}; // 48.5 and 18.5 round up
    for (const auto& c : cases) {
        std::int32_t pos[2] = {-1, -1};
        v->getAlignedImageCoords(2, false, c.alignH, c.alignV, 1, pos);
        EXPECT_EQ(pos[0], c.x) << c.alignH;
        EXPECT_EQ(pos[1], c.y) << c.alignV;
    }
    std::int32_t pos[2] = {-1, -1};
    // An argument of 0 is logged, yet x is still computed as 49.
    v->getAlignedImageCoords(2, false, 0, 0, 0, pos);
    EXPECT_EQ(log.lines().back(), "getAlignedImageCoords CLIP 0 // ui.win.painter");
    EXPECT_EQ(pos[0], 49);
    pos[0] = -7;
    // An unknown image leaves pos untouched.
    v->getAlignedImageCoords(9, false, 0, 0, 1, pos);
    EXPECT_EQ(pos[0], -7);

    CColor* colour = nullptr;
    std::int32_t shade = -1;
    v->getRangeLayerColor(0, false, colour, shade);
    EXPECT_EQ(colour, palette()->findColor("Panel", 0.0));
    EXPECT_EQ(shade, v->imageSet->imageAt(0)->layers[0]->sampleShade);
    // An unknown image gives a null colour and shade 0.
    v->getRangeLayerColor(9, false, colour, shade);
    EXPECT_EQ(colour, nullptr);
    EXPECT_EQ(shade, 0);
}

TEST_F(ViewDraw, RegionsAddedByTheViewFollowTheArea)
{
    CPaintView* v = painter(20, 10, 60, 40);
    const int region = v->addRegion();
    // The rect is relative to the view: (5, 5) in a view at (20, 10) lands at (25, 15), and width
    // 100 is cut to the 55 left before the view's right edge at 80.
    v->setRegionRect(region, CLayoutRect{5, 5, 100, 10});
    EXPECT_TRUE(sameRect(v->regions[region]->effectiveRect, 25, 15, 55, 10));
    // Region 1 is built in, so it keeps the view's own rect.
    v->setRegionRect(1, CLayoutRect{0, 0, 1, 1}); // built-in regions are refused
    EXPECT_TRUE(sameRect(v->regions[1]->rect, 20, 10, 60, 40));
    v->paint = [&](CPaintView& p) { p.xorRegion(region); };
    render(v);
    EXPECT_EQ(paintedBox(), (DrawnBox{25, 15, 55, 10}));
    EXPECT_EQ(at(25, 15), (Pixel{64, 255, 255}));
    v->clearRegionRect(region);
    EXPECT_EQ(v->regions[region]->sectorColumns, 0);
    // The debug highlight XORs the view area.
    v->paint = nullptr;
    v->debugArea = true;
    std::memset(tile().data, 0, 128 * 128 * 4);
    render(v);
    EXPECT_EQ(paintedBox(), (DrawnBox{20, 10, 60, 40}));
}

TEST_F(ViewDraw, PrepareDrawRunsOncePerFrame)
{
    CPaintView* v = painter(0, 0, 10, 10);
    v->preparedFrame = 0;
    v->prepares = 0;
    // prepareDraw runs once per frame number. Frames 5 and then 4 reuse the first answer, frame 6
    // asks again and gets false, and invalidate forces a third call for the same frame.
    EXPECT_TRUE(v->prepareDrawCached(5));
    v->answer = false;
    EXPECT_TRUE(v->prepareDrawCached(5));
    EXPECT_TRUE(v->prepareDrawCached(4));
    EXPECT_EQ(v->prepares, 1);
    EXPECT_FALSE(v->prepareDrawCached(6));
    v->invalidate();
    v->answer = true;
    EXPECT_TRUE(v->prepareDrawCached(6));
    EXPECT_EQ(v->prepares, 3);
}

TEST_F(ViewDraw, XSequentialPolylinesAreTrimmedToTheClip)
{
    CPaintView* v = painter(0, 0, 290, 100);
    CBrush brush;
    brush.width = 2.0;
    brush.dabSize = 2;
    brush.dabCentre = 1.0;
    // A 2 by 2 dab at full coverage, centred at 1.
    brush.ownedDabs.resize(4);
    std::memset(brush.ownedDabs.data(), 255, 4);
    v->brush = &brush;
    // One point per pixel from x = -300 to x = 599, a zigzag.
    std::vector<CPolylinePoint> points;
    for (int i = 0; i < 900; ++i)
        points.push_back(CPolylinePoint{-300.0 + i, 50.0 + (i % 7)});
    CColor* colour = palette()->findColor("Button", 0.0);
    v->paint = [&](CPaintView& p) {
        p.drawPolylineInRegion(points.data(), static_cast<int>(points.size()), 1.0, colour, 0, true);
    };
    // Tile 1 covers x 128 to 255, so most of the 900 points fall outside it and must be trimmed
    // before stroking.
    render(v, 1, 0, CIntRect{0, 0, 128, 128});
    // The whole line stroked into the same clip gives the same pixels.
    CLinearBitmap reference;
    ASSERT_EQ(reference.resize(128, 128), nullptr);
    std::memset(reference.data, 0, 128 * 128 * 4);
    CIntRect clip{0, 0, 128, 100};
    // Offset -128 maps window x to tile 1's local x, and the clip is 100 high because the view is.
    reference.drawPolyline(points.data(), static_cast<int>(points.size()), -128, 0, brush, clip, *colour, 0, 1.0);
    EXPECT_EQ(std::memcmp(reference.data, tile().data, 128 * 128 * 4), 0);
    EXPECT_NE(paintedBox(), (DrawnBox{0, 0, 0, 0}));

    // A line that starts right of the tile draws nothing.
    std::memset(tile().data, 0, 128 * 128 * 4);
    for (CPolylinePoint& p : points)
        p.x += 1000;
    render(v, 1, 0);
    EXPECT_EQ(paintedBox(), (DrawnBox{0, 0, 0, 0}));
    v->brush = nullptr;
}

TEST_F(ViewDraw, RenderPassesRedrawFromTheCacheAndTheDynamicLayer)
{
    CView* win = view("win");
    // The document's dynamic view "d" would start the dynamic layer below the painters.
    ASSERT_TRUE(set(view("win.d"), "is-hidden", "true").empty());
    ASSERT_EQ(view("win.d")->updateViewArea(), nullptr);
    CPaintView* base = painter(0, 0, 100, 60);
    int baseDraws = 0;
    base->paint = [&](CPaintView& p) {
        ++baseDraws;
        fillArea(p);
    };
    CPaintView* top = make<CPaintView>("win", "top2",
                                       {{"is-dynamic", "true"}, {"placement", "overlay"}, {"alignment-h", "left"},
                                        {"alignment-v", "top"}, {"outer-border", "L10 T10"}, {"width", "20"},
                                        {"height", "20"}, {"color", "Button"}},
                                       nullptr, "test:paint-view");
    ASSERT_EQ(top->updateViewArea(), nullptr);
    int topDraws = 0;
    top->paint = [&](CPaintView& p) {
        ++topDraws;
        fillArea(p);
    };
    ASSERT_EQ(win->sectorMap->resize(win, 300, 200), nullptr);
    // The 300 by 200 sector map has 3 by 2 sectors of 128 pixels, so the first pass draws six.
    EXPECT_EQ(renderPass(win, 1), 6);
    CSectorMap::CSector* sector = win->sectorMap->sectorAt(0, 0);
    EXPECT_TRUE(sector->isCacheValid);
    EXPECT_EQ(pixelAt(sector->bitmap, 50, 50), (Pixel{0, 0, 200}));
    // At (15, 15) the top view's Button colour lies over the base fill.
    EXPECT_EQ(pixelAt(sector->bitmap, 15, 15), (Pixel{0, 100, 0}));
    EXPECT_EQ(pixelAt(sector->cache, 15, 15), (Pixel{0, 0, 200})); // the static layer only
    EXPECT_EQ(baseDraws, 1);
    EXPECT_EQ(topDraws, 1);

    // The dynamic view changes: its rectangle is restored from the cache and it alone is drawn.
    ASSERT_TRUE(set(top, "color", "Full").empty());
    // Only the sector under the dynamic view is redrawn, and only the top view draws again.
    EXPECT_EQ(renderPass(win, 2), 1);
    EXPECT_EQ(baseDraws, 1);
    EXPECT_EQ(topDraws, 2);
    EXPECT_EQ(pixelAt(sector->bitmap, 15, 15), (Pixel{255, 255, 255}));
    // Hidden, it leaves the cached static layer behind.
    ASSERT_TRUE(set(top, "is-hidden", "true").empty());
    ASSERT_EQ(top->updateViewArea(), nullptr);
    renderPass(win, 3);
    EXPECT_EQ(pixelAt(sector->bitmap, 15, 15), (Pixel{0, 0, 200}));

    // A static view changes: the cache is spoilt and the sector drawn whole.
    ASSERT_TRUE(set(base, "color", "Button").empty());
    // A static change invalidates the cache, so the base draws again and the cache now holds the
    // new colour.
    EXPECT_EQ(renderPass(win, 4), 1);
    EXPECT_EQ(baseDraws, 2);
    EXPECT_EQ(pixelAt(sector->cache, 50, 50), (Pixel{0, 100, 0}));
}

} // namespace
} // namespace drl
