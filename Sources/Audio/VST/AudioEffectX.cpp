/*
 * Implements the 2.x layer over AudioEffect. The dispatcher reads each 2.x opcode's arguments from
 * index, value, ptr or opt and checks that any buffer it needs is non-null. It then calls the
 * matching virtual, turns bool answers into 1 or 0, and passes unknown opcodes to the base
 * dispatcher. The host-call helpers wrap callHost with one audioMaster opcode each and reduce its
 * answer to a bool or an int. Speaker-arrangement records are sized for their real channel count
 * and come from allocBlock, so any record made here must go back through deallocateArrangement,
 * which calls freeBlock.
 */
#include "Audio/VST/AudioEffectX.h"

#include <cstring>

#include "Audio/VST/AEffEditor.h"
#include "Core/Allocator.h"

namespace drl::vst {

AudioEffectX::AudioEffectX(HostCallback audioMaster, int32 programCount, int32 paramCount)
    : AudioEffect(audioMaster, programCount, paramCount)
{
}

// Routing of the 2.x opcodes. Requests that need a buffer or record from the
// host answer 0 without one.
intptr AudioEffectX::dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt)
{
    // One view of ptr as text serves every string opcode; each case still checks it for null
    // before use.
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effProcessEvents:
        return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        return text && string2parameter(index, text) ? 1 : 0;
    case effGetProgramNameIndexed:
        return text && getProgramNameIndexed(static_cast<int32>(value), index, text) ? 1 : 0;
    case effGetInputProperties:
        return ptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return ptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetSpeakerArrangement: {
        // For this opcode the host passes the input arrangement's pointer in value and the
        // output's in ptr, so value is reinterpreted as a pointer.
        auto* input = reinterpret_cast<VstSpeakerArrangement*>(value);
        auto* output = static_cast<VstSpeakerArrangement*>(ptr);
        return input && output && setSpeakerArrangement(input, output) ? 1 : 0;
    }
    case effGetSpeakerArrangement: {
        // Here value and ptr each carry the address of a pointer slot that getSpeakerArrangement
        // fills.
        auto** input = reinterpret_cast<VstSpeakerArrangement**>(value);
        auto** output = static_cast<VstSpeakerArrangement**>(ptr);
        return input && output && getSpeakerArrangement(input, output) ? 1 : 0;
    }
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
        return text && getEffectName(text) ? 1 : 0;
    case effGetVendorString:
        return text && getVendorString(text) ? 1 : 0;
    case effGetProductString:
        return text && getProductString(text) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        return text ? canDo(text) : 0;
    case effGetTailSize:
        return getGetTailSize();
    case effGetVstVersion:
        return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp: {
        if (!editor)
            return 0;
        // The modifiers come as a float; one outside a byte counts as none.
        const unsigned char modifier = opt >= 0.0f && opt < 256.0f ? static_cast<unsigned char>(opt) : 0;
        // index becomes the character and the low byte of value the virtual key.
        VstKeyCode key{index, static_cast<unsigned char>(value), modifier};
        return (opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key)) ? 1 : 0;
    }
    case effSetEditKnobMode:
        return editor && editor->setKnobMode(static_cast<int32>(value)) ? 1 : 0;
    case effBeginSetProgram:
        return beginSetProgram();
    case effEndSetProgram:
        return endSetProgram();
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    case effSetProcessPrecision:
        return setProcessPrecision(static_cast<int32>(value));
    default:
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

int32 AudioEffectX::getPlugCategory()
{
    // Only the synth flag of the effect record is consulted; every other plug-in reports the
    // unknown category.
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

bool AudioEffectX::getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output)
{
    *input = nullptr;
    *output = nullptr;
    // The default holds no arrangements, so both slots are nulled and the host is told there is
    // nothing.
    return false;
}

VstTimeInfo* AudioEffectX::getTimeInfo(int32 filter)
{
    // The host's answer is an address that is cast back to a record; a zero answer gives null.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

int32 AudioEffectX::getCurrentProcessLevel()
{
    return static_cast<int32>(callHost(audioMasterGetCurrentProcessLevel));
}

bool AudioEffectX::ioChanged()
{
    return callHost(audioMasterIOChanged) != 0;
}

bool AudioEffectX::sizeWindow(int32 width, int32 height)
{
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

bool AudioEffectX::updateDisplay()
{
    return callHost(audioMasterUpdateDisplay) != 0;
}

bool AudioEffectX::beginEdit(int32 index)
{
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(int32 index)
{
    return callHost(audioMasterEndEdit, index) != 0;
}

bool AudioEffectX::getHostVendorString(char* text)
{
    return hostString(audioMasterGetVendorString, text);
}

bool AudioEffectX::getHostProductString(char* text)
{
    return hostString(audioMasterGetProductString, text);
}

// The host fills at most kVstMaxVendorStrLen bytes; the last byte is forced to
// zero so that a host that fills the whole buffer still leaves a terminated text.
bool AudioEffectX::hostString(int32 opcode, char* text)
{
    // Clearing first means a host that writes a shorter text still leaves zeros behind it.
    std::memset(text, 0, kVstMaxVendorStrLen);
    const bool answered = callHost(opcode, 0, 0, text) != 0;
    // Assumes text holds at least kVstMaxVendorStrLen bytes; readHostStrings passes one byte more.
    text[kVstMaxVendorStrLen - 1] = 0;
    if (!answered)
        text[0] = 0;
    return answered;
}

std::size_t AudioEffectX::arrangementSize(int32 channels)
{
    const std::size_t declared = sizeof(VstSpeakerArrangement);
    const std::size_t needed = offsetof(VstSpeakerArrangement, speakers) +
                               static_cast<std::size_t>(channels) * sizeof(VstSpeakerProperties);
    // With few channels the declared record is larger and is used, so the record never shrinks
    // below its own type. Once the channels run past the declared speakers array, the offset plus
    // channels times the speaker size wins.
    return needed > declared ? needed : declared;
}

bool AudioEffectX::allocateArrangement(VstSpeakerArrangement** arrangement, int32 channels)
{
    if (channels < 0)
        return false;
    // Any earlier record in the slot is freed first, so reuse of a slot does not leak.
    deallocateArrangement(arrangement);
    const std::size_t size = arrangementSize(channels);
    auto* record = static_cast<VstSpeakerArrangement*>(allocBlock(size));
    // Zeroing the whole block clears type and every speaker entry, including those past the
    // declared array.
    std::memset(record, 0, size);
    record->numChannels = channels;
    *arrangement = record;
    return true;
}

bool AudioEffectX::matchArrangement(VstSpeakerArrangement** to, const VstSpeakerArrangement* from)
{
    if (!from || from->numChannels < 0)
        return false;
    // A copy of a negative-count source never reaches here, so *to stays untouched in that case.
    if (!allocateArrangement(to, from->numChannels))
        return false;
    (*to)->type = from->type;
    // Records of more than 8 speakers run past the declared array: copy bytes.
    const std::size_t offset = offsetof(VstSpeakerArrangement, speakers);
    // Only numChannels speaker entries are copied, byte by byte from the speakers offset, which
    // reaches entries past the declared array.
    std::memcpy(reinterpret_cast<unsigned char*>(*to) + offset, reinterpret_cast<const unsigned char*>(from) + offset,
                static_cast<std::size_t>(from->numChannels) * sizeof(VstSpeakerProperties));
    return true;
}

bool AudioEffectX::deallocateArrangement(VstSpeakerArrangement** arrangement)
{
    if (*arrangement)
        freeBlock(*arrangement);
    *arrangement = nullptr;
    return true;
}

} // namespace drl::vst
