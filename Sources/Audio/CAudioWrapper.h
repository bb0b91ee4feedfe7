#pragma once
// The format-independent core of one plug-in instance; the host adapter
// derives from it and implements the host-facing operations it declares.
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
#include "Core/CBridge.h"
#include "Core/CDualString.h"
#include "Core/CInlineArray.h"
#include "Core/CTreeMap.h"

namespace drl {

class CApplicationData;
class CAudioEnv;
class CAudioExtParamList;
class CAudioParam;
class CAudioParamCollector;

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

    CAudioWrapper();
    ~CAudioWrapper() override;
    CAudioWrapper(const CAudioWrapper&) = delete;
    CAudioWrapper& operator=(const CAudioWrapper&) = delete;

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

    std::int32_t intChannelCount = 0;
    std::int32_t groupCount = 0;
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
};

} // namespace drl
