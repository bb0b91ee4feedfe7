// The bitmap device context against the real graphics interface: what a blit
// puts into another device context, read back with GetDIBits.
#include "UI/CLinearBitmapDC.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <windows.h>

#include "Other/RasterTestSupport.h"

namespace drl {
namespace {

using namespace test;

BITMAPINFO header32(int width, int height)
{
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

TEST(CLinearBitmapDCWin32Test, BlitCopiesTopRowFirstAtThePosition)
{
    constexpr int width = 8;
    constexpr int height = 100;
    CLinearBitmapDC bitmap;
    ASSERT_EQ(bitmap.resize(width, height), nullptr);
    fillBitmap(bitmap, {0, 0, 0, 0});
    bitmap.fillRect({0, 0, width, 1}, rampColour(1.0), 255, 1.0); // row 0: (127, 0, 255)

    // A bottom-up target section twice as wide, in its own memory context.
    HDC target = CreateCompatibleDC(nullptr);
    ASSERT_NE(target, nullptr);
    BITMAPINFO targetInfo = header32(2 * width, height);
    void* targetBits = nullptr;
    HBITMAP section = CreateDIBSection(target, &targetInfo, DIB_RGB_COLORS, &targetBits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    HGDIOBJ previous = SelectObject(target, section);
    std::memset(targetBits, 0x11, 2 * width * 4 * height);
    GdiFlush();

    CDeviceContextTarget paintTarget(target);
    bitmap.blitTo(paintTarget, width, 0);
    GdiFlush();
    SelectObject(target, previous);

    // Read back top-down: row 0 is the top of the image.
    BITMAPINFO readInfo = header32(2 * width, -height);
    std::vector<std::uint8_t> pixels(2 * width * 4 * height);
    EXPECT_EQ(GetDIBits(target, section, 0, height, pixels.data(), &readInfo, DIB_RGB_COLORS), height);
    auto at = [&](int x, int y) { return pixels.data() + (y * 2 * width + x) * 4; };
    EXPECT_EQ(at(width, 0)[0], 127);
    EXPECT_EQ(at(width, 0)[2], 255);
    EXPECT_EQ(at(2 * width - 1, 0)[2], 255);
    EXPECT_EQ(at(width, 1)[2], 0);
    EXPECT_EQ(at(width, height - 1)[2], 0);
    EXPECT_EQ(at(width - 1, 0)[2], 0x11); // left of the blit: untouched

    DeleteObject(section);
    DeleteDC(target);

    // An empty bitmap copies nothing.
    ASSERT_EQ(bitmap.resize(0, 0), nullptr);
    bitmap.blitTo(paintTarget, 0, 0);
}

} // namespace
} // namespace drl
