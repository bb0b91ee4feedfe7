#pragma once
// The user-interface clock: seconds since the first render pass of the
// process, advanced only at the start of each render pass (tests set it
// directly). It reads the 64-bit monotonic CClock, so it never wraps and
// follows the virtual clock in tests. User-interface thread only.
namespace drl {

extern double uiClock;

// Sets uiClock from the clock; the first call of the process (or the first
// after resetUIClock) takes the starting point and sets 0.
void advanceUIClock();
// Forgets the starting point (tests).
void resetUIClock();

} // namespace drl
