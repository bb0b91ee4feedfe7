#pragma once
// Host-side channel buffers for one process call of at most a given number
// of frames, in 32-bit or 64-bit samples, handed to the plug-in as one
// pointer per channel (distinct input and output arrays, as hosts do).
#include <cstdint>

#include "Audio/VST/VstAbi.h"
#include "Core/CCheckedObject.h"
#include "Core/CInlineArray.h"

namespace drl {

class CVstHost;

class CBlockBuffers : public CCheckedObject {
public:
    void setup(int inputs, int outputs, int maxFrames);

    void setInput(int channel, int frame, double value);
    double output(int channel, int frame) const;

    // Fills the outputs with NaN (so that samples the plug-in leaves alone
    // show), calls processReplacing or processDoubleReplacing for frames
    // frames and advances the host's time. The inputs are taken in the
    // chosen width.
    void process(CVstHost& host, int frames, bool doublePrecision);
    // True when the first frames samples of every output are finite numbers.
    bool outputsFinite(int frames) const;

    int inputCount() const { return mInputs; }
    int outputCount() const { return mOutputs; }

private:
    int mInputs = 0;
    int mOutputs = 0;
    int mFrames = 0;
    bool mDouble = false;
    CInlineArray<double, 1> mSamples; // inputs then outputs, mFrames each
    CInlineArray<float, 1> mFloats;
    CInlineArray<float*, 8> mFloatPointers;
    CInlineArray<double*, 8> mDoublePointers;
};

} // namespace drl
