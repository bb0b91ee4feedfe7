#pragma once
// Helpers of the graphics data set tests: hand-made files, reads from memory
// and from a file, the user-interface scale set for one test, and the check
// that every cut-short copy of a file fails cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Application.h"
#include "Core/CDataSet.h"
#include "Core/CFileReader.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/StreamTestSupport.h"
#include "Other/CImageLayer.h"
#include "Support/TestFiles.h"
#include "Support/TestStrings.h"

namespace drl::test {

// Little-endian file content built field by field.
class FileBytes {
public:
    FileBytes& u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    FileBytes& f64(double v)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        return *this;
    }
    FileBytes& str(const std::string& text)
    {
        u32(static_cast<std::uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    FileBytes& raw(const Bytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    FileBytes& fill(std::size_t count, std::uint8_t value)
    {
        bytes.insert(bytes.end(), count, value);
        return *this;
    }
    Bytes bytes;
};

// A mask of h rows, each one opaque run of w pixels of that shade (format 2).
inline Bytes opaqueMask(int w, int h, std::uint8_t shade)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h * 4), 255);
    for (int i = 0; i < w * h; ++i)
        pixels[static_cast<std::size_t>(i * 4)] = shade;
    CImageLayer layer;
    layer.encode(1.0, 0, pixels.data(), w, h, 32, 0, 0, 0, 0, 0.0, 2, false);
    return Bytes(layer.getMask(), layer.getMask() + layer.getMaskLength());
}

// One layer record with a variant per scale, each variant's mask given.
inline FileBytes& layerRecord(FileBytes& out, std::uint32_t slot, std::uint32_t format,
                              const std::vector<double>& scales, const std::vector<Bytes>& masks, int w, int h)
{
    out.u32(slot).u32(format).u32(static_cast<std::uint32_t>(scales.size()));
    for (double s : scales)
        out.f64(s);
    for (std::size_t i = 0; i < scales.size(); ++i) {
        out.u32(static_cast<std::uint32_t>(w + static_cast<int>(i))).u32(static_cast<std::uint32_t>(h)).f64(0.0);
        out.u32(static_cast<std::uint32_t>(-1)).u32(static_cast<std::uint32_t>(-2));
        out.u32(static_cast<std::uint32_t>(w)).u32(static_cast<std::uint32_t>(h));
        out.u32(static_cast<std::uint32_t>(masks[i].size())).raw(masks[i]);
    }
    return out;
}

inline CErrorList* readFromMemory(CDataSet& set, const Bytes& bytes)
{
    CMemoryReader reader(bytes.data(), bytes.size());
    return set.read(reader);
}

inline CErrorList* readFromFile(CDataSet& set, const Bytes& bytes)
{
    TempFolder folder;
    writeFile(folder / "set.bin", bytes);
    CFileReader reader;
    if (CErrorList* error = reader.open(pathString(folder / "set.bin"), 0))
        return error;
    CErrorList* error = set.read(reader);
    delete reader.close();
    return error;
}

inline Bytes writtenBytes(CDataSet& set)
{
    CMemoryWriteBuffer buffer(2048);
    CErrorList* error = set.write(buffer);
    EXPECT_EQ(error, nullptr) << message(error);
    return contentOf(buffer);
}

// Sets uiScale for the life of the object.
class ScaleGuard {
public:
    explicit ScaleGuard(double scale) : saved_(uiScale) { uiScale = scale; }
    ~ScaleGuard() { uiScale = saved_; }
    ScaleGuard(const ScaleGuard&) = delete;
    ScaleGuard& operator=(const ScaleGuard&) = delete;

private:
    double saved_;
};

// Every proper prefix of a well-formed file fails to read with an error
// naming the given source (from memory, so the sanitizers see any read past
// the copy's end).
template <class Set>
void expectEveryPrefixFails(const Bytes& file, const char* source)
{
    for (std::size_t n = 0; n < file.size(); ++n) {
        Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        Set set;
        CErrorList* error = readFromMemory(set, cut);
        ASSERT_NE(error, nullptr) << "prefix of " << n << " bytes";
        const Strings lines = entries(error);
        bool named = false;
        for (const std::string& line : lines)
            named = named || line.rfind(source, 0) == 0;
        EXPECT_TRUE(named) << "prefix of " << n << " bytes: " << lines[0];
    }
}

} // namespace drl::test
