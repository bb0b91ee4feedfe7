#include "Platform/CFileChooser.h"

#include <algorithm>
#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include "Platform/CModule.h"

namespace drl {

namespace {

constexpr std::size_t fileBufferUnits = 520;
constexpr std::size_t filterBufferUnits = 2048;

// Copies text into a zero-filled buffer of capacity units, always leaving
// the last unit zero.
void copyInto(std::vector<wchar_t>& buffer, std::size_t capacity, const std::u16string& text)
{
    buffer.assign(capacity, L'\0');
    std::copy_n(text.begin(), std::min(text.size(), capacity - 1), buffer.begin());
}

// The dialogs' filter text: description " (*.ext)", a zero, the pattern, a
// zero per filter, one more zero at the end. Filters that do not fit whole
// are left out.
std::vector<wchar_t> filterText(const CFileChooserOptions& options)
{
    std::vector<wchar_t> text;
    for (const auto& [ext, description] : options.filters) {
        std::u16string entry = description + u" (*." + ext + u")";
        entry.push_back(u'\0');
        if (!ext.empty())
            entry += u"*." + ext;
        entry.push_back(u'\0');
        if (text.size() + entry.size() + 1 > filterBufferUnits)
            break;
        text.insert(text.end(), entry.begin(), entry.end());
    }
    // The list ends in a second zero; an empty list is two zeros.
    if (text.empty())
        text.push_back(L'\0');
    text.push_back(L'\0');
    return text;
}

std::u16string fromWide(const wchar_t* text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// Pre-selects the initial folder (lpData, zero-terminated) in the folder browser.
int CALLBACK browseCallback(HWND window, UINT message, LPARAM, LPARAM data)
{
    if (message == BFFM_INITIALIZED && data != 0)
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

std::vector<std::u16string> runFileDialog(const CFileChooserOptions& options)
{
    std::vector<wchar_t> filters = filterText(options);
    std::vector<wchar_t> file;
    copyInto(file, fileBufferUnits, options.fileName);
    std::vector<wchar_t> folder;
    copyInto(folder, MAX_PATH, options.initialFolder);
    OPENFILENAMEW record{};
    record.lStructSize = sizeof record;
    record.hwndOwner = reinterpret_cast<HWND>(options.owner);
    record.hInstance = reinterpret_cast<HINSTANCE>(CModule::ownHandle());
    record.lpstrFilter = filters.data();
    record.nFilterIndex = static_cast<DWORD>(options.filterIndex);
    record.lpstrFile = file.data();
    record.nMaxFile = static_cast<DWORD>(fileBufferUnits - 1);
    record.lpstrInitialDir = options.initialFolder.empty() ? nullptr : folder.data();
    // Null: the dialog's own title ("Open", "Save As").
    record.lpstrTitle = options.title.empty() ? nullptr : reinterpret_cast<const wchar_t*>(options.title.c_str());
    std::vector<std::u16string> list;
    if (options.mode == CFileChooserOptions::save) {
        // The dialog adds the extension to a typed name without any before it
        // asks whether to replace an existing file of that name.
        if (!options.defaultExtension.empty())
            record.lpstrDefExt = reinterpret_cast<const wchar_t*>(options.defaultExtension.c_str());
        record.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT;
        if (GetSaveFileNameW(&record))
            list.push_back(fromWide(file.data()));
        return list;
    }
    record.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (options.allowMultiple)
        record.Flags |= OFN_ALLOWMULTISELECT;
    if (!GetOpenFileNameW(&record))
        return list;
    if (!options.allowMultiple) {
        list.push_back(fromWide(file.data()));
        return list;
    }
    // Zero-terminated strings up to the first empty one.
    for (std::size_t at = 0; at < file.size() && file[at] != L'\0';) {
        list.push_back(fromWide(file.data() + at));
        at += list.back().size() + 1;
    }
    return list;
}

bool chosenFileExists(const std::u16string& path)
{
    return GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.c_str())) != INVALID_FILE_ATTRIBUTES;
}

// Yes to the question whether to replace the file at path (No is the default).
bool confirmReplace(const CFileChooserOptions& options, const std::u16string& path)
{
    const std::u16string text = CFileChooser::replaceQuestion(path);
    const wchar_t* title = options.title.empty() ? nullptr : reinterpret_cast<const wchar_t*>(options.title.c_str());
    return MessageBoxW(reinterpret_cast<HWND>(options.owner), reinterpret_cast<const wchar_t*>(text.c_str()), title,
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// The save dialog until its answer ends in the extension and replaces no
// file the user did not confirm: a name the dialog answered without it (the
// dialog adds it only to a name without any extension: not to "Mix 1.5",
// nor to "Ours.", whose final dot it keeps) is given it, and a file of that
// name is replaced only after a yes; a no shows the dialog again.
std::vector<std::u16string> runSaveDialog(CFileChooserOptions options)
{
    for (;;) {
        std::vector<std::u16string> list = runFileDialog(options);
        if (list.size() != 1)
            return list;
        const std::u16string extended = CFileChooser::withExtension(list[0], options.defaultExtension);
        if (extended == list[0] || !chosenFileExists(extended) || confirmReplace(options, extended)) {
            list[0] = extended;
            return list;
        }
        const std::size_t start = CFileChooser::fileNameStart(extended);
        options.initialFolder = extended.substr(0, start);
        options.fileName = extended.substr(start);
    }
}

std::vector<std::u16string> runFolderBrowser(const CFileChooserOptions& options)
{
    std::vector<std::u16string> list;
    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator)))
        return list;
    std::u16string initial = options.initialFolder.substr(0, MAX_PATH - 1);
    std::replace(initial.begin(), initial.end(), u'/', u'\\');
    BROWSEINFOW info{};
    info.hwndOwner = reinterpret_cast<HWND>(options.owner);
    // The browser's own title stays; this is the line above its folder tree.
    info.lpszTitle = options.title.empty() ? nullptr : reinterpret_cast<const wchar_t*>(options.title.c_str());
    info.lpfn = &browseCallback;
    info.lParam = initial.empty() ? 0 : reinterpret_cast<LPARAM>(initial.c_str());
    if (LPITEMIDLIST items = SHBrowseForFolderW(&info)) {
        wchar_t path[MAX_PATH] = {};
        if (SHGetPathFromIDListW(items, path))
            list.push_back(fromWide(path));
        allocator->Free(items);
    }
    allocator->Release();
    return list;
}

} // namespace

CFileChooser::~CFileChooser() = default;

bool CFileChooser::isAvailable()
{
    return true;
}

bool CFileChooser::start(const CFileChooserOptions& options)
{
    if (options.mode == CFileChooserOptions::browseFolder)
        results_ = runFolderBrowser(options);
    else if (options.mode == CFileChooserOptions::save)
        results_ = runSaveDialog(options);
    else
        results_ = runFileDialog(options);
    state_ = State::done;
    return true;
}

CFileChooser::State CFileChooser::poll()
{
    return state_;
}

CFileChooser::State CFileChooser::pollBeforeEnd()
{
    return state_;
}

} // namespace drl
