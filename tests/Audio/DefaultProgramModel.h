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
#include <cmath>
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
// resumed for that many host channels in and out at rate; null when init
// fails (errors then holds them).
inline CHeadlessWrapper* newWrapper(double rate, std::int32_t channels, CErrorList*& errors)
{
    auto* wrapper = new CHeadlessWrapper;
    errors = wrapper->init();
    if (errors != nullptr) {
        delete wrapper;
        return nullptr;
    }
    wrapper->inputChannelCount = channels;
    wrapper->outputChannelCount = channels;
    wrapper->finishInit();
    wrapper->setSampleRate(rate);
    wrapper->resumeProcessing();
    wrapper->clearLatencyChange();
    return wrapper;
}

inline CHeadlessWrapper* newStereoWrapper(double rate, CErrorList*& errors)
{
    return newWrapper(rate, 2, errors);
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

// The values of one program of the factory bank in internal units (seconds,
// linear gain factors, hertz), and the phase switch of delay 2.
struct ProgramSettings {
    double delay1 = 0.08;
    double delay1Gain = 1.0;
    bool delay2Enabled = false;
    double delay2 = 0.12;
    double delay2Gain = 0.7079457844;
    bool delay2Inverted = false;
    bool lowPassEnabled = false;
    double lowPassFrequency = 10000.0;
    bool highPassEnabled = false;
    double highPassFrequency = 100.0;
    double outputGain = DefaultProgramModel::outputGain;
};

// "Vocal Space" (program 1 of the factory bank) with delay 2's phase
// inverted: every stage of the effect runs.
inline ProgramSettings allStagesSettings()
{
    ProgramSettings s;
    s.delay1 = 0.01590719592;
    s.delay1Gain = 0.9901917846;
    s.delay2Enabled = true;
    s.delay2 = 0.02302661168;
    s.delay2Gain = 0.6174224922;
    s.delay2Inverted = true;
    s.lowPassEnabled = true;
    s.lowPassFrequency = 1171.421284;
    s.highPassEnabled = true;
    s.highPassFrequency = 446.1242228;
    return s;
}

// A program on up to maxChannels host channels as one fused loop. Each host
// channel runs its own instance of the effect (noise, the delays and their
// gains, the filters on the delayed sum, mid/side with the input as mid and
// the filtered delays as side); the instances' two mid/side outputs sum
// into host outputs 0 and 1, which the output gain scales; further host
// outputs stay silent. Noise states start from 1, 2, 3 …
class ProgramModel {
public:
    static constexpr int maxChannels = 8;

    ProgramModel(double rate, int channels, const ProgramSettings& settings)
        : settings(settings), channels(channels < 1 ? 1 : (channels > maxChannels ? maxChannels : channels)),
          delay1(samplesOf(settings.delay1, rate)), delay2(samplesOf(settings.delay2, rate)),
          line1(delay1 * static_cast<std::size_t>(maxChannels), 0.0),
          line2(delay2 * static_cast<std::size_t>(maxChannels), 0.0),
          delay2Factor(settings.delay2Inverted ? -settings.delay2Gain : settings.delay2Gain),
          lowPassK(onePoleK(settings.lowPassFrequency, rate)), highPassK(onePoleK(settings.highPassFrequency, rate))
    {
        for (int k = 0; k < maxChannels; ++k)
            noise[k] = static_cast<std::uint32_t>(k + 1);
    }

    // in has one pointer per channel, out as many (at least two).
    void process(const double* const* in, double* const* out, std::int32_t frames)
    {
        const bool anyStage = settings.delay2Enabled || settings.lowPassEnabled || settings.highPassEnabled;
        if (channels == 2)
            anyStage ? run<true, 2>(in, out, frames) : run<false, 2>(in, out, frames);
        else if (channels == 8)
            anyStage ? run<true, 8>(in, out, frames) : run<false, 8>(in, out, frames);
        else
            anyStage ? run<true, 0>(in, out, frames) : run<false, 0>(in, out, frames);
        for (int k = 2; k < channels; ++k)
            for (std::int32_t i = 0; i < frames; ++i)
                out[k][i] = 0.0;
    }

private:
    static std::size_t samplesOf(double seconds, double rate)
    {
        return static_cast<std::size_t>(seconds * rate + 0.5);
    }

    // The one-pole filter's coefficient: y += (x - y) x k.
    static double onePoleK(double frequency, double rate)
    {
        const double w = 6.283185307179586 * frequency / rate;
        const double c = std::cos(w);
        return (c - 1) + std::sqrt((2 - c) * (2 - c) - 1);
    }

    // Frame by frame, the channels' instances side by side: their noise
    // generators and filters are independent chains. The delay lines hold
    // the channels of a frame next to each other and share one position.
    // Count: the channels, known at compile time (0: not).
    template <bool AnyStage, int Count>
    void run(const double* const* in, double* const* out, std::int32_t frames)
    {
        const int channels = Count > 0 ? Count : this->channels;
        const double gain = settings.outputGain;
        for (std::int32_t i = 0; i < frames; ++i) {
            double* const past1 = line1.data() + at1 * maxChannels;
            double* const past2 = line2.data() + at2 * maxChannels;
            double mid = 0.0;
            double side = 0.0;
            for (int k = 0; k < channels; ++k) {
                noise[k] = noise[k] * 30013u + 30011u;
                const double x = (in[k][i] - 1e-11) + static_cast<double>(noise[k] & 0x800000u) * 2.38418579101563e-18;
                double s = past1[k];
                past1[k] = x;
                if constexpr (AnyStage) {
                    s *= settings.delay1Gain;
                    if (settings.delay2Enabled) {
                        s += past2[k] * delay2Factor;
                        past2[k] = x;
                    }
                    if (settings.lowPassEnabled) {
                        lowPass[k] += (s - lowPass[k]) * lowPassK;
                        s = lowPass[k];
                    }
                    if (settings.highPassEnabled) {
                        highPass[k] += (s - highPass[k]) * highPassK;
                        s -= highPass[k];
                    }
                }
                mid += x + s;
                side += x - s;
            }
            out[0][i] = mid * gain;
            out[1][i] = side * gain;
            if (++at1 == delay1)
                at1 = 0;
            if (++at2 == delay2)
                at2 = 0;
        }
    }

    ProgramSettings settings;
    int channels;
    std::size_t delay1;
    std::size_t delay2;
    std::vector<double> line1;
    std::vector<double> line2;
    std::size_t at1 = 0;
    std::size_t at2 = 0;
    std::uint32_t noise[maxChannels];
    double lowPass[maxChannels] = {};
    double highPass[maxChannels] = {};
    double delay2Factor;
    double lowPassK;
    double highPassK;
};

} // namespace drl::test
