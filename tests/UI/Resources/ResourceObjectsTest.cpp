// The graphics resource objects: decoding the file that "file" names on
// first use, keeping the old set on failure and while views may hold it,
// image lookup by path and range, and the styles of font objects.
#include <gtest/gtest.h>

#include <thread>

#include "Core/ObjectTestSupport.h"
#include "Other/CImage.h"
#include "Other/DataSetTestSupport.h"
#include "Support/TestThreads.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"

namespace drl {
namespace {

using namespace test;

// An image set with images at 0 and 5 (cell widths 10 and 15), the ranges
// "" 5-5, "Hole" 3-3 and "Five" 5-5.
Bytes imageSetFile(bool withSlotZero)
{
    // The set is built in memory and written out with writtenBytes, so each file on disk holds
    // exactly these ranges and images.
    CImageSet set;
    // The unnamed range and "Five" both point at image 5, while "Hole" points at index 3, which is
    // never filled, so a lookup of "Hole" finds no image of its own.
    set.ranges.findOrInsert(CDualString(""))->value = {5, 5};
    set.ranges.findOrInsert(CDualString("Hole"))->value = {3, 3};
    set.ranges.findOrInsert(CDualString("Five"))->value = {5, 5};
    for (int index : {0, 5}) {
        // Without slot zero only image 5 is written; the "holes" file is this case, and it leaves
        // nothing for a fallback to image 0 to find.
        if (index == 0 && !withSlotZero)
            continue;
        auto* image = new CImage();
        const std::vector<std::uint8_t> pixels(4, 255);
        // The cell width is the pixel width plus the extra width passed here: index 0 gives 1 + 9
        // + 0 = 10 and index 5 gives 1 + 9 + 5 = 15, the values the tests check.
        image->layers.push()->encode(1.0, 0, pixels.data(), 1, 1, 32, 0, 0, 9 + index, 0, 0.0, 2, true);
        set.setImage(index, image);
    }
    return writtenBytes(set);
}

// Only the line height differs between font files, so a decoded style's line height tells which
// file it came from (14 for regular.fnt, 15 for bold.fnt).
Bytes fontFile(std::int32_t lineHeight)
{
    CFont font;
    font.lineHeight = lineHeight;
    return writtenBytes(font);
}

// Each test gets a fresh root and a temporary folder holding the six files written in SetUp.
class ResourceObjectsTest : public TreeTest<> {
protected:
    void SetUp() override
    {
        TreeTest<>::SetUp();
        root = newRoot<CObject>();
        writeFile(folder / "set.is", imageSetFile(true));
        writeFile(folder / "holes.is", imageSetFile(false));
        // Small hand-written palette and brush set files; the tests only need them to decode
        // without error.
        writeFile(folder / "p.pal", FileBytes().u32(1).u32(0).u32(0).bytes);
        writeFile(folder / "b.bs", FileBytes().u32(1).u32(0).bytes);
        writeFile(folder / "regular.fnt", fontFile(14));
        writeFile(folder / "bold.fnt", fontFile(15));
    }
    // Gives a file's full path in the temporary folder as text, the form the "file" attribute
    // takes.
    std::string path(const char* name) { return str(pathString(folder / name)); }

    TempFolder folder;
};

TEST_F(ResourceObjectsTest, FileDecodesOnFirstUseAndAReplacedSetLivesOn)
{
    auto* images = buildFromDocument<CImageSetObject>(root, "imageset", "button", {{"file", path("set.is").c_str()}});
    auto* palette = buildFromDocument<CPaletteObject>(root, "palette", "Military", {{"file", path("p.pal").c_str()}});
    auto* brushes = buildFromDocument<CBrushSetObject>(root, "brushset", "brushes", {{"file", path("b.bs").c_str()}});
    // Building from the document only stores the file name; every set pointer is still null here.
    EXPECT_EQ(images->imageSet, nullptr) << "nothing is decoded before it is used";
    EXPECT_EQ(palette->palette, nullptr);
    EXPECT_EQ(brushes->brushSet, nullptr);
    CImageSet* first = nullptr;
    CPalette* colours = nullptr;
    CBrushSet* strokes = nullptr;
    // The getters return an error list, null when nothing failed, and hand the set out through the
    // reference.
    ASSERT_EQ(images->getImageSet(first), nullptr);
    ASSERT_EQ(palette->getPalette(colours), nullptr);
    ASSERT_EQ(brushes->getBrushSet(strokes), nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(colours, nullptr);
    EXPECT_NE(strokes, nullptr);
    CImageSet* again = nullptr;
    ASSERT_EQ(images->getImageSet(again), nullptr);
    EXPECT_EQ(again, first) << "decoded once";

    // An empty file name is accepted without error and leaves the decoded set in place.
    EXPECT_EQ(images->setAttribute("file", "", true), nullptr);
    ASSERT_EQ(images->getImageSet(again), nullptr);
    EXPECT_EQ(again, first) << "an empty text changes nothing";
    // The new name is only stored; the current set stays installed until the next getImageSet.
    EXPECT_EQ(images->setAttribute("file", path("holes.is").c_str(), true), nullptr);
    EXPECT_EQ(images->imageSet, first) << "the new file waits for its first use";
    ASSERT_EQ(images->getImageSet(again), nullptr);
    EXPECT_NE(again, first);
    // The replaced set is kept in retired rather than freed, and it still reads correctly
    // afterwards (image 5, width 15).
    ASSERT_EQ(images->retired.count(), 1);
    EXPECT_EQ(images->retired[0], first) << "views may still draw from it";
    EXPECT_EQ(first->imageAt(5)->layers[0]->cellWidth, 15);

    // With the object read-only, setting the file still reports no error, but no pending file is
    // stored.
    images->isReadOnly = 1;
    EXPECT_EQ(images->setAttribute("file", path("set.is").c_str(), true), nullptr);
    EXPECT_EQ(images->pendingFile.isEmpty(), true);
}

TEST_F(ResourceObjectsTest, AFailedDecodeKeepsTheOldSetAndReportsAtFirstUse)
{
    auto* palette = buildFromDocument<CPaletteObject>(root, "palette", "Red", {{"file", path("p.pal").c_str()}});
    CPalette* old = nullptr;
    ASSERT_EQ(palette->getPalette(old), nullptr);
    // A missing file is accepted here; the error only shows when the palette is next asked for.
    EXPECT_EQ(palette->setAttribute("file", path("missing.pal").c_str(), true), nullptr);
    CPalette* got = nullptr;
    const Strings lines = entries(palette->getPalette(got));
    std::size_t at = 0;
    // The error lines are scanned for the entry from the data set's source; the line after it must
    // name the palette object and its name "Red".
    while (at < lines.size() && lines[at].rfind("Sources/Core/CDataSet.cpp( ", 0) != 0)
        ++at;
    ASSERT_LT(at + 1, lines.size());
    EXPECT_EQ(withoutLine(lines[at + 1]), "Sources/UI/Resources/CPaletteObject.cpp // Red");
    EXPECT_EQ(got, old);
    EXPECT_EQ(palette->retired.count(), 0);
    // The failed file was dropped after its first try, so a second call reports nothing and still
    // returns the old palette.
    EXPECT_EQ(palette->getPalette(got), nullptr) << "a failed file is not tried again";
    EXPECT_EQ(got, old);

    // A file still pending when the next one comes is decoded then: its
    // error comes back there, and a later file that fails keeps its set.
    auto* images = add(root, "imageset", "none");
    EXPECT_EQ(images->setAttribute("file", path("missing.is").c_str(), true), nullptr);
    // Here missing.is is still pending, so it is decoded now and its error is returned by this
    // call, while set.is becomes the pending file.
    EXPECT_NE(message(images->setAttribute("file", path("set.is").c_str(), true)), "<no error>");
    // This decodes the pending set.is without error and leaves missing.is pending; the next
    // getImageSet then fails on it but keeps set.is.
    EXPECT_EQ(images->setAttribute("file", path("missing.is").c_str(), true), nullptr);
    CImageSet* set = nullptr;
    EXPECT_NE(message(dynamic_cast<CImageSetObject*>(images)->getImageSet(set)), "<no error>");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->imageAt(5)->layers[0]->cellWidth, 15);
}

// Editors of several instances may open on different threads: the first
// uses race for one decode, and both get the same set.
TEST_F(ResourceObjectsTest, FirstUsesOnTwoThreadsDecodeOnce)
{
    auto* images = buildFromDocument<CImageSetObject>(root, "imageset", "shared", {{"file", path("set.is").c_str()}});
    CImageSet* sets[2] = {nullptr, nullptr};
    // The deadline turns a deadlock between the two first uses into a failure instead of a hung
    // run.
    runWithDeadline(std::chrono::seconds(10), [&] {
        std::thread other([&] { logAndDeleteErrors(images->getImageSet(sets[0])); });
        logAndDeleteErrors(images->getImageSet(sets[1]));
        other.join();
    });
    ASSERT_NE(sets[0], nullptr);
    EXPECT_EQ(sets[0], sets[1]);
    // No retired set means no thread's result replaced the other's.
    EXPECT_EQ(images->retired.count(), 0);
}

TEST_F(ResourceObjectsTest, FindImageByPathAndRange)
{
    // The shared root keeps its index of child names after "is" goes.
    const std::int64_t before = totalBlocksInUse();
    CObject* is = build(sharedRootObject, "core:object", "is");
    buildFromDocument<CImageSetObject>(is, "imageset", "set", {{"file", path("set.is").c_str()}});
    buildFromDocument<CImageSetObject>(is, "imageset", "holes", {{"file", path("holes.is").c_str()}});
    build(is, "core:object", "plain");
    // Traced against imageSetFile: an unknown range in "is.set" gives image 0 (width 10); "Hole"
    // points at the empty index 3 and gives null, or image 0 with fallback; "is.holes" has no
    // image 0, so even a fallback finds nothing, while its unnamed range reaches image 5 (width
    // 15); "is.plain" is not an image set, and "is.nothing" does not exist.
    const struct {
        const char* path;
        const char* range;
        bool fallback;
        int cellWidth; // 0: null
    } cases[] = {
        {"is.set", "Five", false, 15}, {"is.set", "", false, 15},     {"is.set", "Missing", false, 10},
        {"is.set", "Hole", false, 0},  {"is.set", "Hole", true, 10},   {"is.holes", "Missing", true, 0},
        {"is.holes", "", false, 15},   {"is.plain", "", true, 0},     {"is.nothing", "", true, 0},
    };
    for (const auto& c : cases) {
        // findImage is static, so each path is resolved from the shared root, which is why the
        // tree is built there.
        const CImage* image = CImageSetObject::findImage(CDualString(c.path), CDualString(c.range), c.fallback);
        EXPECT_EQ(image == nullptr ? 0 : image->layers[0]->cellWidth, c.cellWidth)
            << c.path << " #" << c.range << (c.fallback ? " with fallback" : "");
    }
    CObject::destroyTree(is);
    // The blocks still in use after "is" is destroyed, which belong to the shared root's name
    // index, are added to blocksBefore.
    blocksBefore += totalBlocksInUse() - before;
}

TEST_F(ResourceObjectsTest, FontStylesFromTheChildren)
{
    CObject* font = add(root, "font", "base");
    // Only children whose "is-font-style" is "true" fill a place: the "false" italic and the
    // flagless bold-italic are skipped. The two regular children write the same place, and the
    // later one, regular.fnt, wins.
    const struct {
        const char* name;
        const char* flag;
        const char* file;
    } children[] = {{"regular", "true", "bold.fnt"}, {"regular", "true", "regular.fnt"},
                    {"bold", "true", "bold.fnt"},    {"italic", "false", "bold.fnt"},
                    {"bold-italic", "", "bold.fnt"}};
    const char* childNames[] = {"s0", "s1", "s2", "s3", "s4"};
    int n = 0;
    for (const auto& c : children) {
        CObject* child = add(font, "core:object", childNames[n++]);
        // An empty flag means the attribute is left unset rather than set to an empty text.
        if (*c.flag != 0) {
            EXPECT_EQ(child->setAttribute("is-font-style", c.flag, false), nullptr);
        }
        EXPECT_EQ(child->setAttribute("name", c.name, false), nullptr);
        EXPECT_EQ(child->setAttribute("file", path(c.file).c_str(), false), nullptr);
        // Each child is built before its font, so the font finds the children's attributes when it
        // is built.
        EXPECT_EQ(buildAdded(child), nullptr);
    }
    ASSERT_EQ(buildAdded(font), nullptr);
    auto* object = dynamic_cast<CFontObject*>(font);
    // The style list always has five places (bold, bold-italic, italic, regular, superscript),
    // whether or not a child fills them.
    ASSERT_EQ(object->styles.count(), 5);
    EXPECT_EQ(object->styles[3], nullptr) << "nothing is decoded before it is used";
    const int lineHeights[5] = {15, 0, 0, 14, 0}; // the later regular wins
    for (int i = 0; i < 5; ++i) {
        CFont* style = nullptr;
        ASSERT_EQ(object->getStyle(i, style), nullptr);
        EXPECT_EQ(style == nullptr ? 0 : style->lineHeight, lineHeights[i]) << i;
    }

    // A file that fails stops the decode at first use; the places after it
    // stay empty and the next call does not try again.
    CObject* broken = add(root, "font", "broken");
    // The children are decoded in order: bold succeeds, italic's missing file stops the decode,
    // and regular after it is never read.
    const char* files[][2] = {{"bold", "bold.fnt"}, {"italic", "missing.fnt"}, {"regular", "regular.fnt"}};
    for (const auto& f : files) {
        CObject* child = add(broken, "core:object", f[0]);
        EXPECT_EQ(child->setAttribute("is-font-style", "true", false), nullptr);
        EXPECT_EQ(child->setAttribute("name", f[0], false), nullptr);
        EXPECT_EQ(child->setAttribute("file", path(f[1]).c_str(), false), nullptr);
        EXPECT_EQ(buildAdded(child), nullptr);
    }
    ASSERT_EQ(buildAdded(broken), nullptr);
    CFont* style = nullptr;
    // The first getStyle call both decodes and reports; the last error line names the font object
    // "broken".
    const Strings lines = withoutLines(entries(dynamic_cast<CFontObject*>(broken)->getStyle(0, style)));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Sources/UI/Resources/CFontObject.cpp // broken");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->lineHeight, 15);
    // The regular place stays empty, and the stopped decode is not retried, so this call reports
    // no error.
    EXPECT_EQ(dynamic_cast<CFontObject*>(broken)->getStyle(3, style), nullptr);
    EXPECT_EQ(style, nullptr);

    CObject* wrong = add(root, "font", "wrong");
    CObject* child = add(wrong, "core:object", "s");
    EXPECT_EQ(child->setAttribute("is-font-style", "true", false), nullptr);
    EXPECT_EQ(child->setAttribute("name", "Bold", false), nullptr);
    EXPECT_EQ(buildAdded(child), nullptr);
    // Style names are matched exactly, so "Bold" is rejected even though "bold" is accepted.
    EXPECT_EQ(message(buildAdded(wrong)), "Unknown font style 'Bold'.");
}

} // namespace
} // namespace drl
