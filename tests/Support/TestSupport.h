#pragma once
// Helpers shared by the test executables.
#include <cstdint>

namespace drl::test {

// True when the allocator hands every block to malloc (sanitizer builds), in
// which case the pooled layout is not observable.
constexpr bool allocatorPassthrough =
#if DRL_ALLOC_PASSTHROUGH
    true;
#else
    false;
#endif

} // namespace drl::test
