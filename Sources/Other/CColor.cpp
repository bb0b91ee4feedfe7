/*
 * Keeps a colour's 768-byte ramp either as a pointer borrowed from stream memory or as a block
 * allocated on first need. getRamp prefers the owned block. So every path that borrows frees the
 * owned block first, and every path that fills the owned block clears the borrowed pointer. read
 * takes the opacity and then either borrows the ramp bytes in place or copies them. write always
 * emits 768 ramp bytes.
 */
#include "Other/CColor.h"

#include <cstring>

#include "Core/Allocator.h"
#include "Core/StreamErrors.h"
#include "Core/Streams.h"
#include "Other/DataSetFields.h"

namespace drl {

// Runs after the default member initialisers have nulled both pointers, so operator= allocates a
// fresh owned block instead of writing into the other colour's.
CColor::CColor(const CColor& other)
{
    *this = other;
}

CColor& CColor::operator=(const CColor& other)
{
    if (this == &other)
        return *this;
    opacity = other.opacity;
    // An owned source is copied into this colour's own block, which is reused when it already
    // exists.
    if (other.ownedRamp != nullptr) {
        std::memcpy(ownRamp(), other.ownedRamp, rampBytes);
        borrowedRamp = nullptr;
    } else {
        freeRamp();
        borrowedRamp = other.borrowedRamp;
    }
    return *this;
}

CColor::~CColor()
{
    freeRamp();
}

std::uint8_t* CColor::ownRamp()
{
    if (ownedRamp == nullptr)
        ownedRamp = static_cast<std::uint8_t*>(allocBlock(rampBytes));
    return ownedRamp;
}

void CColor::freeRamp()
{
    freeBlock(ownedRamp);
    ownedRamp = nullptr;
}

void CColor::setRamp(const std::uint8_t* ramp)
{
    std::memcpy(ownRamp(), ramp, rampBytes);
    borrowedRamp = nullptr;
}

CErrorList* CColor::read(CInputStream& stream, bool forceCopy)
{
    if (CErrorList* error = readDouble(stream, opacity))
        return DRL_STREAM_PASS(error);
    const std::uint8_t* in = stream.getReadPointer();
    if (in != nullptr && !forceCopy) {
        freeRamp();
        borrowedRamp = in;
        if (CErrorList* error = stream.consume(rampBytes)) {
            // The owned block was already freed, so after a failed consume the colour has no ramp
            // at all.
            borrowedRamp = nullptr;
            return DRL_STREAM_PASS(error);
        }
        return nullptr;
    }
    borrowedRamp = nullptr;
    if (CErrorList* error = stream.read(ownRamp(), rampBytes))
        return DRL_STREAM_PASS(error);
    return nullptr;
}

CErrorList* CColor::write(COutputStream& stream) const
{
    // When neither ramp exists, zero bytes are written so the record keeps its fixed length.
    static const std::uint8_t blackRamp[rampBytes] = {};
    const std::uint8_t* ramp = getRamp();
    CErrorList* error = writeDouble(stream, opacity);
    if (!error)
        error = stream.write(ramp != nullptr ? ramp : blackRamp, rampBytes);
    if (error)
        return DRL_STREAM_PASS(error);
    return nullptr;
}

} // namespace drl
