// Tile surfaces without a graphics service: the pixels are a block of the
// runtime heap, and blitTo hands them to the paint target.
#include "Platform/CTileSurface.h"

#include <cstdlib>

namespace drl {

std::uint32_t CTileSurface::createContext()
{
    // There is no context to make; the surface itself stands for it.
    context = this;
    return 0;
}

std::uint32_t CTileSurface::createSection(int newWidth, int newHeight)
{
    if (!isTileSurfaceSize(newWidth, newHeight)) {
        context = nullptr;
        return errorNotEnoughMemory;
    }
    // At least one byte, so that an empty surface has a block too. The block
    // starts zeroed, as a Windows section does: drawing never writes the
    // fourth byte of a pixel, nor the pixels of a tile past the window's
    // edge, and the whole tile goes to the display.
    const std::size_t bytes = static_cast<std::size_t>(newWidth) * 4 * static_cast<std::size_t>(newHeight);
    section = std::calloc(bytes > 0 ? bytes : 1, 1);
    if (section == nullptr) {
        context = nullptr;
        return errorNotEnoughMemory;
    }
    width = newWidth;
    height = newHeight;
    return 0;
}

std::uint32_t CTileSurface::selectSection()
{
    bits = static_cast<std::uint8_t*>(section);
    return 0;
}

std::uint8_t* CTileSurface::pixels()
{
    return bits;
}

void CTileSurface::release()
{
    std::free(section);
    context = section = previous = nullptr;
    bits = nullptr;
    width = height = 0;
}

void CTileSurface::blitTo(CPaintTarget& target, int x, int y) const
{
    if (context != nullptr)
        target.paintPixels(x, y, bits, width, height, width * 4);
}

} // namespace drl
