/*
 * Implements the VST 2.x plug-in base. The constructor fills the host-visible AEffect record with
 * static entry functions and a pointer back to this object; each entry recovers the object through
 * that pointer and forwards to a virtual method. dispatcher turns host opcodes into those calls,
 * while callHost goes the other way. The library is held from construction until effClose, which
 * deletes the object and then releases it.
 */
#include "Audio/VST/AudioEffect.h"

#include <cstring>

#include "Audio/VST/AEffEditor.h"
#include "Platform/CLibraryEntry.h"

namespace drl::vst {

AudioEffect::AudioEffect(HostCallback audioMaster, int32 programCount, int32 paramCount)
    : audioMaster(audioMaster), numPrograms(programCount), numParams(paramCount)
{
    // Released by effClose, after the instance is gone.
    CLibraryEntry::hold();
    // The record is zeroed first, so flags, uniqueID, initialDelay and every field not set below
    // start at 0.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = &dispatchEntry;
    cEffect.process = &processEntry;
    cEffect.setParameter = &setParameterEntry;
    cEffect.getParameter = &getParameterEntry;
    cEffect.numPrograms = programCount;
    cEffect.numParams = paramCount;
    cEffect.numInputs = 2;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    // object is how the static entries find this instance again (see of).
    cEffect.object = this;
    cEffect.version = 1;
    cEffect.processReplacing = &processReplacingEntry;
    cEffect.processDoubleReplacing = &processDoubleReplacingEntry;
}

AudioEffect::~AudioEffect()
{
    delete editor;
}

void AudioEffect::setEditor(AEffEditor* newEditor)
{
    // Setting the same editor again must not delete it, or the stored pointer would dangle.
    if (editor != newEditor)
        delete editor;
    editor = newEditor;
    setFlag(effFlagsHasEditor, editor != nullptr);
}

void AudioEffect::setFlag(int32 flag, bool state)
{
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

int32 AudioEffect::getChunk(void** data, bool)
{
    *data = nullptr;
    return 0;
}

int32 AudioEffect::getMasterVersion()
{
    const intptr version = callHost(audioMasterVersion);
    // A host answer of 0 is read as version 1; any other answer is passed through.
    return version == 0 ? 1 : static_cast<int32>(version);
}

intptr AudioEffect::callHost(int32 opcode, int32 index, intptr value, void* ptr, float opt)
{
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

// Routing of the 1.0 opcodes. Text, chunk and rectangle requests without a
// buffer from the host answer 0 without reaching the plug-in; program
// numbers outside the program count are ignored.
intptr AudioEffect::dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt)
{
    // ptr is read as text only by the name opcodes; the others cast it themselves.
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        // The object deletes itself, so no member may be touched after this; the library reference
        // taken in the constructor is released only afterwards.
        delete this;
        CLibraryEntry::release();
        return 1;
    case effSetProgram:
        if (value >= 0 && value < numPrograms)
            setProgram(static_cast<int32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (text)
            setProgramName(text);
        return 0;
    case effGetProgramName:
        if (text)
            getProgramName(text);
        return 0;
    case effGetParamLabel:
        if (text)
            getParameterLabel(index, text);
        return 0;
    case effGetParamDisplay:
        if (text)
            getParameterDisplay(index, text);
        return 0;
    case effGetParamName:
        if (text)
            getParameterName(index, text);
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<int32>(value));
        return 0;
    case effMainsChanged:
        // Any non-zero value resumes and 0 suspends, with no check of the earlier state.
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        if (!ptr)
            return 0;
        *static_cast<ERect**>(ptr) = nullptr;
        return editor && editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        return editor && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor)
            editor->idle();
        return 0;
    case effGetChunk:
        // A non-zero index asks for a single preset rather than a bank.
        return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
        // value is the chunk's byte size; sizes outside 0 to INT32_MAX are refused before the
        // narrowing cast.
        if (!ptr || value < 0 || value > INT32_MAX)
            return 0;
        return setChunk(ptr, static_cast<int32>(value), index != 0);
    default:
        return 0;
    }
}

// A call that comes once the process's exit has finalised the library does
// nothing: its windows' system libraries may already be finalised.
intptr AudioEffect::dispatchEntry(AEffect* effect, int32 opcode, int32 index, intptr value, void* ptr, float opt)
{
    // Every dispatcher call is bracketed by tryEnterCall and leaveCall; a refused entry answers 0
    // without touching the object.
    if (!CLibraryEntry::tryEnterCall())
        return 0;
    // effClose deletes the object inside this call, so only the static leaveCall follows it.
    const intptr answer = of(effect)->dispatcher(opcode, index, value, ptr, opt);
    CLibraryEntry::leaveCall();
    return answer;
}

// The deprecated accumulating call: the plug-in adds nothing to the outputs.
void AudioEffect::processEntry(AEffect*, float**, float**, int32) {}

void AudioEffect::processReplacingEntry(AEffect* effect, float** inputs, float** outputs, int32 frames)
{
    // The audio and parameter entries go straight to the object, without the entry guard
    // dispatchEntry uses.
    of(effect)->processReplacing(inputs, outputs, frames);
}

void AudioEffect::processDoubleReplacingEntry(AEffect* effect, double** inputs, double** outputs, int32 frames)
{
    of(effect)->processDoubleReplacing(inputs, outputs, frames);
}

void AudioEffect::setParameterEntry(AEffect* effect, int32 index, float value)
{
    of(effect)->setParameter(index, value);
}

float AudioEffect::getParameterEntry(AEffect* effect, int32 index)
{
    return of(effect)->getParameter(index);
}

} // namespace drl::vst
