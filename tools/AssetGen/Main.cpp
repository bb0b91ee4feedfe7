// drl-assetgen: writes the 42 embedded graphics files (5 palettes, the brush
// set, 10 fonts, 26 image sets) from the text descriptions, checks each one
// read back at every scale, and copies the fonts' licence beside them.
//   drl-assetgen <description folder> <font folder> <font licence> <output folder>
// Exits with status 1 and a message on the first unmet fact.
#include <cstdio>
#include <filesystem>

#include "AssetGen.h"

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: drl-assetgen <description folder> <font folder> <font licence> <output folder>\n");
        return 2;
    }
    const std::string src = argv[1], fonts = argv[2], licence = argv[3], out = argv[4];
    assetgen::makePalettes(src, out);
    assetgen::makeBrushes(out);
    assetgen::makeFonts(src, fonts, out);
    assetgen::makeImageSets(src, fonts, out);
    std::filesystem::create_directories(out + "/Fonts");
    std::filesystem::copy_file(licence, out + "/Fonts/LICENSE-DejaVu.txt",
                               std::filesystem::copy_options::overwrite_existing);
    return 0;
}
