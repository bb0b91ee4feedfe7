#pragma once
// Tooling of the view tests: a window object that records the events the
// views run on it, the shared palette "pal.ViewTest" (colours with flat
// ramps, so that a pixel tells which colour drew it), an image set
// "is.test" and a brush set "bs.test" in the shared tree, and a fixture that
// loads the test document ViewTest.xml.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Core/CResourceDirectory.h"
#include "Core/EventTestSupport.h"
#include "Core/ObjectTestSupport.h"
#include "Other/CBrushSet.h"
#include "Other/CColor.h"
#include "Other/CImage.h"
#include "Other/CImageSet.h"
#include "Other/CPalette.h"
#include "Support/TestDocuments.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/LayoutTestSupport.h"
#include "UI/RenderPassSupport.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"

namespace drl::test {

// The window object of the test document: counts what the views run on it.
class CTestWindow : public CObject {
public:
    CErrorList* onContentReady()
    {
        ++contentReady;
        return nullptr;
    }
    CErrorList* onUpdateWindowBounds()
    {
        ++boundsUpdates;
        return nullptr;
    }
    DRL_EVENT_HANDLER_NO_PARAMS(CTestWindow, onContentReady)
    DRL_EVENT_HANDLER_NO_PARAMS(CTestWindow, onUpdateWindowBounds)

    static void registerMembers(CClassDescriptor* descriptor)
    {
        CObject::registerMembers(descriptor);
        descriptor->setEventHandler("content-ready", &onContentReadyHandler);
        descriptor->setEventHandler("update-window-bounds", &onUpdateWindowBoundsHandler);
    }

    int contentReady = 0;
    int boundsUpdates = 0;
};

// Registers class T under tag once per process.
template <class T>
void registerOnce(const char* tag)
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        registerTestClass<T>(tag);
    }
}

// A colour whose ramps are flat: every shade gives (red, green, blue).
inline CColor flatColor(int red, int green, int blue, double opacity = 1.0)
{
    std::uint8_t ramp[CColor::rampBytes];
    std::memset(ramp, red, 256);
    std::memset(ramp + 256, green, 256);
    std::memset(ramp + 512, blue, 256);
    CColor colour;
    colour.setRamp(ramp);
    colour.opacity = opacity;
    return colour;
}

// Blue, green, red of a pixel.
struct Pixel {
    int blue, green, red;
    bool operator==(const Pixel&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    return out << "(b" << p.blue << " g" << p.green << " r" << p.red << ")";
}

inline Pixel pixelAt(const CLinearBitmap& bitmap, int x, int y)
{
    const std::uint8_t* p = bitmap.row(y) + 4 * x;
    return Pixel{p[0], p[1], p[2]};
}

// A rectangle of pixels.
struct PixelBox {
    int x, y, width, height;
    bool operator==(const PixelBox&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PixelBox& b)
{
    return out << "{" << b.x << " " << b.y << " " << b.width << " " << b.height << "}";
}

// The box of the bitmap's non-black pixels; all zero when there is none.
inline PixelBox paintedBox(const CLinearBitmap& bitmap)
{
    int x0 = bitmap.width, y0 = bitmap.height, x1 = -1, y1 = -1;
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
            if (!(pixelAt(bitmap, x, y) == Pixel{0, 0, 0})) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return x1 < 0 ? PixelBox{0, 0, 0, 0} : PixelBox{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// A shared object of that tag under a plain "group" object of the shared root.
template <class T>
T* sharedObject(const char* group, const char* tag, const char* name)
{
    CObject* folder = sharedRootObject->findObject(group);
    if (folder == nullptr) {
        sharedRootObject->addChild(folder, "core:object", group, false);
        EXPECT_EQ(folder->build(), nullptr);
    }
    CObject* object = nullptr;
    sharedRootObject->findObject(group)->addChild(object, tag, name, false);
    EXPECT_EQ(object->build(), nullptr);
    return dynamic_cast<T*>(object);
}

// A one-layer image: w x h opaque pixels of an alpha-only mask tinted by slot,
// with a cell that many pixels wider.
inline CImage* solidImage(int w, int h, std::uint32_t slot, int extraCell = 0)
{
    auto* image = new CImage();
    const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4, 255);
    image->layers.push()->encode(1.0, slot, pixels.data(), w, h, 32, 0, 0, extraCell, 0, 0.0, 1, false);
    return image;
}

class ViewTreeTest : public TreeTest<CObject, EventTest> {
protected:
    static void SetUpTestSuite()
    {
        ensureEventSupport();
        static bool made = false;
        if (!made) {
            made = true;
            registerTestClass<CTestWindow>("test:window");
            makeSharedResources();
        }
        addResources(resourceDirectory, testDocuments);
    }
    static void TearDownTestSuite() { clearResourceDirectory(); }

    // Palette "ViewTest": Panel red 200, Full white, Panel_Hover blue 200, Button green
    // 100, ButtonText 10/20/30, Disabled grey 77, DisabledText grey 88,
    // the series Pulse of 3 colours (red 0, 100, 200).
    static void makeSharedResources()
    {
        CPaletteObject* paletteObject = sharedObject<CPaletteObject>("pal", "palette", "ViewTest");
        paletteObject->palette = new CPalette();
        CPalette& palette = *paletteObject->palette;
        palette.setColor("Panel", flatColor(200, 0, 0));
        palette.setColor("Full", flatColor(255, 255, 255));
        palette.setColor("Panel_Hover", flatColor(0, 0, 200));
        palette.setColor("Button", flatColor(0, 100, 0));
        palette.setColor("ButtonText", flatColor(10, 20, 30));
        palette.setColor("Disabled", flatColor(77, 77, 77));
        palette.setColor("DisabledText", flatColor(88, 88, 88));
        for (int i = 0; i < 3; ++i)
            palette.setColor(("Pulse|" + std::to_string(i)).c_str(), flatColor(100 * i, 0, 0));
        palette.series.findOrInsert("Pulse")->value = 3;
        sharedObject<CPaletteObject>("pal", "palette", "Empty");

        CImageSetObject* images = sharedObject<CImageSetObject>("is", "imageset", "test");
        images->imageSet = new CImageSet();
        images->imageSet->setImage(0, solidImage(4, 4, 0));
        images->imageSet->setImage(1, solidImage(2, 2, 1, 38));
        images->imageSet->setImage(2, solidImage(3, 3, 0));
        images->imageSet->ranges.findOrInsert("knob")->value = {1, 2};

        CBrushSetObject* brushes = sharedObject<CBrushSetObject>("bs", "brushset", "test");
        brushes->brushSet = new CBrushSet();
        for (double width : {1.0, 2.0, 4.0}) {
            CBrush* brush = brushes->brushSet->brushes.push();
            brush->width = width;
        }
    }

    void SetUp() override
    {
        if (!haveTestDocuments())
            FAIL() << "the test documents are missing from this build";
        TreeTest::SetUp();
        root = newRoot<CObject>();
        CErrorList* errors = root->loadFromResource("ViewTest.xml", false);
        ASSERT_EQ(errors, nullptr) << message(errors);
    }

    // Paths below the event bridge "ui".
    static std::string under(const char* path) { return std::string("ui.") + path; }
    CView* view(const char* path) const
    {
        CView* found = dynamic_cast<CView*>(root->findObject(under(path).c_str()));
        EXPECT_NE(found, nullptr) << path;
        return found;
    }
    CTestWindow* window() const { return dynamic_cast<CTestWindow*>(root->findObject("ui.renderer")); }
    CPalette* palette() const
    {
        return dynamic_cast<CPaletteObject*>(sharedRootObject->findObject("pal.ViewTest"))->palette;
    }
    // A view built under parentPath from attributes, as a document would.
    template <class T = CView>
    T* make(const char* parentPath, const char* name, const AttrTexts& attrs, CErrorList** errors = nullptr,
            const char* tag = "ui:view")
    {
        return buildFromDocument<T>(root->findObject(under(parentPath).c_str()), tag, name, attrs, errors);
    }
    static Strings set(CObject* object, const char* name, const char* text)
    {
        return entries(object->setAttribute(name, text, true));
    }

    ScaleGuard scale{1.0};
};

} // namespace drl::test
