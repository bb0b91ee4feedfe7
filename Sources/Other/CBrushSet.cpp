/*
 * Reads and writes a brush set: the set head, then each brush's record in file order.
 */
#include "Other/CBrushSet.h"

#include "Core/StreamErrors.h"
#include "Other/DataSetFields.h"

namespace drl {

CErrorList* CBrushSet::read(CInputStream& stream)
{
    brushes.clear();
    bool known = false;
    std::uint32_t count = 0;
    if (CErrorList* error = readSetHead(stream, known, count))
        return DRL_STREAM_PASS(error);
    // For an unknown head, read returns an empty set and no error.
    if (!known)
        return nullptr;
    for (std::uint32_t i = 0; i < count && i <= 0x7FFFFFFFu; ++i) {
        CBrush* brush = createOwnedObject<CBrush>();
        if (CErrorList* error = brush->read(stream)) {
            // The failed brush is deleted rather than appended, so brushes holds only fully read
            // brushes. Brushes read before it stay in the set.
            deleteOwnedObject(brush);
            return DRL_STREAM_PASS(error);
        }
        brushes.append(brush);
    }
    return nullptr;
}

CErrorList* CBrushSet::write(COutputStream& stream)
{
    CErrorList* error = writeSetHead(stream, static_cast<std::uint32_t>(brushes.count()));
    // Writing stops at the first brush that fails.
    for (int i = 0; i < brushes.count() && !error; ++i)
        error = brushes[i]->write(stream);
    if (error)
        return DRL_STREAM_PASS(error);
    return nullptr;
}

} // namespace drl
