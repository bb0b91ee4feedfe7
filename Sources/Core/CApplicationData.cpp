/*
 * Implements the settings stores: key checks, per-store key ids, lazy discovery of the folders,
 * cached reads that fall through the user, all-users, module and resource sources, writes that
 * replace the user's file and then notify bridges, moving damaged files aside, notes of unreadable
 * values, and display names for keys. One critical section per store guards the folder strings and
 * flags, the key ids, the cache, the unread notes and the names. The folders are learnt on the
 * first read, write, setAside or noteUnread, and the user's folder is created only on the first
 * write. Notification of a write is sent only after the lock's scope has closed.
 */
#include "Core/CApplicationData.h"
#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"

#include "Core/CErrorList.h"
#include "Core/CFileReader.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CResourceReader.h"
#include "Core/CSystem.h"
#include "Core/ReplaceFile.h"
#include "Core/StreamErrors.h"
#include "Platform/CFile.h"
#include "Platform/CFileSystem.h"
#include "Platform/CFolders.h"

namespace drl {

namespace {

bool folderFromPlatform(int (*query)(char16_t*, int), CDualString& out)
{
    // The extra unit leaves room for the terminator written at path[length] when the query reports
    // the full pathCapacity units.
    char16_t path[CFolders::pathCapacity + 1];
    const int length = query(path, CFolders::pathCapacity);
    // A length of 0 or below is how the platform query says it has no such folder; out is then
    // left untouched.
    if (length <= 0)
        return false;
    path[length] = 0;
    out = CDualString(path);
    return true;
}

bool platformUserFolder(CDualString& out)
{
    return folderFromPlatform(&CFolders::userDataFolder, out);
}

bool platformCommonFolder(CDualString& out)
{
    return folderFromPlatform(&CFolders::commonDataFolder, out);
}

// Never fails; the result may be empty text, which sourcePaths treats as a module source not in
// use.
void platformModuleFolder(CDualString& out)
{
    out = moduleFolder;
}

// root with every "\" made "/", then "/" and the store's folder.
CDualString storeFolderBelow(const CDualString& root, const CDualString& folder)
{
    // With root "C:\Data" and folder "Store/" the result is "C:/Data/Store/"; the folder's
    // trailing "/" lets joined append a key directly to make a file path.
    CDualString path = fileSystemPath(root);
    path.append("/");
    path.append(folder);
    return path;
}

// Plain concatenation with no separator added, so every folder passed as first must already end in
// "/".
CDualString joined(const CDualString& first, const CDualString& second)
{
    CDualString text(first);
    text.append(second);
    return text;
}

// How many damaged copies of one key may pile up before setAside gives up.
constexpr std::uint32_t maxSetAsideCopies = 100;

CErrorList* invalidKeyError(CErrorList* list, const CDualString& key, bool writing)
{
    // Reading and writing use separate message ids with the same wording, so each direction can be
    // worded on its own.
    return writing ? addError(list, DRL_HERE, emptyString,
                              "@drlstr_CApplicationData_writeValue_InvalidKey Invalid settings key '%1'.", key)
                   : addError(list, DRL_HERE, emptyString,
                              "@drlstr_CApplicationData_readValue_InvalidKey Invalid settings key '%1'.", key);
}

// The reason of an update whose file is there but cannot be read: a folder
// in its place, or the system's words.
CErrorList* unreadableError(CErrorList* list, const CDualString& path, std::uint32_t code)
{
    const CDualString systemPath = fileSystemPath(path);
    // The folder test comes first because opening a folder fails with a system code whose text
    // would not say that a folder is in the way.
    if (CFileSystem::folderExists(systemPath.wideData()))
        return leadError(list, DRL_HERE, emptyString,
                         "@drlstr_CApplicationData_readForUpdate_Folder In place of the stored file, '%1' is a folder.",
                         shownPath(path));
    return leadError(list, DRL_HERE, emptyString,
                     "@drlstr_CApplicationData_readForUpdate_Unreadable The stored file '%1' cannot be read (error "
                     "%2).",
                     shownPath(path), fileErrorText(code));
}

} // namespace

// The default folders of every store built without its own table, as the two static stores are.
constinit const CAppDataFolders platformAppDataFolders = {&platformUserFolder, &platformCommonFolder, &platformModuleFolder};

CApplicationData::CApplicationData(const char* folder, const char* moduleSubfolder, const char* resourcePrefix,
                                   const CAppDataFolders& folders)
    : folder(folder), moduleSubfolder(moduleSubfolder), resourcePrefix(resourcePrefix), folders(folders)
{
}

CApplicationData::~CApplicationData()
{
    // getKeyId uses the members below: no bridge may reach it once they die.
    retire();
}

bool CApplicationData::isValidKey(const CDualString& key)
{
    // Only the exact names "." and ".." are refused, so "..x" or ".a" pass; the key becomes a file
    // name in the store's folders.
    if (key.isEmpty() || key.equals(".") || key.equals(".."))
        return false;
    for (int i = 0; i < key.length(); ++i) {
        const unsigned unit = key.unitAt(i);
        // Either separator would let a key reach outside the store's folder, and a zero unit would
        // cut the name short at the system call.
        if (unit == 0 || unit == '/' || unit == '\\')
            return false;
    }
    return true;
}

std::int32_t CApplicationData::keyIdLocked(const CDualString& key)
{
    // Caller holds the lock. A new node starts at 0, so the first sight of a key takes
    // ++lastKeyId: keys "a", "b", "a" get 1, 2, 1. Ids start at 1, leaving 0 for getKeyId's null
    // key.
    auto* node = keyIds.findOrInsert(key);
    if (node->value == 0)
        node->value = ++lastKeyId;
    return node->value;
}

std::int64_t CApplicationData::getKeyId(std::int64_t keyAddress)
{
    // keyAddress is the address a bridge passed to connect, turned back into a pointer; the key it
    // points at must still be alive during the call.
    const auto* key = reinterpret_cast<const CDualString*>(static_cast<std::intptr_t>(keyAddress));
    if (key == nullptr)
        return 0;
    CCriticalSectionLock hold(lock);
    return keyIdLocked(*key);
}

bool CApplicationData::initFolders()
{
    CCriticalSectionLock hold(lock);
    // The all-users folder is learnt on its own, so that a missing user
    // folder takes away only the user source.
    CDualString root;
    // Each member is set only when its query succeeds; a userFolder left empty is what
    // userSourceUsable reads as no user source.
    if (folders.commonFolder(root))
        commonFolder = storeFolderBelow(root, folder);
    if (!folders.userFolder(root))
        return false;
    userFolder = storeFolderBelow(root, folder);
    return true;
}

void CApplicationData::settleFoldersForRead()
{
    // Runs once per store and never creates a folder, so a read leaves folderChecked at 0 and the
    // first write still creates the user's folder.
    if (foldersInitialised != 0)
        return;
    foldersInitialised = 1;
    // A user folder that cannot be learnt counts as checked and failed, so settleFoldersForWrite
    // returns false at once instead of trying again.
    if (!initFolders()) {
        folderChecked = 1;
        folderOk = 0;
    }
}

bool CApplicationData::settleFoldersForWrite()
{
    // Three cases: the first call of the store (learn and create), the first write after a read
    // settled the folders (create only), and any later call, which returns the outcome kept from
    // before. Caller holds the lock.
    if (foldersInitialised == 0) {
        foldersInitialised = 1;
        folderChecked = 1;
        folderOk = initFolders() && createFolders(userFolder, &folderError) ? 1 : 0;
    } else if (folderChecked == 0) {
        folderChecked = 1;
        // createFolders keeps its failure code in folderError, which folderErrorText later puts in
        // the message.
        folderOk = !userFolder.isEmpty() && createFolders(userFolder, &folderError) ? 1 : 0;
    }
    return folderOk != 0;
}

bool CApplicationData::userSourceUsable() const
{
    // Reads use the user's folder before a write has tried to create it, and afterwards only when
    // that creation worked.
    return !userFolder.isEmpty() && (folderChecked == 0 || folderOk != 0);
}

CErrorList* CApplicationData::readValue(const CDualString& key, CByteBlock& out, std::uint32_t typeTag, bool reload)
{
    bool isUnreadable = false;
    // isForUpdate false: a user file that cannot be opened falls through to the next source, and
    // one that cannot be read counts as damaged.
    return readAfresh(key, out, typeTag, reload, false, isUnreadable);
}

CErrorList* CApplicationData::readForUpdate(const CDualString& key, CByteBlock& out, std::uint32_t typeTag,
                                            bool& isUnreadable)
{
    isUnreadable = false;
    return readAfresh(key, out, typeTag, true, true, isUnreadable);
}

CErrorList* CApplicationData::readAfresh(const CDualString& key, CByteBlock& out, std::uint32_t typeTag, bool reload,
                                         bool isForUpdate, bool& isUnreadable)
{
    // The key is checked before the lock is taken, so an invalid key never gets an id or a cache
    // entry.
    if (!isValidKey(key)) {
        out.clear();
        return invalidKeyError(nullptr, key, false);
    }
    CCriticalSectionLock hold(lock);
    settleFoldersForRead();
    const std::int32_t id = keyIdLocked(key);
    const CStoredValue* cached = values.findValue(id);
    if (!reload && cached != nullptr) {
        // A cached value of another type gives empty out and no error: a cached "dstr" value asked
        // for as "adat" yields nothing.
        if (cached->typeTag == typeTag)
            out = cached->data;
        else
            out.clear();
        return nullptr;
    }
    bool found = false;
    CErrorList* error = readFromSources(key, out, typeTag, isForUpdate, found, isUnreadable);
    // Returns before the cache and the notes are touched, and before the cached value could be
    // handed out in place of the file.
    if (isUnreadable) {
        out.clear();
        return error;
    }
    if (found) {
        // The value read replaces any cached one under the key's id, with the type tag asked for.
        values[id] = CStoredValue{typeTag, out};
        return nullptr;
    }
    // An error here means a source opened but its block could not be read as the asked type.
    if (error != nullptr)
        noteUnreadLocked(id, key);
    // Nothing opened, or the source could not be read: the cached value (only
    // there on reload) stands when it has the asked type.
    cached = values.findValue(id);
    if (cached != nullptr && cached->typeTag == typeTag)
        out = cached->data;
    else
        out.clear();
    return error;
}

// The key's files in the order reads try them; empty for a source not in use.
void CApplicationData::sourcePaths(const CDualString& key, CDualString (&paths)[3]) const
{
    CDualString module;
    folders.moduleFolder(module);
    // With userFolder "U/Store/" and key "k" this is "U/Store/k"; with module "M/" and
    // moduleSubfolder "Sub/", paths[2] is "M/Sub/k".
    paths[0] = userSourceUsable() ? joined(userFolder, key) : emptyString;
    paths[1] = commonFolder.isEmpty() ? emptyString : joined(commonFolder, key);
    paths[2] = module.isEmpty() ? emptyString : joined(joined(module, moduleSubfolder), key);
}

// Reads from the first source that opens; found is set when it could be read.
// For an update, the user's file that is there but cannot be opened or read
// stops the read with isUnreadable set, instead of passing to the next source
// or counting as damaged.
CErrorList* CApplicationData::readFromSources(const CDualString& key, CByteBlock& out, std::uint32_t typeTag,
                                              bool isForUpdate, bool& found, bool& isUnreadable)
{
    found = false;
    isUnreadable = false;
    CDualString paths[3];
    sourcePaths(key, paths);
    CFileReader file;
    CResourceReader resource;
    CInputStream* source = nullptr;
    CDualString sourceName;
    // The first file that opens is the only one read; a failed open is dropped and the next path
    // tried.
    for (const CDualString& path : paths) {
        if (path.isEmpty())
            continue;
        if (CErrorList* error = file.open(path, 0)) {
            // The range loop yields references to the array elements, so the comparison of
            // addresses picks out the user's path; a not-found code still falls through as a
            // missing file.
            if (isForUpdate && &path == &paths[0] && !CFile::isNotFound(file.systemError())) {
                isUnreadable = true;
                return unreadableError(error, path, file.systemError());
            }
            delete error;
            continue;
        }
        source = &file;
        sourceName = path;
        break;
    }
    // The embedded resource, named resourcePrefix + key, is tried only when no file opened.
    if (source == nullptr) {
        sourceName = joined(resourcePrefix, key);
        if (CErrorList* error = resource.open(sourceName))
            delete error;
        else
            source = &resource;
    }
    // No source at all is a missing value: no error, found false.
    if (source == nullptr)
        return nullptr;

    CErrorList* error = source->readCompressedData(out, typeTag);
    // The name is compared because the source pointer alone tells a file from the resource but not
    // which of the three files opened.
    const bool isUserFile = source == &file && CDualString::compare(sourceName, paths[0]) == 0;
    // A system error while reading marks an unreadable file; a read that fails without one is a
    // damaged or mistyped block and takes the error path below.
    if (error != nullptr && isForUpdate && isUserFile && file.systemError() != 0) {
        isUnreadable = true;
        const std::uint32_t code = file.systemError();
        logAndDeleteErrors(file.close());
        return unreadableError(error, sourceName, code);
    }
    if (error != nullptr)
        error = addError(error, DRL_HERE, emptyString,
                         "@drlstr_CApplicationData_readValue_ReadError %1 could not be read from '%2'.",
                         valueNameLocked(key), shownPath(sourceName));
    else
        found = true;
    // Closed on every path past the open, including the resource case, where file never opened.
    logAndDeleteErrors(file.close());
    return error;
}

CErrorList* CApplicationData::writeValue(const CDualString& key, const CByteBlock& data, const void* sender,
                                         std::uint32_t typeTag, bool isNamed)
{
    if (!isValidKey(key))
        return invalidKeyError(nullptr, key, true);
    std::int32_t id = 0;
    {
        CCriticalSectionLock hold(lock);
        // The folders are settled and the user's folder created under the lock; isNamed only
        // chooses between the two wordings of the same failure.
        if (!settleFoldersForWrite())
            return !isNamed ? folderUnavailable()
                            : addError(nullptr, DRL_HERE, emptyString,
                                       "@drlstr_CApplicationData_writeValue_NoFolder %1 could not be stored: the "
                                       "settings folder '%2' is not available%3.",
                                       valueNameLocked(key), shownPath(userFolder), folderErrorText());
        id = keyIdLocked(key);
        // The file is replaced while the lock is held, so two writes of one store in this process
        // cannot interleave their renames.
        if (CErrorList* error = replaceFile(key, data, typeTag)) {
            if (!isNamed)
                return error;
            const CDualString reason = firstError(error);
            return leadError(error, DRL_HERE, emptyString,
                             "@drlstr_CApplicationData_writeValue_NotStored %1 could not be stored. %2",
                             valueNameLocked(key), reason);
        }
        // The cache is updated only after the file holds the new value, and a note of the key is
        // dropped because the file is now readable.
        values[id] = CStoredValue{typeTag, data};
        unread.erase(id);
    }
    // id was taken inside the locked scope so that the message can carry it after the lock is
    // released.
    const CBridgeMessage message{sender, id};
    notify(&message);
    return nullptr;
}

// Writes the compressed block to a temporary file and renames it over the
// value's file, so the old value survives every failure whole.
CErrorList* CApplicationData::replaceFile(const CDualString& key, const CByteBlock& data, std::uint32_t typeTag)
{
    CByteBlock block;
    {
        // The whole block is encoded in memory first, so a failed encoding returns before the
        // value's file is touched.
        CMemoryWriteBuffer buffer(2048);
        CErrorList* error = buffer.writeCompressedData(data, typeTag);
        if (error == nullptr)
            error = buffer.takeData(block, false);
        if (error != nullptr)
            return DRL_STREAM_PASS(error);
    }
    return replaceFileContents(joined(userFolder, key), block);
}

CErrorList* CApplicationData::setAside(const CDualString& key, CDualString* movedTo, CDualString* folderFound)
{
    // Both outputs are cleared first, so every return, including the error returns, leaves them
    // defined.
    if (movedTo != nullptr)
        *movedTo = emptyString;
    if (folderFound != nullptr)
        *folderFound = emptyString;
    if (!isValidKey(key))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CApplicationData_setAside_InvalidKey Invalid settings key '%1'.", key);
    CCriticalSectionLock hold(lock);
    settleFoldersForRead();
    const std::int32_t id = keyIdLocked(key);
    // The cache and any note are dropped even when nothing is moved, so the next read goes back to
    // the sources.
    values.erase(id);
    unread.erase(id);
    if (!userSourceUsable())
        return nullptr;
    const CDualString target = joined(userFolder, key);
    const CDualString from = fileSystemPath(target);
    if (CFileSystem::folderExists(from.wideData())) {
        if (folderFound != nullptr)
            *folderFound = target;
        return nullptr;
    }
    {
        CFile probe;
        // A file that cannot be opened for reading is taken as no file of the key: nothing is
        // moved and no error is returned.
        if (probe.open(from.wideData(), from.length(), CFile::Read, false) != 0)
            return nullptr;
    }
    std::uint32_t code = 0;
    // With "k.damaged" taken, n = 2 tries "k.damaged-2", then "-3". renameNew never overwrites;
    // any code other than already-exists ends the loop, and after every name up to the limit is
    // taken, code holds the last already-exists code.
    for (std::uint32_t n = 1; n <= maxSetAsideCopies; ++n) {
        CDualString aside = joined(target, CDualString(".damaged"));
        if (n > 1) {
            aside.append("-");
            aside.append(unsignedText(n));
        }
        const CDualString to = fileSystemPath(aside);
        code = CFile::renameNew(from.wideData(), from.length(), to.wideData(), to.length());
        if (code == 0) {
            if (movedTo != nullptr)
                *movedTo = aside;
            return nullptr;
        }
        if (!CFile::isAlreadyExists(code))
            break;
    }
    return addError(nullptr, DRL_HERE, emptyString,
                    "@drlstr_CApplicationData_setAside_MoveError Unable to move the damaged file '%1' aside (error %2).",
                    shownPath(target), fileErrorText(code));
}

CDualString CApplicationData::readString(const CDualString& key, const CDualString& defaultText)
{
    CByteBlock bytes;
    // readValue logs and notes its own failures; missing, mistyped and unreadable values all
    // arrive here as empty bytes and give defaultText.
    logAndDeleteErrors(readValue(key, bytes, typeString, false));
    if (bytes.isEmpty())
        return defaultText;
    CDualString text;
    CMemoryReader reader(bytes.data(), static_cast<std::uint64_t>(bytes.size()));
    if (CErrorList* errors = reader.readString(text)) {
        logAndDeleteErrors(errors);
        // Only a failure to parse the string is noted here, since readValue already noted a
        // failure to read the block.
        noteUnread(key);
    }
    return text;
}

CErrorList* CApplicationData::writeString(const CDualString& key, const CDualString& text, const void* sender)
{
    CByteBlock bytes;
    CMemoryWriteBuffer buffer(2048);
    CErrorList* errors = buffer.writeString(text);
    if (errors == nullptr)
        errors = buffer.takeData(bytes, false);
    if (errors == nullptr)
        errors = writeValue(key, bytes, sender, typeString);
    // Any failure, from the encoding or from writeValue, gets one further entry tied to the key.
    return errors != nullptr ? addError(errors, DRL_HERE, key, emptyString) : nullptr;
}

void CApplicationData::noteUnread(const CDualString& key)
{
    if (!isValidKey(key))
        return;
    CCriticalSectionLock hold(lock);
    // Folders are settled so that sourcePaths names the same files a read would have tried.
    settleFoldersForRead();
    noteUnreadLocked(keyIdLocked(key), key);
}

// A key noted before keeps its first note (taken or not); the source is the
// first of the key's files that opens, as for a read.
void CApplicationData::noteUnreadLocked(std::int32_t id, const CDualString& key)
{
    if (unread.contains(id))
        return;
    CUnreadValue& value = unread[id];
    value.key = key;
    // The resource name stands as the source when none of the key's files opens.
    value.source = joined(resourcePrefix, key);
    CDualString paths[3];
    sourcePaths(key, paths);
    for (const CDualString& path : paths) {
        if (path.isEmpty())
            continue;
        CFileReader file;
        if (CErrorList* error = file.open(path, 0)) {
            delete error;
            continue;
        }
        logAndDeleteErrors(file.close());
        value.source = path;
        break;
    }
}

void CApplicationData::takeUnread(CDualStringList& out, CDualStringList* names)
{
    CCriticalSectionLock hold(lock);
    // Every entry is marked taken, so each note is handed out once; taken notes stay, so a later
    // failed read does not note the key again until a write erases it.
    for (auto& entry : unread) {
        if (!entry.value.isTaken) {
            out.addCopy(entry.value.source);
            if (names != nullptr)
                names->addCopy(valueNameLocked(entry.value.key));
        }
        entry.value.isTaken = true;
    }
}

void CApplicationData::nameValue(const CDualString& key, const CDualString& name)
{
    if (name.isEmpty())
        return;
    CCriticalSectionLock hold(lock);
    // holders counts namings per key, not per name: two namers give 2, and after one unnameValue
    // the latest name stays.
    CValueName& named = valueNames[key];
    named.name = name;
    ++named.holders;
}

void CApplicationData::unnameValue(const CDualString& key)
{
    CCriticalSectionLock hold(lock);
    CValueName* named = valueNames.findValue(key);
    // The entry goes when its count reaches 0; unnaming a key with no entry does nothing.
    if (named != nullptr && --named->holders <= 0)
        valueNames.erase(key);
}

void CValueNaming::name(CApplicationData& store, const CDualString& key, const CDualString& name)
{
    // Ending first moves a holder's count when it renames, so a holder never counts twice for one
    // store.
    end();
    if (name.isEmpty())
        return;
    store.nameValue(key, name);
    named = &store;
    namedKey = key;
}

void CValueNaming::end()
{
    // A holder may outlive the store (the stores go before the process's
    // last objects), as a bridge may.
    if (named != nullptr && CBridgeBase::isLive(named))
        named->unnameValue(namedKey);
    // Cleared on every path, so a second end, or the destructor after end, does nothing.
    named = nullptr;
}

CDualString CApplicationData::valueName(const CDualString& key)
{
    CCriticalSectionLock hold(lock);
    return valueNameLocked(key);
}

CDualString CApplicationData::folderErrorText() const
{
    if (folderError == 0)
        return emptyString;
    // The leading space lets the text follow the folder's path in "not available%2." messages.
    CDualString text(" (error ");
    text.append(fileErrorText(folderError));
    text.append(")");
    return text;
}

CErrorList* CApplicationData::folderUnavailable() const
{
    return addError(nullptr, DRL_HERE, emptyString,
                    "@drlstr_CApplicationData_folderUnavailable_NoFolder The settings folder '%1' is not available%2.",
                    shownPath(userFolder), folderErrorText());
}

CDualString CApplicationData::valueNameLocked(const CDualString& key) const
{
    if (const CValueName* named = valueNames.findValue(key))
        return named->name;
    // A key without a name shows quoted in messages: key "k" gives "'k'".
    CDualString quoted("'");
    quoted.append(key);
    quoted.append("'");
    return quoted;
}

// The maker-wide store reads its defaults from the module folder itself: its moduleSubfolder is
// empty.
CGlobalData::CGlobalData() : CApplicationData("Tarvelo/Audio Plug-Ins/", "", "AppDataGlobal_") {}

CLocalData::CLocalData() : CApplicationData("Tarvelo/Audio Plug-Ins/Miravel/", "Miravel/", "AppDataLocal_") {}

namespace {

DRL_STATIC_ORDER(staticOrder::settingsStores) CStaticHolder<CGlobalData> globalDataHolder;
DRL_STATIC_ORDER(staticOrder::settingsStores) CStaticHolder<CLocalData> localDataHolder;

} // namespace

// constinit makes both references part of constant initialisation, so they are bound before any
// dynamic initialiser runs, whatever the order of the holders.
constinit CGlobalData& globalData = globalDataHolder.get();
constinit CLocalData& localData = localDataHolder.get();

} // namespace drl
