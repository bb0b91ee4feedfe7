// The brush set: four round pens (widths 0, 1.48, 2.5 and 4.5), 16 x 16
// sub-pixel positions, variants for the three scales. For a pen of diameter
// D = width x scale the dab size is ceil(D) + 2 and the centre of dab (0, 0)
// lies at D / 2 + 0.5; each dab byte is the share of 16 x 16 samples of the
// pixel inside the disc. Width 0 draws nothing.
#include <cmath>

#include "AssetGen.h"
#include "Other/CBrushSet.h"

namespace assetgen {

namespace {

constexpr double widths[4] = {0.0, 1.48, 2.5, 4.5};
constexpr std::uint32_t subPixelBits = 4;

// The stated dab sizes and centres (rows: brushes; columns: scales).
constexpr std::uint32_t statedSizes[4][3] = {{2, 2, 2}, {4, 4, 4}, {4, 5, 6}, {6, 7, 8}};
constexpr double statedCentres[4][3] = {
    {0.5, 0.5, 0.5}, {1.092, 1.24, 1.425}, {1.5, 1.75, 2.0625}, {2.3, 2.75, 3.3125}};

void fillDabs(drl::CBrush::CVariant& v, double diameter)
{
    const int n = static_cast<int>(v.dabSize);
    const int positions = 1 << subPixelBits;
    std::vector<std::uint8_t> dabs(static_cast<std::size_t>(n * n * positions * positions), 0);
    constexpr int grid = 16;
    const double radius = diameter / 2;
    for (int sy = 0; sy < positions && diameter > 0; ++sy) {
        for (int sx = 0; sx < positions; ++sx) {
            const double cx = v.dabCentre + static_cast<double>(sx) / positions;
            const double cy = v.dabCentre + static_cast<double>(sy) / positions;
            std::uint8_t* dab = dabs.data() + static_cast<std::size_t>((sx + sy * positions) * n * n);
            for (int y = 0; y < n; ++y) {
                for (int x = 0; x < n; ++x) {
                    int inside = 0;
                    for (int j = 0; j < grid; ++j)
                        for (int i = 0; i < grid; ++i) {
                            const double dx = x + (i + 0.5) / grid - cx;
                            const double dy = y + (j + 0.5) / grid - cy;
                            inside += dx * dx + dy * dy <= radius * radius ? 1 : 0;
                        }
                    dab[y * n + x] = static_cast<std::uint8_t>(std::floor(255.0 * inside / (grid * grid) + 0.5));
                }
            }
        }
    }
    v.dabs.assign(dabs.data(), static_cast<int>(dabs.size()));
}

} // namespace

void makeBrushes(const std::string& outDir)
{
    drl::CBrushSet set;
    for (int b = 0; b < 4; ++b) {
        drl::CBrush* brush = set.brushes.push();
        brush->width = widths[b];
        brush->subPixelBits = subPixelBits;
        for (int k = 0; k < 3; ++k) {
            drl::CBrush::CVariant& v = brush->variants.findOrInsert(scales[k])->value;
            const double diameter = widths[b] * scales[k];
            // A tolerance: 2.5 x 0.8 is not exactly 2 in binary.
            v.dabSize = static_cast<std::uint32_t>(std::ceil(diameter - 1e-9)) + 2;
            v.dabCentre = diameter / 2 + 0.5;
            check(v.dabSize == statedSizes[b][k] && std::fabs(v.dabCentre - statedCentres[b][k]) < 1e-9,
                  "brush " + std::to_string(b) + " differs from the stated dab size or centre");
            fillDabs(v, diameter);
        }
    }
    const auto bytes = writeDataSet(set, outDir + "/Brushes/brushes.bs");
    check(bytes.size() == 73576, "brushes.bs is " + std::to_string(bytes.size()) + " bytes, not 73576");
    for (int k = 0; k < 3; ++k) {
        drl::CBrushSet read;
        readDataSet(read, bytes, scales[k], "brushes.bs");
        check(read.brushes.count() == 4, "brushes.bs: brush count");
        for (int b = 0; b < 4; ++b) {
            const drl::CBrush* brush = read.brushes[b];
            check(brush->width == widths[b] && brush->subPixelBits == subPixelBits &&
                      brush->dabSize == statedSizes[b][k] && brush->getDabs() != nullptr,
                  "brushes.bs: brush " + std::to_string(b) + " read back differs");
            if (b == 0)
                for (int i = 0; i < 4 * 256; ++i)
                    check(brush->getDabs()[i] == 0, "brushes.bs: brush 0 is not empty");
        }
    }
}

} // namespace assetgen
