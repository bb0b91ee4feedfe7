/*
 * Hosts one VST 2.x plug-in for tests. load opens the library, calls VSTPluginMain with the static
 * callback, keeps the returned AEffect and stores this host in its resvd1. Each request from the
 * plug-in goes through callback to answer, which logs it in calls and replies from the public host
 * fields. dispatch forwards host requests to the record and returns 0 when none is loaded. The
 * arrangement accepted by offerArrangement overrides the record's channel counts until unload.
 */
#include "CVstHost.h"

#include <cstdio>
#include <cstring>

namespace drl {

using namespace vst;

namespace {

// The host whose plug-in is being created: calls inside VSTPluginMain come
// before the host has the record. Afterwards the record's first reserved
// field holds the host, as real hosts do it.
CVstHost* creatingHost = nullptr;

} // namespace

// The transport starts at sample 0 at 48 kHz, 120 BPM in 4/4, playing, with tempo, time signature
// and PPQ position flagged valid; the memset first zeroes every other field.
CVstHost::CVstHost()
{
    std::memset(&timeInfo, 0, sizeof(timeInfo));
    timeInfo.sampleRate = 48000.0;
    timeInfo.tempo = 120.0;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.flags = kVstTransportPlaying | kVstTempoValid | kVstTimeSigValid | kVstPpqPosValid;
}

CVstHost::~CVstHost()
{
    unload();
}

CErrorList* CVstHost::load(const char* path)
{
    // Any previous plug-in is closed first, so one host holds at most one plug-in.
    unload();
    mEntryAnsweredNull = false;
    if (!mLibrary.load(path))
        return addError(nullptr, DRL_HERE, emptyString, "@drlstr_CVstHost_load_Library Cannot load %1.", path);
    auto entry = reinterpret_cast<PluginEntry>(mLibrary.symbol("VSTPluginMain"));
    if (!entry) {
        mLibrary.unload();
        return addError(nullptr, DRL_HERE, emptyString, "@drlstr_CVstHost_load_Entry %1 exports no VSTPluginMain.",
                        path);
    }
    // The entry may call back before it returns the record; creatingHost lets callback find this
    // host then, and is cleared right after.
    creatingHost = this;
    AEffect* created = entry(&callback);
    creatingHost = nullptr;
    // Set only for a null answer, not for a wrong magic.
    mEntryAnsweredNull = created == nullptr;
    // A record without kEffectMagic is not kept: the library is unloaded, and mEffect stays null
    // from the unload at the start.
    if (!created || created->magic != kEffectMagic) {
        mLibrary.unload();
        return addError(nullptr, DRL_HERE, emptyString,
                        created ? "@drlstr_CVstHost_load_Magic %1 answered a record without the VST magic."
                                : "@drlstr_CVstHost_load_NoEffect %1 created no effect.",
                        path);
    }
    mEffect = created;
    // From here on, callback finds the host through the record itself.
    mEffect->resvd1 = reinterpret_cast<intptr>(this);
    return nullptr;
}

void CVstHost::unload()
{
    // -1 means no accepted arrangement, so the channel counts fall back to the record's.
    mArrangedInputs = -1;
    mArrangedOutputs = -1;
    // effClose is sent while the library is still loaded.
    if (mEffect)
        dispatch(effClose);
    mEffect = nullptr;
    mLibrary.unload();
}

intptr CVstHost::dispatch(int32 opcode, int32 index, intptr value, void* ptr, float opt)
{
    return mEffect ? mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt) : 0;
}

// The buffer is larger than the host promises and filled with a marker, so
// that a plug-in writing past the promised size shows as a longer text.
CDualString CVstHost::text(int32 opcode, int32 index, int size)
{
    // The first size bytes are zeroed and the rest filled with '#', except the last byte, which
    // stays 0 as a terminator: with size 64, bytes 64 to 254 are '#'.
    char buffer[256];
    std::memset(buffer, 0, sizeof(buffer));
    std::memset(buffer + size, '#', sizeof(buffer) - static_cast<std::size_t>(size) - 1);
    dispatch(opcode, index, 0, buffer);
    return CDualString(buffer);
}

namespace {

// Fills an arrangement for channels. 1 is mono and 2 is stereo with speakers L and R; any other
// count, 0 included, is user-defined with undefined speakers named 1, 2, 3 and so on. Only the
// first 8 speakers are filled.
void describeArrangement(VstSpeakerArrangement& arrangement, int32 channels)
{
    std::memset(&arrangement, 0, sizeof(arrangement));
    arrangement.type = channels == 1 ? kSpeakerArrMono : channels == 2 ? kSpeakerArrStereo : kSpeakerArrUserDefined;
    arrangement.numChannels = channels;
    for (int32 c = 0; c < channels && c < 8; ++c) {
        VstSpeakerProperties& speaker = arrangement.speakers[c];
        speaker.type = channels == 2 ? (c == 0 ? kSpeakerL : kSpeakerR) : kSpeakerUndefined;
        std::snprintf(speaker.name, sizeof(speaker.name), "%s", channels == 2 ? (c == 0 ? "L" : "R") : "");
        // For counts other than stereo, the number overwrites the empty name written just above.
        if (channels != 2)
            std::snprintf(speaker.name, sizeof(speaker.name), "%d", static_cast<int>(c + 1));
    }
}

} // namespace

bool CVstHost::offerArrangement(int32 inputs, int32 outputs)
{
    // Counts above 8 are refused; describeArrangement fills at most eight speakers.
    if (inputs < 0 || inputs > 8 || outputs < 0 || outputs > 8)
        return false;
    VstSpeakerArrangement input;
    VstSpeakerArrangement output;
    describeArrangement(input, inputs);
    describeArrangement(output, outputs);
    // The input arrangement travels as an address in value and the output in ptr. Only an answer
    // of exactly 1 counts as acceptance, and a refusal leaves any earlier accepted counts in
    // place.
    if (dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr>(&input), &output) != 1)
        return false;
    mArrangedInputs = inputs;
    mArrangedOutputs = outputs;
    return true;
}

int32 CVstHost::inputChannels() const
{
    return mArrangedInputs >= 0 ? mArrangedInputs : (mEffect ? mEffect->numInputs : 0);
}

int32 CVstHost::outputChannels() const
{
    return mArrangedOutputs >= 0 ? mArrangedOutputs : (mEffect ? mEffect->numOutputs : 0);
}

void CVstHost::advance(int32 frames)
{
    // The position derives from samplePos alone: at 48000 Hz and 120 BPM, 24000 frames give ppqPos
    // 1.0 and nanoSeconds 5e8.
    timeInfo.samplePos += frames;
    timeInfo.ppqPos = timeInfo.samplePos / timeInfo.sampleRate * timeInfo.tempo / 60.0;
    timeInfo.nanoSeconds = timeInfo.samplePos / timeInfo.sampleRate * 1e9;
}

int CVstHost::countCalls(int32 opcode) const
{
    int count = 0;
    // Counts over the whole log; this file never clears calls.
    for (const CHostCall& call : calls)
        count += call.opcode == opcode ? 1 : 0;
    return count;
}

intptr CVstHost::callback(AEffect* effect, int32 opcode, int32 index, intptr value, void* ptr, float opt)
{
    // After load, resvd1 names the host; before that, or for a null effect, the host under
    // creation answers. With neither, the call gets 0.
    CVstHost* host = effect && effect->resvd1 ? reinterpret_cast<CVstHost*>(effect->resvd1) : creatingHost;
    return host ? host->answer(opcode, index, value, ptr, opt) : 0;
}

intptr CVstHost::answer(int32 opcode, int32 index, intptr value, void* ptr, float opt)
{
    // Every call is logged before it is answered, including those answered with 0; value and ptr
    // are not kept.
    calls.append(CHostCall{opcode, index, opt});
    switch (opcode) {
    case audioMasterVersion:
        return version;
    case audioMasterGetTime:
        return reinterpret_cast<intptr>(&timeInfo);
    case audioMasterGetCurrentProcessLevel:
        return processLevel;
    case audioMasterGetSampleRate:
        // The rate is answered as an integer, 48000 by default; any fraction is cut.
        return static_cast<intptr>(timeInfo.sampleRate);
    case audioMasterGetVendorString:
    case audioMasterGetProductString:
        // At most kVstMaxVendorStrLen - 1 characters are copied and a terminator is written at
        // that index, so ptr must hold kVstMaxVendorStrLen bytes for either string.
        if (!ptr)
            return 0;
        std::strncpy(static_cast<char*>(ptr), opcode == audioMasterGetVendorString ? vendorString : productString,
                     kVstMaxVendorStrLen - 1);
        static_cast<char*>(ptr)[kVstMaxVendorStrLen - 1] = 0;
        return 1;
    case audioMasterSizeWindow:
        // The size is only recorded here; the editor loop reads requestedWidth and requestedHeight
        // and resizes its window.
        requestedWidth = index;
        requestedHeight = static_cast<int32>(value);
        return 1;
    case audioMasterIOChanged:
    case audioMasterUpdateDisplay:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        // These are acknowledged with 1; nothing besides the log records them.
        return 1;
    default:
        (void)value;
        // Any other request is answered with 0.
        return 0;
    }
}

} // namespace drl
