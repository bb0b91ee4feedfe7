// The test host's PNG files: a written picture reads back exactly; a damaged
// or unsupported file is refused without reading past its bytes, and the
// caller's picture and size stay as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "CPngFile.h"
#include "Support/TestFiles.h"

namespace drl {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A 3 x 2 picture of six colours.
const std::uint8_t picture[18] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 250, 251, 252, 128, 64, 32};

TEST(PngFile, WrittenPictureReadsBackExactly)
{
    test::TempFolder folder;
    const auto file = folder / "shot.png";
    ASSERT_EQ(writePngFile(file.string().c_str(), picture, 3, 2), nullptr);
    CInlineArray<std::uint8_t, 1> rgb;
    int width = 0;
    int height = 0;
    ASSERT_EQ(readPngFile(test::pathString(file), rgb, width, height), nullptr);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(Bytes(rgb.data(), rgb.data() + rgb.count()), Bytes(picture, picture + 18));
}

TEST(PngFile, DamagedFilesAreRefusedAndLeaveThePictureAsItWas)
{
    test::TempFolder folder;
    const auto goodFile = folder / "good.png";
    ASSERT_EQ(writePngFile(goodFile.string().c_str(), picture, 3, 2), nullptr);
    const Bytes good = test::readFile(goodFile);
    // Offsets: 8 the header chunk's size, 16 its fields (colour type at 25),
    // 33 the pixel data chunk; the end chunk is the last 12 bytes.
    auto patched = [&](std::size_t at, std::uint8_t value) {
        Bytes file = good;
        file[at] = value;
        return file;
    };
    Bytes shortHeader(good.begin(), good.begin() + 8);
    for (char byte : {'\0', '\0', '\0', '\0', 'I', 'H', 'D', 'R', '\1', '\2', '\3', '\4'})
        shortHeader.push_back(static_cast<std::uint8_t>(byte));
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"not PNG", patched(1, 'J')},
        {"header without its fields, last in the file", shortHeader},
        {"header of 12 bytes", patched(11, 12)},
        {"grey pixels", patched(25, 0)},
        {"no end chunk", Bytes(good.begin(), good.end() - 12)},
        {"damaged pixel data", patched(45, good[45] ^ 0xFF)},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const auto file = folder / "damaged.png";
        test::writeFile(file, bytes);
        CInlineArray<std::uint8_t, 1> rgb;
        rgb.append(7);
        int width = -1;
        int height = -2;
        CErrorList* errors = readPngFile(test::pathString(file), rgb, width, height);
        EXPECT_NE(errors, nullptr);
        delete errors;
        EXPECT_EQ(width, -1);
        EXPECT_EQ(height, -2);
        ASSERT_EQ(rgb.count(), 1);
        EXPECT_EQ(rgb[0], 7);
    }
}

} // namespace
} // namespace drl
