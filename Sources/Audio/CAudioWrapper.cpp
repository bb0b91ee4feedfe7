/*
 * Numbers the host parameters and looks up their host indices, binds the global parameters,
 * answers the interface base's channel and sample-rate queries, and refreshes the host after
 * program changes. mapHostParams fills hostParamMap, and findHostIndex reads it so that
 * beginParamEdit and endParamEdit can pass edits to the adapter.
 */
#include "Audio/CAudioWrapper.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParamList.h"
#include "Core/CApplicationData.h"

namespace drl {

namespace {

// One row per global parameter: the parameter's name, whether its key lives in the maker-wide
// store, and the store key.
struct CGlobalBinding {
    const char* paramName;
    bool makerWide;
    const char* key;
};

constexpr CGlobalBinding globalBindings[] = {
    {"plugin.modMain.lp-oversampling-enable", false, "lp-oversampling-enable"},
    {"plugin.modMain.meter-rmstime", false, "integration-time"},
    {"plugin.modMain.meter-releasetime", false, "release-time"},
    {"plugin.modMain.meter-peaktime", false, "peak-level-hold-time"},
    {"plugin.modMain.denorm-enable", true, "denorm-enable"},
};

// Puts the element above the low 8 bits, which hold the group: group 2 and element 3 give 3 << 8 |
// 2 = 770. Keys stay distinct while the group is within 0 to 255.
std::int32_t hostParamKey(int group, int element)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(element) << 8 | static_cast<std::uint32_t>(group));
}

} // namespace

CAudioWrapper::CAudioWrapper() : programChangeBridge(this) {}

int CAudioWrapper::resizeHostWindow(int, int)
{
    // The default for adapters that cannot resize the editor; 0 means not resized.
    return 0;
}

void CAudioWrapper::mapHostParams(const CAudioExtParamList& list)
{
    for (int i = 0; i < list.params.count(); ++i) {
        CAudioExtParam* extParam = list.params[i];
        {
            // The host bridge and index are set under the runtime parameter's own lock, while the
            // map below is filled outside that lock.
            CCriticalSectionLock held(extParam->param->lock);
            extParam->hostBridge = this;
            extParam->hostIndex = i;
        }
        // A later entry with the same parameter, group and element overwrites the stored index.
        hostParamMap[extParam->param][hostParamKey(extParam->group, extParam->elementIndex)] = i;
    }
}

int CAudioWrapper::findHostIndex(CAudioParam* param, int group, int element) const
{
    const CTreeMap<std::int32_t, std::int32_t>* keys = hostParamMap.findValue(param);
    const std::int32_t* index = keys != nullptr ? keys->findValue(hostParamKey(group, element)) : nullptr;
    // Gives -1 both when the parameter has no host entries at all and when this group and element
    // have none.
    return index != nullptr ? *index : -1;
}

CAudioWrapper::CGlobalParam* CAudioWrapper::addGlobalParam()
{
    return globalParams.push();
}

void CAudioWrapper::bindGlobalParams()
{
    // Bindings are appended in table order; maker-wide rows bind to globalData, and the other rows
    // to localData.
    for (const CGlobalBinding& binding : globalBindings)
        addGlobalParam()->bind(paramCollector, binding.paramName,
                               binding.makerWide ? static_cast<CApplicationData*>(&globalData) : &localData,
                               binding.key);
}

std::int32_t CAudioWrapper::getIntChannelCount()
{
    // This count and the group count are read without the audio environment's lock, unlike the
    // channel counts and sample rate below.
    return intChannelCount;
}

std::int32_t CAudioWrapper::getGroupCount()
{
    return groupCount;
}

std::int32_t CAudioWrapper::getInputChannelCount()
{
    CCriticalSectionLock held(audioEnv->lock);
    return inputChannelCount;
}

std::int32_t CAudioWrapper::getOutputChannelCount()
{
    CCriticalSectionLock held(audioEnv->lock);
    return outputChannelCount;
}

std::int32_t CAudioWrapper::getSidechainChannelCount()
{
    CCriticalSectionLock held(audioEnv->lock);
    return sidechainChannelCount;
}

double CAudioWrapper::getSampleRate()
{
    CCriticalSectionLock held(audioEnv->lock);
    return audioEnv->sampleRate;
}

void CAudioWrapper::beginParamEdit(CAudioParam* param, int group, int element)
{
    const int index = findHostIndex(param, group, element);
    // An edit is dropped if it comes before the host is ready or concerns an element with no host
    // parameter.
    if (index >= 0 && isHostReady)
        beginHostEdit(index);
}

void CAudioWrapper::endParamEdit(CAudioParam* param, int group, int element)
{
    const int index = findHostIndex(param, group, element);
    if (index >= 0 && isHostReady)
        endHostEdit(index);
}

void CAudioWrapper::CProgramChangeBridge::onNotify(const CBridgeMessage* message)
{
    // A null message counts as having no sender, so it still triggers a refresh.
    const void* sender = message != nullptr ? message->sender : nullptr;
    if (sender != static_cast<const void*>(owner) && owner->isHostReady)
        owner->updateHostDisplay();
}

} // namespace drl
