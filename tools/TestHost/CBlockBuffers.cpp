#include "CBlockBuffers.h"

#include <cmath>
#include <limits>

#include "CVstHost.h"

namespace drl {

void CBlockBuffers::setup(int inputs, int outputs, int maxFrames)
{
    mInputs = inputs;
    mOutputs = outputs;
    mFrames = maxFrames;
    mSamples.resize((inputs + outputs) * maxFrames);
    mFloats.resize((inputs + outputs) * maxFrames);
    for (double& sample : mSamples)
        sample = 0.0;
    mFloatPointers.resize(inputs + outputs);
    mDoublePointers.resize(inputs + outputs);
    for (int c = 0; c < inputs + outputs; ++c) {
        mFloatPointers[c] = mFloats.data() + c * maxFrames;
        mDoublePointers[c] = mSamples.data() + c * maxFrames;
    }
}

void CBlockBuffers::setInput(int channel, int frame, double value)
{
    mSamples[channel * mFrames + frame] = value;
}

double CBlockBuffers::output(int channel, int frame) const
{
    const int at = (mInputs + channel) * mFrames + frame;
    return mDouble ? mSamples[at] : mFloats[at];
}

void CBlockBuffers::process(CVstHost& host, int frames, bool doublePrecision)
{
    mDouble = doublePrecision;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < mInputs * mFrames; ++i)
        mFloats[i] = static_cast<float>(mSamples[i]);
    for (int i = mInputs * mFrames; i < (mInputs + mOutputs) * mFrames; ++i) {
        mSamples[i] = nan;
        mFloats[i] = static_cast<float>(nan);
    }
    vst::AEffect* effect = host.effect();
    if (doublePrecision)
        effect->processDoubleReplacing(effect, mDoublePointers.data(), mDoublePointers.data() + mInputs, frames);
    else
        effect->processReplacing(effect, mFloatPointers.data(), mFloatPointers.data() + mInputs, frames);
    host.advance(frames);
}

bool CBlockBuffers::outputsFinite(int frames) const
{
    for (int c = 0; c < mOutputs; ++c)
        for (int i = 0; i < frames; ++i)
            if (!std::isfinite(output(c, i)))
                return false;
    return true;
}

} // namespace drl
