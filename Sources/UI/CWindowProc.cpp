// The window procedure of the user-interface class: turns the messages of a
// window into named events on its renderer, each with a map of integer
// parameters. Mouse positions are screen pixels, those of "paint" client
// pixels. Keys arrive only through the keyboard hook.
#include "Core/CFloatControlGuard.h"
#include "Core/Utf16.h"
#include "Platform/CNativeWindow.h"
#include "UI/CWindowClass.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace drl {

// Global switch read by runButton: while true, a left, right or middle press (a double-click
// included) gives the keyboard focus to the renderer's own window before the event runs.
bool clickFocusEnabled = true;

namespace {

// Pairs a platform virtual key with the internal key code that runKeys reports for a key that
// types no text.
struct CSpecialKey {
    std::int32_t virtualKey;
    std::int32_t keyCode;
};

// Keys that are no characters, ended by a row whose key is 0.
constexpr CSpecialKey specialKeyTable[] = {
    {UI_VK_INSERT, UI_KEY_INSERT}, {UI_VK_DELETE, UI_KEY_DELETE}, {UI_VK_HOME, UI_KEY_HOME},
    {UI_VK_END, UI_KEY_END},       {UI_VK_PRIOR, UI_KEY_PAGE_UP}, {UI_VK_NEXT, UI_KEY_PAGE_DOWN},
    {UI_VK_LEFT, UI_KEY_LEFT},     {UI_VK_RIGHT, UI_KEY_RIGHT},   {UI_VK_UP, UI_KEY_UP},
    {UI_VK_DOWN, UI_KEY_DOWN},     {UI_VK_MENU, UI_KEY_ALT},      {UI_VK_CONTROL, UI_KEY_CTRL},
    {UI_VK_SHIFT, UI_KEY_SHIFT},   {0, 0},
};

// The low 16 bits as a value from 0 to 65535; signedWord makes it signed where the message packs
// signed numbers.
std::int32_t lowWord(std::uintptr_t value)
{
    return static_cast<std::int32_t>(value & 0xFFFF);
}

std::int32_t highWord(std::uintptr_t value)
{
    return static_cast<std::int32_t>((value >> 16) & 0xFFFF);
}

// Reads the 16 bits as a signed value, so 0xFFF6 becomes -10. A point left of or above the client
// origin, or a downward wheel turn, comes out negative.
std::int32_t signedWord(std::int32_t word)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(word));
}

void setFlag(CAttrMap& params, const char* name, bool on)
{
    params.at(name).setInt(on ? 1 : 0);
}

// May return null when the shared data cannot be resolved; every caller checks for that.
CWindowSharedData* sharedDataOf(CWindowRenderer* renderer)
{
    return renderer->windowSharedData.resolve();
}

CWindowRenderer* asRenderer(CInstanceWindow* window)
{
    return dynamic_cast<CWindowRenderer*>(window);
}

// Whether the window that takes the focus (or the key-focus window) is a
// helper window, which takes the focus without the editor losing it.
bool isFocusToHelper(CWindowRenderer* renderer, std::uintptr_t newFocus)
{
    CWindowSharedData* shared = sharedDataOf(renderer);
    if (shared == nullptr)
        return false;
    // The key-focus window is checked first: while a helper window holds the key focus, any focus
    // loss counts as going to a helper. Otherwise the window list is searched.
    if (CWindowRenderer* keyFocus = asRenderer(shared->getKeyFocusWindow()); keyFocus != nullptr && keyFocus->isHelperWindow)
        return true;
    // The first listed renderer whose frame window is the one taking the focus decides. A focus
    // going to a window outside the list counts as not a helper, so "focus-lost" runs.
    for (const CDualString* name : shared->windowList) {
        CWindowRenderer* other = dynamic_cast<CWindowRenderer*>(shared->findObject(*name));
        if (other != nullptr && other->frameWindow != nullptr &&
            other->frameWindow == reinterpret_cast<CWindowHandle>(newFocus))
            return other->isHelperWindow;
    }
    return false;
}

void addModifiers(CAttrMap& params, std::uintptr_t wParam)
{
    setFlag(params, "is-ctrl", (wParam & UI_MK_CONTROL) != 0);
    setFlag(params, "is-shift", (wParam & UI_MK_SHIFT) != 0);
}

void addPointerButtons(CAttrMap& params, std::uintptr_t wParam)
{
    setFlag(params, "is-button-l", (wParam & UI_MK_LBUTTON) != 0);
    setFlag(params, "is-button-r", (wParam & UI_MK_RBUTTON) != 0);
    setFlag(params, "is-alt", CNativeWindow::isKeyDown(UI_VK_MENU, false));
    addModifiers(params, wParam);
}

// The pointer's screen position: the window's origin plus the client point.
void addScreenPoint(CAttrMap& params, CWindowHandle window, std::intptr_t lParam)
{
    CNativeRect rect;
    CNativeWindow::screenRect(window, rect);
    // Example: a window at left 100 with a low word of 0xFFF6 gives x = 100 + (-10) = 90.
    const auto bits = static_cast<std::uintptr_t>(lParam);
    params.at("x").setInt(rect.left + signedWord(lowWord(bits)));
    params.at("y").setInt(rect.top + signedWord(highWord(bits)));
}

CErrorList* runButton(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                      CWindowRenderer* renderer)
{
    // The arithmetic needs left, right and middle messages in consecutive groups of three (down,
    // up, double-click), and the X messages in that same order. Example: LBUTTONDOWN + 8 gives
    // step 8 % 3 = 2, a double-click, and letter index 8 / 3 = 2, 'M'.
    const bool isX = message >= UI_MSG_XBUTTONDOWN;
    const std::uint32_t step = isX ? message - UI_MSG_XBUTTONDOWN : (message - UI_MSG_LBUTTONDOWN) % 3;
    // A double-click is also reported as a press, so only the up message (step 1) has
    // "is-button-down" at 0.
    const bool isDown = step != 1;
    CAttrMap params;
    addScreenPoint(params, window, lParam);
    if (isX) {
        addModifiers(params, wParam);
        // Button 1 is the second X button of the system, button 2 its first.
        setFlag(params, "is-xbutton1", (wParam & UI_MK_XBUTTON2) != 0);
        setFlag(params, "is-xbutton2", (wParam & UI_MK_XBUTTON1) != 0);
        // The high word names the X button as 1 or 2. It is reported swapped (3 - which, so 1
        // becomes 2) to match the swapped flags above. Any other value leaves "xbutton" unset.
        const std::int32_t which = highWord(wParam);
        if (which == 1 || which == 2)
            params.at("xbutton").setInt(3 - which);
        params.at("button").setInt('X');
    } else {
        addPointerButtons(params, wParam);
        static constexpr char letters[] = {'L', 'R', 'M'};
        params.at("button").setInt(letters[(message - UI_MSG_LBUTTONDOWN) / 3]);
        if (isDown && clickFocusEnabled)
            CNativeWindow::setFocus(renderer->hwnd);
    }
    setFlag(params, "is-button-down", isDown);
    setFlag(params, "is-double-click", step == 2);
    return renderer->runEvent(CDualString(isX ? "mouse-xbutton" : "mouse-button"), params);
}

CErrorList* runWheel(std::uintptr_t wParam, std::intptr_t lParam, CWindowRenderer* renderer)
{
    CAttrMap params;
    const auto bits = static_cast<std::uintptr_t>(lParam);
    // Only the direction is kept: a positive delta gives 1, and zero or a negative delta gives -1.
    // The point is taken from lParam as it is, with no window origin added as addScreenPoint does.
    params.at("delta").setInt(signedWord(highWord(wParam)) > 0 ? 1 : -1);
    params.at("x").setInt(signedWord(lowWord(bits)));
    params.at("y").setInt(signedWord(highWord(bits)));
    addPointerButtons(params, wParam);
    return renderer->runEvent(CDualString("mouse-wheel"), params);
}

CErrorList* runKey(const CDualString& event, std::int32_t code, bool isCharacter, CWindowRenderer* renderer)
{
    CAttrMap params;
    // Modifiers are read from the keyboard state at the time of the event, not from the message.
    setFlag(params, "is-alt", CNativeWindow::isKeyDown(UI_VK_MENU, false));
    setFlag(params, "is-ctrl", CNativeWindow::isKeyDown(UI_VK_CONTROL, false));
    setFlag(params, "is-shift", CNativeWindow::isKeyDown(UI_VK_SHIFT, false));
    setFlag(params, "is-character", isCharacter);
    params.at("keycode").setInt(code);
    return renderer->runEvent(event, params);
}

// A keystroke's events: each character it types (a surrogate pair is one)
// with its code point, marked as a character, so that no character is taken
// for an internal key code; Backspace, Tab, Enter and Escape, whose text is a
// control unit, and the keys without text as internal key codes.
CErrorList* runKeys(std::uint32_t message, std::uintptr_t wParam, CWindowRenderer* renderer)
{
    char16_t units[8] = {};
    const auto virtualKey = static_cast<std::uint32_t>(wParam);
    // A negative count means the key yields nothing to report, and no event runs. A count of 0
    // means a key without text, which is looked up in specialKeyTable.
    const int count = CNativeWindow::keyText(virtualKey, units, 8);
    if (count < 0)
        return nullptr;
    const CDualString event(message == UI_MSG_HOOK_KEY_DOWN ? "key-press" : "key-release");
    if (count == 0) {
        const CSpecialKey* key = specialKeyTable;
        // Stops on a match or on the closing row. A key missing from the table produces no event.
        while (key->virtualKey != 0 && key->virtualKey != static_cast<std::int32_t>(virtualKey))
            ++key;
        return key->virtualKey == 0 ? nullptr : runKey(event, key->keyCode, false, renderer);
    }
    const bool isCtrl = CNativeWindow::isKeyDown(UI_VK_CONTROL, false);
    for (int i = 0; i < count; ++i) {
        std::int32_t code = units[i];
        bool isCharacter = false;
        // Both units of a surrogate pair become one event carrying the code point, and the second
        // unit is skipped.
        if (i + 1 < count && isSurrogatePair(units[i], units[i + 1])) {
            code = static_cast<std::int32_t>(surrogatePairCodePoint(units[i], units[i + 1]));
            isCharacter = true;
            ++i;
        } else {
            // These four units are reported as internal key codes even when typed with Ctrl.
            // Ctrl+H, for example, yields unit 8 and so arrives as Backspace.
            switch (code) {
            case 8: code = UI_KEY_BACKSPACE; break;
            case 9: code = UI_KEY_TAB; break;
            case 13: code = UI_KEY_ENTER; break;
            case 27: code = UI_KEY_ESCAPE; break;
            default:
                // Ctrl with a letter types a control unit: the letter, for the shortcuts.
                if (isCtrl && code >= 1 && code <= 26)
                    code += 64;
                isCharacter = true;
            }
        }
        // The first failing event stops the keystroke, so the later characters of the same
        // keystroke are not sent.
        if (CErrorList* errors = runKey(event, code, isCharacter, renderer))
            return errors;
    }
    return nullptr;
}

CErrorList* runPaint(CWindowHandle window, CWindowRenderer* renderer)
{
    CNativeRect update;
    // When beginPaint fails, no "paint" event runs and endPaint is not called.
    if (!CNativeWindow::beginPaint(window, update))
        return nullptr;
    // The target lives on this stack frame. paintDC points at it only while "paint" runs and is
    // cleared before endPaint, so nothing keeps it afterwards.
    CWindowPaintTarget target(window);
    renderer->paintDC = &target;
    CAttrMap params;
    params.at("x").setInt(update.left);
    params.at("y").setInt(update.top);
    params.at("width").setInt(update.width());
    params.at("height").setInt(update.height());
    CErrorList* errors = renderer->runEvent(CDualString("paint"), params);
    renderer->paintDC = nullptr;
    CNativeWindow::endPaint(window);
    return errors;
}

// The event of a message; an unhandled message sets handled to false.
CErrorList* dispatch(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                     CWindowRenderer* renderer, bool& handled)
{
    handled = true;
    switch (message) {
    case UI_MSG_ACTIVATE:
        // A nonzero low word of wParam means the window is being activated.
        return renderer->runEvent(CDualString(lowWord(wParam) != 0 ? "activate-window" : "deactivate-window"));
    case UI_MSG_KILLFOCUS:
        // wParam carries the window that receives the focus.
        return isFocusToHelper(renderer, wParam) ? nullptr : renderer->runEvent(CDualString("focus-lost"));
    case UI_MSG_PAINT:
        return runPaint(window, renderer);
    case UI_MSG_CLOSE:
        return renderer->runEvent(CDualString("close-app"));
    case UI_MSG_DESTROY:
        // The default handling runs too.
        handled = false;
        return renderer->onWindowDestroyed(window);
    case UI_MSG_ACTIVATEAPP: {
        // wParam 0 means the application loses activation. The open popup, if any, is then sent
        // "close-window".
        CWindowSharedData* shared = wParam == 0 ? sharedDataOf(renderer) : nullptr;
        CWindowRenderer* popup = shared != nullptr ? asRenderer(shared->getPopupWindow()) : nullptr;
        return popup != nullptr ? popup->runEvent(CDualString("close-window")) : nullptr;
    }
    case UI_MSG_MOUSEMOVE: {
        // Leave tracking is requested once per entry. The "mouse-exit" case clears the flag, so
        // the next move requests it again.
        if (!renderer->isMouseTracked) {
            renderer->isMouseTracked = true;
            CNativeWindow::trackLeave(window);
        }
        CAttrMap params;
        addScreenPoint(params, window, lParam);
        addPointerButtons(params, wParam);
        return renderer->runEvent(CDualString("mouse-move"), params);
    }
    case UI_MSG_MOUSEWHEEL:
        return runWheel(wParam, lParam, renderer);
    case UI_MSG_MOUSELEAVE:
        renderer->isMouseTracked = false;
        return renderer->runEvent(CDualString("mouse-exit"));
    case UI_MSG_HOOK_KEY_DOWN:
    case UI_MSG_HOOK_KEY_UP:
        return runKeys(message, wParam, renderer);
    default:
        break;
    }
    // The L, R and M messages form one range and the X messages another; both are sent to
    // runButton.
    if ((message >= UI_MSG_LBUTTONDOWN && message <= UI_MSG_MBUTTONDBLCLK) ||
        (message >= UI_MSG_XBUTTONDOWN && message <= UI_MSG_XBUTTONDBLCLK))
        return runButton(window, message, wParam, lParam, renderer);
    handled = false;
    return nullptr;
}

} // namespace

// result is written only for messages that dispatch leaves unhandled. For handled messages it
// keeps the caller's value (0 from windowProc).
CErrorList* processWindowMessage(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                 std::intptr_t lParam, CWindowRenderer* renderer, std::intptr_t& result)
{
    bool handled = false;
    CErrorList* errors = dispatch(window, message, wParam, lParam, renderer, handled);
    if (!handled)
        result = CMessageWindow::defaultProc(window, message, wParam, lParam);
    return errors != nullptr ? addError(errors, DRL_HERE, renderer->fullName, emptyString) : nullptr;
}

std::intptr_t windowProc(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    // Answered before the renderer is looked up and without the default procedure, so the system
    // never erases the background.
    if (message == UI_MSG_ERASEBKGND)
        return 0;
    CFloatControlGuard guard;
    // A window without a renderer in its user data gets only the default procedure.
    auto* renderer = static_cast<CWindowRenderer*>(CMessageWindow::userData(window));
    if (renderer == nullptr)
        return CMessageWindow::defaultProc(window, message, wParam, lParam);
    std::intptr_t result = 0;
    // Errors are logged and deleted here; none reaches the system, which gets only result.
    logAndDeleteErrors(processWindowMessage(window, message, wParam, lParam, renderer, result));
    return result;
}

} // namespace drl
