#pragma once
// PNG files of the test host (libpng): 8-bit RGB pictures such as editor
// screenshots.
#include <cstdint>

#include "Core/CErrorList.h"

namespace drl {

// rgb: height rows of width x 3 bytes (red, green, blue). path: UTF-8.
CErrorList* writePngFile(const char* path, const std::uint8_t* rgb, int width, int height);

} // namespace drl
