#pragma once
// Graphics for the tests that lay out text (the text engine and its fuzz
// target, text views, the preset manager): a bitmap font with the metrics
// 14/3/3 (ascent 14, descent 3, cap height 11), solid 6 x 10 glyphs of
// advance 7 for the codes 33 to 126 and a blank of advance 4; and
// the image set objects "is.test" (ranges "Arrow", 9 high, and "Tall", 25
// high) and "is.button" ("Arrow" and the rule "HR") under the shared root.
// Needs the class registry and the shared root.
#include <cstdint>
#include <vector>

#include "Core/CObject.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

namespace drl::test {

// A glyph image: one solid layer (colour slot 0) standing on the baseline,
// with its advance. (Named apart from the view tests' solidImage, so that
// both headers can be included together.)
inline CImage* glyphImage(int width, int height, double advance, int extraCellWidth)
{
    auto* image = new CImage();
    const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4), 255);
    image->layers.push()->encode(1.0, 0, pixels.data(), width, height, 32, 0, -height, extraCellWidth, 0, advance,
                                 2, false);
    return image;
}

inline CFont* testFont()
{
    auto* font = new CFont();
    font->lineHeight = 14;
    font->lineSpacing = 3;
    font->descent = 3;
    font->setImage(32, glyphImage(1, 1, 4.0, 3));
    for (int code = 33; code < 127; ++code)
        font->setImage(code, glyphImage(6, 10, 7.0, 1));
    return font;
}

// A font object with distinct bold, regular and superscript fonts; the
// italic places stay empty (they take the regular font).
inline CFontObject* testFontObject(CObject* parent, const char* name)
{
    CObject* object = nullptr;
    CErrorList* errors = parent->addChild(object, CDualString("font"), CDualString(name), false);
    delete errors;
    auto* fontObject = dynamic_cast<CFontObject*>(object);
    if (fontObject == nullptr)
        return nullptr;
    fontObject->styles.append(testFont()); // bold
    fontObject->styles.append(nullptr);
    fontObject->styles.append(nullptr);
    fontObject->styles.append(testFont()); // regular
    fontObject->styles.append(testFont()); // superscript
    return fontObject;
}

inline CImageSet* testImageSet(bool withRule)
{
    auto* set = new CImageSet();
    set->setImage(0, glyphImage(7, 9, 0.0, 1)); // cell width 8
    set->setImage(1, withRule ? glyphImage(40, 2, 0.0, 0) : glyphImage(5, 25, 0.0, 1));
    set->ranges.findOrInsert(CDualString("Arrow"))->value = {0, 0};
    set->ranges.findOrInsert(CDualString(withRule ? "HR" : "Tall"))->value = {1, 1};
    return set;
}

// Makes "is.test" and "is.button" under the shared root once per process.
inline void ensureTestImageSets()
{
    if (sharedRootObject->findObject(CDualString("is.button")) != nullptr)
        return;
    CObject* is = nullptr;
    delete sharedRootObject->addChild(is, CDualString("core:object"), CDualString("is"), false);
    for (bool rule : {false, true}) {
        CObject* object = nullptr;
        delete is->addChild(object, CDualString("imageset"), CDualString(rule ? "button" : "test"), false);
        if (auto* images = dynamic_cast<CImageSetObject*>(object))
            images->imageSet = testImageSet(rule);
    }
}

} // namespace drl::test
