/*
 * Copies the two kinds of keyed pool item and moves them to and from a stream. A string item
 * writes and reads its text with the stream's string calls. A raw item writes a 32-bit byte count
 * and then the bytes. On load it reads the count, refuses any count above 0x7FFFFFFF, and fills
 * the block in pieces of at most rawReadPiece bytes. A null result means success; every failure is
 * returned with this location added.
 */
#include "Audio/CAudioParamDataItem.h"

#include "Core/CErrorList.h"
#include "Core/StreamErrors.h"
#include "Core/Streams.h"

namespace drl {

namespace {

// Bytes read per step of a raw payload.
constexpr std::int32_t rawReadPiece = 65536;

} // namespace

CAudioParamDataItem* CAudioParamDataItemString::clone() const
{
    auto* copy = new CAudioParamDataItemString();
    copy->text = text;
    return copy;
}

CErrorList* CAudioParamDataItemString::save(COutputStream& out) const
{
    if (CErrorList* errors = out.writeString(text))
        return addError(errors, DRL_HERE, emptyString, emptyString);
    return nullptr;
}

CErrorList* CAudioParamDataItemString::load(CInputStream& in)
{
    if (CErrorList* errors = in.readString(text))
        return addError(errors, DRL_HERE, emptyString, emptyString);
    return nullptr;
}

CAudioParamDataItem* CAudioParamDataItemRaw::clone() const
{
    auto* copy = new CAudioParamDataItemRaw();
    copy->bytes.assign(bytes.data(), bytes.size());
    return copy;
}

CErrorList* CAudioParamDataItemRaw::save(COutputStream& out) const
{
    CErrorList* errors = out.writeInt32(static_cast<std::uint32_t>(bytes.size()));
    // An empty block writes only the count 0 and makes no byte write.
    if (errors == nullptr && bytes.size() > 0)
        errors = out.write(bytes.data(), bytes.size());
    return errors != nullptr ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
}

CErrorList* CAudioParamDataItemRaw::load(CInputStream& in)
{
    std::uint32_t stored = 0;
    if (CErrorList* errors = in.readInt32(stored))
        return addError(errors, DRL_HERE, emptyString, emptyString);
    // Counts above the largest signed 32-bit value are refused before any memory is touched,
    // because the count is then cast to int32 for the piece loop.
    if (stored > 0x7FFFFFFFu)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CAudioParamDataItemRaw_load_SizeError Invalid raw data size %1.",
                        unsignedText(stored));
    const auto count = static_cast<std::int32_t>(stored);
    bytes.clear();
    for (std::int32_t done = 0; done < count;) {
        // For example, 150000 bytes are read as pieces of 65536, 65536 and 18928.
        const std::int32_t piece = count - done < rawReadPiece ? count - done : rawReadPiece;
        bytes.resize(done + piece);
        if (CErrorList* errors = in.read(bytes.data() + done, piece)) {
            // When the stream runs short, the block is cut back to the bytes of the pieces already
            // read, so no unfilled tail remains.
            bytes.resize(done);
            return addError(errors, DRL_HERE, emptyString, emptyString);
        }
        done += piece;
    }
    return nullptr;
}

} // namespace drl
