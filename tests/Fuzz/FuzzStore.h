#pragma once
// A settings store of the product's names whose user folder lies in the fuzz
// run's scratch folder (the shared and module folders are absent).
#include "Core/CApplicationData.h"
#include "Fuzz/FuzzSupport.h"

namespace drl::fuzz {

inline bool scratchUserFolder(CDualString& out)
{
    out.assignUtf8((scratchFolder() + "user").c_str());
    return true;
}

inline bool noSharedFolder(CDualString&)
{
    return false;
}

inline void noModuleFolder(CDualString& out)
{
    out.setLength(0, false);
}

inline const CAppDataFolders scratchFolders = {&scratchUserFolder, &noSharedFolder, &noModuleFolder};

class CFuzzStore : public CApplicationData {
public:
    CFuzzStore() : CApplicationData("Tarvelo/Audio Plug-Ins/Miravel/", "Miravel/", "AppDataLocal_", scratchFolders) {}
};

} // namespace drl::fuzz
