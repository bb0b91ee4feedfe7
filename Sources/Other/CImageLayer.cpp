/*
 * Decodes, checks, samples and encodes run-length layer masks. read parses the slot and the
 * format, and readScaleTable picks one variant. readKeptVariant loads that variant's geometry and
 * mask, pointing into stream memory when it can and otherwise copying into maskBlock, then
 * validates the mask with isValidMask. The other variants are skipped by size. encode classifies
 * each pixel's alpha into three kinds and assembles headers and pixel bytes in CMaskBuilder,
 * storing the result either in the layer or in the variants map. write persists only the variants,
 * never a mask that was read.
 */
#include "Other/CImageLayer.h"

#include <cstring>

#include "Core/Application.h"
#include "Core/StreamErrors.h"
#include "Core/Streams.h"
#include "Other/DataSetFields.h"

namespace drl {

namespace {

// The largest length a two-byte header can hold: 16 bits minus the 3 kind and flag bits leaves 13,
// and 2^13 - 1 = 8191.
constexpr std::int32_t maxRunLength = 8191;
// Unsigned fields above this are refused, so they fit the signed 32-bit members they are stored
// in.
constexpr std::uint32_t maxSigned = 0x7FFFFFFFu;

bool isPixelFormat(std::uint32_t format)
{
    // The format value is also the byte count of one blended pixel: 1 (alpha), 2 (shade, alpha), 4
    // (blue, green, red, alpha).
    return format == 1 || format == 2 || format == 4;
}

std::int32_t readOffset(const std::uint8_t* at)
{
    // Little-endian; a value with the top bit set comes out negative.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
                                     static_cast<std::uint32_t>(at[2]) << 16 |
                                     static_cast<std::uint32_t>(at[3]) << 24);
}

// The mask under construction: bytes written so far in a block that grows
// to the needed size plus 8192.
class CMaskBuilder {
public:
    // Starts with 8192 spare bytes and writes the row count low byte first. It zeroes every row
    // offset so rows that never get runs read as empty.
    explicit CMaskBuilder(int rows)
    {
        bytes_.resize(8192);
        // Grows the block when the offset table alone exceeds the initial 8192 bytes.
        reserve(2 + 4 * rows);
        bytes_.data()[0] = static_cast<std::uint8_t>(rows);
        bytes_.data()[1] = static_cast<std::uint8_t>(rows >> 8);
        std::memset(bytes_.data() + 2, 0, static_cast<std::size_t>(4 * rows));
        used_ = 2 + 4 * rows;
    }
    int used() const { return used_; }
    // Stores the offset little-endian, matching readOffset.
    void setRowOffset(int row, std::int32_t offset)
    {
        std::uint8_t* at = bytes_.data() + 2 + 4 * row;
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(offset) >> (8 * i));
    }
    // Reserving 2 + dataBytes covers the longest header. Example: length 5, kind 1 gives the one
    // byte 5<<3|1 = 41. Length 100, kind 2 gives 100<<3|4|2 = 806, written as 0x26 then 0x03, with
    // bit 2 marking the second byte.
    void addRun(int kind, int length, const std::uint8_t* data, int dataBytes)
    {
        reserve(2 + dataBytes);
        std::uint8_t* at = bytes_.data() + used_;
        if (length < 32) {
            *at++ = static_cast<std::uint8_t>(length << 3 | kind);
        } else {
            const int header = length << 3 | 4 | kind;
            *at++ = static_cast<std::uint8_t>(header);
            *at++ = static_cast<std::uint8_t>(header >> 8);
        }
        if (dataBytes > 0)
            std::memcpy(at, data, static_cast<std::size_t>(dataBytes));
        // Advances past the header, whether one or two bytes, and the pixel data.
        used_ = static_cast<int>(at - bytes_.data()) + dataBytes;
    }
    // Trims the block to the bytes used and hands it over. The heap buffer is adopted when detach
    // yields one; otherwise the bytes are copied.
    void finish(CByteBlock& out)
    {
        bytes_.resize(used_);
        out.clear();
        if (void* heap = bytes_.detach())
            out.adopt(heap, used_);
        else
            out.assign(bytes_.data(), used_);
    }

private:
    void reserve(int more)
    {
        // Adds 8192 bytes of slack beyond the need, so most runs append without reallocating.
        if (used_ + more > bytes_.size())
            bytes_.resize(used_ + more + 8192);
    }
    CByteBlock bytes_;
    int used_ = 0;
};

int kindOf(std::uint8_t alpha)
{
    // Alpha 0–3 gives kind 0 (transparent), 4–248 gives kind 1 (blended), and 249–255 gives kind 2
    // (opaque); for example, 250 gives 2.
    return alpha < 4 ? 0 : (alpha > 248 ? 2 : 1);
}

// Appends the pixel bytes that a run of that kind stores for one pixel.
int pixelBytes(const std::uint8_t* pixel, int bitsPerPixel, int kind, std::uint32_t format, std::uint8_t* out)
{
    // 24-bit pixels have no alpha byte and count as fully opaque.
    const std::uint8_t alpha = bitsPerPixel == 32 ? pixel[3] : 255;
    int n = 0;
    if (kind == 0)
        return 0;
    // Format 4 stores three colour bytes, format 2 the first byte, format 1 none. Blended runs add
    // the alpha byte, giving F bytes per pixel for blended and F - 1 for opaque; for example,
    // format 4 blended gives 4.
    if (format == 4) {
        out[n++] = pixel[0];
        out[n++] = pixel[1];
        out[n++] = pixel[2];
    } else if (format == 2) {
        out[n++] = pixel[0];
    }
    if (kind == 1)
        out[n++] = alpha;
    return n;
}

} // namespace

// Example: slot 3 gives "[3]".
CDualString CImageLayer::colorSlotSuffix() const
{
    if (colorSlot == 0)
        return CDualString();
    CDualString suffix("[");
    suffix.append(CDualString::fromInt(static_cast<int>(colorSlot), 1, 10));
    suffix.append("]");
    return suffix;
}

CImageLayer::~CImageLayer()
{
    clear();
}

// A borrowed mask is only dropped from view; the memory it points into is not touched.
void CImageLayer::clear()
{
    maskBlock.clear();
    maskData = nullptr;
    maskLength = 0;
    cellWidth = 0;
    cellHeight = 0;
    advance = 0.0;
    maskX = 0;
    maskY = 0;
    maskWidth = 0;
    maskHeight = 0;
}

const std::uint8_t* CImageLayer::getMask() const
{
    // A borrowed mask takes precedence over the owned block.
    if (maskData != nullptr)
        return maskData;
    return maskBlock.isEmpty() ? nullptr : maskBlock.data();
}

// All offsets and sizes are 64-bit, so values from damaged data cannot overflow while being
// summed.
bool CImageLayer::isValidMask(const std::uint8_t* mask, std::int64_t length, std::int64_t width,
                              std::int64_t height, std::uint32_t format)
{
    if (!isPixelFormat(format) || mask == nullptr || length < 2 || width < 0 || height < 0)
        return false;
    const std::int64_t rows = static_cast<std::int64_t>(mask[0]) | static_cast<std::int64_t>(mask[1]) << 8;
    // Runs cannot begin before the end of the row-offset table.
    const std::int64_t runsStart = 2 + 4 * rows;
    if (rows != height || runsStart > length)
        return false;
    for (std::int64_t row = 0; row < rows; ++row) {
        std::int64_t p = readOffset(mask + 2 + 4 * row);
        if (p == 0)
            continue;
        // This test also rejects negative offsets, which readOffset yields for large values.
        if (p < runsStart || p >= length)
            return false;
        std::int64_t covered = 0;
        // With width 0, a non-empty row passes without any of its run bytes being read.
        while (covered < width) {
            if (p >= length)
                return false;
            std::uint32_t header = mask[p++];
            if ((header & 4) != 0) {
                if (p >= length)
                    return false;
                header |= static_cast<std::uint32_t>(mask[p++]) << 8;
            }
            const std::uint32_t kind = header & 3;
            if (kind == 3)
                return false;
            const std::int64_t run = header >> 3;
            // Example, format 4: a blended pixel takes 4 bytes and an opaque pixel 3. In format 1
            // an opaque run stores no bytes.
            const std::int64_t perPixel = kind == 0 ? 0 : (kind == 1 ? format : format - 1);
            p += run * perPixel;
            covered += run;
            // A run that overshoots the row fails. The loop ends only when exactly width pixels
            // are covered.
            if (p > length || covered > width)
                return false;
        }
    }
    return true;
}

std::int32_t CImageLayer::walkSampleShade(const std::uint8_t* mask, std::int32_t length)
{
    if (mask == nullptr || length < 2)
        return 255;
    const int rows = mask[0] | mask[1] << 8;
    if (rows == 0)
        return 255;
    // There are rows but too few bytes to hold the first row's offset.
    if (length < 6)
        return 128;
    // Only the first row's offset is used; the other rows are never looked at.
    std::int64_t p = readOffset(mask + 2);
    if (p < 0)
        return 128;
    for (int step = 0; step < 10; ++step) {
        if (p >= length)
            return 128;
        const int kind = mask[p] & 3;
        // Every header is stepped over as two bytes, whatever its bit 2 says.
        p += 2;
        if (kind == 1 || kind == 2)
            return p < length ? mask[p] : 128;
    }
    return 128;
}

// Geometry is read completely and range-checked before any member is set, so a short or
// out-of-range record leaves the layer cleared.
CErrorList* CImageLayer::readKeptVariant(CInputStream& stream)
{
    std::uint32_t cell[2] = {};
    std::int32_t offset[2] = {};
    std::uint32_t size[2] = {};
    CErrorList* error = stream.readInt32(cell[0]);
    if (!error)
        error = stream.readInt32(cell[1]);
    if (!error)
        error = readDouble(stream, advance);
    if (!error)
        error = readSigned(stream, offset[0]);
    if (!error)
        error = readSigned(stream, offset[1]);
    if (!error)
        error = stream.readInt32(size[0]);
    if (!error)
        error = stream.readInt32(size[1]);
    if (error)
        return DRL_STREAM_PASS(error);
    if (cell[0] > maxSigned || cell[1] > maxSigned || size[0] > maxSigned || size[1] > maxSigned)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CImageLayer_read_SizeTooLarge Image layer size out of range (cell %1 x %2, mask "
                        "%3 x %4).",
                        unsignedText(cell[0]), unsignedText(cell[1]), unsignedText(size[0]), unsignedText(size[1]));
    cellWidth = static_cast<std::int32_t>(cell[0]);
    cellHeight = static_cast<std::int32_t>(cell[1]);
    maskX = offset[0];
    maskY = offset[1];
    maskWidth = static_cast<std::int32_t>(size[0]);
    maskHeight = static_cast<std::int32_t>(size[1]);
    // The read pointer is captured before the length field, which is why the mask starts 4 bytes
    // past it.
    if (const std::uint8_t* in = stream.getReadPointer()) {
        // The mask stays in the stream's memory, just past its length field.
        std::uint32_t length = 0;
        error = stream.readInt32(length);
        if (!error && length > maxSigned)
            error = addError(nullptr, DRL_HERE, emptyString,
                             "@drlstr_CImageLayer_read_MaskTooLong Mask length %1 too long.", unsignedText(length));
        if (!error)
            error = stream.consume(static_cast<std::int32_t>(length));
        if (error)
            return DRL_STREAM_PASS(error);
        maskData = in + 4;
        maskLength = static_cast<std::int32_t>(length);
    } else {
        // Without stream memory, the mask is copied into the owned block.
        if ((error = stream.readByteBlock(maskBlock)) != nullptr)
            return DRL_STREAM_PASS(error);
        maskLength = maskBlock.size();
    }
    // A variant with no mask bytes and no rows is accepted without validation.
    if (maskLength == 0 && maskHeight == 0)
        return nullptr;
    if (!isValidMask(getMask(), maskLength, maskWidth, maskHeight, pixelFormat)) {
        // The length is saved because clear zeroes maskLength, and the message still reports it.
        const std::int32_t length = maskLength;
        clear();
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CImageLayer_read_InvalidMask Invalid run-length mask (%1 x %2 pixels, %3 bytes).",
                        unsignedText(size[0]), unsignedText(size[1]), decimalText(length));
    }
    return nullptr;
}

CErrorList* CImageLayer::read(CInputStream& stream)
{
    clear();
    std::uint32_t count = 0;
    CErrorList* error = stream.readInt32(colorSlot);
    if (!error)
        error = stream.readInt32(pixelFormat);
    if (!error)
        error = stream.readInt32(count);
    if (error)
        return DRL_STREAM_PASS(error);
    if (!isPixelFormat(pixelFormat))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CImageLayer_read_InvalidPixelFormat Invalid pixel format %1.",
                        unsignedText(pixelFormat));
    std::int32_t chosen = -1;
    // chosen receives the index of the variant to keep; the other indices are skipped below.
    if ((error = readScaleTable(stream, count, uiScale, chosen)) != nullptr)
        return DRL_STREAM_PASS(error);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (static_cast<std::int32_t>(i) == chosen) {
            error = readKeptVariant(stream);
        } else {
            // 32 bytes are the fixed fields of a skipped variant: two u32 cell sizes, a double
            // advance, two i32 offsets and two u32 mask sizes (4+4+8+4+4+4+4). The length-prefixed
            // mask follows them.
            error = stream.consume(32);
            if (!error)
                error = stream.skipByteBlock();
        }
        if (error)
            return DRL_STREAM_PASS(error);
    }
    // The shade is taken from the kept mask; with no mask it is 255.
    sampleShade = walkSampleShade(getMask(), maskLength);
    return nullptr;
}

CErrorList* CImageLayer::write(COutputStream& stream) const
{
    CErrorList* error = stream.writeInt32(colorSlot);
    if (!error)
        error = stream.writeInt32(pixelFormat);
    // The variants follow in the map's iteration order, one record per scale.
    if (!error)
        error = writeScaleTable(stream, variants);
    for (auto it = variants.begin(); !error && !it.isEnd(); it.next()) {
        const CVariant& v = it.value();
        error = stream.writeInt32(v.cellWidth);
        if (!error)
            error = stream.writeInt32(v.cellHeight);
        if (!error)
            error = writeDouble(stream, v.advance);
        if (!error)
            error = stream.writeInt32(static_cast<std::uint32_t>(v.maskX));
        if (!error)
            error = stream.writeInt32(static_cast<std::uint32_t>(v.maskY));
        if (!error)
            error = stream.writeInt32(v.maskWidth);
        if (!error)
            error = stream.writeInt32(v.maskHeight);
        if (!error)
            error = stream.writeByteBlock(v.mask.data(), static_cast<std::uint32_t>(v.mask.size()));
    }
    if (error)
        return DRL_STREAM_PASS(error);
    return nullptr;
}

void CImageLayer::encode(double scale, std::uint32_t slot, const std::uint8_t* pixels, int width, int height,
                         int bitsPerPixel, int offsetX, int offsetY, int extraCellWidth, int extraCellHeight,
                         double penAdvance, std::uint32_t format, bool asVariant)
{
    const int pixelSize = bitsPerPixel / 8;
    CMaskBuilder builder(height);
    CByteBlock runBytes;
    // Room for the longest run: 8191 pixels of at most format bytes each.
    runBytes.resize(maxRunLength * static_cast<int>(format));
    for (int y = 0; y < height; ++y) {
        // Rows are packed with no padding: width * pixelSize bytes each.
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * width * pixelSize;
        const auto alphaAt = [&](int x) -> std::uint8_t { return pixelSize == 4 ? row[x * 4 + 3] : 255; };
        bool visible = false;
        // A row with no pixel of alpha 4 or above keeps offset 0 and gets no runs.
        for (int x = 0; x < width && !visible; ++x)
            visible = kindOf(alphaAt(x)) != 0;
        if (!visible)
            continue;
        // The offset is measured from the mask start, taken just before the row's first run.
        builder.setRowOffset(y, builder.used());
        for (int x = 0; x < width;) {
            const int kind = kindOf(alphaAt(x));
            int run = 0;
            int dataBytes = 0;
            // A run ends at a change of kind or at 8191 pixels; for example, 10000 opaque pixels
            // become runs of 8191 and 1809.
            while (x < width && run < maxRunLength && kindOf(alphaAt(x)) == kind) {
                dataBytes += pixelBytes(row + x * pixelSize, bitsPerPixel, kind, format, runBytes.data() + dataBytes);
                ++run;
                ++x;
            }
            builder.addRun(kind, run, runBytes.data(), dataBytes);
        }
    }
    colorSlot = slot;
    pixelFormat = format;
    // The slot and format are set in both cases. A variant replaces any earlier one of the same
    // scale and leaves the layer's own mask untouched.
    if (asVariant) {
        CVariant& v = variants.findOrInsert(scale)->value;
        builder.finish(v.mask);
        v.cellWidth = static_cast<std::uint32_t>(width + extraCellWidth);
        v.cellHeight = static_cast<std::uint32_t>(height + extraCellHeight);
        v.advance = roundHalfAway(penAdvance);
        v.maskX = offsetX;
        v.maskY = offsetY;
        v.maskWidth = static_cast<std::uint32_t>(width);
        v.maskHeight = static_cast<std::uint32_t>(height);
        return;
    }
    // clear drops any borrowed pointer, so getMask returns the new block.
    clear();
    builder.finish(maskBlock);
    maskLength = maskBlock.size();
    cellWidth = width + extraCellWidth;
    cellHeight = height + extraCellHeight;
    advance = roundHalfAway(penAdvance);
    maskX = offsetX;
    maskY = offsetY;
    maskWidth = width;
    maskHeight = height;
}

} // namespace drl
