#include "CPngFile.h"

#include <png.h>

#include "Core/CDualString.h"

namespace drl {

CErrorList* writePngFile(const char* path, const std::uint8_t* rgb, int width, int height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    if (width < 1 || height < 1 || !png_image_write_to_file(&image, path, 0, rgb, width * 3, nullptr)) {
        CErrorList* errors = addError(nullptr, DRL_HERE, emptyString,
                                      "@drlstr_CPngFile_write_Failed Cannot write the PNG file %1: %2.", path,
                                      image.message[0] ? image.message : "empty picture");
        png_image_free(&image);
        return errors;
    }
    return nullptr;
}

} // namespace drl
