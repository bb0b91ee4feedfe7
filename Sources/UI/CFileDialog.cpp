/*
 * Runs file choosers without blocking the caller. createDialog prepares the request, stores it
 * under a new id in a process-wide table and sends that id to a new helper window, whose procedure
 * starts a chooser program and polls it on a timer keyed by the same id. When the chooser ends,
 * deliverResult turns its answer into result parameters, remembers the folder and notifies the
 * requester with the request's result event. The table is guarded by a lock: callers copy entries
 * out with fetchEntry and drop them with removeEntry, which also destroys the helper window and
 * the chooser; closeDialogsOf ends a requester's pending dialogs.
 */
#include "UI/CFileDialog.h"

#include "Core/CApplicationData.h"
#include "Core/CFileReader.h"
#include "Core/CFloatControlGuard.h"
#include "Core/CInlineArray.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CNotifyServer.h"
#include "Core/CSystem.h"
#include "Core/Streams.h"
#include "Core/StreamErrors.h"
#include "Platform/CCriticalSection.h"
#include "Platform/CFile.h"
#include "Platform/CFileChooser.h"
#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"
#include "UI/CRegisteredWindowClass.h"

namespace drl {

namespace {

// How often the helper window looks whether a chooser program has answered.
constexpr std::uint32_t chooserPollMs = 100;

// Process-wide state: the helper window class and the pending requests by id, with ids handed out
// from 1 upward.
struct CFileDialogState {
    CRegisteredWindowClass windowClass;
    CCriticalSection lock; // guards entries and nextRequestId
    CTreeMap<std::int32_t, CFileDialogEntry> entries;
    std::int32_t nextRequestId = 1;

    // Helper windows still queued are left to the system; running choosers end.
    ~CFileDialogState()
    {
        // The table owns each entry's chooser pointer, so the choosers that remain are deleted
        // here.
        windowClass.release();
        for (auto it = entries.begin(); !it.isEnd(); it.next())
            delete it.value().chooser;
    }
};

DRL_STATIC_ORDER(staticOrder::windowClasses) CStaticHolder<CFileDialogState> state;

std::u16string toUtf16(const CDualString& text)
{
    CDualString wide(text);
    wide.widen();
    return std::u16string(wide.wideData(), static_cast<std::size_t>(wide.length()));
}

// text with every unit of from replaced by the character to.
CDualString replaceUnits(const CDualString& text, const char* from, const char* to)
{
    // Each unit matching any unit of from is replaced; e.g. "a/b?" with the save-mode set and " "
    // gives "a b ".
    CDualString out(text);
    for (int i = 0; i < out.length(); ++i)
        for (const char* unit = from; *unit != '\0'; ++unit)
            if (out.unitAt(i) == static_cast<unsigned char>(*unit))
                out.replace(i, 1, to);
    return out;
}

// Sets "filename<suffix>" and "extension<suffix>" of a chosen name: in save
// mode the name becomes one of the default extension's type (the choosers
// answer such names already), and the extension is the text after the last
// "." of the name.
void setNameParams(CAttrMap& params, const CFileDialogRequest& request, const CDualString& chosen,
                   const CDualString& suffix)
{
    CDualString name(chosen);
    CDualString extension;
    // E.g. in open mode "a.b.wav" gives extension "wav" and "take1" an empty one; an empty name
    // leaves both empty.
    if (!name.isEmpty()) {
        if (request.mode == FILE_DIALOG_SAVE)
            name = CDualString(CFileChooser::withExtension(toUtf16(name), toUtf16(request.defaultExtension)).c_str());
        const int dot = name.findLast(".", 1, -1);
        if (dot >= 0)
            extension = name.mid(dot + 1, -1);
    }
    CDualString key("filename");
    key.append(suffix);
    params[key].setFromText(name);
    key.assign("extension");
    key.append(suffix);
    params[key].setFromText(extension);
}

// The name the chooser proposes, cut to the longest name: in save mode one
// of the default extension's type, so that the chooser confirms the name
// the file gets; a cut keeps the extension.
std::u16string proposedName(const CFileDialogRequest& request)
{
    const std::u16string name = toUtf16(request.fileName);
    const std::u16string extension = toUtf16(request.defaultExtension);
    const auto longest = static_cast<std::size_t>(CFileDialog::maxFileNameUnits);
    if (request.mode != FILE_DIALOG_SAVE)
        return name.substr(0, longest);
    const std::u16string extended = CFileChooser::withExtension(name, extension);
    // A plain cut is used when the extended name fits, gained nothing, or its extension alone
    // would not fit; otherwise the stem is cut so that "." + extension stays: with a limit of 10
    // and extension "ext", "abcdefghij.ext" becomes "abcdef.ext".
    if (extended.size() <= longest || extended.size() <= name.size() || extension.size() + 1 >= longest)
        return extended.substr(0, longest);
    return extended.substr(0, longest - extension.size() - 1) + u"." + extension;
}

void takeResults(const CFileChooser& chooser, CDualStringList& list)
{
    for (const std::u16string& text : chooser.results())
        list.addCopy(CDualString(text.c_str()));
}

} // namespace

bool CFileDialog::chosenFilePath(CAttrMap& params, CDualString& out)
{
    // out is emptied first, so every false return leaves it empty.
    out = CDualString();
    const CDualString folder(params.at("path").toString());
    const CDualString name(params.at("filename").toString());
    // Refuses names that are no file of the folder: empty, "." and "..", or holding a slash,
    // backslash or zero unit.
    if (name.isEmpty() || name.equals(".") || name.equals(".."))
        return false;
    for (int i = 0; i < name.length(); ++i) {
        const unsigned unit = name.unitAt(i);
        if (unit == '/' || unit == '\\' || unit == 0)
            return false;
    }
    // The folder must be absolute once made a system path.
    const CDualString systemFolder = fileSystemPath(folder);
    if (!CFile::isAbsolutePath(systemFolder.wideData(), systemFolder.length()))
        return false;
    out = folder;
    // A separator is added only when missing: "/tmp" and "/tmp/" with "a.wav" both give
    // "/tmp/a.wav".
    const unsigned last = folder.unitAt(folder.length() - 1);
    if (last != '/' && last != '\\')
        out.append("/");
    out.append(name);
    return true;
}

CErrorList* CFileDialog::init(const CDualString& prefix)
{
    return state->windowClass.registerClass(prefix, "FileDialog", &CFileDialog::windowProc,
                                            "@drlstr_CFileDialog_init_RegClassError Unable to register window class "
                                            "'%1' (error %2).",
                                            DRL_HERE);
}

void CFileDialog::release()
{
    state->windowClass.release();
}

CErrorList* CFileDialog::createDialog(CObject* requester, CWindowHandle ownerWindow, CFileDialogRequest request)
{
    // Fails before any window exists when no chooser program is available.
    if (!CFileChooser::isAvailable())
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CFileDialog_createDialog_NoChooser No file chooser found (install zenity).");
    std::uint32_t code = 0;
    CFileDialogEntry entry;
    // Each request gets its own helper window, which later receives the id and the poll timer.
    entry.helperWindow = CMessageWindow::create(state->windowClass.name(), code);
    if (entry.helperWindow == nullptr)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CFileDialog_createDialog_CreateWin Unable to create new window (error %1).",
                        unsignedText(code));
    entry.ownerWindow = ownerWindow;
    entry.request = request;
    if (requester != nullptr) {
        entry.ownerName = requester->fullName;
        entry.notifyServerId = requester->getNotifyServerId();
    }
    CFileDialogRequest& prepared = entry.request;
    // In save mode characters not allowed in file names become spaces.
    if (prepared.mode == FILE_DIALOG_SAVE)
        prepared.fileName = replaceUnits(prepared.fileName, "|\\/*\"<>?", " ");
    // Without a default extension the first filter's key serves.
    if (prepared.defaultExtension.isEmpty() && prepared.filters.count() > 0)
        prepared.defaultExtension = prepared.filters.begin().key();
    // No entry owns the window yet, so it is destroyed here.
    if (CErrorList* errors = readStoredFolder(prepared)) {
        CMessageWindow::destroy(entry.helperWindow);
        return addError(errors, DRL_HERE, emptyString, emptyString);
    }
    std::int32_t id = 0;
    {
        CCriticalSectionLock guard(state->lock);
        id = state->nextRequestId++;
        state->entries[id] = entry;
    }
    // On failure removeEntry drops the stored entry and destroys its window.
    if (CErrorList* errors = CSystem::sendEvent(entry.helperWindow, UI_MSG_FILE_DIALOG, id)) {
        removeEntry(id);
        return addError(errors, DRL_HERE, emptyString, emptyString);
    }
    return nullptr;
}

CErrorList* CFileDialog::readStoredFolder(CFileDialogRequest& request)
{
    if (request.folderKey.isEmpty())
        return nullptr;
    CByteBlock stored;
    if (CErrorList* errors = localData.readValue(request.folderKey, stored, CApplicationData::typeData, true))
        return errors;
    if (stored.isEmpty())
        return nullptr;
    CMemoryReader reader(stored.data(), static_cast<std::uint64_t>(stored.size()));
    CDualString folder;
    if (CErrorList* errors = reader.readString(folder))
        return errors;
    request.initialFolder = folder;
    return nullptr;
}

std::intptr_t CFileDialog::windowProc(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                      std::intptr_t lParam)
{
    // The dialog and the result handlers load and save presets: they run
    // with exceptions masked whatever the host left in the control word.
    CFloatControlGuard guard;
    // A request id arrives in lParam, a poll timer's id in wParam.
    if (message == UI_MSG_FILE_DIALOG) {
        logAndDeleteErrors(handleEvent(static_cast<std::int32_t>(lParam)));
        return 0;
    }
    if (message == UI_MSG_TIMER) {
        pollChooser(window, static_cast<std::int32_t>(wParam));
        return 0;
    }
    return CMessageWindow::defaultProc(window, message, wParam, lParam);
}

CErrorList* CFileDialog::handleEvent(std::int32_t id)
{
    const CFileDialogEntry entry = fetchEntry(id);
    // A removed entry, or one whose chooser already runs, is ignored, so a repeated event starts
    // no second chooser.
    if (entry.helperWindow == nullptr || entry.chooser != nullptr)
        return nullptr;
    const std::int32_t mode = entry.request.mode;
    // An unknown mode drops the request without notifying the requester.
    if (mode != FILE_DIALOG_OPEN && mode != FILE_DIALOG_SAVE && mode != FILE_DIALOG_BROWSE_FOLDER) {
        removeEntry(id);
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CFileDialog_handleEvent_InvalidMode Invalid file dialog mode.");
    }
    CFileChooserOptions options;
    makeChooserOptions(entry, options);
    auto* chooser = new CFileChooser;
    // The chooser is kept only if it started, still runs, the timer was set and the entry still
    // exists; otherwise whatever it answered is delivered at once, and an empty answer just
    // removes the entry.
    if (chooser->start(options) && chooser->poll() == CFileChooser::State::running) {
        std::uint32_t code = 0;
        if (CMessageWindow::setTimer(entry.helperWindow, static_cast<std::uintptr_t>(id), chooserPollMs, code) != 0) {
            CCriticalSectionLock guard(state->lock);
            if (CFileDialogEntry* queued = state->entries.findValue(id)) {
                queued->chooser = chooser;
                return nullptr;
            }
        }
    }
    CDualStringList list;
    takeResults(*chooser, list);
    delete chooser;
    deliverResult(id, list);
    return nullptr;
}

void CFileDialog::pollChooser(CWindowHandle window, std::int32_t id)
{
    const CFileDialogEntry entry = fetchEntry(id);
    if (entry.chooser == nullptr) {
        CMessageWindow::killTimer(window, static_cast<std::uintptr_t>(id));
        return;
    }
    // Still running: look again on the next tick, chooserPollMs later.
    if (entry.chooser->poll() == CFileChooser::State::running)
        return;
    // Results are copied before deliverResult, whose removeEntry deletes this chooser.
    CMessageWindow::killTimer(window, static_cast<std::uintptr_t>(id));
    CDualStringList list;
    takeResults(*entry.chooser, list);
    deliverResult(id, list);
}

void CFileDialog::makeChooserOptions(const CFileDialogEntry& entry, CFileChooserOptions& options)
{
    const CFileDialogRequest& request = entry.request;
    options.mode = static_cast<CFileChooserOptions::Mode>(request.mode);
    options.owner = entry.ownerWindow;
    options.title = toUtf16(request.title);
    const CDualString& folder = request.initialFolder;
    options.initialFolder.clear();
    // An initial folder of "." or of maxFolderUnits units or more is not passed on.
    if (!folder.equals(".") && folder.length() < maxFolderUnits)
        options.initialFolder = toUtf16(folder);
    options.fileName = proposedName(request);
    options.defaultExtension.clear();
    if (request.mode == FILE_DIALOG_SAVE)
        options.defaultExtension = toUtf16(request.defaultExtension);
    options.filters.clear();
    options.filterIndex = 0;
    // The units each filter takes in the list: its text and pattern, each
    // zero-terminated; one more zero ends the list.
    std::int32_t used = 1;
    for (auto it = request.filters.begin(); !it.isEnd(); it.next()) {
        const std::int32_t extension = it.key().length();
        used += it.value().length() + 5 + extension + 1 + (extension > 0 ? 2 + extension : 0) + 1;
        if (used > filterTextUnits)
            break;
        options.filters.emplace_back(toUtf16(it.key()), toUtf16(it.value()));
        // filterIndex is 1-based: the position of the first kept filter keyed by the default
        // extension, or 0 when there is none.
        if (options.filterIndex == 0 && CDualString::compare(it.key(), request.defaultExtension) == 0)
            options.filterIndex = static_cast<std::int32_t>(options.filters.size());
    }
    options.allowMultiple = request.allowMultiple;
}

void CFileDialog::deliverResult(std::int32_t id, const CDualStringList& list, bool atOnce)
{
    const CFileDialogEntry entry = fetchEntry(id);
    // A request already removed, e.g. by closeDialogsOf, gets nothing.
    if (entry.helperWindow == nullptr)
        return;
    // An empty answer sends no event, but the entry is still removed.
    if (list.count() > 0 && !list[0]->isEmpty()) {
        const CFileDialogRequest& request = entry.request;
        // Backslashes become slashes, so the splits below look for "/" only.
        CDualString path = replaceUnits(*list[0], "\\", "/");
        CAttrMap params(request.resultParams);
        // Several results are the folder, then the names, numbered from 1 over non-empty names:
        // open-mode results "/d", "a.wav", "", "b.wav" give path "/d/", filename1 "a.wav",
        // filename2 "b.wav" and filecount 2.
        if (list.count() > 1) {
            path.append("/");
            int names = 0;
            for (int i = 1; i < list.count(); ++i)
                if (!list[i]->isEmpty())
                    setNameParams(params, request, *list[i], CDualString::fromInt(++names, 1, 10));
            params.at("filecount").setFromText(CDualString::fromInt(names, 1, 10));
        } else {
            // One result is a full path split at its last slash: "/d/a.wav" gives path "/d/" and
            // filename "a.wav"; a browsed folder keeps the whole path and an empty name.
            CDualString name;
            if (request.mode != FILE_DIALOG_BROWSE_FOLDER) {
                const int slash = path.findLast("/", 1, -1);
                name = path.mid(slash + 1, -1);
                path = slash >= 0 ? path.mid(0, slash + 1) : CDualString();
            }
            // Multi-select requests get the numbered keys and filecount even for one file.
            if (request.allowMultiple) {
                params.at("filecount").setFromText("1");
                setNameParams(params, request, name, CDualString("1"));
            } else {
                setNameParams(params, request, name, emptyString);
            }
        }
        params.at("path").setFromText(path);
        // Remembered for readStoredFolder in the next dialog with the same folderKey.
        storeFolder(request, path);
        // atOnce, set only by closeDialogsOf, is passed inverted so that delivery happens while
        // the requester still exists.
        logAndDeleteErrors(
            CNotifyServer::notifyById(entry.notifyServerId, entry.ownerName, request.resultEvent, params, !atOnce));
    }
    removeEntry(id);
}

void CFileDialog::storeFolder(const CFileDialogRequest& request, const CDualString& path)
{
    if (request.folderKey.isEmpty())
        return;
    CMemoryWriteBuffer buffer(2048);
    CByteBlock bytes;
    // Written as one string, the form readStoredFolder reads; the first failing step skips the
    // rest, and errors are only logged.
    CErrorList* errors = buffer.writeString(path);
    if (errors == nullptr)
        errors = buffer.takeData(bytes, true);
    if (errors == nullptr)
        errors = localData.writeValue(request.folderKey, bytes, &state, CApplicationData::typeData);
    logAndDeleteErrors(errors);
}

void CFileDialog::closeDialogsOf(std::int32_t serverId)
{
    // Ids are gathered under the lock and handled after it, since fetchEntry, deliverResult and
    // removeEntry take the lock themselves.
    CInlineArray<std::int32_t, 4> ids;
    {
        CCriticalSectionLock guard(state->lock);
        for (auto it = state->entries.begin(); !it.isEnd(); it.next())
            if (it.value().notifyServerId == serverId)
                ids.append(it.key());
    }
    // A chooser that answered since its last poll (within one tick of the
    // timer) has its answer delivered, while the requester still exists;
    // the others end unanswered.
    for (const std::int32_t id : ids) {
        const CFileDialogEntry entry = fetchEntry(id);
        if (entry.chooser == nullptr || entry.chooser->pollBeforeEnd() == CFileChooser::State::running) {
            removeEntry(id);
            continue;
        }
        CDualStringList list;
        takeResults(*entry.chooser, list);
        deliverResult(id, list, true);
    }
}

CFileDialogEntry CFileDialog::fetchEntry(std::int32_t id)
{
    // A copy is returned so callers hold no lock; a missing id yields a default entry, which
    // callers tell by its null helperWindow or chooser.
    CCriticalSectionLock guard(state->lock);
    const CFileDialogEntry* entry = state->entries.findValue(id);
    return entry != nullptr ? *entry : CFileDialogEntry();
}

void CFileDialog::removeEntry(std::int32_t id)
{
    // The window and chooser are destroyed after the lock is left; an unknown id does nothing, so
    // removing twice is harmless.
    CFileDialogEntry entry;
    {
        CCriticalSectionLock guard(state->lock);
        CFileDialogEntry* queued = state->entries.findValue(id);
        if (queued == nullptr)
            return;
        entry = *queued;
        state->entries.erase(id);
    }
    CMessageWindow::destroy(entry.helperWindow);
    delete entry.chooser;
}

} // namespace drl
