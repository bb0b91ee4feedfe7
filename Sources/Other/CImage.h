#pragma once
// An image: layers drawn one over the other, layer 0 first. The first
// layer's cell is the image's cell. Record: u32 layerCount, then the layers.
#include "Core/CCheckedObject.h"
#include "Core/CInlineArray.h"
#include "Other/CImageLayer.h"

namespace drl {

class CErrorList;
class CInputStream;
class COutputStream;

class CImage : public CCheckedObject {
public:
    CImage() = default;
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;
    virtual ~CImage() = default;

    // Replaces the layers with those of one record; the layers are appended
    // as they are read, so a damaged count cannot size the table.
    CErrorList* read(CInputStream& stream);
    CErrorList* write(COutputStream& stream) const;
    void clear() { layers.clear(); }

    COwningArray<CImageLayer, 4> layers;
};

} // namespace drl
