// Graphics data sets: palettes, brush sets, image sets, fonts and single
// image layers. The input's first byte picks the reader, the interface scale
// and whether the data also goes through a file; the rest is the file. What
// reads from memory (masks borrowed) reads the same from a file (masks owned).
// Every layer that reads holds a mask that passes the mask check (or an
// empty one), and a borrowed mask lies inside the data. A palette or brush
// set that reads is written, and its written form reads back to the same
// bytes. Brushes that read hold dabs of their size, borrowed ones inside the
// data.
#include <cstring>
#include <string>

#include "Core/Application.h"
#include "Core/CFileReader.h"
#include "Core/CMemoryReader.h"
#include "Fuzz/FuzzSupport.h"
#include "Other/CBrush.h"
#include "Other/CBrushSet.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CPalette.h"

using namespace drl;
using namespace drl::fuzz;

namespace {

struct CInput {
    const std::uint8_t* data;
    std::size_t size;
};

// Reads with the reader of T from memory, or from a scratch file of the bytes.
template <typename T>
bool readInto(T& target, CInput in, bool fromFile)
{
    if (!fromFile) {
        CMemoryReader reader(in.data, in.size);
        return !failed(target.read(reader));
    }
    const std::string path = scratchFolder() + "data.bin";
    writeFile(path, in.data, in.size);
    CFileReader reader;
    DRL_FUZZ_CHECK(!failed(reader.open(CDualString(path.c_str()), 0)));
    const bool ok = !failed(target.read(reader));
    failed(reader.close());
    return ok;
}

// What a layer read: its geometry and the bytes of its mask.
std::string describe(const CImageLayer& layer, CInput in, bool borrowed)
{
    const std::uint8_t* mask = layer.getMask();
    const std::int32_t length = layer.getMaskLength();
    if (mask != nullptr) {
        // An empty mask (no bytes, no rows) may point just past its length field.
        if (length == 0)
            DRL_FUZZ_CHECK(layer.maskHeight == 0);
        else
            DRL_FUZZ_CHECK(CImageLayer::isValidMask(mask, length, layer.maskWidth, layer.maskHeight, layer.pixelFormat));
        if (borrowed)
            DRL_FUZZ_CHECK(mask >= in.data && mask + length <= in.data + in.size);
    }
    std::string out = std::to_string(layer.colorSlot) + "/" + std::to_string(layer.pixelFormat) + "/" +
                      std::to_string(layer.cellWidth) + "x" + std::to_string(layer.cellHeight) + "/" +
                      std::to_string(layer.maskX) + "," + std::to_string(layer.maskY) + "/" +
                      std::to_string(layer.maskWidth) + "x" + std::to_string(layer.maskHeight) + ":";
    if (mask != nullptr)
        out.append(reinterpret_cast<const char*>(mask), static_cast<std::size_t>(length));
    return out;
}

std::string describe(const CImageSet& set, CInput in, bool borrowed)
{
    std::string out;
    for (auto range = set.ranges.begin(); !range.isEnd(); range.next())
        out += std::to_string(range.value().first) + "-" + std::to_string(range.value().last) + ";";
    for (int i = 0; i < set.images.count(); ++i) {
        const CImage* image = set.imageAt(i);
        out += "[" + std::to_string(i) + (image == nullptr ? "-" : "+");
        for (int l = 0; image != nullptr && l < image->layers.count(); ++l)
            out += describe(*image->layers[l], in, borrowed) + "|";
        out += "]";
    }
    return out;
}

// The brushes read: geometry and dabs; borrowed dabs lie inside the data.
std::string describe(const CBrushSet& set, CInput in, bool borrowed)
{
    std::string out;
    for (const CBrush* brush : set.brushes) {
        const std::uint8_t* dabs = brush->getDabs();
        const std::size_t length = static_cast<std::size_t>(brush->dabSize) * brush->dabSize
                                   << (2 * brush->subPixelBits);
        DRL_FUZZ_CHECK(brush->subPixelBits <= CBrush::maxSubPixelBits);
        if (borrowed && dabs != nullptr)
            DRL_FUZZ_CHECK(dabs >= in.data && dabs + length <= in.data + in.size);
        out += std::to_string(brush->dabSize) + "/" + std::to_string(brush->subPixelBits) + ":";
        if (dabs != nullptr)
            out.append(reinterpret_cast<const char*>(dabs), length);
        out += "|";
    }
    return out;
}

// Reads from memory and, when asked, from a file: what reads from memory
// reads the same from the file. (The file reader skips past the end of the
// file without an error, so a file whose last skipped block is cut short
// still reads: only the other direction is checked.)
template <typename T>
void checkImages(CInput in, bool alsoFile)
{
    T fromMemory;
    const bool ok = readInto(fromMemory, in, false);
    const std::string seen = ok ? describe(fromMemory, in, true) : std::string();
    if (!alsoFile)
        return;
    T fromFile;
    if (readInto(fromFile, in, true))
        DRL_FUZZ_CHECK(!ok || describe(fromFile, in, false) == seen);
    else
        DRL_FUZZ_CHECK(!ok);
}

// Reads, writes, reads the written form back and writes it again.
template <typename T>
void checkWritten(CInput in, bool alsoFile)
{
    T first;
    const bool ok = readInto(first, in, false);
    if (alsoFile && ok) {
        T fromFile;
        DRL_FUZZ_CHECK(readInto(fromFile, in, true));
    }
    if (!ok)
        return;
    const Bytes written = writtenBy([&](COutputStream& out) { return first.write(out); });
    T second;
    DRL_FUZZ_CHECK(readInto(second, CInput{written.data(), written.size()}, false));
    DRL_FUZZ_CHECK(writtenBy([&](COutputStream& out) { return second.write(out); }) == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const double scales[] = {1.0, 1.25, 2.0, 0.75};
    uiScale = scales[(data[0] >> 4) & 3];
    const bool alsoFile = (data[0] & 0x80) != 0;
    const CInput in{data + 1, size - 1};
    switch (data[0] % 8) {
    case 0:
        checkWritten<CPalette>(in, alsoFile);
        break;
    case 1:
        checkImages<CBrushSet>(in, alsoFile);
        checkWritten<CBrushSet>(in, false);
        break;
    case 2:
        checkImages<CImageSet>(in, alsoFile);
        break;
    case 3:
        checkImages<CFont>(in, alsoFile);
        break;
    default:
        checkImages<CImageLayer>(in, alsoFile);
        break;
    }
    uiScale = 1.0;
    return 0;
}
