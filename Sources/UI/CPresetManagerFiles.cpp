// The preset manager's file commands: preset and bank files chosen through
// the file dialogs.
#include "UI/CPresetManager.h"

namespace drl {

CErrorList* CPresetManager::onBankLoad()
{
    return nullptr;
}

CErrorList* CPresetManager::onBankSave()
{
    return nullptr;
}

CErrorList* CPresetManager::onPresetLoad()
{
    return nullptr;
}

CErrorList* CPresetManager::onPresetSave()
{
    return nullptr;
}

CErrorList* CPresetManager::onPerformBankLoad(CAttrMap& /*params*/)
{
    return nullptr;
}

CErrorList* CPresetManager::onPerformBankSave(CAttrMap& /*params*/)
{
    return nullptr;
}

CErrorList* CPresetManager::onPerformPresetLoad(CAttrMap& /*params*/)
{
    return nullptr;
}

CErrorList* CPresetManager::onPerformPresetSave(CAttrMap& /*params*/)
{
    return nullptr;
}

} // namespace drl
