/*
 * Reads and writes brush records. read resets every field, reads width, sub-pixel bits and the
 * scale table, then calls readVariant once per variant. Only the variant at the index
 * readScaleTable picks for uiScale is kept. Its dabs are borrowed in place from a memory stream or
 * copied into ownedDabs, and getDabs returns whichever is set. write emits the layout from the
 * variants map, not from the kept fields.
 */
#include "Other/CBrush.h"

#include "Core/Application.h"
#include "Core/StreamErrors.h"
#include "Core/Streams.h"
#include "Other/DataSetFields.h"

namespace drl {

// Borrowed dabs take precedence; the result is null when neither source holds bytes.
const std::uint8_t* CBrush::getDabs() const
{
    if (borrowedDabs != nullptr)
        return borrowedDabs;
    return ownedDabs.isEmpty() ? nullptr : ownedDabs.data();
}

CErrorList* CBrush::readVariant(CInputStream& stream, bool keep)
{
    std::uint32_t size = 0;
    double centre = 0.0;
    std::uint32_t length = 0;
    CErrorList* error = stream.readInt32(size);
    if (!error)
        error = readDouble(stream, centre);
    // The pointer is taken before the length is read, so it addresses the 4 length bytes. The dabs
    // therefore start at in + 4.
    const std::uint8_t* in = error ? nullptr : stream.getReadPointer();
    if (!error)
        error = stream.readInt32(length);
    if (error)
        return DRL_STREAM_PASS(error);
    // The expected length is n * n * 2^(2b), so n = 5 and b = 2 give 25 << 4 = 400 bytes. The
    // 64-bit product keeps a large n from wrapping into a matching length.
    const std::uint64_t expected = static_cast<std::uint64_t>(size) * size << (2 * subPixelBits);
    if (expected != length || length > 0x7FFFFFFFu)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CBrush_read_BadDabBlock Dab block of %1 bytes does not fit dab size %2 with %3 "
                        "sub-pixel bits.",
                        unsignedText(length), unsignedText(size), unsignedText(subPixelBits));
    // Unkept variants are still skipped, so the stream ends up past every variant.
    if (!keep) {
        error = stream.consume(static_cast<std::int32_t>(length));
    } else if (in != nullptr) {
        error = stream.consume(static_cast<std::int32_t>(length));
        if (!error)
            borrowedDabs = in + 4;
    } else {
        error = stream.readBytes(ownedDabs, static_cast<std::int32_t>(length));
    }
    if (error) {
        // A failed copy leaves no partial dabs behind.
        ownedDabs.clear();
        return DRL_STREAM_PASS(error);
    }
    if (keep) {
        dabSize = size;
        dabCentre = centre;
    }
    return nullptr;
}

CErrorList* CBrush::read(CInputStream& stream)
{
    ownedDabs.clear();
    borrowedDabs = nullptr;
    dabSize = 0;
    dabCentre = 0.0;
    width = 0.0;
    subPixelBits = 0;
    std::uint32_t count = 0;
    CErrorList* error = readDouble(stream, width);
    if (!error)
        error = stream.readInt32(subPixelBits);
    if (!error)
        error = stream.readInt32(count);
    if (error)
        return DRL_STREAM_PASS(error);
    // Rejecting b above 8 here keeps the shift in readVariant at 16 bits or fewer.
    if (subPixelBits > maxSubPixelBits) {
        const std::uint32_t bits = subPixelBits;
        subPixelBits = 0;
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CBrush_read_TooManySubPixelBits Brush sub-pixel bits %1 out of range.",
                        unsignedText(bits));
    }
    std::int32_t chosen = -1;
    if ((error = readScaleTable(stream, count, uiScale, chosen)) != nullptr)
        return DRL_STREAM_PASS(error);
    for (std::uint32_t i = 0; i < count; ++i) {
        // If chosen stays -1, no index matches and every variant is skipped.
        if ((error = readVariant(stream, static_cast<std::int32_t>(i) == chosen)) != nullptr)
            return DRL_STREAM_PASS(error);
    }
    return nullptr;
}

CErrorList* CBrush::write(COutputStream& stream) const
{
    CErrorList* error = writeDouble(stream, width);
    if (!error)
        error = stream.writeInt32(subPixelBits);
    if (!error)
        error = writeScaleTable(stream, variants);
    for (auto it = variants.begin(); !error && !it.isEnd(); it.next()) {
        error = stream.writeInt32(it.value().dabSize);
        if (!error)
            error = writeDouble(stream, it.value().dabCentre);
        if (!error)
            error = stream.writeByteBlock(it.value().dabs.data(), static_cast<std::uint32_t>(it.value().dabs.size()));
    }
    if (error)
        return DRL_STREAM_PASS(error);
    return nullptr;
}

} // namespace drl
