/*
 * Reads and writes an image's layers as a count followed by each layer's record. Layers are
 * created one at a time and appended only after they read without error.
 */
#include "Other/CImage.h"

#include "Core/StreamErrors.h"
#include "Core/Streams.h"

namespace drl {

CErrorList* CImage::read(CInputStream& stream)
{
    clear();
    std::uint32_t count = 0;
    if (CErrorList* error = stream.readInt32(count))
        return DRL_STREAM_PASS(error);
    // The index test stops the loop after 0x80000000 layers even if the count is larger.
    for (std::uint32_t i = 0; i < count && i <= 0x7FFFFFFFu; ++i) {
        CImageLayer* layer = createOwnedObject<CImageLayer>();
        if (CErrorList* error = layer->read(stream)) {
            // The failed layer is deleted; layers read before it stay in the list.
            deleteOwnedObject(layer);
            return DRL_STREAM_PASS(error);
        }
        layers.append(layer);
    }
    return nullptr;
}

CErrorList* CImage::write(COutputStream& stream) const
{
    CErrorList* error = stream.writeInt32(static_cast<std::uint32_t>(layers.count()));
    for (int i = 0; i < layers.count() && !error; ++i)
        error = layers[i]->write(stream);
    if (error)
        return DRL_STREAM_PASS(error);
    return nullptr;
}

} // namespace drl
