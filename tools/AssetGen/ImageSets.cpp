// Image sets: one description per set (Gfx/src/imagesets/<name>.txt), drawn
// per scale by the rasteriser and encoded in shade-and-alpha (or colour)
// layers. Geometry is in unscaled units and multiplied by the scale; a
// shade may be one value, three values "a/b/c" (one per scale) or, in
// colour layers, "#rrggbb". Lines:
//   range "<name>" <first> <last>
//   image <index> <cell width> <cell height> [origin <x> <y>] [reach <left>]
//     the mask covers the cell; its offset puts the origin at (x, y). With
//     reach, every layer's mask also covers <left> units left of the cell
//     (shapes are then placed from the mask's left edge); the cell, and so
//     the image's size, stays as given.
//   frame <first> <corner> <edge> [parts <index>...] [fill <shade>]
//     draws a box of corner + edge + corner and cuts it into the eight
//     border parts first..first+7 (bottom, left, right, top edges, then the
//     bottom-left, bottom-right, top-left and top-right corners), each with
//     its origin at its top-left; fill states the shade that the walk over
//     the bottom-right corner's first row must give.
//   layer <slot> [<format>]   starts a layer of the current image or frame
//   shapes of the current layer:
//     rect x y w h shade [alpha] [radius]      (edges on whole pixels)
//     vgrad x y w h top bottom [alpha] [radius]
//     circle cx cy r shade [alpha]
//     ring cx cy r width shade [alpha]
//     arc cx cy r width from to shade [alpha]  (degrees clockwise from straight down)
//     line x0 y0 x1 y1 width shade [alpha]
//     poly shade alpha x0 y0 x1 y1 ...
//     glow cx cy r shade alpha                 (alpha falling to 0 at r)
//     soft x y w h blur shade alpha [radius]   (a rectangle with a soft rim)
//     text "<text>" <face> <size> x baseline shade [alpha]
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "AssetGen.h"
#include "Core/CDualString.h"
#include "Other/CImage.h"
#include "Other/CImageSet.h"

namespace assetgen {

namespace {

using Tokens = std::vector<std::string>;

// One layer of an image: its colour slot, its pixel format (2 unless the layer line gives one) and
// its shape lines, kept as tokens until drawing.
struct LayerDesc {
    std::uint32_t slot = 0;
    std::uint32_t format = 2;
    std::vector<Tokens> shapes;
};

// One image or frame line; fill is -1 when the frame states none, and parts lists the border part
// indices to keep.
struct ImageDesc {
    int index = 0;
    double cellWidth = 0, cellHeight = 0, originX = 0, originY = 0, reach = 0;
    bool frame = false;
    double corner = 0, edge = 0;
    std::vector<int> parts;
    int fill = -1;
    std::vector<LayerDesc> layers;
};

struct SetDesc {
    std::string name;
    // Keyed by range name, so a repeated name keeps the last span given.
    std::map<std::string, drl::CImageSet::CRange> ranges;
    std::vector<ImageDesc> images;
};

constexpr double pi = 3.14159265358979323846;

// Draws shape lines on one canvas at one scale: geometry is multiplied by s_, and k_ picks the
// value of a three-part shade. buildImage makes a new Painter for every canvas.
class Painter {
public:
    Painter(Canvas& canvas, int scaleIndex, const std::string& fontDir, const std::string& what)
        : canvas_(canvas), k_(scaleIndex), s_(scales[scaleIndex]), fontDir_(fontDir), what_(what)
    {
    }

    void draw(const Tokens& t)
    {
        const std::string& kind = t[0];
        if (kind == "rect" || kind == "vgrad") {
            const bool gradient = kind == "vgrad";
            need(t, gradient ? 7 : 6);
            // Both edges are rounded after scaling, so the width comes from the rounded ends: x 1
            // and w 2 at 1.25 give 1 to roundHalf(3.75) = 4, three pixels. The radius is scaled
            // but not rounded.
            const double x0 = roundHalf(arg(t, 1) * s_), y0 = roundHalf(arg(t, 2) * s_);
            const double x1 = roundHalf((arg(t, 1) + arg(t, 3)) * s_), y1 = roundHalf((arg(t, 2) + arg(t, 4)) * s_);
            const std::size_t rest = gradient ? 7 : 6;
            // Alpha and radius follow the shades: tokens 6 and 7 for rect, 7 and 8 for vgrad.
            const double alpha = t.size() > rest ? arg(t, rest) : 1.0;
            const double r = t.size() > rest + 1 ? arg(t, rest + 1) * s_ : 0.0;
            const auto inside = [=](double x, double y) { return insideRoundRect(x, y, x0, y0, x1, y1, r); };
            if (!gradient) {
                canvas_.fill(inside, paint(t[5], alpha));
            } else {
                const double top = shade(t[5]), bottom = shade(t[6]);
                // The paint takes the top shade; the function gives top at y0 and bottom at y1,
                // linear between and clamped beyond, with the height taken as at least 1 so a
                // zero-height rectangle does not divide by zero.
                canvas_.fill(inside, paint(t[5], alpha), [=](double, double y) {
                    return top + (bottom - top) * std::clamp((y - y0) / std::max(y1 - y0, 1.0), 0.0, 1.0);
                });
            }
        } else if (kind == "circle") {
            need(t, 5);
            const double cx = arg(t, 1) * s_, cy = arg(t, 2) * s_, r = arg(t, 3) * s_;
            canvas_.fill([=](double x, double y) { return sq(x - cx) + sq(y - cy) <= r * r; },
                         paint(t[4], optional(t, 5, 1.0)));
        } else if (kind == "ring" || kind == "arc") {
            const bool arc = kind == "arc";
            // A ring is an arc over the full 0 to 360 degrees; the band is w wide and centred on
            // radius r, both edges included.
            need(t, arc ? 8 : 6);
            const double cx = arg(t, 1) * s_, cy = arg(t, 2) * s_, r = arg(t, 3) * s_, w = arg(t, 4) * s_;
            const double from = arc ? arg(t, 5) : 0.0, to = arc ? arg(t, 6) : 360.0;
            const std::size_t at = arc ? 7 : 5;
            canvas_.fill(
                [=](double x, double y) {
                    const double d = std::sqrt(sq(x - cx) + sq(y - cy));
                    if (d < r - w / 2 || d > r + w / 2)
                        return false;
                    // Clockwise from straight down (y grows downward).
                    double angle = std::atan2(-(x - cx), y - cy) * 180.0 / pi;
                    // atan2(-dx, dy) is 0 straight down, 90 straight left, 180 up and -90 right,
                    // which becomes 270; so the angle runs 0 to 360 clockwise on the screen.
                    if (angle < 0)
                        angle += 360.0;
                    // A point is drawn only when from <= angle <= to, so the range never wraps
                    // past 360 and with from above to nothing is drawn.
                    return angle >= from && angle <= to;
                },
                paint(t[at], optional(t, at + 1, 1.0)));
        } else if (kind == "line") {
            need(t, 7);
            const double ax = arg(t, 1) * s_, ay = arg(t, 2) * s_, bx = arg(t, 3) * s_, by = arg(t, 4) * s_;
            const double half = arg(t, 5) * s_ / 2;
            // Every point within half the width of the segment is filled, which gives round ends.
            canvas_.fill([=](double x, double y) { return segmentDistance(x, y, ax, ay, bx, by) <= half; },
                         paint(t[6], optional(t, 7, 1.0)));
        } else if (kind == "poly") {
            // Nine tokens are the kind, shade, alpha and at least three points; the coordinates
            // from token 3 on are x, y pairs.
            need(t, 9);
            std::vector<double> pts;
            for (std::size_t i = 3; i < t.size(); ++i)
                pts.push_back(arg(t, i) * s_);
            canvas_.fill([&](double x, double y) { return insidePolygon(pts, x, y); }, paint(t[1], arg(t, 2)));
        } else if (kind == "glow") {
            need(t, 6);
            const double cx = arg(t, 1) * s_, cy = arg(t, 2) * s_, r = arg(t, 3) * s_;
            // Each pixel centre is blended with coverage (1 - d / r) squared, so a pixel halfway
            // out gets a quarter of the alpha and nothing is drawn at r or beyond.
            for (int y = 0; y < canvas_.height(); ++y)
                for (int x = 0; x < canvas_.width(); ++x) {
                    const double d = std::sqrt(sq(x + 0.5 - cx) + sq(y + 0.5 - cy)) / r;
                    if (d < 1.0)
                        canvas_.blend(x, y, sq(1.0 - d), paint(t[4], arg(t, 5)));
                }
        } else if (kind == "soft") {
            need(t, 8);
            // Unlike rect, these edges are not rounded to whole pixels.
            const double x0 = arg(t, 1) * s_, y0 = arg(t, 2) * s_;
            const double x1 = x0 + arg(t, 3) * s_, y1 = y0 + arg(t, 4) * s_, blur = arg(t, 5) * s_;
            const double r = optional(t, 8, 0.0) * s_;
            for (int y = 0; y < canvas_.height(); ++y)
                for (int x = 0; x < canvas_.width(); ++x) {
                    const double d = roundRectDistance(x + 0.5, y + 0.5, x0, y0, x1, y1, r);
                    // Coverage is 1 inside, falls linearly to 0 at blur beyond the edge, then is
                    // eased by c²(3 - 2c): c = 0.5 stays 0.5 and c = 0.75 gives 0.84375. Every
                    // pixel of the canvas is blended, far ones with coverage 0.
                    const double cover = d <= 0 ? 1.0 : std::max(0.0, 1.0 - d / blur);
                    canvas_.blend(x, y, cover * cover * (3 - 2 * cover), paint(t[6], arg(t, 7)));
                }
        } else if (kind == "text") {
            need(t, 7);
            // t[1] is the text (quoted in the description) and t[2] the face file in the font
            // directory; size, x and baseline are scaled, and the text is drawn in canvas pixels
            // from there.
            drawText(canvas_, fontDir_ + "/" + t[2], t[1], arg(t, 3) * s_, arg(t, 4) * s_, arg(t, 5) * s_,
                     paint(t[6], optional(t, 7, 1.0)));
        } else {
            // An unknown kind fails the tool, naming the image set.
            fail(what_ + ": unknown shape '" + kind + "'");
        }
    }

private:
    static double sq(double v) { return v * v; }

    static bool insideRoundRect(double x, double y, double x0, double y0, double x1, double y1, double r)
    {
        return roundRectDistance(x, y, x0, y0, x1, y1, r) <= 0.0;
    }
    // Distance from the rectangle with rounded corners; 0 or less inside.
    static double roundRectDistance(double x, double y, double x0, double y0, double x1, double y1, double r)
    {
        // The point is clamped into the rectangle shrunk by r on each side; inside the box and
        // within either straight band the distance is 0, else it is the distance to the clamped
        // point less r. With r 0, a point 2 left of the left edge's middle gives 2. The right and
        // bottom edges are exclusive.
        const double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
        const bool inBox = x >= x0 && x < x1 && y >= y0 && y < y1;
        if (inBox && (r <= 0 || (x >= x0 + r && x <= x1 - r) || (y >= y0 + r && y <= y1 - r)))
            return 0.0;
        return std::sqrt(sq(x - cx) + sq(y - cy)) - r;
    }
    static double segmentDistance(double x, double y, double ax, double ay, double bx, double by)
    {
        const double dx = bx - ax, dy = by - ay;
        const double len = dx * dx + dy * dy;
        // The point is projected onto the segment and clamped to its ends; a zero-length segment
        // is treated as the point a.
        const double t = len > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len, 0.0, 1.0) : 0.0;
        return std::sqrt(sq(x - ax - t * dx) + sq(y - ay - t * dy));
    }
    static bool insidePolygon(const std::vector<double>& p, double x, double y)
    {
        bool inside = false;
        const std::size_t n = p.size() / 2;
        // Even-odd test with a ray to the right: j starts at the last vertex so the closing edge
        // counts, and an edge is crossed only when it spans y, so a horizontal edge never reaches
        // the division.
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const double xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                inside = !inside;
        }
        return inside;
    }

    void need(const Tokens& t, std::size_t count) const
    {
        check(t.size() >= count, what_ + ": too few values for '" + t[0] + "'");
    }
    double arg(const Tokens& t, std::size_t i) const { return number(t[i]); }
    double optional(const Tokens& t, std::size_t i, double otherwise) const
    {
        return t.size() > i ? number(t[i]) : otherwise;
    }
    double shade(const std::string& token) const
    {
        std::vector<std::string> values;
        std::size_t start = 0;
        // The token is split at every '/': "40/50/60" gives 60 at scale 1.25, a single value
        // serves all scales, and two or four values fail.
        for (std::size_t slash; (slash = token.find('/', start)) != std::string::npos; start = slash + 1)
            values.push_back(token.substr(start, slash - start));
        values.push_back(token.substr(start));
        check(values.size() == 1 || values.size() == 3, what_ + ": shade '" + token + "'");
        return number(values[values.size() == 1 ? 0 : static_cast<std::size_t>(k_)]);
    }
    Paint paint(const std::string& token, double alpha) const
    {
        Paint p;
        p.alpha = alpha;
        // "#rrggbb" gives the three channels from its hex digits; any other token is a grey shade
        // put into all three.
        if (!token.empty() && token[0] == '#') {
            const long v = std::strtol(token.c_str() + 1, nullptr, 16);
            p.red = static_cast<double>((v >> 16) & 255);
            p.green = static_cast<double>((v >> 8) & 255);
            p.blue = static_cast<double>(v & 255);
        } else {
            p.blue = p.green = p.red = shade(token);
        }
        return p;
    }

    Canvas& canvas_;
    int k_;
    double s_;
    const std::string& fontDir_;
    std::string what_;
};

SetDesc parseSet(const std::string& path, const std::string& name)
{
    SetDesc set;
    set.name = name;
    LayerDesc* layer = nullptr;
    for (const Tokens& t : tokenLines(readText(path))) {
        // Missing values read as 0, so a bare "image 3" has an empty cell and origin.
        const auto at = [&](std::size_t i) { return i < t.size() ? number(t[i]) : 0.0; };
        // A range line must have exactly four tokens; with any other count it is taken as a shape
        // line.
        if (t[0] == "range" && t.size() == 4) {
            set.ranges[t[1]] = {static_cast<std::int32_t>(at(2)), static_cast<std::int32_t>(at(3))};
        } else if (t[0] == "image" || t[0] == "frame") {
            ImageDesc image;
            image.index = static_cast<int>(at(1));
            image.frame = t[0] == "frame";
            if (image.frame) {
                image.corner = at(2);
                image.edge = at(3);
                for (std::size_t i = 4; i < t.size(); ++i) {
                    // "fill" takes the next token as the shade; the word "parts" is skipped and
                    // every other token is a part index.
                    if (t[i] == "fill" && i + 1 < t.size()) {
                        image.fill = static_cast<int>(number(t[++i]));
                    } else if (t[i] != "parts") {
                        image.parts.push_back(static_cast<int>(number(t[i])));
                    }
                }
                // Without listed parts, all eight, index to index + 7, are kept.
                if (image.parts.empty())
                    for (int i = 0; i < 8; ++i)
                        image.parts.push_back(image.index + i);
            } else {
                image.cellWidth = at(2);
                image.cellHeight = at(3);
                for (std::size_t i = 4; i < t.size(); ++i) {
                    if (t[i] == "origin" && i + 2 < t.size()) {
                        image.originX = at(i + 1);
                        image.originY = at(i + 2);
                        i += 2;
                    } else if (t[i] == "reach" && i + 1 < t.size()) {
                        image.reach = at(++i);
                    } else {
                        // Any other token after the cell size fails the tool.
                        check(false, path + ": unknown image option '" + t[i] + "'");
                    }
                }
            }
            set.images.push_back(image);
            // A new image or frame closes the open layer, so shapes after it need a layer line
            // first or they fail.
            layer = nullptr;
        } else if (t[0] == "layer") {
            check(!set.images.empty(), path + ": a layer outside an image");
            // The slot is token 1 and the format token 2, 2 when absent.
            set.images.back().layers.push_back({static_cast<std::uint32_t>(at(1)),
                                                t.size() > 2 ? static_cast<std::uint32_t>(at(2)) : 2u, {}});
            layer = &set.images.back().layers.back();
        } else {
            check(layer != nullptr, path + ": a shape outside a layer: " + t[0]);
            layer->shapes.push_back(t);
        }
    }
    return set;
}

// Encodes one canvas as the variant of a layer; the cell is the canvas
// less extraWidth pixels on the left.
void encodeVariant(drl::CImageLayer& layer, const Canvas& canvas, int k, const LayerDesc& desc, int maskX, int maskY,
                   int extraWidth = 0)
{
    const auto pixels = canvas.pixels();
    // The cell is the canvas less extraWidth pixels, passed as a negative width extension; layers
    // of image sets have advance 0 and the layer's own slot and format.
    layer.encode(scales[k], desc.slot, pixels.data(), canvas.width(), canvas.height(), 32, maskX, maskY, -extraWidth,
                 0, 0.0, desc.format, true);
}

drl::CImage* imageAt(std::map<int, drl::CImage*>& images, int index, std::size_t layers)
{
    // A new index gets an image with the given number of empty layers; later calls return it
    // unchanged, so the first description to reach an index sets its layer count.
    drl::CImage*& image = images[index];
    if (image == nullptr) {
        image = new drl::CImage();
        for (std::size_t i = 0; i < layers; ++i)
            image->layers.push();
    }
    return image;
}

void buildImage(const ImageDesc& desc, std::map<int, drl::CImage*>& images, const std::string& fontDir,
                const std::string& what)
{
    for (int k = 0; k < 3; ++k) {
        const double s = scales[k];
        if (!desc.frame) {
            drl::CImage* image = imageAt(images, desc.index, desc.layers.size());
            // reach pixels are added on the left of each canvas, and the mask offset of minus
            // origin minus reach keeps the origin at (originX, originY) of the cell: reach 2 and
            // origin (3, 4) at scale 1 give a mask offset of (-5, -4).
            const int reach = roundHalf(desc.reach * s);
            for (std::size_t l = 0; l < desc.layers.size(); ++l) {
                Canvas canvas(reach + roundHalf(desc.cellWidth * s), roundHalf(desc.cellHeight * s));
                Painter painter(canvas, k, fontDir, what);
                for (const Tokens& shape : desc.layers[l].shapes)
                    painter.draw(shape);
                encodeVariant(*image->layers[static_cast<int>(l)], canvas, k, desc.layers[l],
                              -roundHalf(desc.originX * s) - reach, -roundHalf(desc.originY * s), reach);
            }
            continue;
        }
        // The cut points are rounded from unscaled sums, so the parts tile the box exactly: corner
        // 3 and edge 10 at 0.8 give 2, roundHalf(10.4) = 10 and roundHalf(12.8) = 13, parts 2, 8
        // and 3 pixels wide.
        const int p1 = roundHalf(desc.corner * s), p2 = roundHalf((desc.corner + desc.edge) * s);
        const int p3 = roundHalf((2 * desc.corner + desc.edge) * s);
        // Bottom, left, right, top edges; bottom-left, bottom-right, top-left, top-right corners.
        const int cut[8][4] = {{p1, p2, p2 - p1, p3 - p2}, {0, p1, p1, p2 - p1},     {p2, p1, p3 - p2, p2 - p1},
                               {p1, 0, p2 - p1, p1},       {0, p2, p1, p3 - p2},     {p2, p2, p3 - p2, p3 - p2},
                               {0, 0, p1, p1},             {p2, 0, p3 - p2, p1}};
        for (std::size_t l = 0; l < desc.layers.size(); ++l) {
            // Each layer draws the whole box once per scale and crops every kept part from it,
            // each given x, y, width and height in the box, with a zero mask offset.
            Canvas box(p3, p3);
            Painter painter(box, k, fontDir, what);
            for (const Tokens& shape : desc.layers[l].shapes)
                painter.draw(shape);
            for (int part = 0; part < 8; ++part) {
                const int index = desc.index + part;
                // Only listed parts are encoded; listed indices outside first to first + 7 never
                // match.
                if (std::find(desc.parts.begin(), desc.parts.end(), index) == desc.parts.end())
                    continue;
                drl::CImage* image = imageAt(images, index, desc.layers.size());
                encodeVariant(*image->layers[static_cast<int>(l)],
                              box.crop(cut[part][0], cut[part][1], cut[part][2], cut[part][3]), k, desc.layers[l], 0,
                              0);
            }
        }
    }
}

// The facts of the image set table: image count and ranges of every set.
struct SetFacts {
    const char* name;
    int images;
    const char* indices; // first-last or single indices, separated by ","
    const char* ranges; // name=first-last, separated by ";" (the empty name first when present)
};

// The contents every generated set is held to by checkSet; a set whose name is missing here fails.
const SetFacts setFacts[] = {
    {"button", 43, "1-8,11-18,21-28,30-37,40-44,50-51,60,70-71,80",
     "=1-8;Active=21-28;Arrow=32-32;ArrowLeft=37-37;ArrowRight=36-36;ArrowSm=33-33;ArrowUp=34-34;"
     "ArrowUpDn=35-35;Color=80-80;DynListArrow=70-70;DynListCircle=71-71;HR=60-60;IconCMD=51-51;"
     "IconCTRL=50-50;IconLMB=40-40;IconLMBD=41-41;IconRMB=42-42;IconRMBD=43-43;IconWheel=44-44;"
     "Lamp=30-30;LampOff=31-31;Pushed=11-18"},
    {"buttonab", 3, "1-3", "=1-1;Active=3-3;B=2-2;Pushed=3-3"},
    {"buttonreal", 24, "1-8,11-18,21-28", "=1-8;Active=21-28;Pushed=11-18"},
    {"checkbox", 3, "1-3", "=1-1;Active=1-1;Pushed=3-3;Tick=2-2"},
    {"close", 2, "1-2", "=1-1;Pushed=2-2"},
    {"csurface", 44, "0-3,10-13,20-23,30-33,40-43,50-53,60-63,70-73,100-105,200-205", ""},
    {"editbox", 8, "1-8", "=1-8"},
    {"frame", 8, "1-8", "=1-8"},
    {"globallight", 1, "1", "=1-1"},
    {"groupcaption", 3, "4,7-8", "=1-8;Pushed=1-8"},
    {"history", 6, "1-6", "=1-3;Active=4-6;Pushed=4-6"},
    {"instancename", 8, "1-8", "=1-8"},
    {"knob", 86, "0-84,100", "=0-84;LabelBG=100-100"},
    {"listoutline", 1, "10", "Arrow=10-10"},
    {"palicon", 2, "0-1", "=0-0;Active=1-1;Pushed=1-1"},
    {"popup", 8, "1-8", "=1-8"},
    {"popup2", 8, "1-8", "=1-8"},
    {"ruler", 24, "0-23", "=0-23"},
    {"scroller", 22, "0-21",
     "HBar=11-15;HBase=10-10;HButtonNext=16-16;HButtonNextPushed=18-18;HButtonPrev=17-17;"
     "HButtonPrevPushed=19-19;Pan=20-20;PanPushed=21-21;VBar=1-5;VBase=0-0;VButtonNext=6-6;"
     "VButtonNextPushed=8-8;VButtonPrev=7-7;VButtonPrevPushed=9-9"},
    {"shadow", 8, "1-8", "=1-8"},
    {"shadowhard", 8, "1-8", "=1-8"},
    {"shadowknob", 1, "1", "=1-1"},
    {"statusbar", 8, "1-8", "=1-8"},
    {"tarvelo", 2, "0-1", "=0-0;Small=1-1"},
    {"texture", 1, "0", ""},
};

// The filled indices of the set in the form of SetFacts::indices.
std::string indexText(const drl::CImageSet& set)
{
    std::string text;
    // Runs of filled indices become "first-last" and lone ones just the index: images at 1, 2, 3
    // and 5 give "1-3,5".
    for (int i = 0; i < set.images.count(); ++i) {
        if (set.imageAt(i) == nullptr)
            continue;
        int last = i;
        while (set.imageAt(last + 1) != nullptr)
            ++last;
        if (!text.empty())
            text += ',';
        text += std::to_string(i);
        if (last > i)
            text += '-' + std::to_string(last);
        // The scan resumes after the run just written.
        i = last;
    }
    return text;
}

std::string rangeText(const drl::CImageSet& set)
{
    std::string text;
    // Entries are joined in the order the set's range map iterates; checkSet compares the result
    // verbatim with SetFacts::ranges, so the table must list ranges in that order.
    for (auto it = set.ranges.begin(); !it.isEnd(); it.next()) {
        if (!text.empty())
            text += ";";
        text += std::string(it.key().narrowData(), static_cast<std::size_t>(it.key().length())) + "=" +
                std::to_string(it.value().first) + "-" + std::to_string(it.value().last);
    }
    return text;
}

// Layers an image must have and their slots: knob frames 0, 1, 2; palette
// icons 0 to 3; scroller grips (bar parts 3 and 4) slot 1; horizontal slider
// knobs 1, 0, 2 (the pit's fill under the body); else one slot 0 (button,
// buttonab and history images may add a second layer).
void checkLayers(const std::string& name, int index, const drl::CImage& image, const std::string& what)
{
    // Every image not named below has one layer in slot 0.
    std::vector<std::uint32_t> slots = {0};
    if (name == "knob" && index <= 84)
        slots = {0, 1, 2};
    else if (name == "palicon")
        slots = {0, 1, 2, 3};
    else if (name == "scroller" && (index == 4 || index == 5 || index == 14 || index == 15))
        slots = {1};
    else if (name == "csurface" && (index == 200 || index == 201))
        slots = {1, 0, 2};
    // In these sets the slot list is the single slot 0, so this admits exactly two layers.
    const bool mayAddOne = name == "button" || name == "buttonab" || name == "history";
    const int count = image.layers.count();
    check(count == static_cast<int>(slots.size()) || (mayAddOne && count == 2),
          what + ": image " + std::to_string(index) + " has " + std::to_string(count) + " layers");
    // Only the first slots.size() layers have their slots checked, so an added second layer may
    // use any slot.
    for (int l = 0; l < static_cast<int>(slots.size()); ++l)
        check(image.layers[l]->colorSlot == slots[static_cast<std::size_t>(l)],
              what + ": image " + std::to_string(index) + " layer " + std::to_string(l) + " slot");
}

void checkSet(const SetDesc& desc, const std::vector<std::uint8_t>& bytes, const drl::CImageSet& written)
{
    const std::string what = desc.name + ".is";
    const SetFacts* facts = nullptr;
    for (const SetFacts& f : setFacts)
        if (desc.name == f.name)
            facts = &f;
    check(facts != nullptr, what + ": not a set of the resource table");
    // Before reading back, every layer of the written set must carry exactly the three scale
    // variants.
    for (const drl::CImage* image : written.images)
        for (int l = 0; image != nullptr && l < image->layers.count(); ++l) {
            const auto& variants = image->layers[l]->variants;
            check(variants.count() == 3 && variants.contains(0.8) && variants.contains(1.0) && variants.contains(1.25),
                  what + ": a layer without the three scales");
        }
    for (int k = 0; k < 3; ++k) {
        drl::CImageSet set;
        // Each check from here runs on the set read back from the written bytes at this scale.
        readDataSet(set, bytes, scales[k], what);
        check(rangeText(set) == facts->ranges, what + ": ranges " + rangeText(set));
        int count = 0;
        for (int i = 0; i < set.images.count(); ++i) {
            const drl::CImage* image = set.imageAt(i);
            if (image == nullptr)
                continue;
            ++count;
            checkLayers(desc.name, i, *image, what);
            for (const drl::CImageLayer* layer : image->layers)
                check(layer->pixelFormat == (desc.name == "tarvelo" ? 4u : 2u) && layer->advance == 0.0,
                      what + ": image " + std::to_string(i) + " format or advance");
        }
        check(count == facts->images, what + ": " + std::to_string(count) + " images");
        check(indexText(set) == facts->indices, what + ": images at " + indexText(set));
        for (const ImageDesc& image : desc.images) {
            if (image.fill < 0)
                continue;
            // Part 5 of a frame is its bottom-right corner, whose first layer's sampleShade must
            // equal the stated fill.
            const drl::CImage* corner = set.imageAt(image.index + 5);
            check(corner != nullptr && corner->layers[0]->sampleShade == image.fill,
                  what + ": the fill shade of the frame at " + std::to_string(image.index) + " is not " +
                      std::to_string(image.fill));
        }
        const auto cellOf = [&](int index) {
            const drl::CImage* image = set.imageAt(index);
            check(image != nullptr, what + ": no image " + std::to_string(index));
            return std::pair<int, int>(image->layers[0]->cellWidth, image->layers[0]->cellHeight);
        };
        // A size that grows with the scale: 32, 40 and 50 pixels at 0.8, 1.0 and 1.25.
        const int third[3] = {32, 40, 50};
        if (desc.name == "frame") {
            // In the frame set the bottom-right corner's shade goes 46, 40, 34 over the scales and
            // the top-left corner's stays 210.
            const int stated[3] = {46, 40, 34};
            check(set.imageAt(5)->layers[0]->sampleShade == stated[k], what + ": image 5's shade");
            check(set.imageAt(6)->layers[0]->sampleShade == 210, what + ": image 6's shade");
        } else if (desc.name == "ruler") {
            for (int i = 0; i < 24; ++i)
                check(cellOf(i) == std::pair<int, int>(third[k], third[k]), what + ": ruler cell");
        } else if (desc.name == "csurface") {
            check(cellOf(200).first == third[k], what + ": image 200's width");
            // The exact cell sizes are checked at scale 1 only.
            if (k == 1) {
                const std::pair<int, std::pair<int, int>> sizes[] = {
                    {0, {20, 20}},   {1, {21, 20}},   {2, {20, 21}},   {3, {21, 21}},   {30, {30, 30}},
                    {50, {53, 2}},   {60, {2, 53}},   {100, {25, 40}}, {101, {25, 40}}, {102, {25, 40}},
                    {103, {25, 480}}, {104, {25, 40}}, {105, {25, 40}}, {200, {40, 25}}, {201, {40, 25}},
                    {202, {40, 25}}, {203, {480, 25}}, {204, {40, 25}}, {205, {40, 25}}};
                for (const auto& [index, size] : sizes)
                    check(cellOf(index) == size, what + ": the size of image " + std::to_string(index));
            }
        }
    }
}

} // namespace

int frameFillShade(const std::string& srcDir, const std::string& set)
{
    // The first frame that states a fill gives the answer; fail is [[noreturn]], so none means the
    // tool stops.
    for (const ImageDesc& image : parseSet(srcDir + "/imagesets/" + set + ".txt", set).images)
        if (image.fill >= 0)
            return image.fill;
    fail(set + ".txt states no frame fill");
}

void makeImageSets(const std::string& srcDir, const std::string& fontDir, const std::string& outDir)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(srcDir + "/imagesets"))
        if (entry.path().extension() == ".txt")
            files.push_back(entry.path());
    // Directory order is unspecified; sorting makes the order sets are made and reported the same
    // on each run.
    std::sort(files.begin(), files.end());
    int made = 0;
    for (const auto& path : files) {
        const std::string name = path.stem().string();
        const std::string out = outDir + "/Imagesets/" + name + ".is";
        drl::CImageSet set;
        if (name == "screenshots") {
            // Nothing reads it; it exists because the resource table lists it.
            writeDataSet(set, out);
            ++made;
            continue;
        }
        const SetDesc desc = parseSet(path.string(), name);
        for (const auto& [range, span] : desc.ranges)
            set.ranges.findOrInsert(drl::CDualString(range.c_str()))->value = span;
        std::map<int, drl::CImage*> images;
        for (const ImageDesc& image : desc.images)
            buildImage(image, images, fontDir, name + ".is");
        // Images are added only once every description is built, since a frame spreads its parts
        // over several indices and layers fill in per scale.
        for (const auto& [index, image] : images)
            set.setImage(index, image);
        // checkSet gets the written bytes for the read-back checks and the set in memory for the
        // variant check.
        checkSet(desc, writeDataSet(set, out), set);
        ++made;
    }
    // The count includes screenshots; every .txt file in the folder counts as one set.
    check(made == 26, "Gfx/src/imagesets describes " + std::to_string(made) + " sets, not 26");
}

} // namespace assetgen
