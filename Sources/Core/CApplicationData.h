#pragma once
// Settings stores: small typed values kept from one use of the plug-in to the
// next. CGlobalData holds the values shared by all of the maker's plug-ins,
// CLocalData those of this product; one static instance of each serves every
// plug-in instance of the process.
//
// A value is a block of bytes with a 32-bit type tag, kept under a key. Each
// key has its own file (named exactly like the key, no extension) holding one
// compressed block whose tag is the value's type tag. A read looks in the
// memory cache, then in the user's folder, the all-users folder, the module
// folder and the embedded resources, and stops at the first source that
// opens. A write replaces the file in the user's folder (through a temporary
// file renamed over it, so that no reader and no crash ever sees half a
// value), updates the cache, and then notifies every bridge attached to the
// key, on the writing thread, after the store's lock is released.
//
// Keys are plain file names: not empty, not "." or "..", no "/", "\" or zero
// unit. Any other key is refused with an error.
//
// Each key gets a key id (1, 2, ... per store, for the life of the process);
// bridges attach under it: connect(store, (std::int64_t)&keyName).
#include <cstdint>

#include "Core/CBridge.h"
#include "Core/CDualString.h"
#include "Core/CDualStringList.h"
#include "Core/CInlineBuffer.h"
#include "Core/CTreeMap.h"
#include "Core/Streams.h"
#include "Platform/CCriticalSection.h"
#include "Platform/CFile.h"

namespace drl {

class CErrorList;

// Where a store finds the folders it uses. The platform's folders serve the
// two static stores; tests hand their own temporary folders to stores of their own.
struct CAppDataFolders {
    // The per-user application-data folder; false when the platform has none.
    bool (*userFolder)(CDualString& out);
    // The all-users application-data folder; false when the platform has none.
    bool (*commonFolder)(CDualString& out);
    // The folder of the library file ending in "/", or empty text.
    void (*moduleFolder)(CDualString& out);
};

extern const CAppDataFolders platformAppDataFolders;

class CApplicationData : public CBridgeBase {
public:
    // Type tags of the values in use.
    static constexpr std::uint32_t typeString = fourCharTag("dstr");
    static constexpr std::uint32_t typeData = fourCharTag("adat");
    static constexpr std::uint32_t typeList = fourCharTag("alst");
    static constexpr std::uint32_t typePreset = fourCharTag("aprs");

    struct CStoredValue {
        std::uint32_t typeTag = 0;
        CByteBlock data;
    };

    // A value that could not be read: where it lies, its key, and whether
    // takeUnread handed it out.
    struct CUnreadValue {
        CDualString source;
        CDualString key;
        bool isTaken = false;
    };

    // A key's name and the number of namings not yet ended.
    struct CValueName {
        CDualString name;
        std::int32_t holders = 0;
    };

    // folder: the store's folder below an application-data folder, with "/"
    // separators and a trailing "/"; moduleSubfolder: below the module folder,
    // empty or with a trailing "/"; resourcePrefix: put before a key to name
    // an embedded resource.
    CApplicationData(const char* folder, const char* moduleSubfolder, const char* resourcePrefix,
                     const CAppDataFolders& folders = platformAppDataFolders);
    ~CApplicationData() override;

    // keyAddress: the address of a key (a CDualString); the result is its id.
    std::int64_t getKeyId(std::int64_t keyAddress) override;

    // out receives the value of the key when it has the type tag, else it is
    // emptied. A missing value is no error. An invalid key, or a source that
    // opened but could not be read (damaged, mistyped, unreadable), returns an
    // error and notes the key (noteUnread); out then holds the cached value
    // on reload, else nothing, and the later sources are not tried.
    [[nodiscard]] CErrorList* readValue(const CDualString& key, CByteBlock& out, std::uint32_t typeTag, bool reload);

    // readValue with reload, for a changer that holds the key's update lock
    // (lockForUpdate): the change must not go on as if there were no file
    // when the file is there. A file of the key in the user's folder that
    // exists but cannot be opened or read (no permission, too many open
    // files, another program holding it, a folder in its place) sets
    // isUnreadable and returns an error led by the reason alone, naming the
    // file with the system's words, or saying that a folder stands in its
    // place; out is emptied, and the cache and the notes stay as they were.
    // Every other outcome is readValue's (isUnreadable false).
    [[nodiscard]] CErrorList* readForUpdate(const CDualString& key, CByteBlock& out, std::uint32_t typeTag,
                                            bool& isUnreadable);

    // Stores data under the key with the type tag and notifies the key's
    // bridges with sender. On failure (invalid key, no user folder, a file
    // that cannot be written or replaced) an error is returned, the file and
    // the cache keep the previous value and nobody is notified. The error
    // begins with the value's name ("Color scheme could not be stored. ..."),
    // or, with isNamed false, for a caller that words what it could not do,
    // with the reason alone ("Unable to write file '...' (error ...).").
    [[nodiscard]] CErrorList* writeValue(const CDualString& key, const CByteBlock& data, const void* sender,
                                         std::uint32_t typeTag, bool isNamed = true);

    // The "dstr" value of the key as text, or a copy of defaultText when the
    // store holds none. Errors are written to the log; a stored value whose
    // string cannot be read gives the text read so far (empty) and is noted.
    CDualString readString(const CDualString& key, const CDualString& defaultText);

    // Stores text as the key's "dstr" value, as writeValue does. A text that
    // cannot be encoded returns its error and leaves the stored value alone.
    [[nodiscard]] CErrorList* writeString(const CDualString& key, const CDualString& text, const void* sender);

    // Keeps a value that its reader found damaged from being lost: the key's
    // file in the user's folder (where reads look first) is renamed to
    // "<key>.damaged", or "<key>.damaged-2", "-3" ... when that exists (never
    // over an existing file); the cached value and a note of the key
    // (noteUnread) are forgotten. Nothing is moved when the user's folder
    // holds no file of the key, nor when a folder stands in the file's place
    // (no damaged value: it is left as it is, and folderFound, when given,
    // receives its path). Returns an error when the file could not be moved.
    // movedTo, when given, receives the new path of the file, or empty text
    // when nothing was moved.
    [[nodiscard]] CErrorList* setAside(const CDualString& key, CDualString* movedTo = nullptr,
                                       CDualString* folderFound = nullptr);

    // Notes that the key's stored value could not be read (damaged, of
    // another type, unreadable), so that the value its reader fell back to
    // can be told to the user. readValue and readString note their own
    // failures; a reader that cannot parse the bytes it got notes the key.
    // A later successful write of the key forgets the note.
    void noteUnread(const CDualString& key);

    // Appends to out the file (or resource) of each value noted and not
    // taken before; names, when given, receives each one's valueName.
    void takeUnread(CDualStringList& out, CDualStringList* names = nullptr);

    // Gives the key the name users know its value by (the caption of the
    // panel that sets it: "Color scheme"), for the messages that tell of it.
    // The objects that use a key name it while they live (each naming is
    // ended by one unnameValue); the latest name given stands. An empty name
    // does nothing.
    void nameValue(const CDualString& key, const CDualString& name);
    void unnameValue(const CDualString& key);

    // The key's name (nameValue), or the key in quotes when it has none.
    CDualString valueName(const CDualString& key);

    // Held by a change of a whole value (lockForUpdate); let go when it
    // goes, or at release.
    class CUpdateLock {
    public:
        void release() { file.unlock(); }
        // Whether lockForUpdate failed because another holder kept the lock
        // for the whole wait (worth trying again).
        bool wasBusy() const { return isBusy; }

    private:
        friend class CApplicationData;
        CFileLock file;
        bool isBusy = false;
    };

    // How long lockForUpdate waits for another holder of the key's lock.
    static constexpr std::uint32_t updateLockWaitMs = 2000;

    // A value that is changed as a whole (a list read, changed and written
    // back) must not put a stale copy over a newer one that another process
    // stored since this process read it. Its changer takes this lock, which
    // every process using the store's user folder shares (an advisory lock
    // on the file "<key>.lock" there, made when missing and kept), then
    // reads the value afresh (readForUpdate: the cache may be older than the
    // file, and a file that cannot be read is no missing value), changes it and writes it, and lets go only then.
    // Another holder is waited for at most updateLockWaitMs; then, or when
    // the lock file cannot be made, an error led by the reason alone is
    // returned (the changer says what it could not change) and hold stays
    // empty. Never on the audio thread.
    [[nodiscard]] CErrorList* lockForUpdate(const CDualString& key, CUpdateLock& hold);

    // Learns the application-data folders; true when the user's is known.
    bool initFolders();

    static bool isValidKey(const CDualString& key);

    const CDualString& getFolder() const { return folder; }
    const CDualString& getModuleSubfolder() const { return moduleSubfolder; }
    const CDualString& getResourcePrefix() const { return resourcePrefix; }

private:
    std::int32_t keyIdLocked(const CDualString& key);
    void settleFoldersForRead();
    bool settleFoldersForWrite();
    bool userSourceUsable() const;
    void sourcePaths(const CDualString& key, CDualString (&paths)[3]) const;
    CErrorList* readAfresh(const CDualString& key, CByteBlock& out, std::uint32_t typeTag, bool reload,
                           bool isForUpdate, bool& isUnreadable);
    CErrorList* readFromSources(const CDualString& key, CByteBlock& out, std::uint32_t typeTag, bool isForUpdate,
                                bool& found, bool& isUnreadable);
    void noteUnreadLocked(std::int32_t id, const CDualString& key);
    CDualString valueNameLocked(const CDualString& key) const;
    // " (error N: the system's words)" of the failed creation of the user's
    // folder, or empty text.
    CDualString folderErrorText() const;
    // The reason of a write or update without the user's folder.
    CErrorList* folderUnavailable() const;
    CErrorList* replaceFile(const CDualString& key, const CByteBlock& data, std::uint32_t typeTag);

    CDualString folder;
    CDualString moduleSubfolder;
    CDualString userFolder;
    CDualString commonFolder;
    CDualString resourcePrefix;
    std::uint8_t foldersInitialised = 0;
    std::uint8_t folderChecked = 0;
    std::uint8_t folderOk = 0;
    std::uint32_t folderError = 0;
    CCriticalSection lock;
    std::int32_t lastKeyId = 0;
    CTreeMap<CDualString, std::int32_t> keyIds;
    CTreeMap<std::int32_t, CStoredValue> values;
    CTreeMap<std::int32_t, CUnreadValue> unread;
    CTreeMap<CDualString, CValueName> valueNames;
    CAppDataFolders folders;
};

// One naming of a key (CApplicationData::nameValue), ended by end() or when
// the holder goes: a member of the object that uses the key. A store that
// went first is left alone.
class CValueNaming {
public:
    CValueNaming() = default;
    CValueNaming(const CValueNaming&) = delete;
    CValueNaming& operator=(const CValueNaming&) = delete;
    ~CValueNaming() { end(); }

    // Ends the naming held before, then names key in store by name (nothing
    // for an empty name).
    void name(CApplicationData& store, const CDualString& key, const CDualString& name);
    void end();

private:
    CApplicationData* named = nullptr;
    CDualString namedKey;
};

// The maker-wide store: "Tarvelo/Audio Plug-Ins/", defaults beside the
// library file, resources "AppDataGlobal_" + key.
class CGlobalData : public CApplicationData {
public:
    CGlobalData();
};

// The product's store: "Tarvelo/Audio Plug-Ins/Miravel/", defaults in the
// sub-folder "Miravel/" beside the library file, resources "AppDataLocal_" + key.
class CLocalData : public CApplicationData {
public:
    CLocalData();
};

// The two stores of the process, built after the bridge tables and destroyed
// before them.
extern CGlobalData& globalData;
extern CLocalData& localData;

} // namespace drl
