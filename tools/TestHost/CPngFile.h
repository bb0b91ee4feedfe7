#pragma once
// PNG files of the test host (zlib, on every platform): 8-bit RGB pictures
// such as editor screenshots, written and read back.
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/CErrorList.h"
#include "Core/CInlineArray.h"

namespace drl {

// rgb: height rows of width x 3 bytes (red, green, blue). path: UTF-8.
CErrorList* writePngFile(const char* path, const std::uint8_t* rgb, int width, int height);

// Reads an 8-bit RGB picture without interlacing (as writePngFile writes
// them) into rows of red, green, blue bytes; an error for any other file,
// with rgb, width and height left as they were.
CErrorList* readPngFile(const CDualString& path, CInlineArray<std::uint8_t, 1>& rgb, int& width, int& height);

} // namespace drl
