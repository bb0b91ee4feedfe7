// The denormal guard: +/-1e-11 on every sample by the noise state, channels
// placed together starting from consecutive seeds.
#include <gtest/gtest.h>

#include "Audio/ModuleTestSupport.h"
#include "Audio/NoiseSeed.h"
#include "Audio/Processes/CModDenorm.h"

namespace drl {
namespace {

using namespace test;

class Denorm : public ModuleTest {};

TEST_F(Denorm, AddsNoiseFromConsecutiveSeeds)
{
    wire<CModDenorm>("denorm", {{0, 0, 0}, {1, 0, 0}});
    setNoiseSeed(77);
    const Samples x = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, -1.0};
    std::map<int, Samples> out = run({x, x});
    for (int c = 0; c < 2; ++c) {
        const Samples expected = noise(77 + c, static_cast<int>(x.size()));
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(out[c][i], x[i] + expected[i], 1e-20) << c << " " << i;
    }
    EXPECT_NE(out[0], out[1]);
}

} // namespace
} // namespace drl
