// Keyboard input of a window: the key events the window procedure runs on
// the renderer reach the instance's key-focus view, shortcuts turned into
// the edit codes of the text engine; and the loss of the native focus.
#include "Platform/CKeyboardHook.h"
#include "UI/CHIDInfoEvents.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/UIClock.h"

namespace drl {

namespace {

constexpr std::int32_t keyInsert = 0x7F02;
constexpr std::int32_t keySelectAll = 0x7F14;
constexpr std::int32_t keyCut = 0x7F15;
constexpr std::int32_t keyCopy = 0x7F16;
constexpr std::int32_t keyPaste = 0x7F17;
constexpr std::int32_t keyUndo = 0x7F18;
constexpr std::int32_t keyRedo = 0x7F19;

bool isAsciiLetter(std::int32_t code)
{
    return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
}

// The edit command of Ctrl with a letter; 0 for other letters.
std::int32_t shortcutOf(std::int32_t letter)
{
    switch (letter | 0x20) {
    case 'a': return keySelectAll;
    case 'x': return keyCut;
    case 'c': return keyCopy;
    case 'v': return keyPaste;
    case 'z': return keyUndo;
    case 'y': return keyRedo;
    default: return 0;
    }
}

// With Ctrl held: a letter as its shortcut (a key, no longer a character),
// with Alt also held (AltGr on many layouts) every other character; Ctrl+Insert
// as copy, the cursor and editing keys 0x7F01-0x7F0E unchanged (word steps,
// Ctrl+Home/End, Ctrl+Tab, Ctrl+Enter of text editing); everything else is
// dropped.
std::int32_t withCtrl(std::int32_t code, bool& isCharacter, bool isAlt)
{
    if (isCharacter) {
        if (!isAsciiLetter(code))
            return isAlt ? code : 0;
        isCharacter = false;
        return shortcutOf(code);
    }
    if (code == keyInsert)
        return keyCopy;
    return code >= 0x7F01 && code <= 0x7F0E ? code : 0;
}

} // namespace

std::int32_t CWindowRenderer::deliveredKeyCode(std::int32_t code, bool& isCharacter, bool isAlt, bool isCtrl,
                                               bool isShift)
{
    if (isCtrl)
        code = withCtrl(code, isCharacter, isAlt);
    if (isCharacter)
        return code;
    if (isShift) {
        if (code == keyInsert)
            code = keyPaste;
        else if (code == keyUndo)
            code = keyRedo;
    }
    return code == 0x7F0F || code == 0x7F10 ? 0 : code;
}

CErrorList* CWindowRenderer::onKeyPress(CAttrMap& params)
{
    return runKeyEvent(params, true);
}

CErrorList* CWindowRenderer::onKeyRelease(CAttrMap& params)
{
    return runKeyEvent(params, false);
}

CErrorList* CWindowRenderer::runKeyEvent(CAttrMap& params, bool press)
{
    if (CWindowSharedData* shared = windowSharedData.resolve())
        CHIDInfoEvents::setFromKeyEvent(shared->hidInfo, params);
    if (getAttrBool(CDualString("is-blocked")))
        return nullptr;
    if (CErrorList* errors = dispatchKeyEvent(params, press))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CWindowRenderer::dispatchKeyEvent(CAttrMap& params, bool press)
{
    const bool isAlt = params.at("is-alt").getBool(false);
    const bool isCtrl = params.at("is-ctrl").getBool(false);
    const bool isShift = params.at("is-shift").getBool(false);
    bool isCharacter = params.at("is-character").getBool(false);
    const std::int32_t code = deliveredKeyCode(params.at("keycode").getInt(0), isCharacter, isAlt, isCtrl, isShift);
    if (code == 0)
        return nullptr;
    CWindowSharedData* shared = windowSharedData.resolve();
    auto* view = shared != nullptr ? dynamic_cast<CView*>(findObject(shared->keyFocusViewName)) : nullptr;
    if (view == nullptr || view->isDisabledInChain())
        return nullptr;
    CAttrMap delivered;
    delivered.at("is-alt").setInt(isAlt ? 1 : 0);
    delivered.at("is-ctrl").setInt(isCtrl ? 1 : 0);
    delivered.at("is-shift").setInt(isShift ? 1 : 0);
    delivered.at("is-character").setInt(isCharacter ? 1 : 0);
    delivered.at("keycode").setInt(code);
    if (CErrorList* errors = view->runEvent(CDualString(press ? "key-press" : "key-release"), delivered))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// The window lost the native focus: after the guard time the key focus goes
// (and with it the keyboard hook), when this window holds it; with no popup
// open and no hook left, a button held in this window is let go.
CErrorList* CWindowRenderer::onFocusLost()
{
    CWindowSharedData* shared = windowSharedData.resolve();
    if (shared == nullptr)
        return nullptr;
    // A click in another window of the instance may have moved the key focus
    // there before the system reports that this one lost the native focus
    // (X11 reports it after the click): that focus stays.
    CObject* focusWindow = shared->resolveName(shared->keyFocusViewWindowName);
    if (uiClock > focusLostGuardUntil && (focusWindow == nullptr || focusWindow == this)) {
        if (CErrorList* errors = shared->setKeyFocusView(nullptr, nullptr, false))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    if (shared->getPopupRootView() != nullptr || keyboardHook.isInstalled())
        return nullptr;
    if (CErrorList* errors = runEvent(CDualString("mouse-button-reset")))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
