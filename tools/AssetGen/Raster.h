#pragma once
// A small anti-aliased rasteriser for the generated images: a canvas of
// premultiplied blue, green, red and alpha, shapes composited over it by
// coverage (16 samples per pixel), and the conversion to the 32-bit pixels
// that the layer encoder takes. Grey images keep their shade in all three
// colour channels; the encoder stores the blue one.
#include <cstdint>
#include <functional>
#include <vector>

namespace assetgen {

struct Paint {
    double blue = 0.0;
    double green = 0.0;
    double red = 0.0;
    double alpha = 1.0;
};

class Canvas {
public:
    Canvas(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    // Composites paint over every pixel by the share of its 4 x 4 samples
    // (at pixel-relative positions) for which inside(x, y) holds; shade(x,
    // y), when given, replaces the paint's colour by a grey per sample.
    void fill(const std::function<bool(double, double)>& inside, const Paint& paint,
              const std::function<double(double, double)>& shade = nullptr);
    // Composites paint over one pixel with the coverage (0 to 1); pixels
    // outside the canvas are ignored.
    void blend(int x, int y, double coverage, const Paint& paint);
    // 32-bit pixels (blue, green, red, alpha), unpremultiplied and rounded.
    std::vector<std::uint8_t> pixels() const;
    // The canvas's pixels of the sub-rectangle.
    Canvas crop(int x, int y, int w, int h) const;

private:
    int width_;
    int height_;
    std::vector<double> data_; // premultiplied b, g, r, a per pixel
};

} // namespace assetgen
