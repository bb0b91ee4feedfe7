// The preset manager's preset commands: activate, add, replace, rename and
// delete presets.
#include "UI/CPresetManager.h"

namespace drl {

CErrorList* CPresetManager::onPresetActivate()
{
    return nullptr;
}

CErrorList* CPresetManager::onPresetAdd(CAttrMap& /*params*/)
{
    return nullptr;
}

CErrorList* CPresetManager::onPresetCanRename()
{
    return nullptr;
}

CErrorList* CPresetManager::onPresetDelete()
{
    return nullptr;
}

CErrorList* CPresetManager::onPresetRename()
{
    return nullptr;
}

CErrorList* CPresetManager::onPresetReplace()
{
    return nullptr;
}

} // namespace drl
