#pragma once
// The plug-in's default program ("Default" of the factory bank) written out
// as one fused loop over a stereo block, for the sound check of the whole
// graph and for the benchmark that compares the graph's cost with it.
//
// The default program runs the anti-denormal noise on both inputs, delay 1
// at 80 ms with gain factor 1 (no multiply), delay 2 and both filters off,
// the mid/side stage once per input channel (the effect process is stacked
// per channel, both host channels are in group 0), the output gain
// 0.5025880092308038 and the bypass off (a pass-through). Per sample, with
// xL, xR the inputs plus their noise and D = round(0.08 x rate):
//   left  = ((xL[n] + xL[n-D]) + (xR[n] + xR[n-D])) x gain
//   right = ((xL[n] - xL[n-D]) + (xR[n] - xR[n-D])) x gain
// The mid/side outputs of the two channel instances share the channel
// numbers 0 and 1, so the output gain's input port sums them: the mid is
// the mono sum of the inputs and the side the sum of both delayed inputs.
#include <cstdint>
#include <vector>

#include "Audio/CAudioWrapper.h"

namespace drl::test {

// A wrapper that is its own host: host-facing operations do nothing.
class CHeadlessWrapper : public CAudioWrapper {
public:
    void automate(int, double) override {}
    void updateHostDisplay() override {}
    void beginHostEdit(int) override {}
    void endHostEdit(int) override {}
    void importChannelLabels() override {}
};

// A wrapper built from the shared document of the running application and
// resumed for stereo at rate; null when init fails (errors then holds them).
inline CHeadlessWrapper* newStereoWrapper(double rate, CErrorList*& errors)
{
    auto* wrapper = new CHeadlessWrapper;
    errors = wrapper->init();
    if (errors != nullptr) {
        delete wrapper;
        return nullptr;
    }
    wrapper->inputChannelCount = 2;
    wrapper->outputChannelCount = 2;
    wrapper->finishInit();
    wrapper->setSampleRate(rate);
    wrapper->resumeProcessing();
    wrapper->clearLatencyChange();
    return wrapper;
}

class DefaultProgramModel {
public:
    static constexpr double delay1Seconds = 0.08;
    static constexpr double outputGain = 0.5025880092308038;

    // Noise states start from seedLeft and seedRight, as the denormal guard's
    // two channel instances take them from the seed counter.
    DefaultProgramModel(double rate, std::uint32_t seedLeft, std::uint32_t seedRight)
        : delay(static_cast<std::size_t>(delay1Seconds * rate + 0.5)), lineLeft(delay, 0.0), lineRight(delay, 0.0),
          noiseLeft(seedLeft), noiseRight(seedRight)
    {
    }

    void process(const double* inLeft, const double* inRight, double* outLeft, double* outRight, std::int32_t frames)
    {
        std::size_t at = position;
        std::uint32_t stateLeft = noiseLeft;
        std::uint32_t stateRight = noiseRight;
        double* const pastLeft = lineLeft.data();
        double* const pastRight = lineRight.data();
        for (std::int32_t i = 0; i < frames; ++i) {
            stateLeft = stateLeft * 30013u + 30011u;
            stateRight = stateRight * 30013u + 30011u;
            const double xl = (inLeft[i] - 1e-11) + static_cast<double>(stateLeft & 0x800000u) * 2.38418579101563e-18;
            const double xr = (inRight[i] - 1e-11) + static_cast<double>(stateRight & 0x800000u) * 2.38418579101563e-18;
            const double dl = pastLeft[at];
            const double dr = pastRight[at];
            pastLeft[at] = xl;
            pastRight[at] = xr;
            if (++at == delay)
                at = 0;
            outLeft[i] = ((xl + dl) + (xr + dr)) * outputGain;
            outRight[i] = ((xl - dl) + (xr - dr)) * outputGain;
        }
        position = at;
        noiseLeft = stateLeft;
        noiseRight = stateRight;
    }

private:
    std::size_t delay;
    std::vector<double> lineLeft;
    std::vector<double> lineRight;
    std::size_t position = 0;
    std::uint32_t noiseLeft;
    std::uint32_t noiseRight;
};

} // namespace drl::test
