#include "Platform/CMessageWindow.h"

#include <algorithm>
#include <vector>

#include <windows.h>

#include "Platform/CCriticalSection.h"
#include "Platform/CModule.h"
#include "Platform/Win32/SystemRegistrations.h"
#include "Platform/Win32/WindowClasses.h"

namespace drl {

static_assert(UI_MSG_TIMER == WM_TIMER, "timer message number");
static_assert(UI_MSG_BRIDGE_EVENT == WM_USER + 0x1000, "bridge message number");
static_assert(CMessageWindow::errorInvalidWindowHandle == ERROR_INVALID_WINDOW_HANDLE, "error code");
static_assert(CMessageWindow::errorClassAlreadyExists == ERROR_CLASS_ALREADY_EXISTS, "error code");
static_assert(CMessageWindow::errorClassNotFound == ERROR_CANNOT_FIND_WND_CLASS, "error code");
static_assert(CMessageWindow::errorClassNotRegistered == ERROR_CLASS_DOES_NOT_EXIST, "error code");
static_assert(CMessageWindow::errorClassHasWindows == ERROR_CLASS_HAS_WINDOWS, "error code");
static_assert(CMessageWindow::errorAccessDenied == ERROR_ACCESS_DENIED, "error code");
static_assert(CMessageWindow::errorInvalidParameter == ERROR_INVALID_PARAMETER, "error code");
static_assert(CMessageWindow::errorGeneralFailure == ERROR_GEN_FAILURE, "error code");
static_assert(CMessageWindow::errorNotEnoughQuota == ERROR_NOT_ENOUGH_QUOTA, "error code");

namespace {

// Every class registered here shares one system window procedure, which
// hands each message to the procedure registered for the window's class.
struct ClassProc {
    ATOM atom;
    CWindowProc proc;
};

struct ClassTable {
    CCriticalSection lock;
    std::vector<ClassProc> entries;
};

// Never destroyed: windows may still receive messages while the process ends.
ClassTable& classTable()
{
    static ClassTable* const table = new ClassTable;
    return *table;
}

CWindowProc procOfClass(ATOM atom)
{
    ClassTable& table = classTable();
    CCriticalSectionLock guard(table.lock);
    for (const ClassProc& entry : table.entries)
        if (entry.atom == atom)
            return entry.proc;
    return nullptr;
}

HWND toNative(CWindowHandle window)
{
    return reinterpret_cast<HWND>(window);
}

HINSTANCE ownInstance()
{
    return reinterpret_cast<HINSTANCE>(CModule::ownHandle());
}

const wchar_t* toWide(const char16_t* text)
{
    return reinterpret_cast<const wchar_t*>(text);
}

// The calling thread's last error; a failure that left none is still a failure.
std::uint32_t messageWindowError()
{
    const DWORD code = GetLastError();
    return code != ERROR_SUCCESS ? static_cast<std::uint32_t>(code) : CMessageWindow::errorGeneralFailure;
}

// The classes are registered as Unicode classes: the system hands their
// windows text (WM_SETTEXT, WM_GETTEXT and the like) in UTF-16, so the
// default processing must be the Unicode one too, or a title is read as
// 8-bit text and ends at its first character's zero high byte.
LRESULT CALLBACK classWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const CWindowProc proc = procOfClass(static_cast<ATOM>(GetClassLongPtrW(window, GCW_ATOM)));
    if (!proc)
        return DefWindowProcW(window, message, wParam, lParam);
    return proc(reinterpret_cast<CWindowHandle>(window), message, wParam, lParam);
}

// True when the address lies in this module's image.
bool isInOwnImage(LONG_PTR address)
{
    const auto base = reinterpret_cast<std::uintptr_t>(ownInstance());
    if (base == 0)
        return false;
    const auto* dosHeader = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* ntHeaders = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dosHeader->e_lfanew);
    const auto at = static_cast<std::uintptr_t>(address);
    return at >= base && at - base < ntHeaders->OptionalHeader.SizeOfImage;
}

// Calls visit(window) for every window of this process: the top-level ones
// and every window inside them (the editor's sit in the host's windows).
template <typename Visit>
void visitProcessWindows(Visit& visit)
{
    struct Walk {
        static BOOL CALLBACK inside(HWND window, LPARAM context)
        {
            (*reinterpret_cast<Visit*>(context))(window);
            return TRUE;
        }
        static BOOL CALLBACK topLevel(HWND window, LPARAM context)
        {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == GetCurrentProcessId()) {
                inside(window, context);
                EnumChildWindows(window, inside, context);
            }
            return TRUE;
        }
    };
    EnumWindows(Walk::topLevel, reinterpret_cast<LPARAM>(&visit));
}

// A class of this module that this load did not register was left by an
// earlier load at the same address, unloaded while the class still had
// windows (releaseOwnWindows gave them and the class the default
// procedure). It is unregistered and registered anew when its windows are
// gone; otherwise it is taken over: its procedure becomes ours again,
// set through one of its windows, which keep the default one. Returns the
// class's atom, or 0 with the last error set (ERROR_CLASS_ALREADY_EXISTS
// when it is no such class). The table's lock is held.
ATOM takeOverLeftoverClass(const WNDCLASSW& record, const ClassTable& table)
{
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    const auto atom = static_cast<ATOM>(GetClassInfoExW(record.hInstance, record.lpszClassName, &existing));
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    if (atom == 0 || std::any_of(table.entries.begin(), table.entries.end(),
                                 [atom](const ClassProc& entry) { return entry.atom == atom; }))
        return 0;
    if (UnregisterClassW(record.lpszClassName, record.hInstance))
        return RegisterClassW(&record);
    HWND member = nullptr;
    auto findMember = [&](HWND window) {
        // Classes of one name share their atom across modules.
        if (!member && GetClassLongPtrW(window, GCW_ATOM) == atom &&
            reinterpret_cast<HINSTANCE>(GetClassLongPtrW(window, GCLP_HMODULE)) == record.hInstance)
            member = window;
    };
    visitProcessWindows(findMember);
    if (!member) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    SetClassLongPtrW(member, GCLP_WNDPROC, reinterpret_cast<LONG_PTR>(record.lpfnWndProc));
    return atom;
}

} // namespace

void releaseOwnWindows()
{
    // A window whose procedure lies here gets the system's default one,
    // which carries out the WM_CLOSE posted to it on the window's own thread
    // (another thread's window cannot be destroyed from here); its class,
    // when it is one of ours, gets the default procedure too.
    const auto defaultProc = reinterpret_cast<LONG_PTR>(&DefWindowProcW);
    auto release = [defaultProc](HWND window) {
        if (isInOwnImage(GetClassLongPtrW(window, GCLP_WNDPROC)))
            SetClassLongPtrW(window, GCLP_WNDPROC, defaultProc);
        if (isInOwnImage(GetWindowLongPtrW(window, GWLP_WNDPROC))) {
            SetWindowLongPtrW(window, GWLP_WNDPROC, defaultProc);
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
    };
    visitProcessWindows(release);
    // A class still with windows stays registered, with the default
    // procedure. A busy table means a thread is inside this module's code.
    ClassTable& table = classTable();
    if (!table.lock.tryEnter())
        return;
    for (const ClassProc& entry : table.entries)
        UnregisterClassW(reinterpret_cast<const wchar_t*>(static_cast<std::uintptr_t>(entry.atom)), ownInstance());
    table.lock.leave();
}

std::uint32_t registerWindowClass(const char16_t* className, CWindowProc proc, unsigned style, bool hasArrowCursor)
{
    if (!className || !*className || !proc)
        return CMessageWindow::errorInvalidParameter;
    WNDCLASSW record{};
    record.style = style;
    record.lpfnWndProc = classWindowProc;
    record.hInstance = ownInstance();
    record.hCursor = hasArrowCursor ? LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)) /* IDC_ARROW */ : nullptr;
    record.lpszClassName = toWide(className);
    ClassTable& table = classTable();
    CCriticalSectionLock guard(table.lock);
    ATOM atom = RegisterClassW(&record);
    if (atom == 0 && GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
        atom = takeOverLeftoverClass(record, table);
    if (atom == 0)
        return messageWindowError();
    table.entries.push_back(ClassProc{atom, proc});
    return 0;
}

std::uint32_t CMessageWindow::registerClass(const char16_t* className, CWindowProc proc)
{
    return registerWindowClass(className, proc, 0, false);
}

std::uint32_t CMessageWindow::unregisterClass(const char16_t* className)
{
    if (!className || !*className)
        return errorClassNotRegistered;
    WNDCLASSEXW record{};
    record.cbSize = sizeof(record);
    const ATOM atom = static_cast<ATOM>(GetClassInfoExW(ownInstance(), toWide(className), &record));
    if (atom == 0)
        return messageWindowError();
    if (!UnregisterClassW(toWide(className), ownInstance()))
        return messageWindowError();
    ClassTable& table = classTable();
    CCriticalSectionLock guard(table.lock);
    std::erase_if(table.entries, [atom](const ClassProc& entry) { return entry.atom == atom; });
    return 0;
}

CWindowHandle CMessageWindow::create(const char16_t* className, std::uint32_t& errorCode)
{
    errorCode = 0;
    if (!className || !*className) {
        errorCode = errorClassNotFound;
        return nullptr;
    }
    const HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, toWide(className), nullptr, WS_POPUP, 0, 0, 0, 0,
                                        nullptr, nullptr, ownInstance(), nullptr);
    if (!window)
        errorCode = messageWindowError();
    return reinterpret_cast<CWindowHandle>(window);
}

bool CMessageWindow::destroy(CWindowHandle window)
{
    return window && DestroyWindow(toNative(window)) != FALSE;
}

bool CMessageWindow::isWindow(CWindowHandle window)
{
    return window && IsWindow(toNative(window)) != FALSE;
}

bool CMessageWindow::setUserData(CWindowHandle window, void* data)
{
    if (!window)
        return false;
    SetLastError(ERROR_SUCCESS);
    const LONG_PTR previous = SetWindowLongPtrW(toNative(window), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
    return previous != 0 || GetLastError() == ERROR_SUCCESS;
}

void* CMessageWindow::userData(CWindowHandle window)
{
    if (!window)
        return nullptr;
    return reinterpret_cast<void*>(GetWindowLongPtrW(toNative(window), GWLP_USERDATA));
}

std::intptr_t CMessageWindow::defaultProc(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                          std::intptr_t lParam)
{
    return DefWindowProcW(toNative(window), message, wParam, lParam);
}

std::uint32_t CMessageWindow::post(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                   std::intptr_t lParam)
{
    // A null window would make this a message to the calling thread.
    if (!window)
        return errorInvalidWindowHandle;
    if (PostMessageW(toNative(window), message, wParam, lParam))
        return 0;
    return messageWindowError();
}

std::intptr_t CMessageWindow::send(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                   std::intptr_t lParam)
{
    // Only the owning thread: a send to another thread would wait for it.
    if (!window || GetWindowThreadProcessId(toNative(window), nullptr) != GetCurrentThreadId())
        return 0;
    return SendMessageW(toNative(window), message, wParam, lParam);
}

std::uintptr_t CMessageWindow::setTimer(CWindowHandle window, std::uintptr_t timerId, std::uint32_t elapseMs,
                                        std::uint32_t& errorCode)
{
    errorCode = 0;
    // Without a window the system would make a thread timer of another id.
    if (!isWindow(window)) {
        errorCode = errorInvalidWindowHandle;
        return 0;
    }
    // With id 0 some systems return 1 yet know the timer as 0; id 1 leaves no doubt.
    if (timerId == 0)
        timerId = 1;
    if (SetTimer(toNative(window), timerId, elapseMs, nullptr) == 0) {
        errorCode = messageWindowError();
        return 0;
    }
    return timerId;
}

bool CMessageWindow::killTimer(CWindowHandle window, std::uintptr_t timerId)
{
    return window && KillTimer(toNative(window), timerId) != FALSE;
}

} // namespace drl
