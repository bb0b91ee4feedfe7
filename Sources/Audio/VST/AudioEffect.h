#pragma once
// Base of a VST 2.x plug-in object: owns the effect record the host sees,
// routes the host's calls on that record to virtual operations, and makes the
// host calls of the 1.0 interface. AudioEffectX adds the 2.x operations.
//
// Construction fills the record: magic, the entry functions, the given
// program and parameter counts, 2 inputs and 2 outputs, no flags, unique id
// 0, version 1, and the object pointer. Sample rate 44100 and block size 1024
// until the host sets them. Every call to the host answers 0 when there is no
// host callback.
//
// What real hosts do that a plug-in must allow for: calls before effOpen
// (Qtractor's scanner asks the category first), suspend without a resume
// before it and two resumes in a row (Ardour), the chunk restored while
// resumed after setParameter calls with stale values, the host's own pointer
// in the record's resvd1 (Ardour), version 2 from Qtractor's scanner, process
// level 0 at all times and no effSetProcessPrecision call, so 32-bit
// processing is the default (Ardour).
#include "Audio/VST/VstAbi.h"

namespace drl::vst {

class AEffEditor;

class AudioEffect {
public:
    AudioEffect(HostCallback audioMaster, int32 programCount, int32 paramCount);
    // Deletes the editor.
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // The host's dispatcher calls land here (see AudioEffect.cpp for the routing).
    virtual intptr dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(int32 size) { blockSize = size; }

    virtual void processReplacing(float** inputs, float** outputs, int32 frames) = 0;
    virtual void processDoubleReplacing(double**, double**, int32) {}

    virtual void setParameter(int32, float) {}
    virtual float getParameter(int32) { return 0.0f; }
    // Text buffers: kVstMaxParamStrLen bytes.
    virtual void getParameterLabel(int32, char* text) { *text = 0; }
    virtual void getParameterDisplay(int32, char* text) { *text = 0; }
    virtual void getParameterName(int32, char* text) { *text = 0; }

    // The dispatcher calls setProgram only with 0 <= program < numPrograms.
    virtual void setProgram(int32 program) { curProgram = program; }
    virtual int32 getProgram() { return curProgram; }
    // Text buffers: kVstMaxProgNameLen bytes.
    virtual void setProgramName(char*) {}
    virtual void getProgramName(char* text) { *text = 0; }

    // *data receives the state, which stays valid until the next call; answers its size.
    virtual int32 getChunk(void** data, bool isPreset);
    // Answers non-zero when the state was taken.
    virtual int32 setChunk(void*, int32, bool) { return 0; }

    AEffect* getAeffect() { return &cEffect; }
    AEffEditor* getEditor() { return editor; }
    // Takes ownership of the editor (deleting an earlier one) and sets or
    // clears the record's editor flag.
    void setEditor(AEffEditor* newEditor);

    float getSampleRate() const { return sampleRate; }
    int32 getBlockSize() const { return blockSize; }

    void setUniqueID(int32 id) { cEffect.uniqueID = id; }
    void setNumInputs(int32 count) { cEffect.numInputs = count; }
    void setNumOutputs(int32 count) { cEffect.numOutputs = count; }
    void setInitialDelay(int32 delay) { cEffect.initialDelay = delay; }
    void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    void canDoubleReplacing(bool state = true) { setFlag(effFlagsCanDoubleReplacing, state); }
    void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
    void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
    void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }

    // The host's version (audioMasterVersion); 1 when the host answers 0.
    virtual int32 getMasterVersion();

    // One call of the host callback with this effect's record; 0 without a host.
    intptr callHost(int32 opcode, int32 index = 0, intptr value = 0, void* ptr = nullptr, float opt = 0.0f);

protected:
    void setFlag(int32 flag, bool state);

    HostCallback audioMaster;
    AEffEditor* editor = nullptr;
    float sampleRate = 44100.0f;
    int32 blockSize = 1024;
    int32 numPrograms;
    int32 numParams;
    int32 curProgram = 0;
    AEffect cEffect;

private:
    static AudioEffect* of(AEffect* effect) { return static_cast<AudioEffect*>(effect->object); }
    static intptr dispatchEntry(AEffect* effect, int32 opcode, int32 index, intptr value, void* ptr, float opt);
    static void processEntry(AEffect* effect, float** inputs, float** outputs, int32 frames);
    static void processReplacingEntry(AEffect* effect, float** inputs, float** outputs, int32 frames);
    static void processDoubleReplacingEntry(AEffect* effect, double** inputs, double** outputs, int32 frames);
    static void setParameterEntry(AEffect* effect, int32 index, float value);
    static float getParameterEntry(AEffect* effect, int32 index);
};

} // namespace drl::vst
