/*
 * Writes and reads 8-bit RGB pictures as PNG files through zlib. Writing leaves every row
 * unfiltered, deflates all rows into one IDAT chunk, and frames the IHDR, IDAT and IEND chunks
 * with putChunk. Reading loads the whole file and walks its chunks in readChunks to get the
 * header's size and the joined IDAT data. It then inflates that data to exactly one filter byte
 * plus width x 3 bytes a row, and undoes the row filters in unfilter. A malformed file gives the
 * error of readError.
 */
#include "CPngFile.h"

#include <cstring>

#include <zlib.h>

#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"

namespace drl {

namespace {

constexpr std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// writePngFile refuses any side above this; a row of 32767 pixels is 98301 bytes plus its filter
// byte.
constexpr int largestSide = 32767;
// readChunks accepts a header only when width x height is at most 67108864 pixels, which bounds
// the buffers readPngFile allocates to about three bytes a pixel.
constexpr long long largestPicture = 1 << 26; // pixels of a picture read
// The IHDR colour type that is written, and the only one accepted on reading.
constexpr std::uint8_t colourTypeRgb = 2;

// Appends value with the most significant byte first, the order PNG uses for every integer: 13
// gives 00 00 00 0D.
void putBig32(CInlineArray<std::uint8_t, 1>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<std::uint8_t>(value >> shift));
}

// Reads the big-endian 32-bit value at p, which must have four readable bytes.
std::uint32_t big32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Length, type, data and the CRC of type and data.
void putChunk(CInlineArray<std::uint8_t, 1>& out, const char* type, const std::uint8_t* data, int size)
{
    putBig32(out, static_cast<std::uint32_t>(size));
    // The CRC covers the type and the data but not the length, so it starts where the type is
    // appended.
    const int start = out.count();
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<std::uint8_t>(type[i]));
    for (int i = 0; i < size; ++i)
        out.append(data[i]);
    // zlib's crc32 started from 0 runs over the size + 4 bytes appended since start.
    putBig32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(size + 4))));
}

// Reports a write failure with the path and a short reason as its two arguments.
CErrorList* pngError(const char* path, const char* reason)
{
    return addError(nullptr, DRL_HERE, emptyString, "@drlstr_CPngFile_write_Failed Cannot write the PNG file %1: %2.",
                    path, reason);
}

// The rows of the picture, each after its filter byte (0: none), compressed.
bool compressRows(const std::uint8_t* rgb, int width, int height, CInlineArray<std::uint8_t, 1>& out)
{
    // Each stored row is one filter byte plus 3 bytes a pixel: a 2 x 2 picture gives rows of 7
    // bytes, 14 in all.
    const int rowBytes = width * 3;
    CInlineArray<std::uint8_t, 1> raw;
    raw.resize((rowBytes + 1) * height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = raw.data() + y * (rowBytes + 1);
        // Filter 0 stores the row as it is, so case 0 of unfilter reproduces it on reading.
        row[0] = 0;
        std::memcpy(row + 1, rgb + y * rowBytes, static_cast<std::size_t>(rowBytes));
    }
    // compressBound is the largest deflate output for this input, so compress2 has room; the array
    // is then cut to the size compress2 reports back.
    uLongf size = compressBound(static_cast<uLong>(raw.count()));
    out.resize(static_cast<int>(size));
    // Level 6 is zlib's default balance of speed and size.
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.count()), 6) != Z_OK)
        return false;
    out.resize(static_cast<int>(size));
    return true;
}

// The Paeth predictor picks whichever of left (a), up (b) and upper-left (c) is nearest to a + b -
// c, with ties going to a, then b. For a=10, b=20, c=15: p=15, the distances are 5, 5 and 0, so c
// is chosen.
int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

// Undoes the row filters: filtered rows (each after its filter byte) to
// plain rows of rowBytes.
bool unfilter(const std::uint8_t* filtered, int rowBytes, int height, std::uint8_t* out)
{
    for (int y = 0; y < height; ++y) {
        const std::uint8_t filter = filtered[y * (rowBytes + 1)];
        const std::uint8_t* in = filtered + y * (rowBytes + 1) + 1;
        std::uint8_t* row = out + y * rowBytes;
        // Rows are restored top down into out, so the row above is already plain when it supplies
        // b and c; the first row has none and uses zeros.
        const std::uint8_t* up = y > 0 ? row - rowBytes : nullptr;
        for (int i = 0; i < rowBytes; ++i) {
            // Neighbours lie one whole pixel apart, 3 bytes for RGB; bytes left of the first pixel
            // count as 0.
            const int a = i >= 3 ? row[i - 3] : 0;
            const int b = up ? up[i] : 0;
            const int c = up && i >= 3 ? up[i - 3] : 0;
            int predicted = 0;
            switch (filter) {
            case 0: predicted = 0; break;
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            // Average filter, the floor of the mean: a=5, b=8 predicts 6.
            case 3: predicted = (a + b) / 2; break;
            case 4: predicted = paeth(a, b, c); break;
            // Any filter value above 4 makes the whole file unreadable.
            default: return false;
            }
            // The sum wraps modulo 256: a stored 250 with a prediction of 10 gives 4.
            row[i] = static_cast<std::uint8_t>(in[i] + predicted);
        }
    }
    return true;
}

CErrorList* readError(const CDualString& path)
{
    return addError(nullptr, DRL_HERE, path,
                    "@drlstr_CPngFile_read_Format Not an 8-bit RGB PNG file without interlacing.");
}

// The chunks after the signature: the header's size, the joined IDAT data.
bool readChunks(const CInlineArray<std::uint8_t, 1>& bytes, int& width, int& height,
                CInlineArray<std::uint8_t, 1>& compressed)
{
    // The 8-byte signature must come first; the chunks start after it.
    if (bytes.count() < 8 || std::memcmp(bytes.data(), pngSignature, 8) != 0)
        return false;
    bool hasHeader = false;
    // A chunk takes at least 12 bytes: length, type and CRC around its data.
    for (int at = 8; at + 12 <= bytes.count();) {
        const std::uint32_t size = big32(bytes.data() + at);
        const std::uint8_t* type = bytes.data() + at + 4;
        const std::uint8_t* data = type + 4;
        // The claimed size is checked against the bytes left after the 12 framing bytes before any
        // data is touched, so an oversized length ends the walk instead of reading past the file.
        if (size > static_cast<std::uint32_t>(bytes.count() - at - 12))
            return false;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            // The header's fields are read only from a header of its size.
            if (size != 13)
                return false;
            // The top bit is masked so that the side stays a non-negative int; a zero side is
            // refused below.
            width = static_cast<int>(big32(data) & 0x7FFFFFFF);
            height = static_cast<int>(big32(data + 4) & 0x7FFFFFFF);
            // Bytes 8, 9 and 12 must be bit depth 8, colour type RGB and no interlace. A later
            // IHDR replaces the values of an earlier one.
            hasHeader = data[8] == 8 && data[9] == colourTypeRgb && data[12] == 0 && width >= 1 && height >= 1 &&
                        static_cast<long long>(width) * height <= largestPicture;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // Every IDAT's data is appended in file order, because the deflate stream may be split
            // across several of them.
            for (std::uint32_t i = 0; i < size; ++i)
                compressed.append(data[i]);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            // IEND ends the walk, and the file passes only if a suitable header came before it;
            // anything after IEND is ignored.
            return hasHeader;
        }
        // Skips the data and the CRC; chunks of unknown types are passed over this way.
        at += static_cast<int>(size) + 12;
    }
    // Running out of bytes before IEND counts as malformed.
    return false;
}

} // namespace

// Checks the sides, compresses and builds the whole file in memory before opening it, so nothing
// is written when compression fails.
CErrorList* writePngFile(const char* path, const std::uint8_t* rgb, int width, int height)
{
    if (width < 1 || height < 1 || width > largestSide || height > largestSide)
        return pngError(path, "empty picture");
    CInlineArray<std::uint8_t, 1> compressed;
    if (!compressRows(rgb, width, height, compressed))
        return pngError(path, "compression failed");
    CInlineArray<std::uint8_t, 1> file;
    for (std::uint8_t byte : pngSignature)
        file.append(byte);
    // Size, 8 bits a sample, RGB, deflate, adaptive filters, no interlace.
    CInlineArray<std::uint8_t, 1> header;
    putBig32(header, static_cast<std::uint32_t>(width));
    putBig32(header, static_cast<std::uint32_t>(height));
    // Bit depth 8 and colour type 2, then compression, filter and interlace methods 0; with the
    // two sizes this makes the 13-byte IHDR.
    const std::uint8_t format[5] = {8, colourTypeRgb, 0, 0, 0};
    for (std::uint8_t byte : format)
        header.append(byte);
    putChunk(file, "IHDR", header.data(), header.count());
    putChunk(file, "IDAT", compressed.data(), compressed.count());
    // IEND carries no data: a length of 0, the type, and the CRC of the type alone.
    putChunk(file, "IEND", nullptr, 0);
    CDualString name;
    name.assignUtf8(path);
    CFileWriter writer;
    // open, write and close run in order, each only if the one before gave no error; any error
    // gets the file's name added.
    CErrorList* errors = writer.open(name, 0, false);
    if (!errors)
        errors = writer.write(file.data(), file.count());
    if (!errors)
        errors = writer.close();
    return errors ? addError(errors, DRL_HERE, name, emptyString) : nullptr;
}

// Reads the whole file into memory; a file larger than 0x10000000 bytes is refused with the format
// error before allocation.
CErrorList* readPngFile(const CDualString& path, CInlineArray<std::uint8_t, 1>& rgb, int& width, int& height)
{
    CFileReader reader;
    std::uint64_t size = 0;
    CErrorList* errors = reader.open(path, 0);
    if (!errors)
        errors = reader.getSize(size);
    if (!errors && size > 0x10000000u)
        errors = readError(path);
    CInlineArray<std::uint8_t, 1> bytes;
    if (!errors) {
        // The limit above keeps the size within int.
        bytes.resize(static_cast<int>(size));
        errors = reader.read(bytes.data(), static_cast<std::int32_t>(size));
    }
    if (errors)
        return addError(errors, DRL_HERE, path, emptyString);
    CInlineArray<std::uint8_t, 1> compressed;
    int fileWidth = 0;
    int fileHeight = 0;
    if (!readChunks(bytes, fileWidth, fileHeight, compressed))
        return readError(path);
    // The header's pixel limit keeps rowBytes x height, and the filtered size, well within int.
    const int rowBytes = fileWidth * 3;
    CInlineArray<std::uint8_t, 1> filtered;
    filtered.resize((rowBytes + 1) * fileHeight);
    // The stream must inflate to exactly the expected size; a stream that yields fewer bytes, or
    // more than fit, is refused.
    uLongf rawSize = static_cast<uLongf>(filtered.count());
    if (uncompress(filtered.data(), &rawSize, compressed.data(), static_cast<uLong>(compressed.count())) != Z_OK ||
        rawSize != static_cast<uLongf>(filtered.count()))
        return readError(path);
    CInlineArray<std::uint8_t, 1> pixels;
    pixels.resize(rowBytes * fileHeight);
    if (!unfilter(filtered.data(), rowBytes, fileHeight, pixels.data()))
        return readError(path);
    // The outputs are assigned only here, after the last check has passed.
    rgb = pixels;
    width = fileWidth;
    height = fileHeight;
    return nullptr;
}

} // namespace drl
