#pragma once
// The user-interface clock: seconds since the first render pass, advanced
// only by the render pass (tests set it directly). User-interface thread only.
namespace drl {

extern double uiClock;

} // namespace drl
