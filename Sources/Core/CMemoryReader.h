#pragma once
// Input stream over a range of constant bytes that the caller keeps alive
// (a resource blob, a buffer); usually a local object. Bounds are checked in
// 64-bit arithmetic, so no count or position can wrap around.
#include <cstdint>

#include "Core/Streams.h"

namespace drl {

class CMemoryReader : public CPosInputStream {
public:
    CMemoryReader(const void* data, std::uint64_t size);

    const std::uint8_t* getReadPointer() override;
    CErrorList* consume(std::int32_t count) override;
    CErrorList* read(void* buffer, std::int32_t count) override;
    // Delivers what is left up to count; never fails.
    CErrorList* readStreamed(void* buffer, std::int32_t& count) override;
    CErrorList* getPosition(std::uint64_t& out) override;
    // Any position up to the size (the end) is allowed.
    CErrorList* setPosition(std::uint64_t position) override;
    CErrorList* getSize(std::uint64_t& out) override;
    std::int64_t bytesLeft() override { return static_cast<std::int64_t>(size_ - position_); }

private:
    bool fits(std::int32_t count) const;

    const std::uint8_t* data_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
};

} // namespace drl
