// The test host's window on Windows: a plain Win32 pop-up window (no frame,
// so that its client area is the window) at the screen's top-left corner,
// the thread's message loop run on each idle tick as a Windows host runs it,
// input played with SendInput (under wine it becomes real input of the
// display), pixels read from the screen. A close (WM_CLOSE) is noted, not
// carried out: the host ends its run and destroys the window itself. The
// window may be gone before: destroyed on its thread by code other than the
// host's (WM_DESTROY), or, under wine, its X window destroyed by another
// client of the X display (xdotool windowclose). wine keeps the Win32
// window then, off the screen, and only drops the window's
// "__wine_x11_whole_window" property, which it gives every top-level window
// it shows on an X display: the property gone is how the host sees it.
#include "CHostWindow.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <thread>

#include <windows.h>

namespace drl {

namespace {

const wchar_t hostWindowClass[] = L"Miravel Test Host Window";

void sendMouse(DWORD flags, DWORD data, int x = 0, int y = 0)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    if (flags & MOUSEEVENTF_ABSOLUTE) {
        // Absolute points are 0 to 65535 across the screen; rounded up, they
        // land on the pixel asked for.
        const int width = GetSystemMetrics(SM_CXSCREEN);
        const int height = GetSystemMetrics(SM_CYSCREEN);
        input.mi.dx = static_cast<LONG>((static_cast<long long>(x) * 65536 + width - 1) / width);
        input.mi.dy = static_cast<LONG>((static_cast<long long>(y) * 65536 + height - 1) / height);
    }
    SendInput(1, &input, sizeof(input));
}

void sendKey(WORD virtualKey, bool isDown)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    const bool isExtended = (virtualKey >= VK_PRIOR && virtualKey <= VK_DOWN) || virtualKey == VK_INSERT ||
                            virtualKey == VK_DELETE;
    input.ki.dwFlags = (isDown ? 0 : KEYEVENTF_KEYUP) | (isExtended ? KEYEVENTF_EXTENDEDKEY : 0);
    SendInput(1, &input, sizeof(input));
}

// The X keysym names of the keys a test needs, and their virtual keys.
struct CKeyName {
    const char* name;
    WORD virtualKey;
};
const CKeyName keyNames[] = {
    {"Return", VK_RETURN},   {"KP_Enter", VK_RETURN}, {"Escape", VK_ESCAPE},   {"Tab", VK_TAB},
    {"BackSpace", VK_BACK},  {"Delete", VK_DELETE},   {"Insert", VK_INSERT},   {"Home", VK_HOME},
    {"End", VK_END},         {"Prior", VK_PRIOR},     {"Page_Up", VK_PRIOR},   {"Next", VK_NEXT},
    {"Page_Down", VK_NEXT},  {"Up", VK_UP},           {"Down", VK_DOWN},       {"Left", VK_LEFT},
    {"Right", VK_RIGHT},     {"space", VK_SPACE},     {"Shift_L", VK_SHIFT},   {"Shift_R", VK_SHIFT},
    {"Control_L", VK_CONTROL}, {"Control_R", VK_CONTROL}, {"Alt_L", VK_MENU}, {"Alt_R", VK_MENU},
    {"F1", VK_F1},   {"F2", VK_F2},   {"F3", VK_F3},   {"F4", VK_F4},   {"F5", VK_F5},   {"F6", VK_F6},
    {"F7", VK_F7},   {"F8", VK_F8},   {"F9", VK_F9},   {"F10", VK_F10}, {"F11", VK_F11}, {"F12", VK_F12},
};

// A key name's virtual key: one of the table, or a single letter or digit
// (the key that types it); 0 when none.
WORD virtualKeyOf(const char* name)
{
    for (const CKeyName& key : keyNames)
        if (std::strcmp(key.name, name) == 0)
            return key.virtualKey;
    const char c = name[0];
    if (c != 0 && name[1] == 0) {
        if (c >= 'a' && c <= 'z')
            return static_cast<WORD>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return static_cast<WORD>(c);
    }
    return 0;
}

// Reads a rectangle of the screen (every window on it) into rows of red,
// green, blue bytes.
CErrorList* readScreen(int left, int top, int width, int height, CInlineArray<std::uint8_t, 1>& rgb)
{
    HDC screen = GetDC(nullptr);
    HDC memory = screen ? CreateCompatibleDC(screen) : nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = memory ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    HGDIOBJ previous = bitmap ? SelectObject(memory, bitmap) : nullptr;
    const bool isRead =
        bitmap && BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY | CAPTUREBLT) != FALSE;
    if (isRead) {
        GdiFlush();
        rgb.resize(width * height * 3);
        const auto* in = static_cast<const std::uint8_t*>(bits); // blue, green, red, unused
        std::uint8_t* out = rgb.data();
        for (int i = 0; i < width * height; ++i, in += 4) {
            *out++ = in[2];
            *out++ = in[1];
            *out++ = in[0];
        }
    }
    if (previous)
        SelectObject(memory, previous);
    if (bitmap)
        DeleteObject(bitmap);
    if (memory)
        DeleteDC(memory);
    if (screen)
        ReleaseDC(nullptr, screen);
    if (!isRead)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CHostWindow_capture_Failed Cannot read the window's pixels (is it on the screen?).");
    return nullptr;
}

// What the window's procedure notes (its GWLP_USERDATA).
struct CHostWindowNotes {
    bool isClosed = false;
    bool isDestroyed = false; // WM_DESTROY came: the handle is no longer the window's
};

const wchar_t wineX11WindowProperty[] = L"__wine_x11_whole_window";

} // namespace

struct CHostWindow::CState {
    HWND window = nullptr;
    UINT_PTR dialogTimer = 0;
    CHostWindowNotes notes;
    bool hasX11Window = false; // wine showed the window on an X display
};

namespace {

// What the thread timer calls; one host window per process.
void (*dialogTick)(void*) = nullptr;
void* dialogTickContext = nullptr;

void CALLBACK onDialogTimer(HWND, UINT, UINT_PTR, DWORD)
{
    if (dialogTick)
        dialogTick(dialogTickContext);
}

// The host window's messages: a close and the window's end are noted in
// the window's state.
LRESULT CALLBACK hostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* notes = reinterpret_cast<CHostWindowNotes*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_CLOSE) {
        if (notes)
            notes->isClosed = true;
        return 0;
    }
    if (message == WM_DESTROY && notes)
        notes->isDestroyed = true;
    return DefWindowProcW(window, message, wParam, lParam);
}

// A dialog box of the thread that takes input: the innermost of a modal
// chain (its owners are disabled). A question without Cancel gets No.
BOOL CALLBACK cancelDialog(HWND window, LPARAM)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (IsWindowVisible(window) && IsWindowEnabled(window) && std::wcscmp(name, L"#32770") == 0)
        PostMessageW(window, WM_COMMAND, GetDlgItem(window, IDNO) ? IDNO : IDCANCEL, 0);
    return TRUE;
}

} // namespace

CHostWindow::CHostWindow() : mState(new CState) {}

CHostWindow::~CHostWindow()
{
    watchInsideDialogs(nullptr, nullptr, 0);
    if (mState->window && !mState->notes.isDestroyed) {
        DestroyWindow(mState->window);
        handleEvents();
    }
    UnregisterClassW(hostWindowClass, GetModuleHandleW(nullptr));
    delete mState;
}

CErrorList* CHostWindow::open(int width, int height)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = hostWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = hostWindowClass;
    RegisterClassW(&windowClass);
    mState->window = CreateWindowExW(0, hostWindowClass, L"drl-testhost editor", WS_POPUP | WS_CLIPCHILDREN, 0, 0,
                                     width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!mState->window)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CHostWindow_open_Failed Cannot create the host window (system error %1).",
                        CDualString::fromInt(static_cast<int>(GetLastError()), 1, 10));
    SetWindowLongPtrW(mState->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&mState->notes));
    mWidth = width;
    mHeight = height;
    // Shown and active, as a host's window is when the user opens an editor.
    ShowWindow(mState->window, SW_SHOW);
    SetForegroundWindow(mState->window);
    UpdateWindow(mState->window);
    handleEvents();
    mState->hasX11Window = GetPropW(mState->window, wineX11WindowProperty) != nullptr;
    return nullptr;
}

std::uintptr_t CHostWindow::systemHandle() const
{
    return reinterpret_cast<std::uintptr_t>(mState->window);
}

void CHostWindow::resize(int width, int height)
{
    if (width < 1 || height < 1 || (width == mWidth && height == mHeight) || isGone())
        return;
    mWidth = width;
    mHeight = height;
    SetWindowPos(mState->window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CHostWindow::raise()
{
    if (isGone())
        return;
    SetWindowPos(mState->window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The thread's message loop: the editor's windows get their input, paint and
// timer messages here.
void CHostWindow::handleEvents()
{
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // The dialog timer's ticks are for the plug-in's loops only.
        if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == mState->dialogTimer)
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool CHostWindow::isClosed() const
{
    return mState->notes.isClosed || isGone();
}

bool CHostWindow::isGone() const
{
    return mState->notes.isDestroyed ||
           (mState->hasX11Window && GetPropW(mState->window, wineX11WindowProperty) == nullptr);
}

void CHostWindow::watchInsideDialogs(void (*onTick)(void*), void* context, int period)
{
    if (mState->dialogTimer) {
        KillTimer(nullptr, mState->dialogTimer);
        mState->dialogTimer = 0;
    }
    dialogTick = onTick;
    dialogTickContext = context;
    if (onTick)
        mState->dialogTimer = SetTimer(nullptr, 0, static_cast<UINT>(period), &onDialogTimer);
}

void CHostWindow::cancelDialogs()
{
    EnumThreadWindows(GetCurrentThreadId(), &cancelDialog, 0);
}

void CHostWindow::moveTo(int x, int y)
{
    POINT point{x, y};
    if (isGone() || !ClientToScreen(mState->window, &point))
        return;
    sendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, 0, point.x, point.y);
}

void CHostWindow::press()
{
    sendMouse(MOUSEEVENTF_LEFTDOWN, 0);
}

void CHostWindow::release()
{
    sendMouse(MOUSEEVENTF_LEFTUP, 0);
}

void CHostWindow::wheel(bool isUp)
{
    sendMouse(MOUSEEVENTF_WHEEL, static_cast<DWORD>(isUp ? WHEEL_DELTA : -WHEEL_DELTA));
}

void CHostWindow::key(const char* name, bool isDown)
{
    if (const WORD virtualKey = virtualKeyOf(name))
        sendKey(virtualKey, isDown);
}

// The key that types the character on the keyboard's layout, with Shift
// around it where the layout needs it.
void CHostWindow::character(char c, bool isDown)
{
    const SHORT scan = VkKeyScanW(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    if (scan == -1)
        return;
    const bool isShifted = (scan & 0x100) != 0;
    if (isShifted && isDown)
        sendKey(VK_LSHIFT, true);
    sendKey(static_cast<WORD>(scan & 0xFF), isDown);
    if (isShifted && !isDown)
        sendKey(VK_LSHIFT, false);
}

bool CHostWindow::isKeyName(const char* name)
{
    return virtualKeyOf(name) != 0;
}

CErrorList* CHostWindow::capture(CInlineArray<std::uint8_t, 1>& rgb)
{
    if (isGone())
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CHostWindow_capture_Gone The window is gone: another program destroyed it.");
    POINT origin{0, 0};
    ClientToScreen(mState->window, &origin);
    return readScreen(origin.x, origin.y, mWidth, mHeight, rgb);
}

CErrorList* CHostWindow::captureScreen(CInlineArray<std::uint8_t, 1>& rgb, int& width, int& height)
{
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
    return readScreen(0, 0, width, height, rgb);
}

std::uint64_t hostMilliseconds()
{
    return GetTickCount64();
}

void hostSleep(int milliseconds)
{
    Sleep(static_cast<DWORD>(milliseconds));
}

// The settings stores find the user's folder through the shell, for the
// whole session: no folder of this process's own can stand in for it.
CErrorList* useTemporarySettingsFolder(CDualString& folder)
{
    folder = CDualString();
    return addError(nullptr, DRL_HERE, emptyString,
                    "@drlstr_CHostWindow_settings_Windows --scale and --damaged-banks need a temporary settings "
                    "folder, which the Windows test host cannot give (Linux only).");
}

void removeSettingsFolder(const CDualString&) {}

namespace {

// The plug-in's error window (its class and title) and the text of its
// detail box.
const char errorWindowClass[] = "ErrorWindowClass";
const char errorWindowTitle[] = "Tarvelo Application Message";

std::atomic<bool> isWatching{false};
std::thread watcher;

void closeErrorWindows()
{
    while (isWatching.load()) {
        HWND window = FindWindowA(errorWindowClass, errorWindowTitle);
        HWND detail = window ? FindWindowExW(window, nullptr, L"EDIT", nullptr) : nullptr;
        if (detail) {
            wchar_t text[4096] = {};
            GetWindowTextW(detail, text, static_cast<int>(sizeof text / sizeof text[0]));
            char utf8[3 * 4096] = {};
            WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, static_cast<int>(sizeof utf8), nullptr, nullptr);
            std::fprintf(stderr, "%s\n%s", errorWindowTitle, utf8);
            std::fflush(stderr);
            PostMessageA(window, WM_CLOSE, 0, 0);
            while (IsWindow(window) && isWatching.load())
                Sleep(10);
        }
        Sleep(100);
    }
}

} // namespace

void watchErrorWindows(bool isOn)
{
    if (isOn == isWatching.load())
        return;
    isWatching.store(isOn);
    if (isOn)
        watcher = std::thread(closeErrorWindows);
    else
        watcher.join();
}

} // namespace drl
