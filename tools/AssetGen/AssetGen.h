#pragma once
// The build-time generator of the embedded graphics files: palettes, the
// brush set, fonts and image sets, made from the text descriptions below
// Gfx/src/, written with the runtime's own writers and read back through its
// readers at every scale to check the facts the code relies on.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Raster.h"

namespace drl {
class CDataSet;
}

namespace assetgen {

// The scales of every layer, glyph and brush variant, in file order.
constexpr double scales[3] = {0.8, 1.0, 1.25};

// A failed step: the message is printed and the tool exits with status 1.
[[noreturn]] void fail(const std::string& message);
// Checks a fact; fail with the message when it does not hold.
void check(bool fact, const std::string& message);

std::string readText(const std::string& path);
// The lines of a text, split into blank-separated tokens ("..." keeps
// blanks), without empty lines and "#" comments.
std::vector<std::vector<std::string>> tokenLines(const std::string& text);
double number(const std::string& token);
int roundHalf(double value);

// Writes a data set to the file (folders made as needed) and returns its bytes.
std::vector<std::uint8_t> writeDataSet(drl::CDataSet& set, const std::string& path);
// Whether writing the set gives exactly the bytes.
bool rewritesIdentically(drl::CDataSet& set, const std::vector<std::uint8_t>& bytes);
// Reads the bytes into a fresh set at the scale; fails on any error.
void readDataSet(drl::CDataSet& set, const std::vector<std::uint8_t>& bytes, double scale, const std::string& what);

// Text rendering with the fonts' faces: (fontFile, pixel size) ->
// coverage drawn into the canvas with its baseline at y, starting at x.
void drawText(Canvas& canvas, const std::string& fontFile, const std::string& text, double pixelSize, double x,
              double baseline, const Paint& paint);

void makePalettes(const std::string& srcDir, const std::string& outDir);
void makeBrushes(const std::string& outDir);
void makeFonts(const std::string& srcDir, const std::string& fontDir, const std::string& outDir);
void makeImageSets(const std::string& srcDir, const std::string& fontDir, const std::string& outDir);
// The shade at which an image set's first frame shows its fill, as its
// description states it (the image set's check holds the set to it).
int frameFillShade(const std::string& srcDir, const std::string& set);

} // namespace assetgen
