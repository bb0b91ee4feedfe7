/*
 * Serializes parameter values for the data sets. A double goes out as its IEEE bit pattern split
 * into eight bytes, lowest byte first, so the stored bytes do not depend on the host's byte order.
 * Flags, ints and counts go through the stream's 32-bit integer calls. Every function returns the
 * stream's error list, or null on success.
 */
#include "Audio/ParamStreams.h"

#include <cstring>

#include "Core/CErrorList.h"
#include "Core/StreamErrors.h"
#include "Core/Streams.h"

namespace drl {

CErrorList* writeDouble(COutputStream& out, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::uint8_t bytes[8];
    // Byte i holds bits 8i to 8i+7: for 1.0 (bits 0x3FF0000000000000) byte 7 is 0x3F, byte 6 is
    // 0xF0 and the other six are 0.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return out.write(bytes, 8);
}

CErrorList* readDouble(CInputStream& in, double& value)
{
    std::uint8_t bytes[8];
    // On a failed read, value is left as it was.
    if (CErrorList* errors = in.read(bytes, 8))
        return errors;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    std::memcpy(&value, &bits, sizeof value);
    return nullptr;
}

CErrorList* writeFlag(COutputStream& out, bool value)
{
    return out.writeInt32(value ? 1u : 0u);
}

CErrorList* readFlag(CInputStream& in, bool& value)
{
    std::uint32_t stored = 0;
    if (CErrorList* errors = in.readInt32(stored))
        return errors;
    value = stored != 0;
    return nullptr;
}

CErrorList* writeInt(COutputStream& out, std::int32_t value)
{
    return out.writeInt32(static_cast<std::uint32_t>(value));
}

CErrorList* readInt(CInputStream& in, std::int32_t& value)
{
    std::uint32_t stored = 0;
    if (CErrorList* errors = in.readInt32(stored))
        return errors;
    value = static_cast<std::int32_t>(stored);
    return nullptr;
}

CErrorList* readCount(CInputStream& in, std::int32_t& value)
{
    if (CErrorList* errors = readInt(in, value))
        return errors;
    if (value < 0)
        return addError(nullptr, DRL_HERE, emptyString, "@drlstr_readCount_Negative Invalid count %1 in data set.",
                        decimalText(value));
    return nullptr;
}

} // namespace drl
