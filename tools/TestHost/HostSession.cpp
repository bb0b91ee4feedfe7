/*
 * Runs a check session on a loaded VST effect, printing each observation and counting failed
 * checks, and returns that count. The order follows what hosts do: identity and scanner queries
 * before effOpen, then rate and block size, parameter and program lists, the editor's rectangle,
 * events and a stereo arrangement, a suspend and two resumes, processing in 32 and 64 bits,
 * parameter and program changes, chunk round trips when the effect keeps chunks, a last processing
 * pass, suspend and unload. Steps that change parameters or the program set the old values back,
 * so the checks after them start from the same state.
 */
#include "HostSession.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CBlockBuffers.h"
#include "CVstHost.h"

namespace drl {

using namespace vst;

namespace {

// The block size announced with effSetBlockSize and the buffers' capacity; no block processed here
// is longer.
constexpr int sessionBlock = 512;

// Counts and prints the checks of a session.
class CChecks {
public:
    // printf-style, with a line break added after each note.
    void note(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        std::vprintf(format, args);
        va_end(args);
        std::printf("\n");
    }
    // Returns ok so that a caller can skip what depends on it, as chunkRoundTrip and checkEditor
    // do.
    bool check(bool ok, const char* what)
    {
        if (!ok) {
            ++failed;
            std::printf("FAILED: %s\n", what);
        }
        return ok;
    }
    int failed = 0;
};

// Asked through effCanDo while scanning; only non-zero answers are printed.
const char* const scannerCanDos[] = {"sendVstEvents",      "sendVstMidiEvent",    "sendVstTimeInfo",
                                     "receiveVstEvents",   "receiveVstMidiEvent", "receiveVstTimeInfo",
                                     "offline",            "plugAsChannelInsert", "plugAsSend",
                                     "mixDryWet",          "midiProgramNames",    "bypass",
                                     "hasCockosExtensions"};

void printIdentity(CVstHost& host, CChecks& checks)
{
    const AEffect* e = host.effect();
    // The unique id's four bytes as characters, the most significant first, terminated: 0x41424344
    // prints as "ABCD".
    const char id[5] = {char(e->uniqueID >> 24), char(e->uniqueID >> 16), char(e->uniqueID >> 8), char(e->uniqueID),
                        0};
    checks.note("effect: id '%s' (%d), version %d, %d programs, %d parameters, %d in, %d out, flags 0x%x, delay %d",
                id, e->uniqueID, e->version, e->numPrograms, e->numParams, e->numInputs, e->numOutputs, e->flags,
                e->initialDelay);
    checks.check(e->numParams >= 0 && e->numPrograms >= 0 && e->numInputs >= 0 && e->numOutputs >= 0,
                 "counts in the record are not negative");
}

// What scanners ask before opening and resuming (Qtractor asks the category
// before effOpen): nothing here may crash.
void scan(CVstHost& host, CChecks& checks)
{
    const intptr category = host.dispatch(effGetPlugCategory);
    const CDualString name = host.text(effGetEffectName, 0, kVstMaxEffectNameLen);
    const CDualString vendor = host.text(effGetVendorString, 0, kVstMaxVendorStrLen);
    const CDualString product = host.text(effGetProductString, 0, kVstMaxProductStrLen);
    checks.note("scan: name \"%s\", vendor \"%s\", product \"%s\", vendor version 0x%x, category %d",
                name.narrowData(), vendor.narrowData(), product.narrowData(),
                static_cast<int>(host.dispatch(effGetVendorVersion)), static_cast<int>(category));
    // A length below the maximum leaves room for the terminating zero in the plug-in's buffer.
    checks.check(name.length() < kVstMaxEffectNameLen, "effect name fits its 32-byte buffer");
    checks.check(vendor.length() < kVstMaxVendorStrLen, "vendor string fits its 64-byte buffer");
    checks.check(product.length() < kVstMaxProductStrLen, "product string fits its 64-byte buffer");
    for (const char* canDo : scannerCanDos) {
        // Copied into a writable buffer because effCanDo's pointer argument is not const.
        char text[64];
        std::strncpy(text, canDo, sizeof(text) - 1);
        text[sizeof(text) - 1] = 0;
        const intptr answer = host.dispatch(effCanDo, 0, 0, text);
        if (answer != 0)
            checks.note("scan: canDo %s -> %lld", canDo, static_cast<long long>(answer));
    }
    checks.note("scan: VST version %d", static_cast<int>(host.dispatch(effGetVstVersion)));
}

void listParameters(CVstHost& host, CChecks& checks)
{
    AEffect* e = host.effect();
    for (int32 i = 0; i < e->numParams; ++i) {
        const CDualString name = host.text(effGetParamName, i, kVstMaxParamStrLen);
        const CDualString label = host.text(effGetParamLabel, i, kVstMaxParamStrLen);
        const CDualString display = host.text(effGetParamDisplay, i, kVstMaxParamStrLen);
        const float value = e->getParameter(e, i);
        checks.note("parameter %d: \"%s\" = %.6f (\"%s\" \"%s\"), automatable %d", i, name.narrowData(), value,
                    display.narrowData(), label.narrowData(), static_cast<int>(host.dispatch(effCanBeAutomated, i)));
        checks.check(name.length() < kVstMaxParamStrLen && label.length() < kVstMaxParamStrLen &&
                         display.length() < kVstMaxParamStrLen,
                     "parameter texts fit their 8-byte buffers");
        checks.check(value >= 0.0f && value <= 1.0f, "parameter value lies in 0..1");
    }
    // Indices outside the list answer 0 and change nothing.
    checks.check(e->getParameter(e, -1) == 0.0f && e->getParameter(e, e->numParams) == 0.0f,
                 "getParameter outside the list answers 0");
    // Out-of-range writes are made only to see that nothing crashes; their result is not checked.
    e->setParameter(e, -1, 0.5f);
    e->setParameter(e, e->numParams, 0.5f);
    checks.check(host.text(effGetParamName, e->numParams, kVstMaxParamStrLen).length() < kVstMaxParamStrLen,
                 "name of a parameter outside the list fits its buffer");
}

void listPrograms(CVstHost& host, CChecks& checks)
{
    AEffect* e = host.effect();
    for (int32 p = 0; p < e->numPrograms; ++p) {
        char name[256];
        // Filled with '#' and cut at the name limit, so a plug-in that writes nothing leaves a
        // string of exactly the limit's length and fails the check, while one that writes past it
        // shows a longer length; the 256 bytes give that overrun room.
        std::memset(name, '#', sizeof(name) - 1);
        name[sizeof(name) - 1] = 0;
        name[kVstMaxProgNameLen] = 0;
        const intptr answer = host.dispatch(effGetProgramNameIndexed, p, 0, name);
        checks.note("program %d: \"%s\" (answer %d)", p, name, static_cast<int>(answer));
        checks.check(std::strlen(name) < kVstMaxProgNameLen, "program name fits its 24-byte buffer");
    }
    const CDualString current = host.text(effGetProgramName, 0, kVstMaxProgNameLen);
    checks.note("current program %d: \"%s\"", static_cast<int>(host.dispatch(effGetProgram)), current.narrowData());
}

void fillSignal(CBlockBuffers& buffers, int frames, int start)
{
    // A sine per channel whose frequency grows with the channel number; start keeps the phase
    // running across blocks.
    for (int c = 0; c < buffers.inputCount(); ++c)
        for (int i = 0; i < frames; ++i)
            buffers.setInput(c, i, 0.5 * std::sin(0.05 * (c + 1) * (start + i)));
}

// Blocks of the full size, a short one and an empty one.
void processBlocks(CVstHost& host, CChecks& checks, bool doublePrecision)
{
    CBlockBuffers buffers;
    buffers.setup(host.inputChannels(), host.outputChannels(), sessionBlock);
    // Full, short and empty blocks in turn: 512 + 512 + 100 + 0 + 512 gives 1636 frames in all.
    const int sizes[] = {sessionBlock, sessionBlock, 100, 0, sessionBlock};
    int start = 0;
    bool finite = true;
    for (int frames : sizes) {
        fillSignal(buffers, frames, start);
        buffers.process(host, frames, doublePrecision);
        // Only the frames of the current block are checked for finite values.
        finite = finite && buffers.outputsFinite(frames);
        start += frames;
    }
    // The three samples come from the last block, which is a full one.
    checks.note("processed %d frames in %s-bit blocks; output[0][0..2] = %.6f %.6f %.6f", start,
                doublePrecision ? "64" : "32", buffers.outputCount() ? buffers.output(0, 0) : 0.0,
                buffers.outputCount() ? buffers.output(0, 1) : 0.0, buffers.outputCount() ? buffers.output(0, 2) : 0.0);
    checks.check(finite, "the plug-in writes every output sample with a finite number");
}

// Hosts hand an event list before every block once a plug-in takes MIDI:
// an empty one and one with a note on; a stereo speaker arrangement is
// offered before resume (when accepted, processing hands two channels).
// The answers are only reported.
void sendEventsAndArrangement(CVstHost& host, CChecks& checks)
{
    // A note-on on MIDI channel 1 for note 60 at velocity 100, ten frames into the block.
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof(VstMidiEvent);
    note.deltaFrames = 10;
    note.midiData[0] = static_cast<char>(0x90);
    note.midiData[1] = 0x3C;
    note.midiData[2] = 0x64;
    VstEvents list{};
    // The list starts zeroed, so the first call hands an empty list.
    const intptr empty = host.dispatch(effProcessEvents, 0, 0, &list);
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&note);
    const intptr one = host.dispatch(effProcessEvents, 0, 0, &list);

    const bool accepted = host.offerArrangement(2, 2);
    VstSpeakerArrangement* heldInput = nullptr;
    VstSpeakerArrangement* heldOutput = nullptr;
    // The value carries the address of the input pointer and ptr that of the output pointer; a
    // plug-in that answers fills both.
    const intptr held =
        host.dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<intptr>(&heldInput), &heldOutput);
    checks.note("events: empty list %d, one note %d; stereo arrangement: set %d, get %d (%d in, %d out)",
                static_cast<int>(empty), static_cast<int>(one), accepted ? 1 : 0, static_cast<int>(held),
                heldInput ? heldInput->numChannels : -1, heldOutput ? heldOutput->numChannels : -1);
    // An answer of 0 means the plug-in holds no arrangement, so null pointers are allowed then.
    checks.check(held == 0 || (heldInput && heldOutput), "held arrangements are handed out");
}

void processBothWidths(CVstHost& host, CChecks& checks)
{
    // Leaves the effect resumed at 32-bit precision whether or not the 64-bit pass ran.
    host.dispatch(effMainsChanged, 0, 1);
    processBlocks(host, checks, false);
    if (host.hasFlag(effFlagsCanDoubleReplacing)) {
        // Precision is only changed while suspended, hence the suspend before each switch and the
        // resume after.
        host.dispatch(effMainsChanged, 0, 0);
        checks.check(host.dispatch(effSetProcessPrecision, 0, kVstProcessPrecision64) == 1,
                     "64-bit precision is accepted");
        host.dispatch(effMainsChanged, 0, 1);
        processBlocks(host, checks, true);
        host.dispatch(effMainsChanged, 0, 0);
        host.dispatch(effSetProcessPrecision, 0, kVstProcessPrecision32);
        host.dispatch(effMainsChanged, 0, 1);
    }
}

// Each parameter is set to 0.25, read back with its display text and set back to its old value,
// which must read back exactly.
void setParameters(CVstHost& host, CChecks& checks)
{
    AEffect* e = host.effect();
    // The host's record of callbacks starts empty here.
    host.calls.clear();
    for (int32 i = 0; i < e->numParams; ++i) {
        const float old = e->getParameter(e, i);
        e->setParameter(e, i, 0.25f);
        const float set = e->getParameter(e, i);
        const CDualString display = host.text(effGetParamDisplay, i, kVstMaxParamStrLen);
        e->setParameter(e, i, old);
        checks.note("parameter %d set to 0.25: reads %.6f (\"%s\")", i, set, display.narrowData());
        checks.check(set >= 0.0f && set <= 1.0f, "a set parameter reads back in 0..1");
        checks.check(e->getParameter(e, i) == old, "setting a parameter to the value read restores it");
    }
}

// Each program is set between effBeginSetProgram and effEndSetProgram, as hosts do; numbers
// numPrograms and -1 must leave the current program alone. The callbacks counted are those
// recorded since the clear, and the first program is set back at the end.
void changePrograms(CVstHost& host, CChecks& checks)
{
    AEffect* e = host.effect();
    const intptr original = host.dispatch(effGetProgram);
    host.calls.clear();
    for (int32 p = 0; p < e->numPrograms; ++p) {
        host.dispatch(effBeginSetProgram);
        host.dispatch(effSetProgram, 0, p);
        host.dispatch(effEndSetProgram);
        checks.check(host.dispatch(effGetProgram) == p, "the program set is the current program");
    }
    const intptr before = host.dispatch(effGetProgram);
    host.dispatch(effSetProgram, 0, e->numPrograms);
    host.dispatch(effSetProgram, 0, -1);
    checks.check(host.dispatch(effGetProgram) == before, "a program number out of range changes nothing");
    const int begins = host.countCalls(audioMasterBeginEdit);
    const int ends = host.countCalls(audioMasterEndEdit);
    checks.note("program changes: %d automate, %d begin edit, %d end edit, %d display updates",
                host.countCalls(audioMasterAutomate), begins, ends, host.countCalls(audioMasterUpdateDisplay));
    checks.check(begins == ends, "every begin edit has its end edit");
    host.dispatch(effSetProgram, 0, original);
}

// values needs one entry per parameter, in index order, as currentValues gives.
bool sameValues(CVstHost& host, const CInlineArray<float, 8>& values)
{
    AEffect* e = host.effect();
    for (int32 i = 0; i < e->numParams; ++i)
        if (e->getParameter(e, i) != values[i])
            return false;
    return true;
}

CInlineArray<float, 8> currentValues(CVstHost& host)
{
    AEffect* e = host.effect();
    CInlineArray<float, 8> values;
    for (int32 i = 0; i < e->numParams; ++i)
        values.append(e->getParameter(e, i));
    return values;
}

// Save, change every parameter, restore: the parameters the chunk carries
// come back (one that stays at its changed value is not part of the state,
// as a bypass switch may be), and the chunk's bytes come back. A damaged
// chunk is refused and changes nothing.
void chunkRoundTrip(CVstHost& host, CChecks& checks, bool preset)
{
    AEffect* e = host.effect();
    const int32 index = preset ? 1 : 0;
    void* data = nullptr;
    const intptr size = host.dispatch(effGetChunk, index, 0, &data);
    checks.note("%s chunk: %lld bytes", preset ? "program" : "bank", static_cast<long long>(size));
    if (!checks.check(size > 0 && size < 0x7FFFFFFF && data, "the chunk has bytes"))
        return;
    // A copy, since the bytes behind data belong to the plug-in and another effGetChunk may change
    // them.
    CInlineArray<std::uint8_t, 1> saved;
    saved.resize(static_cast<int>(size));
    std::memcpy(saved.data(), data, static_cast<std::size_t>(size));
    const CInlineArray<float, 8> values = currentValues(host);

    CInlineArray<float, 8> changed;
    for (int32 i = 0; i < e->numParams; ++i) {
        // Each value moves to the other side of 0.5: 0.7 becomes 0.1 and 0.3 becomes 0.9, so every
        // parameter differs from its saved value.
        e->setParameter(e, i, values[i] > 0.5f ? 0.1f : 0.9f);
        changed.append(e->getParameter(e, i));
    }
    checks.check(host.dispatch(effSetChunk, index, size, saved.data()) == 1, "the saved chunk is taken back");
    int restored = 0;
    bool consistent = true;
    // A parameter counts as restored when it equals the saved value; any other value than the
    // saved or the changed one breaks consistency.
    for (int32 i = 0; i < e->numParams; ++i) {
        const float now = e->getParameter(e, i);
        restored += now == values[i] ? 1 : 0;
        consistent = consistent && (now == values[i] || now == changed[i]);
    }
    checks.note("%s chunk restored %d of %d parameters", preset ? "program" : "bank", restored, e->numParams);
    checks.check(consistent && (e->numParams == 0 || restored > 0), "the parameters come back with the chunk");
    const intptr again = host.dispatch(effGetChunk, index, 0, &data);
    checks.check(again == size && data && std::memcmp(data, saved.data(), static_cast<std::size_t>(size)) == 0,
                 "the chunk saved again has the same bytes");

    // Damaged: cut short, and every byte inverted.
    const CInlineArray<float, 8> loaded = currentValues(host);
    // The refused chunks are compared with loaded, the values after the good restore, not with
    // values.
    checks.check(host.dispatch(effSetChunk, index, size - 1, saved.data()) == 0, "a truncated chunk is refused");
    for (std::uint8_t& byte : saved)
        byte = static_cast<std::uint8_t>(~byte);
    checks.check(host.dispatch(effSetChunk, index, size, saved.data()) == 0, "a damaged chunk is refused");
    checks.check(sameValues(host, loaded), "refused chunks change no parameter");
    // Sets the values read before the round trip back one by one, whatever the chunks did.
    for (int32 i = 0; i < e->numParams; ++i)
        e->setParameter(e, i, values[i]);
}

void checkEditor(CVstHost& host, CChecks& checks)
{
    // Only for effects that have an editor; a non-zero answer must come with a rectangle, whose
    // size is then printed.
    if (!host.hasFlag(effFlagsHasEditor))
        return;
    ERect* rect = nullptr;
    const intptr answer = host.dispatch(effEditGetRect, 0, 0, &rect);
    if (checks.check(answer == 0 || rect, "an editor rectangle is given when answered"))
        checks.note("editor: answer %d, %d x %d", static_cast<int>(answer), rect ? rect->right - rect->left : 0,
                    rect ? rect->bottom - rect->top : 0);
}

} // namespace

int runHostSession(CVstHost& host)
{
    CChecks checks;
    printIdentity(host, checks);
    scan(host, checks);
    // Opened only after the scanner queries, then given the time info's rate and the session block
    // size.
    host.dispatch(effOpen);
    host.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(host.timeInfo.sampleRate));
    host.dispatch(effSetBlockSize, 0, sessionBlock);
    listParameters(host, checks);
    listPrograms(host, checks);
    checkEditor(host, checks);
    sendEventsAndArrangement(host, checks);
    // Hosts suspend before they ever resume (scanners) and resume twice.
    host.dispatch(effMainsChanged, 0, 0);
    host.dispatch(effMainsChanged, 0, 1);
    processBothWidths(host, checks);
    setParameters(host, checks);
    changePrograms(host, checks);
    if (host.hasFlag(effFlagsProgramChunks)) {
        chunkRoundTrip(host, checks, false);
        chunkRoundTrip(host, checks, true);
    }
    // One more pass after all the state changes, to see the effect still processes finite samples.
    processBlocks(host, checks, false);
    host.dispatch(effMainsChanged, 0, 0);
    host.unload();
    // The return value is the number of failed checks, 0 when all passed.
    checks.note("session: %s (%d failed checks)", checks.failed ? "FAILED" : "ok", checks.failed);
    return checks.failed;
}

} // namespace drl
