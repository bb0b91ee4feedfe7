// The VST adapter's construction, initialisation with the host quirks,
// destruction, floating-point guard of the dispatcher, and the wrapper's
// notifications passed on to the host.
#include "Audio/VST/CAudioWrapperVST.h"

#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Core/CApplicationData.h"
#include "Core/CErrorList.h"
#include "Core/CFloatControlGuard.h"
#include "UI/CWindowClass.h"

namespace drl {

using namespace vst;

CAudioWrapperVST::CAudioWrapperVST(HostCallback audioMaster) : AudioEffectX(audioMaster, 1, 1) {}

// Teardown order: the editor window is closed, then both arrangement records are freed through the
// allocator that made them, then the optional function lock is deleted.
CAudioWrapperVST::~CAudioWrapperVST()
{
    if (editor != nullptr)
        editor->close();
    deallocateArrangement(&inputArrangement);
    deallocateArrangement(&outputArrangement);
    if (functionSync != nullptr)
        destroyFunctionSync(functionSync);
    // Nulling the member keeps any later check of functionSync from seeing a deleted lock.
    functionSync = nullptr;
}

void CAudioWrapperVST::destroyFunctionSync(CCriticalSection* lock)
{
    delete lock;
}

// A failure of the format-independent init is wrapped with this location and returned before any
// VST state is set.
CErrorList* CAudioWrapperVST::init()
{
    if (CErrorList* errors = CAudioWrapper::init())
        return addError(errors, DRL_HERE, emptyString, emptyString);
    const std::int32_t hostVersion = getMasterVersion();
    // The host strings must be read before applyQuirks, which matches on the product and vendor
    // names.
    readHostStrings();
    isDoublePrecision = false;
    applyQuirks(hostVersion);
    setUniqueID(static_cast<int32>(uniqueId));
    numPrograms = paramRegistry->getProgramCount();
    numParams = extParamList->params.count();
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    programsAreChunks(true);
    canProcessReplacing(true);
    canDoubleReplacing(true);
    // The two-channel quirk overrides the wrapper's channel count before it is copied to the
    // declared input and output counts.
    if (forceTwoChannels)
        intChannelCount = 2;
    declaredInputCount = intChannelCount;
    setNumInputs(declaredInputCount);
    declaredOutputCount = intChannelCount;
    setNumOutputs(declaredOutputCount);
    // Must follow the declared counts: with no arrangement held, the pin names are IN1..INn of
    // declaredInputCount.
    refreshPinNames();
    finishInit();
    // The editor is attached last, once sizes and parameter counts are final.
    setEditor(new CAudioWrapperVSTEditor(this, windowWidth, windowHeight, rootObject));
    return nullptr;
}

void CAudioWrapperVST::readHostStrings()
{
    char text[kVstMaxVendorStrLen + 1] = {};
    if (getHostProductString(text))
        hostProduct.assign(text);
    if (getHostVendorString(text))
        hostVendor.assign(text);
}

void CAudioWrapperVST::applyQuirks(std::int32_t hostVersion)
{
    // hostVersion is the host's master version; anything below 2300 is treated as an old host.
    if (hostVersion < 2300 || hostProduct.equals("Sony ACID Pro"))
        forceTwoChannels = true;
    const CDualString funcSync = globalData.readString(CDualString("vst-func-sync"), CDualString("0"));
    bool useFunctionSync = funcSync.equals("1") || funcSync.equals("true");
    for (const char* product : {"*WaveLab*", "*Samplitude*", "*Tracktion*"})
        useFunctionSync = useFunctionSync || hostProduct.matchWildcard(CDualString(product), 0, 0);
    if (useFunctionSync) {
        // A lock left by an earlier init is deleted before its replacement, so repeated init does
        // not leak.
        if (functionSync != nullptr)
            destroyFunctionSync(functionSync);
        functionSync = new CCriticalSection(4000);
    }
    // Click focus stays on for every vendor but the one named.
    clickFocusEnabled = !hostVendor.equals("Steinberg");
}

void CAudioWrapperVST::refreshPinNames()
{
    // pinNameLock is held while pinNames is resized and rewritten, so readers never see a
    // half-built list.
    CCriticalSectionLock held(pinNameLock);
    const int count = inputArrangement != nullptr ? inputArrangement->numChannels : declaredInputCount;
    pinNames.resize(count);
    for (int i = 0; i < count; ++i) {
        CDualString name;
        if (inputArrangement != nullptr) {
            const char* speaker = inputArrangement->speakers[i].name;
            // A speaker name can fill its whole field with no terminator, so it is copied into a
            // buffer one byte longer that ends in zero.
            char terminated[sizeof(inputArrangement->speakers[0].name) + 1] = {};
            for (std::size_t k = 0; k < sizeof(terminated) - 1 && speaker[k] != 0; ++k)
                terminated[k] = speaker[k];
            name.assign(terminated);
        } else {
            name.assign("IN");
            // Example: with no arrangement and two declared inputs the names are IN1 and IN2.
            name.append(CDualString::fromInt(i + 1, 0, 10));
        }
        *pinNames[i] = name;
    }
}

intptr CAudioWrapperVST::dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt)
{
    // The guard spans the whole routed call, so every dispatcher operation runs under it.
    CFloatControlGuard guard;
    return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
}

void CAudioWrapperVST::automate(int index, double normalized)
{
    // Reports are dropped until the host is ready.
    if (!isHostReady)
        return;
    // Inside a host change scope for this adapter the report is only noted and becomes one display
    // update when the scope ends; outside one it goes to the host as audioMasterAutomate.
    if (!CHostChangeScope::note(*this))
        callHost(audioMasterAutomate, index, 0, nullptr, static_cast<float>(normalized));
}

void CAudioWrapperVST::updateHostDisplay()
{
    // Same rule as automate: inside a host change scope the update is deferred to the owning
    // scope's end.
    if (!CHostChangeScope::note(*this))
        updateDisplay();
}

CAudioWrapperVST::CHostChangeScope::CHostChangeScope(CAudioWrapperVST& adapter)
    : adapter_(adapter), outer_(Innermost::get()),
      owner_(outer_ != nullptr && &outer_->adapter_ == &adapter ? outer_->owner_ : this)
{
    Innermost::set(this);
}

CAudioWrapperVST::CHostChangeScope::~CHostChangeScope()
{
    // The outer scope is restored before the update is sent, so the updateDisplay call runs with
    // this scope no longer innermost.
    Innermost::set(outer_);
    // Example: setChunk opens scope A and setProgram inside it opens B for the same adapter, so
    // B's owner is A. A note during B marks A, B's end sends nothing, and A's end sends one
    // updateDisplay.
    if (owner_ == this && isNoted_)
        adapter_.updateDisplay();
}

bool CAudioWrapperVST::CHostChangeScope::note(const CAudioWrapperVST& adapter)
{
    CHostChangeScope* const innermost = Innermost::get();
    // Only the innermost scope counts: if it belongs to another adapter, the note fails even when
    // an outer scope for this adapter exists.
    if (innermost == nullptr || &innermost->adapter_ != &adapter)
        return false;
    innermost->owner_->isNoted_ = true;
    return true;
}

void CAudioWrapperVST::beginHostEdit(int hostIndex)
{
    beginEdit(hostIndex);
}

void CAudioWrapperVST::endHostEdit(int hostIndex)
{
    endEdit(hostIndex);
}

int CAudioWrapperVST::resizeHostWindow(int width, int height)
{
    CAudioWrapperVSTEditor* own = vstEditor();
    // With no editor there is no window to resize, and the request is still answered 1.
    if (own == nullptr)
        return 1;
    // The editor is resized before the host is asked, and the answer reflects only the host's
    // reply.
    own->setSize(width, height);
    return sizeWindow(width, height) ? 1 : 0;
}

CAudioWrapperVSTEditor* CAudioWrapperVST::vstEditor() const
{
    return static_cast<CAudioWrapperVSTEditor*>(editor);
}

} // namespace drl
