// Fonts: glyphs rendered with FreeType from the DejaVu faces. The
// description (Gfx/src/fonts.txt) lists the repertoire of character codes
// and, per font file, its face, pixel size at scale 1 and its three metrics:
//   codes <code or first-last> ...
//   font <file base name> <face file> <pixel size> <lineHeight> <lineSpacing> <descent>
// Each glyph is one alpha-only layer in colour slot 0 with a variant per
// scale: the mask offset is FreeType's bitmap left and minus its top, so the
// origin is the pen position on the baseline; the advance keeps its
// fraction; the cell is the rounded advance by the scaled line height plus
// spacing. A glyph without ink (the space) has a mask of no rows.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <map>

#include "AssetGen.h"
#include "Core/CDualString.h"
#include "Other/CFont.h"
#include "Other/CImage.h"

namespace assetgen {

namespace {

// Keeps one FreeType library and one opened face per face file path for the whole run, so each
// face file is opened once however many sizes and glyphs are asked of it.
class Faces {
public:
    ~Faces()
    {
        // Faces are released before the library they were opened with.
        for (auto& [name, face] : faces_)
            FT_Done_Face(face);
        if (library_ != nullptr)
            FT_Done_FreeType(library_);
    }
    FT_Face face(const std::string& path, double pixelSize)
    {
        // The library is started on the first request only.
        if (library_ == nullptr && FT_Init_FreeType(&library_) != 0)
            fail("FreeType does not start");
        // A new path inserts a null handle here, which the next line then opens.
        FT_Face& face = faces_[path];
        if (face == nullptr && FT_New_Face(library_, path.c_str(), 0, &face) != 0)
            fail("cannot open the font face " + path);
        // Every call resizes the shared face, so a face returned earlier now has this size as
        // well: callers render right after asking. The size is 26.6 fixed point at 72 dpi, where a
        // point equals a pixel; 10.4 pixels gives lround(665.6) = 666, that is 10.40625 pixels.
        if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixelSize * 64)), 72, 72) != 0)
            fail("cannot size the font face " + path);
        return face;
    }

private:
    FT_Library library_ = nullptr;
    std::map<std::string, FT_Face> faces_;
};

Faces& faces()
{
    static Faces all;
    return all;
}

FT_GlyphSlot renderGlyph(FT_Face face, std::uint32_t code, const std::string& what)
{
    // Index 0 is FreeType's missing glyph, so a code the face lacks fails instead of drawing a
    // placeholder.
    const FT_UInt index = FT_Get_Char_Index(face, code);
    check(index != 0, what + ": the face has no glyph for code " + std::to_string(code));
    // Only 8-bit grey bitmaps are accepted, since callers read one coverage byte per pixel. The
    // returned slot belongs to the face and is overwritten by its next glyph load.
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0 || face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        fail(what + ": cannot render code " + std::to_string(code));
    return face->glyph;
}

struct FontDesc {
    std::string file;
    std::string face;
    double pixelSize = 0;
    // lineHeight, lineSpacing and descent at scale 1, in that order.
    std::int32_t metrics[3] = {};
};

std::vector<std::uint32_t> parseCodes(const std::vector<std::string>& tokens)
{
    std::vector<std::uint32_t> codes;
    // Token 0 is the word "codes"; each further token is one code or an inclusive range, so
    // "65-67" adds 65, 66 and 67, and a range whose last is below its first adds nothing.
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const std::size_t dash = tokens[i].find('-');
        const auto first = static_cast<std::uint32_t>(number(tokens[i].substr(0, dash)));
        const auto last = dash == std::string::npos ? first : static_cast<std::uint32_t>(number(tokens[i].substr(dash + 1)));
        for (std::uint32_t c = first; c <= last; ++c)
            codes.push_back(c);
    }
    return codes;
}

void checkFont(const std::vector<std::uint8_t>& bytes, const FontDesc& desc, const std::vector<std::uint32_t>& codes)
{
    const std::string what = desc.file + ".fnt";
    for (double scale : scales) {
        drl::CFont font;
        readDataSet(font, bytes, scale, what);
        // The metrics are compared unscaled at every scale, as makeFonts stores them.
        check(font.lineHeight == desc.metrics[0] && font.lineSpacing == desc.metrics[1] &&
                  font.descent == desc.metrics[2],
              what + ": metrics");
        check(font.ranges.count() == 0, what + ": has ranges");
        int glyphs = 0;
        for (const drl::CImage* image : font.images)
            glyphs += image != nullptr ? 1 : 0;
        // Counting every filled image, not just the listed codes, also catches glyphs outside the
        // repertoire.
        check(glyphs == static_cast<int>(codes.size()), what + ": glyph count");
        for (std::uint32_t code : codes) {
            const drl::CImage* glyph = font.imageAt(static_cast<std::int32_t>(code));
            check(glyph != nullptr && glyph->layers.count() == 1 && glyph->layers[0]->colorSlot == 0 &&
                      glyph->layers[0]->pixelFormat == 1 && glyph->layers[0]->advance > 0,
                  what + ": glyph " + std::to_string(code));
        }
        // For the base font at scale 1, 'A' must end on the baseline with its top 11 rows above it
        // and 'g' must reach 3 rows below, which holds the mask offsets to bitmap left and minus
        // bitmap top.
        if (desc.file == "base" && scale == 1.0) {
            const drl::CImageLayer* a = font.imageAt('A')->layers[0];
            const drl::CImageLayer* g = font.imageAt('g')->layers[0];
            check(a->maskY == -11 && a->maskY + a->maskHeight == 0, what + ": 'A' is not in the rows -11 to 0");
            check(g->maskY + g->maskHeight == 3, what + ": the descender of 'g' does not reach row 3");
        }
    }
}

} // namespace

void drawText(Canvas& canvas, const std::string& fontFile, const std::string& text, double pixelSize, double x,
              double baseline, const Paint& paint)
{
    FT_Face face = faces().face(fontFile, pixelSize);
    double pen = x;
    // Each byte of the text is taken as a character code, so only codes 0 to 255 can be drawn.
    for (unsigned char c : text) {
        FT_GlyphSlot glyph = renderGlyph(face, c, "text");
        const FT_Bitmap& bitmap = glyph->bitmap;
        // The pen is rounded for each glyph's placement but moves by the unrounded linear advance
        // (16.16 fixed point), so rounding does not add up along the text.
        const int left = static_cast<int>(std::lround(pen)) + glyph->bitmap_left;
        const int top = static_cast<int>(std::lround(baseline)) - glyph->bitmap_top;
        // Rows step by the bitmap's pitch, which may be larger than its width.
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned col = 0; col < bitmap.width; ++col)
                canvas.blend(left + static_cast<int>(col), top + static_cast<int>(row),
                             bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + col] / 255.0, paint);
        pen += glyph->linearHoriAdvance / 65536.0;
    }
}

void makeFonts(const std::string& srcDir, const std::string& fontDir, const std::string& outDir)
{
    std::vector<std::uint32_t> codes;
    std::vector<FontDesc> fonts;
    for (const auto& t : tokenLines(readText(srcDir + "/fonts.txt"))) {
        // A later "codes" line replaces the repertoire of an earlier one.
        if (t[0] == "codes") {
            codes = parseCodes(t);
        } else if (t[0] == "font" && t.size() == 7) {
            fonts.push_back({t[1], t[2], number(t[3]), {static_cast<std::int32_t>(number(t[4])),
                                                        static_cast<std::int32_t>(number(t[5])),
                                                        static_cast<std::int32_t>(number(t[6]))}});
        } else {
            fail("fonts.txt: unknown line '" + t[0] + "'");
        }
    }
    // The repertoire must be 189 codes ending with 8710, checked before any glyph is rendered.
    check(codes.size() == 189 && codes.back() == 8710, "fonts.txt: the repertoire is not the 189 codes");
    for (const FontDesc& desc : fonts) {
        drl::CFont font;
        font.lineHeight = desc.metrics[0];
        font.lineSpacing = desc.metrics[1];
        font.descent = desc.metrics[2];
        for (std::uint32_t code : codes) {
            auto* image = new drl::CImage();
            drl::CImageLayer* layer = image->layers.push();
            for (double scale : scales) {
                // Every scale renders from the same cached face, resized to the pixel size times
                // the scale.
                FT_Face face = faces().face(fontDir + "/" + desc.face, desc.pixelSize * scale);
                FT_GlyphSlot glyph = renderGlyph(face, code, desc.file);
                const FT_Bitmap& bitmap = glyph->bitmap;
                const int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
                // Every pixel is white with FreeType's coverage as its alpha; a glyph without ink
                // has a width or height of 0 and so an empty buffer.
                std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h * 4), 255);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        pixels[static_cast<std::size_t>((y * w + x) * 4 + 3)] =
                            bitmap.buffer[y * bitmap.pitch + x];
                const double advance = glyph->linearHoriAdvance / 65536.0;
                // Line height and spacing are rounded apart: 15 and 2 at scale 0.8 give 12 + 2 =
                // 14. The two values after the mask offset widen the mask to a cell of the rounded
                // advance by this height.
                const int cellHeight = roundHalf(desc.metrics[0] * scale) + roundHalf(desc.metrics[1] * scale);
                layer->encode(scale, 0, pixels.data(), w, h, 32, glyph->bitmap_left, -glyph->bitmap_top,
                              roundHalf(advance) - w, cellHeight - h, advance, 1, true);
                // The encoder rounds the advance; glyphs keep its fraction.
                layer->variants.findValue(scale)->advance = advance;
            }
            font.setImage(static_cast<std::int32_t>(code), image);
        }
        // The font is checked from the bytes actually written, read back at all three scales.
        checkFont(writeDataSet(font, outDir + "/Fonts/" + desc.file + ".fnt"), desc, codes);
    }
}

} // namespace assetgen
