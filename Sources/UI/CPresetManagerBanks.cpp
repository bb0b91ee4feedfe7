// The preset manager's bank commands: add, rename and delete user banks.
#include "UI/CPresetManager.h"

namespace drl {

CErrorList* CPresetManager::onBankAdd(CAttrMap& /*params*/)
{
    return nullptr;
}

CErrorList* CPresetManager::onBankCanRename()
{
    return nullptr;
}

CErrorList* CPresetManager::onBankDelete()
{
    return nullptr;
}

CErrorList* CPresetManager::onBankRename()
{
    return nullptr;
}

} // namespace drl
