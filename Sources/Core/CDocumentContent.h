#pragma once
// The stored subtree of a run-time template, owned by the object read from
// the template's content node (CObject::content).
//
// Stub: only the fields that the object tree reads are here. The compiled
// document reader completes the record (own copies of the bytes and the
// counted reference to the document's texts).
#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CDualString.h"

namespace drl {

class CDocumentStrings;

class CDocumentContent : public CCheckedObject {
public:
    std::uint8_t isInPlace = 0;
    const std::uint8_t* data = nullptr; // first byte of the subtree (its u16 tag)
    CDualString tag;                    // registry tag of the template's root element
    CDocumentStrings* strings = nullptr;
};

} // namespace drl
