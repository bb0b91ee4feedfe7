#pragma once
// A linear bitmap whose pixels live in a tile surface (on Windows a bitmap
// section selected into a memory device context), so that the window layer
// can copy it to the window in one transfer. Each tile of the sector map
// owns one.
#include "Other/CLinearBitmap.h"
#include "Platform/CTileSurface.h"

namespace drl {

class CLinearBitmapDC : public CLinearBitmap {
public:
    CLinearBitmapDC() = default;
    ~CLinearBitmapDC() override;

    // The current size returns at once. Otherwise the old surface is
    // released and, for a non-zero size, a new one made; any failure leaves
    // the bitmap empty and says which step failed.
    CErrorList* resize(int width, int height) override;
    // Selects the new section into the context.
    CErrorList* initBitmapDC();
    // Copies the whole bitmap to the target at (x, y); nothing when empty.
    void blitTo(CPaintTarget& target, int x, int y) const { surface.blitTo(target, x, y); }

    CTileSurface surface;

private:
    void releaseSurface();
};

} // namespace drl
