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
    if (!isValidKey(key))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CApplicationData_lockForUpdate_InvalidKey Invalid settings key '%1'.", key);
    CDualString path;
    {
        CCriticalSectionLock held(lock);
        if (!settleFoldersForWrite())
            return addError(nullptr, DRL_HERE, emptyString,
                            "@drlstr_CApplicationData_lockForUpdate_NoFolder The settings folder '%1' is not "
                            "available; the value '%2' was not changed.",
                            userFolder, key);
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
    if (CFileLock::isTimeout(code))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CApplicationData_lockForUpdate_Busy Another instance of the plug-in is changing the "
                        "stored value '%1'; it was not changed. Please try again.",
                        key);
    return addError(nullptr, DRL_HERE, emptyString,
                    "@drlstr_CApplicationData_lockForUpdate_LockError Unable to lock the stored value '%1' for a "
                    "change (file '%2', error %3); it was not changed.",
                    key, path, fileErrorText(code));
}

} // namespace drl
