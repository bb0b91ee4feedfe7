// The settings stores' update lock: a value changed as a whole is read,
// changed and written under a lock that every process using the store's
// user folder shares, so that no process stores a stale copy over another's.
#include "Core/CApplicationData.h"

#include "Core/CErrorList.h"
#include "Core/CFileReader.h"
#include "Core/StreamErrors.h"

namespace drl {

CErrorList* CApplicationData::lockForUpdate(const CDualString& key, CUpdateLock& hold)
{
    hold.isBusy = false;
    if (!isValidKey(key))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CApplicationData_lockForUpdate_InvalidKey Invalid settings key '%1'.", key);
    CDualString path;
    {
        CCriticalSectionLock held(lock);
        if (!settleFoldersForWrite())
            return folderUnavailable();
        path = userFolder;
        path.append(key);
        path.append(".lock");
    }
    // Waited for outside the store's own lock, so that the other readers
    // and writers of this process go on meanwhile.
    const CDualString systemPath = fileSystemPath(path);
    const std::uint32_t code = hold.file.lock(systemPath.wideData(), systemPath.length(), updateLockWaitMs);
    if (code == 0)
        return nullptr;
    if (CFileLock::isTimeout(code)) {
        hold.isBusy = true;
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CApplicationData_lockForUpdate_Busy Another instance of the plug-in is making a "
                        "change at the same time.");
    }
    return addError(nullptr, DRL_HERE, emptyString,
                    "@drlstr_CApplicationData_lockForUpdate_LockError Unable to lock the file '%1' (error %2).",
                    shownPath(path), fileErrorText(code));
}

} // namespace drl
