#pragma once
// A host's audio thread as the heap-counting tests play it, for the plug-in
// linked into the test program (Linux) and for the built DLL (Windows): the
// host's channels, a resume at a rate, block size and channel count, and
// what the host sends before each block, drawn from a seed.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Audio/VST/VstAbi.h"
#include "Support/HostedPluginTestSupport.h"

namespace drl::test {

// The host's channels: a test signal in, room for the outputs.
class HostChannels {
public:
    HostChannels(int channels, int frames)
        : in(channels, std::vector<float>(frames)), out(channels, std::vector<float>(frames))
    {
        for (int k = 0; k < channels; ++k) {
            for (int i = 0; i < frames; ++i)
                in[k][i] = 0.25f * static_cast<float>((i * (k + 3)) % 31 - 15) / 15.0f;
            ins.push_back(in[k].data());
            outs.push_back(out[k].data());
        }
    }
    float** inputs() { return ins.data(); }
    float** outputs() { return outs.data(); }

private:
    std::vector<std::vector<float>> in, out;
    std::vector<float*> ins, outs;
};

struct Setup {
    float rate;
    vst::int32 frames;
};

// Rate, block size and, below the declared channels, a stereo arrangement,
// then resume; false when the plug-in refuses the arrangement.
inline bool resumeAt(vst::AEffect* effect, int channels, Setup setup)
{
    effect->dispatcher(effect, vst::effSetSampleRate, 0, 0, nullptr, setup.rate);
    effect->dispatcher(effect, vst::effSetBlockSize, 0, setup.frames, nullptr, 0.0f);
    if (channels != effect->numInputs) {
        vst::VstSpeakerArrangement stereo{};
        stereo.type = vst::kSpeakerArrStereo;
        stereo.numChannels = 2;
        stereo.speakers[0].type = vst::kSpeakerL;
        stereo.speakers[1].type = vst::kSpeakerR;
        vst::VstSpeakerArrangement output = stereo;
        const auto input = reinterpret_cast<vst::intptr>(&stereo);
        if (effect->dispatcher(effect, vst::effSetSpeakerArrangement, 0, input, &output, 0.0f) != 1)
            return false;
    }
    effect->dispatcher(effect, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
    return true;
}

// The blocks a resume at this setup plays in so many seconds.
inline long blocksIn(double seconds, Setup setup)
{
    return static_cast<long>(std::ceil(seconds * setup.rate / setup.frames));
}

// What the host's audio thread sends before each block.
enum class Script {
    manyPerBlock,  // up to twelve random changes
    onePerBlock,   // one random change
    longestDelays, // before block 10 Delay2E, Delay1 and Delay2 at 1, then held
    burst,         // one random change; halfway, 10,000 changes before one block
};

// A host value as the rows draw them: 0 and 1 (a switch's settings, a
// knob's ends) as often as one in between.
inline float drawnValue(std::mt19937& random)
{
    switch (random() % 3) {
    case 0:
        return 0.0f;
    case 1:
        return 1.0f;
    default:
        return static_cast<float>(random() % 1000001) / 1000000.0f;
    }
}

// The host's changes before block "block" (the first is 1) of "blocks".
inline void changeBeforeBlock(vst::AEffect* effect, Script script, long block, long blocks, std::mt19937& random)
{
    const auto changeOne = [&] {
        const auto index = static_cast<vst::int32>(random() % 12);
        effect->setParameter(effect, index, drawnValue(random));
    };
    switch (script) {
    case Script::manyPerBlock:
        for (auto n = random() % 13; n > 0; --n)
            changeOne();
        break;
    case Script::onePerBlock:
        changeOne();
        break;
    case Script::longestDelays:
        if (block == 10) {
            effect->setParameter(effect, delay2Enable, 1.0f);
            effect->setParameter(effect, delay1, 1.0f);
            effect->setParameter(effect, delay2, 1.0f);
        }
        break;
    case Script::burst:
        if (block == blocks / 2)
            for (int i = 0; i < 10000; ++i)
                changeOne();
        changeOne();
        break;
    }
}

} // namespace drl::test
