#pragma once
// The file dialogs: open-file, save-file and folder choice on behalf of an
// object of the user interface (the requester). createDialog queues the
// request under a numeric id and posts UI_MSG_FILE_DIALOG to a hidden helper
// window of its own, so that the dialog runs after the requester's handler
// has returned. When the message comes round, the system's chooser is shown
// (on Windows modal; elsewhere a separate chooser program that the helper
// window's timer polls); a confirmed choice comes back as the named event
// resultEvent, sent through the requester's notification server as if the
// requester had raised it. A cancel sends nothing. A request may name a
// settings key under which the folder of the last choice is remembered.
#include <cstdint>

#include "Core/CAttrValue.h"
#include "Core/CDualString.h"
#include "Core/CDualStringList.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CTreeMap.h"
#include "Platform/CMessageWindow.h"

namespace drl {

class CFileChooser;
struct CFileChooserOptions;

constexpr std::int32_t FILE_DIALOG_OPEN = 0;
constexpr std::int32_t FILE_DIALOG_SAVE = 1;
constexpr std::int32_t FILE_DIALOG_BROWSE_FOLDER = 2;

// Posted to a helper window; lParam the request id.
constexpr std::uint32_t UI_MSG_FILE_DIALOG = 0x1403;

struct CFileDialogRequest {
    std::int32_t mode = FILE_DIALOG_OPEN;
    CDualString title; // what the dialog does, in its title bar; empty: the system's own title
    CDualString initialFolder = CDualString("."); // "." or empty: none
    CDualString fileName;
    // Added to chosen names not ending in it (save mode); selects the pre-selected filter.
    CDualString defaultExtension;
    CTreeMap<CDualString, CDualString> filters; // extension (no dot) to description
    bool allowMultiple = false;
    CDualString resultEvent;
    CAttrMap resultParams; // copied into the result before the dialog's own
    CDualString folderKey; // settings key of the remembered folder; empty: none
};

// One queued request. Copies share the chooser, which the queue owns.
struct CFileDialogEntry {
    CWindowHandle helperWindow = nullptr; // null marks the empty entry
    CWindowHandle ownerWindow = nullptr;
    CFileDialogRequest request;
    CDualString ownerName; // sender of the result event
    std::int32_t notifyServerId = 0;
    CFileChooser* chooser = nullptr; // a chooser still running (not on Windows)
};

class CFileDialog {
public:
    // Longest proposed file name, in 16-bit units; longer names are cut.
    static constexpr std::int32_t maxFileNameUnits = 519;
    // An initial folder of this many units or more is not offered.
    static constexpr std::int32_t maxFolderUnits = 260;
    // Room of the filter list in 16-bit units, terminators included;
    // filters past it are left out.
    static constexpr std::int32_t filterTextUnits = 2048;

    // Registers the helper window class (prefix + "FileDialog"). A class of
    // that name that exists already counts as registered; any other failure
    // returns an error naming the class.
    static CErrorList* init(const CDualString& prefix);

    // Unregisters the class when this library registered it (unload; tests).
    static void release();

    // Queues the request of requester (the sender of the result), owned by
    // ownerWindow (may be null), and returns at once. Fails, with nothing
    // queued, when the system has no chooser, the helper window cannot be
    // made, the remembered folder cannot be read or the message cannot be
    // posted.
    static CErrorList* createDialog(CObject* requester, CWindowHandle ownerWindow, CFileDialogRequest request);

    // Window procedure of the helper windows (under the floating-point guard).
    static std::intptr_t windowProc(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                    std::intptr_t lParam);

    // Shows the chooser of a queued request; nothing for an id not queued.
    static CErrorList* handleEvent(std::int32_t id);

    // Reports the chosen strings (empty: cancelled) of a queued request:
    // result event, remembered folder, then the helper window and the entry
    // are removed. The result event is posted to the requester, or with
    // atOnce handled before this returns when the requester is on this
    // thread (its tree is about to close).
    static void deliverResult(std::int32_t id, const CDualStringList& list, bool atOnce = false);

    // Closes the requests of the object tree whose notification server has
    // the id serverId, as that tree goes (the editor closes), while its
    // objects still exist: a chooser that has answered already (since the
    // timer last looked) has its answer delivered; a chooser still shown is
    // ended and a request not shown yet never shows, and for these nothing
    // is sent or remembered. On Windows a dialog shown modal meanwhile gives
    // no result when it returns.
    static void closeDialogsOf(std::int32_t serverId);

    // A copy of the queued entry; the empty entry when the id is not queued.
    static CFileDialogEntry fetchEntry(std::int32_t id);

    // What the chooser is given for a prepared request: the folder, name and
    // filter lengths cut as documented above, the pre-selected filter; in
    // save mode the default extension, which the proposed name then carries
    // (the chooser confirms the very name a file is saved under).
    static void makeChooserOptions(const CFileDialogEntry& entry, CFileChooserOptions& options);

    // The chosen file of a result event: "path" followed by "filename", but
    // only for an absolute "path" and a "filename" that holds no "/" or "\"
    // (and is not "." or ".."), so a result names a file in its folder and
    // never one relative to the current folder. False, out empty, otherwise.
    static bool chosenFilePath(CAttrMap& params, CDualString& out);

private:
    static CErrorList* readStoredFolder(CFileDialogRequest& request);
    static void storeFolder(const CFileDialogRequest& request, const CDualString& path);
    static void pollChooser(CWindowHandle window, std::int32_t id);
    static void removeEntry(std::int32_t id);
};

} // namespace drl
