#pragma once
#include <cstdint>

namespace drl {

// Identity of the calling thread as the platform numbers it.
class CThread {
public:
    static std::uint32_t currentId();
};

} // namespace drl
