/*
 * Accepts non-negative sizes whose width × 4 × height, computed in 64 bits, fits an int.
 */
#include "Platform/CTileSurface.h"

namespace drl {

bool isTileSurfaceSize(int width, int height)
{
    return width >= 0 && height >= 0 && static_cast<std::int64_t>(width) * 4 * height <= 0x7fffffff;
}

} // namespace drl
