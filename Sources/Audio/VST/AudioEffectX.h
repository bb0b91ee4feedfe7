#pragma once
// The VST 2.x additions to AudioEffect: the 2.x dispatcher operations as
// virtual operations with neutral answers, and the 2.x host calls (time
// information, process level, names, edits, window size, I/O changes) and
// speaker-arrangement copies.
#include "Audio/VST/AudioEffect.h"

namespace drl::vst {

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(HostCallback audioMaster, int32 programCount, int32 paramCount);

    // The 2.x opcodes; everything else goes to AudioEffect::dispatcher.
    intptr dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt) override;

    // Answers 1 when the list was taken.
    virtual int32 processEvents(VstEvents*) { return 0; }
    virtual bool canParameterBeAutomated(int32) { return true; }
    virtual bool string2parameter(int32, char*) { return false; }
    // text: kVstMaxProgNameLen bytes.
    virtual bool getProgramNameIndexed(int32, int32, char*) { return false; }
    virtual bool getInputProperties(int32, VstPinProperties*) { return false; }
    virtual bool getOutputProperties(int32, VstPinProperties*) { return false; }
    // kPlugCategSynth for a synth, else kPlugCategUnknown.
    virtual int32 getPlugCategory();
    virtual bool setSpeakerArrangement(VstSpeakerArrangement*, VstSpeakerArrangement*) { return false; }
    // Stores the held arrangements, or null, at *input and *output.
    virtual bool getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output);
    virtual bool setBypass(bool) { return false; }
    // Text buffers: kVstMaxEffectNameLen, kVstMaxVendorStrLen, kVstMaxProductStrLen bytes.
    virtual bool getEffectName(char*) { return false; }
    virtual bool getVendorString(char*) { return false; }
    virtual bool getProductString(char*) { return false; }
    virtual int32 getVendorVersion() { return 0; }
    virtual intptr vendorSpecific(int32, intptr, void*, float) { return 0; }
    // 1 yes, -1 no, 0 don't know.
    virtual int32 canDo(char*) { return 0; }
    // Samples of tail: 0 default, 1 none.
    virtual int32 getGetTailSize() { return 0; }
    virtual int32 getVstVersion() { return kVstVersion; }
    virtual int32 beginSetProgram() { return 0; }
    virtual int32 endSetProgram() { return 0; }
    virtual int32 startProcess() { return 0; }
    virtual int32 stopProcess() { return 0; }
    // precision: kVstProcessPrecision32 or 64; answers 1 when accepted.
    virtual int32 setProcessPrecision(int32) { return 0; }

    // Host calls. getTimeInfo answers null when the host gives none.
    VstTimeInfo* getTimeInfo(int32 filter);
    int32 getCurrentProcessLevel();
    bool ioChanged();
    bool sizeWindow(int32 width, int32 height);
    bool updateDisplay();
    bool beginEdit(int32 index);
    bool endEdit(int32 index);
    // text: at least kVstMaxVendorStrLen / kVstMaxProductStrLen bytes; empty
    // and false when the host does not answer.
    bool getHostVendorString(char* text);
    bool getHostProductString(char* text);

    // Arrangement records of n speakers, from the small-block allocator.
    // allocateArrangement replaces *arrangement by a zeroed record of channels
    // speakers; matchArrangement by a copy of from (false, *to unchanged, for
    // a null or negative-count source); deallocateArrangement frees it and
    // leaves null.
    bool allocateArrangement(VstSpeakerArrangement** arrangement, int32 channels);
    bool matchArrangement(VstSpeakerArrangement** to, const VstSpeakerArrangement* from);
    bool deallocateArrangement(VstSpeakerArrangement** arrangement);

    // Bytes of a record of channels speakers (at least the declared record).
    static std::size_t arrangementSize(int32 channels);

private:
    bool hostString(int32 opcode, char* text);
};

} // namespace drl::vst
