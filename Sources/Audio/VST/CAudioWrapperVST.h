#pragma once
// The VST 2.x adapter: one plug-in instance as the host sees it. It derives
// from the VST base class (the effect record, the dispatcher's routing, the
// host calls) and from the format-independent wrapper, turns host calls into
// wrapper operations and wrapper notifications into host calls, and applies
// the host quirks decided once at initialisation:
// - two channels for hosts older than 2.3, when "force-2ch" is on, and for
//   the product "Sony ACID Pro";
// - a lock that keeps processing, suspend and resume apart when
//   "vst-func-sync" (maker-wide store) is "1" or "true", and for products
//   whose name contains "WaveLab", "Samplitude" or "Tracktion";
// - windows take the key focus on a click unless the vendor is "Steinberg".
//
// The sample width of a process call follows the entry the host called:
// processReplacing hands 32-bit buffers, processDoubleReplacing 64-bit ones.
//
// audioMasterAutomate tells the host of the user's edits (it records
// automation and undo from them); the values the host itself changes
// through its chunks and program changes are no edits: while such a call
// runs, the reports of the values it moved are held back on the calling
// thread, and the host gets one audioMasterUpdateDisplay at its end when
// anything changed (its parameter writes are never reported back).
#include <cstdint>

#include "Audio/CAudioWrapper.h"
#include "Audio/VST/AudioEffectX.h"
#include "Core/CDualString.h"
#include "Core/CInlineBuffer.h"
#include "Platform/CThreadSlot.h"

namespace drl {

class CAudioExtParam;
class CAudioWrapperVSTEditor;

class CAudioWrapperVST : public vst::AudioEffectX, public CAudioWrapper {
public:
    using int32 = vst::int32;
    using intptr = vst::intptr;

    explicit CAudioWrapperVST(vst::HostCallback audioMaster);
    ~CAudioWrapperVST() override;

    // The adapter comes from the small-block allocator.
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    CErrorList* init() override;
    static void destroyFunctionSync(CCriticalSection* lock);

    // --- Entry and host notifications ------------------------------------------
    intptr dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt) override;
    void automate(int index, double normalized) override;
    void updateHostDisplay() override;
    void beginHostEdit(int hostIndex) override;
    void endHostEdit(int hostIndex) override;
    int resizeHostWindow(int width, int height) override;

    // --- Processing ---------------------------------------------------------------
    void suspend() override;
    void resume() override;
    void processReplacing(float** inputs, float** outputs, int32 frames) override;
    void processDoubleReplacing(double** inputs, double** outputs, int32 frames) override;
    int32 setProcessPrecision(int32 precision) override;
    int32 processEvents(vst::VstEvents* events) override;

    // --- Dispatcher operations ------------------------------------------------------
    void setParameter(int32 index, float value) override;
    float getParameter(int32 index) override;
    void getParameterLabel(int32 index, char* text) override;
    void getParameterDisplay(int32 index, char* text) override;
    void getParameterName(int32 index, char* text) override;
    int32 getProgram() override;
    void setProgram(int32 program) override;
    void setProgramName(char* text) override;
    void getProgramName(char* text) override;
    bool getProgramNameIndexed(int32 category, int32 index, char* text) override;
    int32 getChunk(void** data, bool isPreset) override;
    int32 setChunk(void* data, int32 size, bool isPreset) override;
    bool setSpeakerArrangement(vst::VstSpeakerArrangement* input, vst::VstSpeakerArrangement* output) override;
    bool getSpeakerArrangement(vst::VstSpeakerArrangement** input, vst::VstSpeakerArrangement** output) override;
    bool getEffectName(char* text) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32 getVendorVersion() override;
    intptr vendorSpecific(int32 index, intptr value, void* ptr, float opt) override;
    int32 canDo(char* text) override;
    int32 getPlugCategory() override;

    // Writes at most n characters of text (16-bit units keep their low byte)
    // into out, zero-fills the rest of the n and sets byte n to zero.
    static void fillHostText(char* out, const CDualString& text, int n);

    CCriticalSection* functionSync = nullptr;
    CByteBlock chunkBuffer;
    vst::VstSpeakerArrangement* inputArrangement = nullptr;
    vst::VstSpeakerArrangement* outputArrangement = nullptr;
    bool isDoublePrecision = false;
    CDualString hostProduct;
    CDualString hostVendor;
    bool isHostOffline = false;
    std::int32_t declaredInputCount = 0;
    std::int32_t declaredOutputCount = 0;

private:
    void readHostStrings();
    void applyQuirks(std::int32_t hostVersion);
    // The pin names from the input arrangement, or IN1..INn of the declared inputs.
    void refreshPinNames();
    void updateOffline();
    void readHostTime();
    // One host block; is64 tells the width of the host's samples.
    void processHostBlock(void* const* inputs, void* const* outputs, int32 frames, bool is64);
    // Queues the host's slice at the host input; with deferBlocks the blocks
    // are queued unwritten (see CAudioHostInput::writeDeferred).
    void feedSlice(void* const* inputs, std::int32_t offset, std::int32_t frames, bool is64, bool deferBlocks);
    // A slice that the run list takes as it is, its host blocks read by the
    // denormal guard alone: they are placed unwritten in the top's read nodes
    // (see CAudioHostInput::placeDeferred). False, with nothing run, otherwise.
    bool runPlacedSlice(void* const* inputs, std::int32_t offset, std::int32_t frames, bool is64);
    // The sample width flags of the wrapper and of the output terminal.
    void setSampleWidth(bool is64);
    CAudioExtParam* hostParam(int32 index) const;
    CAudioWrapperVSTEditor* vstEditor() const;
    // Held around a host call that changes values (see the top of this file).
    // The scope records on the calling thread whether the call held back a
    // report or a display update, so that host calls running on two threads
    // at once each decide their own display update. A scope opened for the
    // same adapter inside another leaves the update to the outer one.
    class CHostChangeScope {
    public:
        explicit CHostChangeScope(CAudioWrapperVST& adapter);
        ~CHostChangeScope();
        CHostChangeScope(const CHostChangeScope&) = delete;
        CHostChangeScope& operator=(const CHostChangeScope&) = delete;

        // Notes a held-back report or update when a host call that changes
        // values runs on this thread for adapter; false otherwise.
        static bool note(const CAudioWrapperVST& adapter);

    private:
        CAudioWrapperVST& adapter_;
        CHostChangeScope* outer_;
        // The scope that updates the display: this one or an outer one of the same adapter.
        CHostChangeScope* owner_;
        bool isNoted_ = false;
        // The innermost scope on this thread.
        struct InnermostTag;
        using Innermost = CThreadSlot<CHostChangeScope*, InnermostTag>;
    };
};

// Held for the lifetime of the scope when the lock exists.
class CFunctionSyncScope {
public:
    explicit CFunctionSyncScope(CCriticalSection* lock) : lock_(lock)
    {
        if (lock_ != nullptr)
            lock_->enter();
    }
    ~CFunctionSyncScope()
    {
        if (lock_ != nullptr)
            lock_->leave();
    }
    CFunctionSyncScope(const CFunctionSyncScope&) = delete;
    CFunctionSyncScope& operator=(const CFunctionSyncScope&) = delete;

private:
    CCriticalSection* lock_;
};

} // namespace drl
