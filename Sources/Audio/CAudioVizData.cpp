/*
 * Serializes visualisation records. Every type writes the common fields and then its own, in the
 * order its reader expects, and a failed field is tagged with the line that read or wrote it.
 * readRecord takes a framed record (type, size, body), builds the matching subclass through make
 * and fills it; a record of an unknown type is passed over by its size. Spectrum bins live in an
 * inline room up to inlineBins and on the heap above that.
 */
#include "Audio/CAudioVizData.h"

#include <cstdlib>
#include <cstring>

#include "Core/CInlineBuffer.h"
#include "Core/Streams.h"

namespace drl {

namespace {

CErrorList* located(CErrorList* errors, int line)
{
    // A null list passes through unchanged; otherwise the file and the given line are added.
    return errors != nullptr ? addError(errors, __FILE__, line, emptyString, emptyString) : nullptr;
}

// Field readers and writers; each adds the line of its call.
#define DRL_VIZ_FIELD(call)                                   \
    do {                                                      \
        if (CErrorList* fieldErrors = (call))                 \
            return located(fieldErrors, __LINE__);            \
    } while (false)

CErrorList* write32(COutputStream& out, std::uint32_t value)
{
    return out.writeInt32(value);
}

CErrorList* read32(CInputStream& in, std::uint32_t& value)
{
    return in.readInt32(value);
}

CErrorList* read32(CInputStream& in, std::int32_t& value)
{
    std::uint32_t raw = 0;
    // The 32 bits are reinterpreted, e.g. 0xFFFFFFFF gives -1, and value is set even when the read
    // failed.
    CErrorList* errors = in.readInt32(raw);
    value = static_cast<std::int32_t>(raw);
    return errors;
}

// A 64-bit value as its 8 bytes in memory order.
CErrorList* write64(COutputStream& out, const void* value)
{
    return out.write(value, 8);
}

CErrorList* read64(CInputStream& in, void* value)
{
    return in.read(value, 8);
}

} // namespace

// --- Common part -----------------------------------------------------------------

CErrorList* CAudioVizData::write(COutputStream& out)
{
    // The common part is selector, subId, extra, time and id, 24 bytes in all; read takes them
    // back in the same order.
    DRL_VIZ_FIELD(write32(out, static_cast<std::uint32_t>(selector)));
    DRL_VIZ_FIELD(write32(out, static_cast<std::uint32_t>(subId)));
    DRL_VIZ_FIELD(write32(out, extra));
    DRL_VIZ_FIELD(write64(out, &time));
    DRL_VIZ_FIELD(write32(out, static_cast<std::uint32_t>(id)));
    return nullptr;
}

CErrorList* CAudioVizData::read(CInputStream& in)
{
    DRL_VIZ_FIELD(read32(in, selector));
    DRL_VIZ_FIELD(read32(in, subId));
    DRL_VIZ_FIELD(read32(in, extra));
    DRL_VIZ_FIELD(read64(in, &time));
    DRL_VIZ_FIELD(read32(in, id));
    return nullptr;
}

// Unknown types give null, and the caller owns the new record.
CAudioVizData* CAudioVizData::make(std::uint32_t type)
{
    switch (type) {
    case typeMeter:
        return new CAudioVizDataMeter();
    case typeInfo:
        return new CAudioVizDataInfo();
    case typeSpectrum:
        return new CAudioVizDataSpectrum();
    case typeRGB:
        return new CAudioVizDataRGB();
    default:
        return nullptr;
    }
}

CErrorList* CAudioVizData::readRecord(CInputStream& in, CAudioVizData*& slot)
{
    std::uint32_t type = 0;
    // The size is read in every case, but a known type's body is taken by its own reader, so only
    // an unknown type uses the size.
    std::uint32_t size = 0;
    DRL_VIZ_FIELD(read32(in, type));
    DRL_VIZ_FIELD(read32(in, size));
    if (CAudioVizData* record = make(type)) {
        // On failure the new record is deleted and slot keeps its old record.
        if (CErrorList* errors = record->read(in)) {
            delete record;
            return located(errors, __LINE__);
        }
        // The old record is deleted only once the new one is complete.
        delete slot;
        slot = record;
        return nullptr;
    }
    // Sizes above 0x7FFFFFFF are refused because consume takes an int32, where 0x80000000 would
    // turn negative.
    if (size > 0x7FFFFFFFu)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CAudioVizData_readRecord_SizeTooLarge Record size %1 too large.",
                        CDualString::fromDouble(static_cast<double>(size), 0));
    // Skipped: the bytes are passed over, so that a size the data does not
    // back fails at the end of the data instead of claiming memory for it.
    if (CErrorList* errors = in.consume(static_cast<std::int32_t>(size)))
        return located(errors, __LINE__);
    // An unknown type ends with slot null and its previous record deleted.
    delete slot;
    slot = nullptr;
    return nullptr;
}

// --- Meter -------------------------------------------------------------------------

CErrorList* CAudioVizDataMeter::write(COutputStream& out)
{
    DRL_VIZ_FIELD(CAudioVizData::write(out));
    DRL_VIZ_FIELD(write64(out, &value0));
    DRL_VIZ_FIELD(write64(out, &value1));
    return nullptr;
}

CErrorList* CAudioVizDataMeter::read(CInputStream& in)
{
    DRL_VIZ_FIELD(CAudioVizData::read(in));
    // The meter's two 8-byte values follow the common part.
    DRL_VIZ_FIELD(read64(in, &value0));
    DRL_VIZ_FIELD(read64(in, &value1));
    return nullptr;
}

// --- Information -------------------------------------------------------------------

CErrorList* CAudioVizDataInfo::write(COutputStream& out)
{
    DRL_VIZ_FIELD(CAudioVizData::write(out));
    // The info record's text string and a 32-bit value follow the common part.
    DRL_VIZ_FIELD(out.writeString(text));
    DRL_VIZ_FIELD(write32(out, value));
    return nullptr;
}

CErrorList* CAudioVizDataInfo::read(CInputStream& in)
{
    DRL_VIZ_FIELD(CAudioVizData::read(in));
    DRL_VIZ_FIELD(in.readString(text));
    DRL_VIZ_FIELD(read32(in, value));
    return nullptr;
}

// --- Spectrum ----------------------------------------------------------------------

CAudioVizDataSpectrum::~CAudioVizDataSpectrum()
{
    freeBins();
}

void CAudioVizDataSpectrum::freeBins()
{
    // Only heap memory is freed, since the inline room belongs to the object.
    if (bins != nullptr && bins != inlineRoom)
        std::free(bins);
    bins = nullptr;
    binCount = 0;
}

bool CAudioVizDataSpectrum::setBinCount(std::int32_t count)
{
    // The old bins are dropped first, and their contents are not kept.
    freeBins();
    if (count > inlineBins) {
        // Above inlineBins, count times 8 bytes come from the heap. A failed malloc returns false
        // with bins null and binCount 0, as freeBins left them.
        bins = static_cast<std::uint64_t*>(std::malloc(static_cast<std::size_t>(count) * 8));
        if (bins == nullptr)
            return false;
    } else {
        bins = inlineRoom;
    }
    binCount = count;
    return true;
}

CErrorList* CAudioVizDataSpectrum::write(COutputStream& out)
{
    DRL_VIZ_FIELD(CAudioVizData::write(out));
    // The count comes first, then each bin as 8 raw bytes, e.g. 3 bins add 4 + 24 bytes.
    DRL_VIZ_FIELD(write32(out, static_cast<std::uint32_t>(binCount)));
    if (binCount > 0)
        DRL_VIZ_FIELD(out.write(bins, binCount * 8));
    DRL_VIZ_FIELD(write64(out, &value0));
    DRL_VIZ_FIELD(write32(out, number0));
    DRL_VIZ_FIELD(write32(out, number1));
    DRL_VIZ_FIELD(write64(out, &value1));
    return nullptr;
}

CErrorList* CAudioVizDataSpectrum::read(CInputStream& in)
{
    DRL_VIZ_FIELD(CAudioVizData::read(in));
    std::int32_t count = 0;
    DRL_VIZ_FIELD(read32(in, count));
    // Negative counts and counts above maxBins fail before any element is read.
    if (count < 0 || count > maxBins)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CAudioVizDataSpectrum_read_BadCount Invalid spectrum element count %1.",
                        CDualString::fromInt(count, 0, 10));
    // The elements arrive in a block that grows with the data, so that a
    // count the data does not back fails at its end before memory is
    // claimed for it.
    CByteBlock elements;
    if (count > 0)
        DRL_VIZ_FIELD(in.readBytes(elements, count * 8));
    // Resizing only after the elements have arrived means a short read leaves the old bins intact.
    if (!setBinCount(count))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CAudioVizDataSpectrum_read_NoMemory Unable to allocate %1 spectrum elements.",
                        CDualString::fromInt(count, 0, 10));
    if (count > 0)
        std::memcpy(bins, elements.data(), static_cast<std::size_t>(count) * 8);
    // The remaining fields mirror write: value0, number0, number1, value1.
    DRL_VIZ_FIELD(read64(in, &value0));
    DRL_VIZ_FIELD(read32(in, number0));
    DRL_VIZ_FIELD(read32(in, number1));
    DRL_VIZ_FIELD(read64(in, &value1));
    return nullptr;
}

// --- Colour ------------------------------------------------------------------------

CErrorList* CAudioVizDataRGB::write(COutputStream& out)
{
    DRL_VIZ_FIELD(CAudioVizData::write(out));
    // Three 8-byte components are written, and read back in the same order.
    DRL_VIZ_FIELD(write64(out, &red));
    DRL_VIZ_FIELD(write64(out, &green));
    DRL_VIZ_FIELD(write64(out, &blue));
    return nullptr;
}

CErrorList* CAudioVizDataRGB::read(CInputStream& in)
{
    DRL_VIZ_FIELD(CAudioVizData::read(in));
    DRL_VIZ_FIELD(read64(in, &red));
    DRL_VIZ_FIELD(read64(in, &green));
    DRL_VIZ_FIELD(read64(in, &blue));
    return nullptr;
}

} // namespace drl
