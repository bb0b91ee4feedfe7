/*
 * Keeps a 32-bit-per-pixel linear bitmap whose pixel memory belongs to a tile surface. A resize
 * releases the old surface, then makes a context and a section and selects the section, and only
 * after all three succeed does it point the base's pixel fields at the surface.
 */
#include "UI/CLinearBitmapDC.h"

#include "Core/CErrorList.h"

namespace drl {

namespace {

// Formats a platform error code as a decimal number with no fractional digits.
CDualString codeText(std::uint32_t code)
{
    return CDualString::fromDouble(static_cast<double>(code), 0);
}

} // namespace

CLinearBitmapDC::~CLinearBitmapDC()
{
    releaseSurface();
}

void CLinearBitmapDC::releaseSurface()
{
    // The surface owns the pixels: the base must not free them.
    width = height = stride = 0;
    data = nullptr;
    surface.release();
}

CErrorList* CLinearBitmapDC::resize(int newWidth, int newHeight)
{
    if (newWidth == width && newHeight == height)
        return nullptr;
    releaseSurface();
    // A zero width or height leaves an empty bitmap and reports no error.
    if (newWidth == 0 || newHeight == 0)
        return nullptr;
    if (const std::uint32_t error = surface.createContext())
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CLinearBitmapDC_resize_CreateCompatibleDC CreateCompatibleDC() execution error %1.",
                        codeText(error));
    if (const std::uint32_t error = surface.createSection(newWidth, newHeight))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CLinearBitmapDC_resize_CreateDIBSection CreateDIBSection() error %1 (width=%2, "
                        "height=%3).",
                        codeText(error), CDualString::fromInt(newWidth, 0, 10),
                        CDualString::fromInt(newHeight, 0, 10));
    if (CErrorList* errors = initBitmapDC())
        return errors;
    data = surface.pixels();
    // Four bytes per pixel, so a 100-pixel row spans 400 bytes.
    stride = newWidth * 4;
    width = newWidth;
    height = newHeight;
    return nullptr;
}

CErrorList* CLinearBitmapDC::initBitmapDC()
{
    if (const std::uint32_t error = surface.selectSection())
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CLinearBitmapDC_initBitmapDC_SelectObject SelectObject() error %1.", codeText(error));
    return nullptr;
}

} // namespace drl
