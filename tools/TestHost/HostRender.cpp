/*
 * Turns command-line text into render settings, makes a test signal and renders audio offline
 * through a loaded VST effect. renderAudio opens the effect at the input's rate and the settings'
 * block size, switches to 64-bit samples when asked, applies the program and parameters through
 * applyRenderSettings, offers an arrangement of the input's width and resumes. It then feeds the
 * input block by block through CBlockBuffers into an interleaved output and suspends. A failing
 * step returns a CErrorList and stops the run.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CBlockBuffers.h"
#include "CVstHost.h"
#include "HostSession.h"

namespace drl {

using namespace vst;

// The whole text must be a base-10 number within lowest..highest inclusive: "12" passes for
// 0..100, while "", "12x" and "101" give false and leave value untouched.
bool readWholeNumber(const char* text, long lowest, long highest, int& value)
{
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || number < lowest || number > highest)
        return false;
    value = static_cast<int>(number);
    return true;
}

bool CRenderSettings::addParam(const char* assignment)
{
    const char* equals = std::strchr(assignment, '=');
    // The name must be non-empty and shorter than the name buffer; since param starts zeroed, the
    // copied name keeps a terminating zero.
    if (!equals || equals == assignment || equals - assignment >= static_cast<int>(sizeof(CParamValue::name)))
        return false;
    char* end = nullptr;
    const double value = std::strtod(equals + 1, &end);
    // The number must use up the rest of the text and lie in 0..1; the negated test also turns
    // away NaN, so "Gain=0.5" is taken and "Gain=1.5" or "Gain=" is not.
    if (end == equals + 1 || *end != 0 || !(value >= 0.0 && value <= 1.0))
        return false;
    CParamValue param{};
    std::memcpy(param.name, assignment, static_cast<std::size_t>(equals - assignment));
    param.value = static_cast<float>(value);
    params.append(param);
    return true;
}

void generateTestSignal(CWavAudio& out, int sampleRate, double seconds)
{
    const int frames = static_cast<int>(seconds * sampleRate);
    out.reset(2, sampleRate, frames);
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const bool click = i % (sampleRate / 2) < 8;
        out.samples[2 * i] = static_cast<float>(click ? 0.5 : 0.5 * std::sin(2 * pi * 220 * t));
        out.samples[2 * i + 1] = static_cast<float>(click ? 0.5 : 0.5 * std::sin(2 * pi * 330 * t));
    }
}

namespace {

CErrorList* renderError(const char* message, const CDualString& a1 = emptyString)
{
    return addError(nullptr, DRL_HERE, emptyString, message, a1);
}

} // namespace

CErrorList* applyRenderSettings(CVstHost& host, const CRenderSettings& settings)
{
    AEffect* e = host.effect();
    // A negative program keeps the current one; a number at or past numPrograms is an error before
    // any parameter is set.
    if (settings.program >= 0) {
        if (settings.program >= e->numPrograms)
            return renderError("@drlstr_HostRender_apply_Program The plug-in has no program %1.",
                               CDualString::fromInt(settings.program, 0, 10));
        host.dispatch(effSetProgram, 0, settings.program);
    }
    // Each name is matched against effGetParamName in index order, the first match winning; the
    // first unknown name ends the call with earlier parameters already set.
    for (const CRenderSettings::CParamValue& param : settings.params) {
        int32 found = -1;
        for (int32 i = 0; i < e->numParams && found < 0; ++i)
            if (host.text(effGetParamName, i, kVstMaxParamStrLen).equals(param.name))
                found = i;
        if (found < 0)
            return renderError("@drlstr_HostRender_apply_Param The plug-in has no parameter %1.", param.name);
        e->setParameter(e, found, param.value);
    }
    return nullptr;
}

CErrorList* renderAudio(CVstHost& host, const CWavAudio& input, const CRenderSettings& settings, CWavAudio& output)
{
    if (settings.blockSize < 1 || input.channelCount < 1)
        return renderError("@drlstr_HostRender_render_Format Nothing to render.");
    // The offline level and the time info's rate are set before effOpen so the plug-in sees them
    // from its first callback.
    host.processLevel = kVstProcessLevelOffline;
    host.timeInfo.sampleRate = input.sampleRate;
    host.dispatch(effOpen);
    host.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(input.sampleRate));
    host.dispatch(effSetBlockSize, 0, settings.blockSize);
    if (settings.doublePrecision &&
        (!host.hasFlag(effFlagsCanDoubleReplacing) ||
         host.dispatch(effSetProcessPrecision, 0, kVstProcessPrecision64) != 1))
        return renderError("@drlstr_HostRender_render_Double The plug-in does not process 64-bit samples.");
    if (CErrorList* errors = applyRenderSettings(host, settings))
        return errors;
    // As on a track of the input's width, when the plug-in takes it.
    host.offerArrangement(input.channelCount, input.channelCount);
    host.dispatch(effMainsChanged, 0, 1);

    const int frames = input.frameCount();
    const int inputs = host.inputChannels();
    const int outputs = host.outputChannels();
    output.reset(outputs, input.sampleRate, frames);
    CBlockBuffers buffers;
    buffers.setup(inputs, outputs, settings.blockSize);
    for (int start = 0; start < frames; start += settings.blockSize) {
        // The last block may be short: 1000 frames in blocks of 512 give 512, then 488.
        const int count = frames - start < settings.blockSize ? frames - start : settings.blockSize;
        for (int c = 0; c < inputs; ++c) {
            // A mono input feeds every plug-in input; otherwise input c takes channel c, and
            // inputs past the file's channels get silence.
            const int source = input.channelCount == 1 ? 0 : c;
            for (int i = 0; i < count; ++i)
                buffers.setInput(c, i, source < input.channelCount ? input.sample(start + i, source) : 0.0);
        }
        buffers.process(host, count, settings.doublePrecision);
        for (int c = 0; c < outputs; ++c)
            for (int i = 0; i < count; ++i)
                output.samples[(start + i) * outputs + c] = static_cast<float>(buffers.output(c, i));
    }
    host.dispatch(effMainsChanged, 0, 0);
    return nullptr;
}

} // namespace drl
