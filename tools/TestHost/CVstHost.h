#pragma once
// The test host's side of one loaded VST 2.x plug-in: loads the library,
// calls VSTPluginMain with a scripted host callback and wraps the record's
// calls. The callback answers like a real host (version 2400, vendor and
// product strings, time information advanced by the processed frames, the
// process level set by the caller) and records automate, begin-edit and
// end-edit calls and the other requests it receives.
#include <cstdint>

#include "Audio/VST/VstAbi.h"
#include "Core/CCheckedObject.h"
#include "Core/CDualString.h"
#include "Core/CErrorList.h"
#include "Core/CInlineArray.h"
#include "Platform/CDynamicLibrary.h"

namespace drl {

class CVstHost : public CCheckedObject {
public:
    // One recorded host call of the plug-in.
    struct CHostCall {
        vst::int32 opcode;
        vst::int32 index;
        float opt;
    };

    static constexpr const char* vendorString = "Tarvelo";
    static constexpr const char* productString = "Miravel Test Host";

    CVstHost();
    ~CVstHost();

    // path: UTF-8. Loads the library and creates the plug-in; an error when
    // the library, its entry or a valid effect record is missing.
    CErrorList* load(const char* path);
    // Closes the plug-in (effClose) and unloads the library.
    void unload();

    vst::AEffect* effect() const { return mEffect; }
    // Whether the last load reached VSTPluginMain, which answered null.
    bool entryAnsweredNull() const { return mEntryAnsweredNull; }
    vst::intptr dispatch(vst::int32 opcode, vst::int32 index = 0, vst::intptr value = 0, void* ptr = nullptr,
                         float opt = 0.0f);
    // A text answer of the dispatcher; size is the buffer the host gives.
    CDualString text(vst::int32 opcode, vst::int32 index, int size);
    bool hasFlag(vst::int32 flag) const { return mEffect && (mEffect->flags & flag) != 0; }

    // Offers speaker arrangements of that many channels (mono, stereo or
    // user-defined, speakers named L, R or by number); when the plug-in
    // accepts, later process calls hand that many channels.
    bool offerArrangement(vst::int32 inputs, vst::int32 outputs);
    // Channels a process call hands: those of the accepted arrangement, else
    // the record's counts.
    vst::int32 inputChannels() const;
    vst::int32 outputChannels() const;

    // Host state the callback answers with.
    vst::intptr version = vst::kVstVersion;
    vst::int32 processLevel = vst::kVstProcessLevelRealtime;
    vst::VstTimeInfo timeInfo;
    // Frames processed so far: the time information's position.
    void advance(vst::int32 frames);
    // The last editor size the plug-in asked for (audioMasterSizeWindow);
    // 0 while none.
    vst::int32 requestedWidth = 0;
    vst::int32 requestedHeight = 0;

    // Calls received from the plug-in since the last clear, in order.
    CInlineArray<CHostCall, 16> calls;
    int countCalls(vst::int32 opcode) const;

private:
    static vst::intptr callback(vst::AEffect* effect, vst::int32 opcode, vst::int32 index, vst::intptr value,
                                void* ptr, float opt);
    vst::intptr answer(vst::int32 opcode, vst::int32 index, vst::intptr value, void* ptr, float opt);

    CDynamicLibrary mLibrary;
    vst::AEffect* mEffect = nullptr;
    bool mEntryAnsweredNull = false;
    vst::int32 mArrangedInputs = -1;
    vst::int32 mArrangedOutputs = -1;
};

} // namespace drl
