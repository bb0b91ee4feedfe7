#pragma once
// Monotonic millisecond clock. In headless mode (tests) the clock is virtual:
// it stands still until the test advances it.
#include <cstdint>

namespace drl {

class CClock {
public:
    // Milliseconds since an arbitrary fixed point; never goes backwards.
    static std::uint64_t tickCount();

    // Switches the virtual clock on (starting at the given time) or off.
    static void setVirtual(bool on, std::uint64_t start = 0);
    static bool isVirtual();
    static void advanceVirtual(std::uint64_t milliseconds);

private:
    static std::uint64_t systemTickCount();
};

} // namespace drl
