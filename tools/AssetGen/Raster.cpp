/*
 * Keeps a floating-point canvas of premultiplied colour and alpha that starts fully transparent.
 * fill tests a shape predicate at 16 points in each pixel and hands the covered share to blend,
 * which composites with the source-over rule. pixels divides the colour back out by alpha to
 * produce bytes, and crop copies a rectangle into a new canvas. Colour channels use a 0 to 255
 * scale while alpha runs from 0 to 1.
 */
#include "Raster.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

// Negative sizes become 0 and give an empty buffer; every channel starts at 0, so each pixel is
// fully transparent.
Canvas::Canvas(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      data_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0.0)
{
}

void Canvas::fill(const std::function<bool(double, double)>& inside, const Paint& paint,
                  const std::function<double(double, double)>& shade)
{
    constexpr int grid = 4;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            double cover = 0.0;
            double greySum = 0.0;
            for (int sy = 0; sy < grid; ++sy) {
                for (int sx = 0; sx < grid; ++sx) {
                    // Samples sit at the centres of the 4 x 4 sub-cells: for x = 10 they fall at
                    // 10.125, 10.375, 10.625 and 10.875.
                    const double px = x + (sx + 0.5) / grid;
                    const double py = y + (sy + 0.5) / grid;
                    if (!inside(px, py))
                        continue;
                    cover += 1.0;
                    if (shade)
                        greySum += shade(px, py);
                }
            }
            if (cover == 0.0)
                continue;
            Paint p = paint;
            // The grey is the mean shade over covered samples only, so uncovered samples do not
            // darken edge pixels.
            if (shade)
                p.blue = p.green = p.red = greySum / cover;
            blend(x, y, cover / (grid * grid), p);
        }
    }
}

void Canvas::blend(int x, int y, double coverage, const Paint& paint)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0.0)
        return;
    // Source-over on premultiplied values: paint alpha 1 at coverage 0.5 over an empty pixel
    // stores half the colour and alpha 0.5.
    const double a = paint.alpha * coverage;
    double* d = &data_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    d[0] = paint.blue * a + d[0] * (1 - a);
    d[1] = paint.green * a + d[1] * (1 - a);
    d[2] = paint.red * a + d[2] * (1 - a);
    d[3] = a + d[3] * (1 - a);
}

std::vector<std::uint8_t> Canvas::pixels() const
{
    std::vector<std::uint8_t> out(data_.size());
    for (std::size_t i = 0; i < data_.size(); i += 4) {
        const double a = data_[i + 3];
        for (int c = 0; c < 3; ++c) {
            // Undoes the premultiplication: a stored 64 at alpha 0.5 comes back as 128, and fully
            // transparent pixels give 0.
            const double v = a > 0.0 ? data_[i + c] / a : 0.0;
            out[i + c] = static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
        }
        out[i + 3] = static_cast<std::uint8_t>(std::clamp(std::floor(a * 255.0 + 0.5), 0.0, 255.0));
    }
    return out;
}

Canvas Canvas::crop(int x, int y, int w, int h) const
{
    Canvas out(w, h);
    for (int row = 0; row < out.height_; ++row)
        for (int col = 0; col < out.width_; ++col)
            for (int c = 0; c < 4; ++c)
                out.data_[(static_cast<std::size_t>(row) * out.width_ + col) * 4 + c] =
                    data_[(static_cast<std::size_t>(y + row) * width_ + x + col) * 4 + c];
    return out;
}

} // namespace assetgen
