/*
 * Shows error details in a top-most window, with a static advice text above a read-only,
 * scrollable edit holding the details, and its own message loop blocks the caller until the window
 * is closed. present registers the window class, runs the window and unregisters the class.
 * closeOpenWindow finds such a window by class and title, copies its details and asks it to close,
 * which ends that loop.
 */
#include "Platform/CErrorPresenter.h"

#include <cwchar>
#include <windows.h>

#include "Platform/CModule.h"

namespace drl {

namespace {

const char errorWindowClass[] = "ErrorWindowClass";
const char errorWindowTitle[] = "Tarvelo Application Message";
constexpr int errorWindowSize = 600;

const wchar_t adviceText[] =
    L"An issue has happened when executing Tarvelo application.\n\n"
    L"If this issue persists please contact Tarvelo support staff as soon as possible. "
    L"Please copy the following information to the clipboard by selecting its text and pressing Ctrl+Insert, "
    L"and send it via e-mail to support@tarvelo.com. "
    L"Use Shift+Insert to insert information from the clipboard into your e-mail message.";

LRESULT CALLBACK errorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Handling WM_CLOSE here keeps the default procedure from destroying the window; the quit
    // message ends the loop in runErrorWindow, which then destroys it and frees the fonts.
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HFONT createControlFont()
{
    LOGFONTW description{};
    // A negative height asks for a character height of 12 logical units rather than a cell height.
    description.lfHeight = -12;
    std::wcscpy(description.lfFaceName, L"Verdana");
    return CreateFontIndirectW(&description);
}

bool registerErrorWindowClass(HINSTANCE instance)
{
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = errorWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // System colours are given as their index plus one in place of a brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1));
    windowClass.lpszClassName = errorWindowClass;
    return RegisterClassExA(&windowClass) != 0;
}

struct CPlace {
    int x, y, width, height;
};

// Creates a child control; shows it with its own font. Returns the font (to
// be deleted after the window), or null when the control is missing.
HFONT addControl(HWND parent, HINSTANCE instance, const wchar_t* className, DWORD style, const CPlace& place,
                 const wchar_t* text)
{
    HWND control = CreateWindowExW(WS_EX_TOPMOST, className, text, WS_CHILD | style, place.x, place.y,
                                   place.width, place.height, parent, nullptr, instance, nullptr);
    if (!control)
        return nullptr;
    HFONT font = createControlFont();
    if (font)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    ShowWindow(control, SW_SHOW);
    return font;
}

void runErrorWindow(HWND window, HINSTANCE instance, const char16_t* text)
{
    ShowWindow(window, SW_SHOWNORMAL);
    RECT client{};
    GetClientRect(window, &client);
    const int w = client.right - client.left;
    const int h = client.bottom - client.top;
    // The advice gets the top third and the details the rest, each with 10-pixel margins; a
    // 580×540 client gives advice 560×160 at (10,10) and details 560×340 at (10,190).
    const CPlace advicePlace{10, 10, w - 20, h / 3 - 20};
    const CPlace detailPlace{10, h / 3 + 10, w - 20, h - h / 3 - 20};
    HFONT adviceFont = addControl(window, instance, L"STATIC", 0, advicePlace, adviceText);
    HFONT detailFont = addControl(window, instance, L"EDIT",
                                  WS_VSCROLL | WS_HSCROLL | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_MULTILINE,
                                  detailPlace, reinterpret_cast<const wchar_t*>(text));
    MSG message;
    // The loop runs until WM_QUIT (0) or an error (-1).
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    DestroyWindow(window);
    if (adviceFont)
        DeleteObject(adviceFont);
    if (detailFont)
        DeleteObject(detailFont);
}

} // namespace

// The length is unused: the edit control takes the text up to its terminator, so the text must end
// in one.
void CErrorPresenter::present(const char16_t* text, std::size_t)
{
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(CModule::ownHandle());
    // Registration fails while the class is still registered, for example during another
    // presentation, and then nothing is shown.
    if (!registerErrorWindowClass(instance))
        return;
    RECT workArea{};
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0)) {
        // The window is centred in the work area at 600×600 pixels.
        HWND window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME, errorWindowClass, errorWindowTitle,
                                      WS_POPUP | WS_OVERLAPPEDWINDOW, (workArea.right - errorWindowSize) / 2,
                                      (workArea.bottom - errorWindowSize) / 2, errorWindowSize, errorWindowSize,
                                      nullptr, nullptr, instance, nullptr);
        if (window)
            runErrorWindow(window, instance, text);
    }
    UnregisterClassA(errorWindowClass, instance);
}

bool CErrorPresenter::closeOpenWindow(char16_t* details, std::size_t capacity)
{
    HWND window = FindWindowA(errorWindowClass, errorWindowTitle);
    HWND detail = window ? FindWindowExW(window, nullptr, L"EDIT", nullptr) : nullptr;
    // Returns false without touching details when no window is open or there is no room.
    if (!detail || capacity == 0)
        return false;
    // GetWindowTextW truncates to capacity - 1 units plus a terminator; on failure or empty text
    // the buffer gets an empty string.
    if (GetWindowTextW(detail, reinterpret_cast<wchar_t*>(details), static_cast<int>(capacity)) <= 0)
        details[0] = 0;
    return PostMessageA(window, WM_CLOSE, 0, 0) != FALSE;
}

} // namespace drl
