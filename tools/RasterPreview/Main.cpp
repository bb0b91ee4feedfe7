// drl-rasterpreview: draws every embedded image set, at each scale, through
// CLinearBitmap::drawMask with the colours of a chosen palette into one PNG
// contact sheet, so that the skin can be reviewed.
//
// Usage: drl-rasterpreview [--palette NAME] [--out FILE.png]
// Each image set gives one band per scale (0.8, 1.0, 1.25) of its images in
// index order, each in its cell on a checkered backdrop; colour slot k of a
// layer takes the palette colour slotColours[k % count].
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "Core/Application.h"
#include "Core/CDualString.h"
#include "Core/CErrorList.h"
#include "Core/CResourceDirectory.h"
#include "Other/CColor.h"
#include "Other/CImage.h"
#include "Other/CImageSet.h"
#include "Other/CLinearBitmap.h"
#include "Other/CPalette.h"

namespace {

using namespace drl;

constexpr double scales[] = {0.8, 1.0, 1.25};
constexpr int sheetWidth = 1200;
constexpr int gap = 4;
constexpr int bandGap = 12;
const char* const slotColours[] = {"Button", "ButtonText", "Panel", "PanelText", "GroupCaption", "TitleBarText"};

struct Cell {
    const CImage* image;
    int x, y, width, height;
};

struct Band {
    CImageSet* set;
    std::vector<Cell> cells;
    int height;
};

std::string text(const CDualString& s)
{
    std::string out;
    for (int i = 0; i < s.length(); ++i)
        out.push_back(static_cast<char>(s.unitAt(i)));
    return out;
}

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool report(CErrorList* errors, const std::string& what)
{
    if (errors == nullptr)
        return true;
    CDualString message;
    errorsToText(errors, message, true);
    std::fprintf(stderr, "%s: %s", what.c_str(), text(message).c_str());
    return false;
}

// The size an image occupies: its cell, or its first layer's mask when the
// cell is empty.
void imageSize(const CImage& image, int& width, int& height)
{
    width = height = 0;
    if (image.layers.count() == 0)
        return;
    const CImageLayer& first = *image.layers[0];
    width = first.cellWidth > 0 ? first.cellWidth : first.maskX + first.maskWidth;
    height = first.cellHeight > 0 ? first.cellHeight : first.maskY + first.maskHeight;
    width = std::clamp(width, 1, sheetWidth - 2 * gap);
    height = std::clamp(height, 1, 400);
}

// Lays the images of a set out in rows of the sheet's width from top y.
Band layOut(CImageSet* set, int top)
{
    Band band{set, {}, 0};
    int x = gap;
    int y = top + gap;
    int rowHeight = 0;
    for (int i = 0; i < set->images.count(); ++i) {
        const CImage* image = set->imageAt(i);
        int width = 0;
        int height = 0;
        if (image != nullptr)
            imageSize(*image, width, height);
        if (width == 0)
            continue;
        if (x + width + gap > sheetWidth) {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        band.cells.push_back({image, x, y, width, height});
        x += width + gap;
        rowHeight = std::max(rowHeight, height);
    }
    band.height = y + rowHeight + gap - top;
    return band;
}

// Glyphs have their origin on the baseline: shift masks above the origin
// into the cell.
void drawCell(CLinearBitmap& sheet, const Cell& cell, CPalette& palette, const CColor& light, const CColor& dark)
{
    for (int ty = 0; ty < cell.height; ty += 4)
        for (int tx = 0; tx < cell.width; tx += 4)
            sheet.fillRect({cell.x + tx, cell.y + ty, std::min(4, cell.width - tx), std::min(4, cell.height - ty)},
                           ((tx + ty) / 4) % 2 == 0 ? light : dark, 128, 1.0);
    const CIntRect clip{cell.x, cell.y, cell.width, cell.height};
    int originY = cell.y;
    for (int l = 0; l < cell.image->layers.count(); ++l)
        originY = std::max(originY, cell.y - cell.image->layers[l]->maskY);
    for (int l = 0; l < cell.image->layers.count(); ++l) {
        const CImageLayer& layer = *cell.image->layers[l];
        const char* name = slotColours[layer.colorSlot % (sizeof slotColours / sizeof slotColours[0])];
        sheet.drawMask(layer, cell.x, originY, clip, *palette.findColor(name, 0.0), 1.0, false);
    }
}

bool writePng(const CLinearBitmap& sheet, const std::string& path)
{
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < sheet.height; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < sheet.width; ++x) {
            const std::uint8_t* p = sheet.row(y) + x * 4;
            raw.insert(raw.end(), {p[2], p[1], p[0], 255});
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto chunk = [&png](const char* type, const std::vector<std::uint8_t>& data) {
        const auto length = static_cast<std::uint32_t>(data.size());
        for (int i = 3; i >= 0; --i)
            png.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
        std::vector<std::uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        const auto crc = static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
        png.insert(png.end(), body.begin(), body.end());
        for (int i = 3; i >= 0; --i)
            png.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    };
    std::vector<std::uint8_t> header;
    for (std::uint32_t v : {static_cast<std::uint32_t>(sheet.width), static_cast<std::uint32_t>(sheet.height)})
        for (int i = 3; i >= 0; --i)
            header.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});

    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    std::string paletteName = "Military";
    std::string out = "contact-sheet.png";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--palette") == 0) {
            paletteName = argv[i + 1];
        } else if (std::strcmp(argv[i], "--out") == 0) {
            out = argv[i + 1];
        } else {
            std::fprintf(stderr, "usage: drl-rasterpreview [--palette NAME] [--out FILE.png]\n");
            return 2;
        }
    }
    if (resourceDirectory.count() == 0)
        fillResourceDirectory();

    std::vector<std::string> setNames;
    std::string paletteResource;
    for (const CEmbeddedResource* r = embeddedResources; r->blob != nullptr; ++r) {
        const std::string name = r->name;
        if (endsWith(name, ".is"))
            setNames.push_back(name);
        else if (endsWith(name, "/" + paletteName + ".pal") || name == paletteName + ".pal")
            paletteResource = name;
    }
    std::sort(setNames.begin(), setNames.end());
    if (paletteResource.empty()) {
        std::fprintf(stderr, "no embedded palette %s\n", paletteName.c_str());
        return 1;
    }
    CPalette palette;
    if (!report(palette.load(paletteResource.c_str()), paletteResource))
        return 1;

    std::vector<Band> bands;
    int height = 0;
    for (const std::string& name : setNames)
        for (double scale : scales) {
            uiScale = scale;
            auto* set = new CImageSet();
            if (!report(set->load(name.c_str()), name)) {
                delete set;
                return 1;
            }
            bands.push_back(layOut(set, height));
            height += bands.back().height + (scale == scales[2] ? bandGap : 0);
        }

    CLinearBitmap sheet;
    if (!report(sheet.resize(sheetWidth, std::max(height, 1)), "sheet"))
        return 1;
    const CColor* background = palette.findColor("Background", 0.0);
    sheet.fillRect({0, 0, sheet.width, sheet.height}, *background, 210, 1.0);
    CColor light = *palette.defaultColor;
    CColor dark = *background;
    for (const Band& band : bands) {
        for (const Cell& cell : band.cells)
            drawCell(sheet, cell, palette, light, dark);
        delete band.set;
    }
    if (!writePng(sheet, out)) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: %zu image sets, %d x %d pixels\n", out.c_str(), setNames.size(), sheet.width, sheet.height);
    return 0;
}
