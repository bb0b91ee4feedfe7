/*
 * Bundles the UI window-class registration, the class registry table and the shared bank list
 * release into the library's start-up steps. attach runs these steps by creating AppInit, and
 * detach deletes it.
 */
#include "Audio/VST/LibraryStartup.h"

#include "Audio/VST/ClassRegistryTable.h"
#include "Core/CSystem.h"
#include "Platform/CLibraryEntry.h"
#include "UI/CFileDialog.h"
#include "UI/CSharedBankList.h"
#include "UI/CWindowClass.h"

namespace drl {

namespace {

// The window classes of the window and file-dialog layers.
CErrorList* registerUiWindowClasses(const CDualString& prefix)
{
    CErrorList* errors = CWindowClass::init(prefix);
    // File-dialog classes are registered only after the window classes succeeded, and the first
    // error list found is returned.
    if (!errors)
        errors = CFileDialog::init(prefix);
    return errors;
}

} // namespace

const CStartupSteps libraryStartupSteps = {registerUiWindowClasses, classRegistryTable, CSharedBankList::release};

bool CLibraryEntry::attach(CModuleHandle module)
{
    moduleHandle = module;
    appInit = new AppInit(libraryStartupSteps);
    return !appInit->failed;
}

void CLibraryEntry::detach()
{
    delete appInit;
    appInit = nullptr;
    moduleHandle = nullptr;
}

} // namespace drl
