#pragma once
// The format-independent core of one plug-in instance; the host adapter
// derives from it and implements the host-facing operations it declares.
//
// Built by init from the shared document: the instance tree made from the
// template that "shared::audio" names ("plugin"), the main and output
// processes, the host input that feeds the main process, and the product
// facts of "shared::project". finishInit binds the registries and runs the
// graph once; resume and suspend move the instance between active and
// suspended processing, and each rebuilds the host input's format when the
// sample rate or the channel counts changed.
//
// Held here: the numbering of the host parameters (each host parameter
// reports to this wrapper as its host bridge; the host parameter map leads
// from a runtime parameter, group and element to the host index), the
// bindings of global parameters to the settings stores, the bridge that
// refreshes the host's display after program changes made elsewhere than by
// the host, and the data provider's answers to the audio interface base.
//
// Global parameter binding: a parameter bound to a settings-store key takes
// the stored text (or its default) when bound; a change of the parameter is
// formatted under its lock and written to the store after the lock is left;
// the store tells every other binding of the key in the process, which sets
// its own parameter. Each binding ignores what it wrote or set itself, so a
// change is stored once and never written back.
#include <cstdint>

#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioInterfaceDataProvider.h"
#include "Audio/CAudioParamLockScope.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioRunPlan.h"
#include "Audio/CWiringStamp.h"
#include "Core/CBridge.h"
#include "Core/CDualString.h"
#include "Core/CInlineArray.h"
#include "Core/CDualStringList.h"
#include "Core/CTreeMap.h"
#include "Platform/CCriticalSection.h"

namespace drl {

class CApplicationData;
class CAudioEnv;
class CAudioExtParamList;
class CAudioParam;
class CAudioParamCollector;
class CAudioCCTable;
class CAudioInterfaceBase;
class CAudioParamRegistry;
class CAudioProcessBase;
class CAudioProcessDefBase;
class CModOutput;
class CModDenorm;
class CAudioVizCollector;
class CByteBlock;
class CDCDAWContext;
class CDCDAWContextObject;
class CObject;

// The source of the host's input samples: it feeds the main process's port
// 0 from outside the graph, one output channel per host input channel.
class CAudioHostInput;

class CAudioWrapper : public CAudioExtParamHostBridge, public CAudioInterfaceDataProvider {
public:
    // One parameter bound to one settings-store key.
    class CGlobalParam : public CBridge, public CAudioParamDeferredWriter {
    public:
        // Told by the store when the key was written.
        class CDataBridge : public CApplicationDataBridge<CGlobalParam> {
        public:
            void onNotify(const CBridgeMessage* message) override;
        };

        CGlobalParam();
        ~CGlobalParam() override;

        // Binds the parameter of that name to the key of the store and gives
        // it the stored text, or its default text when the store holds none.
        void bind(CAudioParamCollector* collector, const CDualString& paramName, CApplicationData* dataStore,
                  const CDualString& dataKey);
        // The parameter changed: its text is written after the lock is left.
        void onNotify(const CBridgeMessage* message) override;
        void writeDeferred(const CDualString& text) override;

        CDataBridge dataBridge;
        CAudioParam* param = nullptr;
        CApplicationData* store = nullptr;
        CDualString key;
        CDualString defaultText;

    private:
        // Sets element 0 of group 0 from the stored (or default) text; text
        // that does not read leaves the parameter alone.
        void applyStored();
    };

    // Asks the host to refresh its display when a program changes through
    // anyone but this wrapper (the adapter passes the wrapper as the sender
    // of the program changes the host asks for).
    class CProgramChangeBridge : public COwnedBridge<CAudioWrapper> {
    public:
        explicit CProgramChangeBridge(CAudioWrapper* owner) : COwnedBridge<CAudioWrapper>(owner) {}
        void onNotify(const CBridgeMessage* message) override;
    };

    // Resizes the editor when the window-size parameter changes.
    class CWinSizeParamListener : public COwnedBridge<CAudioWrapper> {
    public:
        explicit CWinSizeParamListener(CAudioWrapper* owner) : COwnedBridge<CAudioWrapper>(owner) {}
        void onNotify(const CBridgeMessage* message) override;
    };

    // Largest slice of frames the graph runs at once.
    static constexpr std::int32_t maxSliceFrames = 512;

    CAudioWrapper();
    ~CAudioWrapper() override;
    CAudioWrapper(const CAudioWrapper&) = delete;
    CAudioWrapper& operator=(const CAudioWrapper&) = delete;

    // Builds the instance from the shared document; the adapter's override
    // calls this one first. Null on success.
    virtual CErrorList* init();
    // Completes the instance once the adapter has set channel counts and pin
    // names: binds the registries, runs the graph once, ends suspended.
    void finishInit();
    CErrorList* acquirePluginCode();
    CErrorList* parseVersion();
    // Recomputes the editor size from the window-size parameter; 0 when
    // nothing was resized, else the host's answer or 1.
    int updateWindowSize();

    void resumeProcessing();
    void suspendProcessing();
    // Gives the host input a new format when the graph changed, then runs
    // the graph on one frame of silence.
    void rebuildGraph();
    // At resume, off the audio thread (CAudioWrapperSwitches.cpp): plans
    // the graph with every link and child that the switches can bring in,
    // sizes the run list's room and the engine's arena from it, and sets
    // aside in switchReserve the blocks of the children that a switch makes,
    // before planning the graph as the switches stand.
    void prepareSwitches();
    void setSampleRate(double rate);
    void setHostOffline(bool isOffline);
    void setHostBpm(double tempo);
    void setHostRecording(bool isRecording);
    virtual void onLatencyChanged();
    void clearLatencyChange();
    // Runs frames of host audio through the graph in slices of at most
    // maxSliceFrames: inputs has inputChannelCount channels, outputs
    // outputChannelCount; output the graph has not produced yet is silence.
    void processBlock(const double* const* inputs, double* const* outputs, std::int32_t frames);

    // The host state chunk: the current program ("aprs") or the bank
    // ("abnk"), optionally behind the 16 reserved bytes of the host form.
    CErrorList* saveState(CByteBlock& out, bool isProgram, bool hostChunkForm);
    // A chunk that does not read leaves the state as it was.
    CErrorList* loadState(const void* data, std::int32_t size, bool isProgram, bool hostChunkForm);

    // The host-facing operations the adapter implements.
    virtual void updateHostDisplay() = 0;
    virtual void beginHostEdit(int hostIndex) = 0;
    virtual void endHostEdit(int hostIndex) = 0;
    // Resizes the editor window; 0 = not resized.
    virtual int resizeHostWindow(int width, int height);

    // Numbers the host parameters in list order, makes this wrapper their
    // host bridge and fills the host parameter map (a later host parameter
    // on the same parameter, group and element takes the key).
    void mapHostParams(const CAudioExtParamList& list);
    // The host index of an element of a parameter, or -1.
    int findHostIndex(CAudioParam* param, int group, int element) const;
    // Appends a new, unbound global parameter binding.
    CGlobalParam* addGlobalParam();
    // Binds the product's global parameters of the parameter collector:
    // the meter times to the product store, the denormal switch to the
    // maker-wide store (and the low-pass oversampling switch, which the
    // shared document leaves undefined).
    void bindGlobalParams();

    std::int32_t getIntChannelCount() override;
    std::int32_t getGroupCount() override;
    std::int32_t getInputChannelCount() override;
    std::int32_t getOutputChannelCount() override;
    std::int32_t getSidechainChannelCount() override;
    double getSampleRate() override;
    // The host's begin and end of an edit of the host parameter exposing the
    // element, once the host is ready; nothing for an element not exposed.
    void beginParamEdit(CAudioParam* param, int group, int element) override;
    void endParamEdit(CAudioParam* param, int group, int element) override;
    // Copies the host's input pin names into the input channel labels as
    // one undo step; nothing when they are equal already.
    void importChannelLabels() override;

    CObject* rootObject = nullptr;
    CObject* projectObject = nullptr;
    CObject* pluginObject = nullptr;
    CAudioExtParamList* extParamList = nullptr;
    CAudioParamRegistry* paramRegistry = nullptr;
    std::uint32_t uniqueId = 0;
    std::int32_t intChannelCount = 0;
    std::int32_t groupCount = 0;
    std::int32_t versionMajor = 0;
    std::int32_t versionMinor = 0;
    std::int32_t versionPatch = 0;
    bool forceTwoChannels = false;
    bool isLatencyChangeRequested = true;
    bool isVizAlwaysActive = false;
    CDCDAWContext* engine = nullptr;
    // Owned; feeds the main process's port 0.
    CAudioHostInput* hostInput = nullptr;
    bool isGraphChanged = false;
    CDualStringList pinNames;
    CCriticalSection pinNameLock;
    CAudioInterfaceBase* interfaceBase = nullptr;
    CDCDAWContextObject* dcdawContext = nullptr;
    CAudioVizCollector* vizCollector = nullptr;
    CDualString pluginName;
    CDualString vendorName;
    CAudioProcessDefBase* mainDef = nullptr;
    CDualString mainName;
    CAudioProcessBase* mainProcess = nullptr;
    CAudioProcessDefBase* outputDef = nullptr;
    CDualString outputName;
    CAudioProcessBase* outputProcess = nullptr;
    CModOutput* outputModule = nullptr;
    // Runs the main process's steady slices without the per-step bookkeeping.
    CAudioRunPlan runPlan;
    // The blocks that rebuilds on the audio thread take for the children a
    // switch brings in (prepareSwitches fills it; the processes' context
    // names it, and a container attaches it for a rebuild's step).
    CBlockReserve switchReserve;
    CAudioCCTable* ccTable = nullptr;
    bool isInput64 = false;
    bool isOutput64 = false;
    bool isLatencyChangeAcknowledged = false;
    std::int32_t rtOversamplingMode = 0;
    std::int32_t oversamplingLevel = 1;
    std::int32_t lastHostOversamplingMode = 0;
    double lastHostTempo = -1.0;
    bool lastRecording = false;
    bool useHostTempo = false;
    bool useHostRecording = false;
    bool isOffline = false;
    CAudioParam* hostOversamplingModeParam = nullptr;
    CAudioParam* hostOfflineParam = nullptr;
    CAudioParam* hostLatencyChangeParam = nullptr;
    CAudioParam* hostBpmParam = nullptr;
    CAudioParam* hostRecParam = nullptr;
    CAudioParam* bypassEnableParam = nullptr;
    CAudioParam* mainWindowSizeParam = nullptr;
    std::int32_t windowWidth = 0;
    std::int32_t windowHeight = 0;
    bool useWindowResizing = false;
    CWinSizeParamListener* winSizeListener = nullptr;
    CAudioProcessContext processContext;
    // Read under the audio environment's lock.
    std::int32_t inputChannelCount = 1;
    std::int32_t outputChannelCount = 1;
    std::int32_t sidechainChannelCount = 0;
    bool isHostReady = false;
    CAudioEnv* audioEnv = nullptr;
    CAudioParamCollector* paramCollector = nullptr;
    // Parameter, then (element << 8 | group), to host index.
    CTreeMap<CAudioParam*, CTreeMap<std::int32_t, std::int32_t>> hostParamMap;
    COwningArray<CGlobalParam, 4> globalParams;
    CProgramChangeBridge programChangeBridge;

private:
    CErrorList* findInstanceObjects();
    CErrorList* createProcesses();
    void readWindowSize();
    void updateHostOversamplingMode(std::int32_t mode);
    // Element 0 of group 0 of a real-valued parameter, from this wrapper's
    // host facts: immediate at the running time, or queued for the next block.
    void setHostFact(CAudioParam* param, double value, bool immediate);
    // Pulls every step the output terminal has; copies up to frames samples
    // per channel into outputs from offset (none when outputs is null).
    std::int32_t pullOutput(double* const* outputs, std::int32_t offset, std::int32_t frames);
    void runSlice(const double* const* inputs, double* const* outputs, std::int32_t offset, std::int32_t frames);
    // Has every container plan again in mode and runs the graph on one frame of silence.
    void planSwitches(CAudioProcessContext::PlanMode mode);
    // Gives the engine the blocks that the graph as planned can hold at once (CAudioWrapperSwitches.cpp).
    void reserveEngineBlocks();

protected:
    // One slice of the main process: from the planned run list when the slice
    // is steady; host blocks still deferred are widened before stepping.
    void runMainProcess();
    // Queues the host's slice at the host input (see runSlice).
    void feedHostSlice(const double* const* inputs, std::int32_t offset, std::int32_t frames);
    // The denormal guard that alone reads the host's input: the host input's
    // one target is the main process, whose input port forwards only to the
    // guard, every channel from one source and the guard without input
    // delays. Null otherwise.
    // Found again only after the engine's wiring changed.
    CModDenorm* soleInputGuard()
    {
        if (!inputGuardWiring.holds(engine->wiringChanges))
            findInputGuard();
        return inputGuard;
    }
    void findInputGuard();
    CModDenorm* findSoleInputGuard() const;
    CModDenorm* inputGuard = nullptr;
    CWiringStamp inputGuardWiring;
};

// Element 0 of group 0 of a real-valued parameter, under its own lock; the
// notifications the set defers are delivered after the lock is left. Source
// null means the parameter itself.
void setRealValue(CAudioParam* param, double value, bool immediate, double time, const void* source);

} // namespace drl
