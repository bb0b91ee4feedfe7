// The embedded graphics files and the shared document's graphics objects:
// every file of the resource table is embedded, loads through its object and
// shows the facts the drawing code relies on.
#include <gtest/gtest.h>

#include "Core/CResourceDirectory.h"
#include "Core/ObjectTestSupport.h"
#include "Other/CBrushSet.h"
#include "Other/CColor.h"
#include "Other/CImage.h"
#include "Other/DataSetTestSupport.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"
#include "UI/CTextWrapper.h"

namespace drl {
namespace {

using namespace test;

// All tests in the suite share the one copy of the shared document that SetUpTestSuite loads.
class SharedGraphicsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The class registry and the embedded resource directory must be in place before the
        // document can load.
        ensureRegistry();
        if (resourceDirectory.isEmpty())
            fillResourceDirectory();
        // Into the shared tree, as the library loads it: the document's own
        // references start with "shared::".
        root = sharedRootObject;
        CErrorList* errors = root->loadFromResource("SharedData.xml", true);
        ASSERT_EQ(errors, nullptr) << message(errors);
        // Each graphics object found already decoded adds one; a font also counts when its style
        // list does not have five places or its regular place is filled.
        for (const char* path : {"is.button", "is.knob", "pal.Default", "bs.brushes", "font.base"}) {
            const CObject* object = root->findObject(path);
            if (auto* images = dynamic_cast<const CImageSetObject*>(object))
                decodedAtLoad += images->imageSet != nullptr;
            if (auto* palette = dynamic_cast<const CPaletteObject*>(object))
                decodedAtLoad += palette->palette != nullptr;
            if (auto* brushes = dynamic_cast<const CBrushSetObject*>(object))
                decodedAtLoad += brushes->brushSet != nullptr;
            if (auto* font = dynamic_cast<const CFontObject*>(object))
                decodedAtLoad += font->styles.count() != 5 || font->styles[3] != nullptr;
        }
    }

    template <class T>
    static T* find(const char* path)
    {
        // A missing path is reported here but still returns null, so callers can skip it instead
        // of crashing.
        auto* object = dynamic_cast<T*>(root->findObject(path));
        EXPECT_NE(object, nullptr) << path;
        return object;
    }

    // The getter is passed as a member pointer, so this one helper serves image sets, palettes and
    // brush sets alike; it returns null when the object is missing.
    template <class T, class Set>
    static Set* decoded(const char* path, CErrorList* (T::*get)(Set*&))
    {
        Set* set = nullptr;
        if (T* object = find<T>(path)) {
            CErrorList* errors = (object->*get)(set);
            EXPECT_EQ(errors, nullptr) << path << ": " << message(errors);
        }
        return set;
    }

    static CFont* style(const char* path, int index)
    {
        CFont* font = nullptr;
        if (CFontObject* object = find<CFontObject>(path)) {
            CErrorList* errors = object->getStyle(index, font);
            EXPECT_EQ(errors, nullptr) << path << ": " << message(errors);
        }
        return font;
    }

    static CObject* root;
    // Graphics objects found decoded right after the document loaded.
    static int decodedAtLoad;
};

CObject* SharedGraphicsTest::root = nullptr;
int SharedGraphicsTest::decodedAtLoad = 0;

TEST_F(SharedGraphicsTest, EveryGraphicsFileIsEmbedded)
{
    EXPECT_EQ(decodedAtLoad, 0) << "graphics decode when first used, not when the document loads";
    // Resources are keyed by this relative path into the graphics folder.
    const std::string prefix = "../../../Gfx/";
    std::vector<std::string> names = {"Brushes/brushes.bs", "Imagesets/screenshots.is"};
    for (const char* font : {"base", "micro", "micro-sm", "small", "title"}) {
        names.push_back(std::string("Fonts/") + font + ".fnt");
        names.push_back(std::string("Fonts/") + font + "_b.fnt");
    }
    for (const char* set : {"button", "buttonab", "buttonreal", "checkbox", "close", "csurface", "editbox", "frame",
                            "globallight", "groupcaption", "history", "instancename", "knob", "listoutline",
                            "palicon", "popup2", "popup", "ruler", "scroller", "shadow", "shadowhard",
                            "shadowknob", "statusbar", "texture", "tarvelo"}) {
        names.push_back(std::string("Imagesets/") + set + ".is");
        EXPECT_NE(decoded((std::string("is.") + set).c_str(), &CImageSetObject::getImageSet), nullptr) << set;
    }
    for (const char* palette : {"Blue", "Default", "Green", "Military", "Red"})
        names.push_back(std::string("Palettes/") + palette + ".pal");
    // Two standalone files, five fonts with two files each, 25 image sets and 5 palettes: 2 + 10 +
    // 25 + 5 = 42.
    EXPECT_EQ(names.size(), 42u);
    for (const std::string& name : names)
        EXPECT_TRUE(resourceDirectory.contains(CDualString((prefix + name).c_str()))) << name;

    CImageSet screenshots;
    // The screenshots set is loaded directly because no object names it; its file holds no images.
    ASSERT_EQ(screenshots.load(CDualString("../../../Gfx/Imagesets/screenshots.is")), nullptr);
    EXPECT_EQ(screenshots.images.count(), 0);
}

TEST_F(SharedGraphicsTest, PalettesHaveTheStatedColoursAndBorrowTheirRamps)
{
    for (const char* name : {"pal.Military", "pal.Default", "pal.Red", "pal.Blue", "pal.Green"}) {
        CPalette* palette = decoded(name, &CPaletteObject::getPalette);
        ASSERT_NE(palette, nullptr);
        const CColor* def = palette->findColor(CDualString("Default"), 0.0);
        EXPECT_EQ(def->opacity, 1.0);
        EXPECT_EQ(def->getRamp()[0], 0);
        EXPECT_EQ(def->getRamp()[255], 69);
        EXPECT_EQ(def->getRamp()[512 + 255], 69);
        // A borrowed ramp points into the embedded data instead of a copy.
        EXPECT_NE(def->borrowedRamp, nullptr) << "ramps stay in the embedded data";
        for (const char* colour : {"Disabled", "DisabledText", "Panel", "PalIconGreenInner_ActiveHover",
                                   "Bypass_Active|31", "LevelMeterZoneGradient_Hover|63"})
            EXPECT_NE(palette->findColor(CDualString(colour), 0.0), palette->defaultColor) << name << " " << colour;
        EXPECT_EQ(*palette->series.findValue(CDualString("OfflineRender_Active")), 32);
        EXPECT_EQ(palette->series.count(), 10);
    }
}

TEST_F(SharedGraphicsTest, ImagesFontsAndBrushesAtScaleOne)
{
    // The widths and offsets below are the scale-one values, so any other scale would make them
    // fail.
    ASSERT_EQ(uiScale, 1.0);
    const CImageSet* frame = decoded("is.frame", &CImageSetObject::getImageSet);
    EXPECT_EQ(frame->imageAt(5)->layers[0]->sampleShade, 40);
    EXPECT_EQ(frame->imageAt(6)->layers[0]->sampleShade, 210);
    EXPECT_NE(frame->imageAt(6)->layers[0]->maskData, nullptr) << "masks stay in the embedded data";
    const CImageSet* csurface = decoded("is.csurface", &CImageSetObject::getImageSet);
    EXPECT_EQ(csurface->imageAt(200)->layers[0]->cellWidth, 40);
    EXPECT_EQ(csurface->imageAt(203)->layers[0]->cellWidth, 480);
    const CImageSet* knob = decoded("is.knob", &CImageSetObject::getImageSet);
    EXPECT_EQ(knob->imageAt(84)->layers[2]->colorSlot, 2u);
    const CImageSet* button = decoded("is.button", &CImageSetObject::getImageSet);
    EXPECT_EQ(button->imageAt(button->findRange(CDualString("HR"))->first)->layers[0]->cellWidth, 500);

    const struct {
        const char* path;
        int filled[5]; // bold, bold-italic, italic, regular, superscript: line height or 0
    } fonts[] = {{"font.base", {14, 0, 0, 14, 10}},   {"font.micro", {14, 0, 0, 14, 0}},
                 {"font.micro-sm", {11, 0, 0, 11, 0}}, {"font.small", {10, 0, 0, 10, 0}},
                 {"font.title", {17, 0, 0, 16, 0}}};
    for (const auto& f : fonts) {
        for (int i = 0; i < 5; ++i) {
            const CFont* font = style(f.path, i);
            EXPECT_EQ(font == nullptr ? 0 : font->lineHeight, f.filled[i]) << f.path << i;
        }
    }
    const CFont* base = style("font.base", 3);
    // The regular 'A' stands on the baseline: its mask starts 11 above it and ends at 0, while 'g'
    // reaches 3 below.
    const CImageLayer* a = base->imageAt('A')->layers[0];
    EXPECT_EQ(a->maskY, -11);
    EXPECT_EQ(a->maskY + a->maskHeight, 0);
    const CImageLayer* g = base->imageAt('g')->layers[0];
    EXPECT_EQ(g->maskY + g->maskHeight, 3);
    EXPECT_EQ(base->images.count(), 8711);

    const CBrushSet* brushes = decoded("bs.brushes", &CBrushSetObject::getBrushSet);
    ASSERT_EQ(brushes->brushes.count(), 4);
    const std::uint32_t sizes[4] = {2, 4, 5, 7};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(brushes->brushes[i]->dabSize, sizes[i]);
}

// The text engine's line metrics from the embedded fonts: the largest
// scaled ascent and descent of the five places, and the cap height.
TEST_F(SharedGraphicsTest, TextMetricsOfTheEmbeddedFonts)
{
    const struct {
        const char* path;
        double scale;
        double ascent, descent, capHeight;
    } cases[] = {{"font.base", 1.0, 14, 3, 11}, {"font.base", 1.25, 18, 4, 14}, {"font.title", 1.0, 17, 5, 12}};
    // The fonts decode at the scale the library loaded with, before the
    // scale changes here.
    for (const auto& c : cases)
        style(c.path, 3);
    const double savedScale = uiScale;
    for (const auto& c : cases) {
        CTextWrapper wrapper(nullptr);
        // The scale is changed only around setFontObject and restored before any ASSERT, which
        // could return early and leave it changed for later tests.
        uiScale = c.scale;
        CErrorList* errors = wrapper.setFontObject(find<CFontObject>(c.path));
        uiScale = savedScale;
        ASSERT_EQ(errors, nullptr) << message(errors);
        EXPECT_EQ(wrapper.ascent, c.ascent) << c.path << " " << c.scale;
        EXPECT_EQ(wrapper.descent, c.descent) << c.path << " " << c.scale;
        EXPECT_EQ(wrapper.capHeight, c.capHeight) << c.path << " " << c.scale;
    }
}

} // namespace
} // namespace drl
