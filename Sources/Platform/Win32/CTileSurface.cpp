// Tile surfaces as device-independent bitmap sections in memory device
// contexts. GdiFlush runs before the bits are handed out or released, so no
// pending drawing reaches them afterwards.
#include "Platform/CTileSurface.h"

#include <cstring>

#include <windows.h>

namespace drl {

static_assert(CTileSurface::errorNotEnoughMemory == ERROR_NOT_ENOUGH_MEMORY, "error code");

std::uint32_t CTileSurface::createContext()
{
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr)
        return GetLastError();
    context = dc;
    return 0;
}

std::uint32_t CTileSurface::createSection(int newWidth, int newHeight)
{
    std::uint32_t error = errorNotEnoughMemory;
    if (isTileSurfaceSize(newWidth, newHeight)) {
        // A 40-byte header and one colour entry, all zero but the header's
        // fields; a negative height makes the rows top-down.
        BITMAPINFO info;
        std::memset(&info, 0, sizeof info);
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = newWidth;
        info.bmiHeader.biHeight = -newHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* newBits = nullptr;
        HBITMAP dib = CreateDIBSection(static_cast<HDC>(context), &info, DIB_RGB_COLORS, &newBits, nullptr, 0);
        if (dib != nullptr) {
            section = dib;
            bits = static_cast<std::uint8_t*>(newBits);
            width = newWidth;
            height = newHeight;
            return 0;
        }
        error = GetLastError();
    }
    DeleteDC(static_cast<HDC>(context));
    context = nullptr;
    return error;
}

std::uint32_t CTileSurface::selectSection()
{
    previous = SelectObject(static_cast<HDC>(context), static_cast<HGDIOBJ>(section));
    if (previous != nullptr)
        return 0;
    const std::uint32_t error = GetLastError();
    DeleteDC(static_cast<HDC>(context));
    DeleteObject(static_cast<HGDIOBJ>(section));
    context = section = nullptr;
    bits = nullptr;
    width = height = 0;
    return error;
}

std::uint8_t* CTileSurface::pixels()
{
    GdiFlush();
    return bits;
}

void CTileSurface::release()
{
    if (context == nullptr && section == nullptr)
        return;
    GdiFlush();
    if (context != nullptr) {
        SelectObject(static_cast<HDC>(context), static_cast<HGDIOBJ>(previous));
        DeleteDC(static_cast<HDC>(context));
    }
    if (section != nullptr)
        DeleteObject(static_cast<HGDIOBJ>(section));
    context = section = previous = nullptr;
    bits = nullptr;
    width = height = 0;
}

void CTileSurface::blitTo(CPaintTarget& target, int x, int y) const
{
    if (context == nullptr)
        return;
    // Without a device context the target takes the pixels (the window
    // layer's paint, the headless back-end).
    HDC dc = static_cast<HDC>(target.deviceContext());
    if (dc != nullptr) {
        BitBlt(dc, x, y, width, height, static_cast<HDC>(context), 0, 0, SRCCOPY);
        return;
    }
    GdiFlush();
    target.paintPixels(x, y, bits, width, height, width * 4);
}

} // namespace drl
