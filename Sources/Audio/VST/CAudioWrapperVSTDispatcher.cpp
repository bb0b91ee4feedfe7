// The VST adapter's dispatcher operations: host parameters, programs, the
// state chunk, speaker arrangements, identity, capabilities and the
// vendor-specific queries. Texts reach the host 8-bit, cut to the sizes the
// host's buffers have.
#include <cstdio>
#include <cstring>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/VST/CAudioWrapperVST.h"
#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Core/CFloatControlGuard.h"
#include "Core/CObject.h"

namespace drl {

using namespace vst;

namespace {

// Each length is the characters written by fillHostText; the host buffer must hold one byte more
// for the terminator.
constexpr int paramTextLength = 7;
constexpr int programNameLength = 23;
constexpr int effectNameLength = 31;
constexpr int vendorTextLength = 63;

// The answer of the vendor-specific parameter queries that were handled.
constexpr intptr handledAnswer = 0xBEEF;
constexpr int32 displayQuery = effGetParamDisplay;
constexpr int32 textToValueQuery = effString2Parameter;

struct CCategoryRow {
    const char* name;
    int32 value;
};

// Searched by name in order; the empty-name row ends the search and gives 0 for any text not
// listed.
constexpr CCategoryRow categoryTable[] = {
    {"kPlugCategUnknown", 0},      {"kPlugCategEffect", 1},     {"kPlugCategSynth", 2},
    {"kPlugCategAnalysis", 3},     {"kPlugCategMastering", 4},  {"kPlugCategSpacializer", 5},
    {"kPlugCategRoomFx", 6},       {"kPlugSurroundFx", 7},      {"kPlugCategRestoration", 8},
    {"kPlugCategOfflineProcess", 9}, {"kPlugCategShell", 10},   {"kPlugCategGenerator", 11},
    {"", 0},
};

// The name part of "<registry id>:<name>".
CDualString namePart(const CDualString& full)
{
    CDualString id;
    CDualString name;
    // Inverse of setProgramName, which builds names as the registry id, a colon and the text.
    splitPresetName(full, id, name);
    return name;
}

} // namespace

void CAudioWrapperVST::fillHostText(char* out, const CDualString& text, int n)
{
    CDualString narrowText(text);
    if (narrowText.isWide())
        narrowText.narrow();
    // Example: "Frequency" with n 7 writes "Frequen" and a zero at byte 7; "Hz" writes two
    // characters and zeros bytes 2 to 7.
    const int length = narrowText.length() < n ? narrowText.length() : n;
    std::memcpy(out, narrowText.narrowData(), static_cast<std::size_t>(length));
    std::memset(out + length, 0, static_cast<std::size_t>(n - length + 1));
}

CAudioExtParam* CAudioWrapperVST::hostParam(int32 index) const
{
    // Out-of-range or negative indices, or a missing list, give null, so every parameter call
    // below treats them as a blank parameter.
    if (extParamList == nullptr || index < 0 || index >= extParamList->params.count())
        return nullptr;
    return extParamList->params[index];
}

void CAudioWrapperVST::setParameter(int32 index, float value)
{
    CFloatControlGuard guard;
    if (CAudioExtParam* param = hostParam(index))
        param->setNormalized(static_cast<double>(value));
}

float CAudioWrapperVST::getParameter(int32 index)
{
    CFloatControlGuard guard;
    const CAudioExtParam* param = hostParam(index);
    // An unknown index reads as 0.
    return param != nullptr ? static_cast<float>(param->getNormalized()) : 0.0f;
}

void CAudioWrapperVST::getParameterLabel(int32 index, char* text)
{
    CAudioExtParam* param = hostParam(index);
    fillHostText(text, param != nullptr ? param->getLabel() : CDualString(), paramTextLength);
}

void CAudioWrapperVST::getParameterDisplay(int32 index, char* text)
{
    CAudioExtParam* param = hostParam(index);
    fillHostText(text, param != nullptr ? param->getDisplay() : CDualString(), paramTextLength);
}

void CAudioWrapperVST::getParameterName(int32 index, char* text)
{
    CAudioExtParam* param = hostParam(index);
    // Names go through the same short length as labels and displays, so a long name is cut to
    // paramTextLength characters.
    fillHostText(text, param != nullptr ? param->extName : CDualString(), paramTextLength);
}

int32 CAudioWrapperVST::getProgram()
{
    return paramRegistry->getProgram();
}

void CAudioWrapperVST::setProgram(int32 program)
{
    if (program < 0 || program >= paramRegistry->getProgramCount())
        return;
    // curProgram is set before the registry moves the values, and the scope keeps the moved values
    // from being reported as user edits.
    curProgram = program;
    CHostChangeScope hostChange(*this);
    paramRegistry->setProgram(program, static_cast<CAudioWrapper*>(this));
}

void CAudioWrapperVST::setProgramName(char* text)
{
    CDualString name(paramRegistry->id);
    name.append(":");
    if (text != nullptr)
        name.append(text);
    // programLock is held only for the rename, after the name is built.
    CCriticalSectionLock held(paramRegistry->programLock);
    paramRegistry->setProgramName(name, true, true, true, static_cast<CAudioWrapper*>(this), nullptr, 0);
}

void CAudioWrapperVST::getProgramName(char* text)
{
    fillHostText(text, namePart(paramRegistry->getProgramName()), programNameLength);
}

// An index outside the bank writes an empty text and answers false.
bool CAudioWrapperVST::getProgramNameIndexed(int32, int32 index, char* text)
{
    // The text is written for any index, so an index outside the bank still yields whatever the
    // registry returns for it, here the empty text.
    fillHostText(text, namePart(paramRegistry->getProgramNameIndexed(index)), programNameLength);
    return index >= 0 && index < paramRegistry->getProgramCount();
}

int32 CAudioWrapperVST::getChunk(void** data, bool isPreset)
{
    *data = nullptr;
    // A failed save discards its error list and answers 0 with *data null.
    if (CErrorList* errors = saveState(chunkBuffer, isPreset, true)) {
        delete errors;
        return 0;
    }
    *data = chunkBuffer.data();
    return chunkBuffer.size();
}

// A chunk that does not read answers 0 and changes nothing.
int32 CAudioWrapperVST::setChunk(void* data, int32 size, bool isPreset)
{
    // The scope is opened before loading, so the values the chunk moves are not reported as edits
    // and one display update follows when any were noted.
    CHostChangeScope hostChange(*this);
    if (CErrorList* errors = loadState(data, size, isPreset, true)) {
        delete errors;
        return 0;
    }
    return 1;
}

bool CAudioWrapperVST::setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output)
{
    if (input == nullptr || output == nullptr || input->numChannels < 0 || output->numChannels < 0)
        return false;
    // Neither side may ask for more channels than init declared.
    if (input->numChannels > declaredInputCount || output->numChannels > declaredOutputCount)
        return false;
    // The output must match the input count or be mono or stereo. Example: with four declared
    // channels, 4 in and 2 out is taken, but 4 in and 3 out is refused.
    if (input->numChannels != output->numChannels && output->numChannels != 1 && output->numChannels != 2)
        return false;
    // Both records are copies, so the host's own records can go away after the call.
    matchArrangement(&inputArrangement, input);
    matchArrangement(&outputArrangement, output);
    refreshPinNames();
    return true;
}

bool CAudioWrapperVST::getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output)
{
    // Both are reported, or neither: a single held record is not handed out.
    const bool held = inputArrangement != nullptr && outputArrangement != nullptr;
    *input = held ? inputArrangement : nullptr;
    *output = held ? outputArrangement : nullptr;
    return held;
}

bool CAudioWrapperVST::getEffectName(char* text)
{
    fillHostText(text, pluginName, effectNameLength);
    return true;
}

bool CAudioWrapperVST::getVendorString(char* text)
{
    fillHostText(text, vendorName, vendorTextLength);
    return true;
}

bool CAudioWrapperVST::getProductString(char* text)
{
    CDualString product(vendorName);
    product.append(" ");
    product.append(pluginName);
    fillHostText(text, product, vendorTextLength);
    return true;
}

int32 CAudioWrapperVST::getVendorVersion()
{
    // Example: version 1.2.3 packs to 0x010203, that is 66051.
    return versionMajor << 16 | versionMinor << 8 | versionPatch;
}

int32 CAudioWrapperVST::getPlugCategory()
{
    const CDualString& text = projectObject->getAttrString(CDualString("plugin-category-vst"));
    const CCategoryRow* row = categoryTable;
    // Matching is exact against the attribute text; an unset or unknown attribute falls through to
    // the sentinel's 0.
    while (row->name[0] != 0 && !text.equals(row->name))
        ++row;
    return row->value;
}

int32 CAudioWrapperVST::canDo(char* text)
{
    if (text == nullptr)
        return 0;
    if (std::strcmp(text, "hasCockosExtensions") == 0)
        return static_cast<int32>(0xBEEF0000u);
    // Only these two capability strings are answered yes; any other text gets 0, not -1.
    if (std::strcmp(text, "receiveVstMidiEvent") == 0 || std::strcmp(text, "receiveVstTimeInfo") == 0)
        return 1;
    return 0;
}

intptr CAudioWrapperVST::vendorSpecific(int32 index, intptr value, void* ptr, float opt)
{
    if (index == fourCharCode('s', 't', 'C', 'A') || index == fourCharCode('s', 't', 'C', 'a')) {
        // Wheel requests are answered 1 only when an editor exists and handles the delta carried
        // in opt.
        if (value == fourCharCode('W', 'h', 'e', 'e'))
            return vstEditor() != nullptr && vstEditor()->onWheel(opt) ? 1 : 0;
        // The host buffer is filled from the plug-in's uuid attribute; a missing buffer, or an
        // attribute that does not convert, gives 0.
        if (value == fourCharCode('F', 'U', 'I', 'D') && ptr != nullptr)
            return projectObject->getAttrString(CDualString("plugin-uuid")).toGuid(static_cast<std::uint8_t*>(ptr)) ? 1
                                                                                                                    : 0;
        return 0;
    }
    if (index != displayQuery && index != textToValueQuery)
        return 0;
    if (ptr == nullptr)
        return 0;
    char* text = static_cast<char*>(ptr);
    // value is range-checked before it is narrowed, so a large value cannot wrap onto a valid
    // index.
    CAudioExtParam* param = value >= INT32_MIN && value <= INT32_MAX ? hostParam(static_cast<int32>(value)) : nullptr;
    // An unknown parameter empties the text yet still gets the handled answer.
    if (param == nullptr) {
        text[0] = 0;
    } else if (index == displayQuery) {
        fillHostText(text, param->normalizedToText(static_cast<double>(opt)), paramTextLength);
    } else {
        char written[32];
        // The host's text is turned into a normalized value, and that number is written back as
        // decimal text over the same buffer, terminator included.
        std::snprintf(written, sizeof(written), "%f", param->textToNormalized(CDualString(text)));
        std::memcpy(text, written, std::strlen(written) + 1);
    }
    return handledAnswer;
}

} // namespace drl
