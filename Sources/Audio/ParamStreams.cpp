#include "Audio/ParamStreams.h"

#include <cstring>

#include "Core/CErrorList.h"
#include "Core/StreamErrors.h"
#include "Core/Streams.h"

namespace drl {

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
