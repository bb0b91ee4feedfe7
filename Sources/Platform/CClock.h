#pragma once
// Monotonic millisecond clock and today's local date. In headless mode
// (tests) the clock is virtual: it stands still until the test advances it;
// the date can be set the same way.
#include <cstdint>

namespace drl {

// A calendar date: month 1 to 12, day 1 to 31.
struct CLocalDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

class CClock {
public:
    // Milliseconds since an arbitrary fixed point; never goes backwards.
    static std::uint64_t tickCount();

    // Switches the virtual clock on (starting at the given time) or off.
    static void setVirtual(bool on, std::uint64_t start = 0);
    static bool isVirtual();
    static void advanceVirtual(std::uint64_t milliseconds);

    // Today's date in local time, or the virtual date while one is set.
    static CLocalDate localDate();
    // Sets the date localDate gives (tests); a year of 0 gives the system's again.
    static void setVirtualDate(int year, int month, int day);

private:
    static std::uint64_t systemTickCount();
    static CLocalDate systemLocalDate();
};

} // namespace drl
