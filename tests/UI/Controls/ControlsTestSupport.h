#pragma once
// Fixture of the control view tests: views placed by pixel in the 300 x 200
// test window, a 128 x 128 tile to draw them into, images made from text
// rows and the colour "Ramp" (red = shade, blue = 255 - shade), so that a
// pixel tells at which shade a fill drew it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "UI/ViewTestSupport.h"

namespace drl::test {

// A one-layer image of that colour slot: '#' opaque, any other character transparent.
inline CImage* imageFromRows(std::initializer_list<const char*> rows, std::uint32_t slot)
{
    const int h = static_cast<int>(rows.size());
    const int w = static_cast<int>(std::strlen(*rows.begin()));
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4, 0);
    int y = 0;
    for (const char* row : rows) {
        for (int x = 0; x < w; ++x)
            pixels[(static_cast<std::size_t>(y) * w + x) * 4 + 3] = row[x] == '#' ? 255 : 0;
        ++y;
    }
    auto* image = new CImage();
    image->layers.push()->encode(1.0, slot, pixels.data(), w, h, 32, 0, 0, 0, 0, 0.0, 1, false);
    return image;
}

class ControlsTest : public ViewTreeTest {
protected:
    static void SetUpTestSuite()
    {
        ViewTreeTest::SetUpTestSuite();
        static bool made = false;
        if (made)
            return;
        made = true;
        std::uint8_t ramp[CColor::rampBytes];
        for (int i = 0; i < 256; ++i) {
            ramp[i] = static_cast<std::uint8_t>(i);
            ramp[256 + i] = 0;
            ramp[512 + i] = static_cast<std::uint8_t>(255 - i);
        }
        CColor colour;
        colour.setRamp(ramp);
        dynamic_cast<CPaletteObject*>(sharedRootObject->findObject("pal.ViewTest"))->palette->setColor("Ramp", colour);
    }
    // A new image set in the shared object "is.<name>"; null when an earlier
    // run of the suite made it already.
    static CImageSet* newSharedImageSet(const char* name)
    {
        std::string path("is.");
        path += name;
        if (sharedRootObject->findObject(path.c_str()) != nullptr)
            return nullptr;
        auto* object = sharedObject<CImageSetObject>("is", "imageset", name);
        object->imageSet = new CImageSet();
        return object->imageSet;
    }

    void SetUp() override
    {
        ViewTreeTest::SetUp();
        if (IsSkipped())
            return;
        tilePixels = new CLinearBitmap();
        ASSERT_EQ(tile().resize(128, 128), nullptr);
        clearTile();
    }
    void TearDown() override
    {
        delete tilePixels;
        ViewTreeTest::TearDown();
    }

    // A view of that tag at (x, y) of that size under parent ("win" by default), laid out.
    template <class T>
    T* place(const char* tag, int x, int y, int width, int height, const AttrTexts& extra = {},
             const char* parent = "win")
    {
        // Appended piece by piece: a chain of + trips a false overlap warning of one compiler.
        std::string& borderText = texts.emplace_back("L");
        borderText += std::to_string(x);
        borderText += " T";
        borderText += std::to_string(y);
        const char* border = texts.back().c_str();
        texts.push_back(std::to_string(width));
        const char* w = texts.back().c_str();
        texts.push_back(std::to_string(height));
        const char* h = texts.back().c_str();
        AttrTexts attrs = {{"placement", "overlay"}, {"alignment-h", "left"}, {"alignment-v", "top"},
                           {"outer-border", border}, {"width", w},            {"height", h}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        std::string& name = texts.emplace_back("v");
        name += std::to_string(texts.size());
        T* v = make<T>(parent, texts.back().c_str(), attrs, nullptr, tag);
        EXPECT_EQ(v->updateViewArea(), nullptr);
        return v;
    }

    // Makes the range the view's drawn range, as a state change would.
    static void selectRange(CView* v, const char* range)
    {
        EXPECT_EQ(v->setAttribute("image-set-range", range, true), nullptr);
        v->shownVisual.imageSetRange = range;
        v->drawRangeName = range;
    }

    CLinearBitmap& tile() const { return *tilePixels; }
    void clearTile() { std::memset(tile().data, 0, 128 * 128 * 4); }
    Pixel at(int x, int y) const { return pixelAt(tile(), x, y); }
    // Prepares the view for a new frame and draws it into the cleared tile (column, row).
    bool render(CView* v, int column = 0, int row = 0)
    {
        clearTile();
        if (!v->prepareDrawCached(++frame))
            return false;
        v->renderSector(tilePixels, column, row, CIntRect{0, 0, 128, 128});
        return true;
    }
    PixelBox paintedBox() const { return test::paintedBox(tile()); }

    CLinearBitmap* tilePixels = nullptr;
    std::int32_t frame = 0;
    std::deque<std::string> texts; // attribute texts and names, kept while the views live
};

} // namespace drl::test
