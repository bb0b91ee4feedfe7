#pragma once
// What the test host does with a loaded plug-in: the scripted session that
// drives every host operation and checks the answers, and the rendering of
// audio through the plug-in.
#include <cstdint>

#include "CWavFile.h"
#include "Core/CDualString.h"
#include "Core/CErrorList.h"
#include "Core/CInlineArray.h"

namespace drl {

class CVstHost;

// Runs the session on a loaded plug-in and closes it: scanner queries before
// open, open, rate and block size, parameters and programs listed, resume,
// 32- and 64-bit processing, parameter sets, program changes, chunk round
// trips and damaged chunks, suspend, close. Prints one line per step to
// stdout; answers the number of failed checks.
int runHostSession(CVstHost& host);

class CRenderSettings : public CCheckedObject {
public:
    struct CParamValue {
        char name[16];
        float value; // normalised, 0 to 1
    };

    int program = -1; // -1: the plug-in's own default
    int blockSize = 512;
    bool doublePrecision = false;
    CInlineArray<CParamValue, 4> params;

    // "name=value"; false when the text has no "=" or no number in 0..1.
    bool addParam(const char* assignment);
};

// A whole number from lowest to highest and nothing after it, into value;
// false (value unchanged) otherwise.
bool readWholeNumber(const char* text, long lowest, long highest, int& value);

// Selects the settings' program and sets their parameters (found by name)
// on the loaded plug-in; an error names a program or parameter it lacks.
CErrorList* applyRenderSettings(CVstHost& host, const CRenderSettings& settings);

// A stereo test signal: a 220 Hz sine on the left, 330 Hz on the right, a
// short click every half second, -6 dBFS.
void generateTestSignal(CWavAudio& out, int sampleRate, double seconds);

// Renders input through the loaded plug-in (offline process level) into
// output. Speaker arrangements of the input's channel count are offered;
// when the plug-in refuses them, output has as many channels as the plug-in
// has outputs and a mono input feeds every plug-in input. Leaves the
// plug-in suspended.
CErrorList* renderAudio(CVstHost& host, const CWavAudio& input, const CRenderSettings& settings, CWavAudio& output);

} // namespace drl
