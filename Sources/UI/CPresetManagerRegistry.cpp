// The preset manager's answers from the audio side: the registry's names
// ("update-registry") and the presets and banks it was asked for
// ("registry-data"), and the default preset.
#include "UI/CPresetManager.h"

#include "Core/CErrorList.h"

namespace drl {

void CPresetManager::onUpdateRegistry(bool isFactoryList, const CDualString& newRegistryId,
                                      const CDualStringList& names, int currentIndex)
{
    registryId = newRegistryId;
    if (isFactoryList) {
        factoryPresetNames.assign(names);
    } else {
        sessionPresetNames.assign(names);
        currentProgram = currentIndex;
    }
    logAndDeleteErrors(onPresetUpdate());
}

void CPresetManager::onPresetData(std::int32_t /*requestId*/, const CAudioPreset& /*preset*/) {}

void CPresetManager::onBankData(std::int32_t /*requestId*/, const CAudioPresetBank& /*bank*/) {}

CErrorList* CPresetManager::onPresetSetDefault()
{
    return nullptr;
}

CErrorList* CPresetManager::writePresetFile(const CDualString& /*path*/, const CByteBlock& /*data*/)
{
    return nullptr;
}

} // namespace drl
