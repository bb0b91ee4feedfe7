#include "Other/CBrushSet.h"

#include "Core/StreamErrors.h"

namespace drl {

CErrorList* CBrushSet::read(CInputStream& stream)
{
    brushes.clear();
    std::uint32_t version = 0;
    if (CErrorList* error = stream.readInt32(version))
        return DRL_STREAM_PASS(error);
    if (version != 1)
        return nullptr;
    std::uint32_t count = 0;
    if (CErrorList* error = stream.readInt32(count))
        return DRL_STREAM_PASS(error);
    for (std::uint32_t i = 0; i < count && i <= 0x7FFFFFFFu; ++i) {
        CBrush* brush = createOwnedObject<CBrush>();
        if (CErrorList* error = brush->read(stream)) {
            deleteOwnedObject(brush);
            return DRL_STREAM_PASS(error);
        }
        brushes.append(brush);
    }
    return nullptr;
}

CErrorList* CBrushSet::write(COutputStream& stream)
{
    CErrorList* error = stream.writeInt32(1);
    if (!error)
        error = stream.writeInt32(static_cast<std::uint32_t>(brushes.count()));
    for (int i = 0; i < brushes.count() && !error; ++i)
        error = brushes[i]->write(stream);
    if (error)
        return DRL_STREAM_PASS(error);
    return nullptr;
}

} // namespace drl
