/*
 * Reads and writes a font as a version word, the base image-set record and three signed line
 * metrics, stopping at the first stream error.
 */
#include "Other/CFont.h"

#include "Core/StreamErrors.h"
#include "Other/DataSetFields.h"

namespace drl {

CErrorList* CFont::read(CInputStream& stream)
{
    std::uint32_t version = 0;
    if (CErrorList* error = stream.readInt32(version))
        return DRL_STREAM_PASS(error);
    if (version != 1)
        return nullptr;
    // The base read clears the set before filling it, so a failure part way leaves only what was
    // read so far.
    CErrorList* error = CImageSet::read(stream);
    if (!error)
        error = readSigned(stream, lineHeight);
    if (!error)
        error = readSigned(stream, lineSpacing);
    if (!error)
        error = readSigned(stream, descent);
    if (error)
        return DRL_STREAM_PASS(error);
    return nullptr;
}

CErrorList* CFont::write(COutputStream& stream)
{
    CErrorList* error = stream.writeInt32(1);
    if (!error)
        error = CImageSet::write(stream);
    // Negative metrics are written as their 32-bit two's-complement pattern.
    if (!error)
        error = stream.writeInt32(static_cast<std::uint32_t>(lineHeight));
    if (!error)
        error = stream.writeInt32(static_cast<std::uint32_t>(lineSpacing));
    if (!error)
        error = stream.writeInt32(static_cast<std::uint32_t>(descent));
    if (error)
        return DRL_STREAM_PASS(error);
    return nullptr;
}

} // namespace drl
