/*
 * Sizes the error popup's message limit from the screen it opens on, and copies its message to the
 * clipboard. init uses the work area under the requested corner, falling back to the desktop
 * height.
 */
#include "UI/Controls/CWinErrorMessage.h"

#include "Core/Application.h"
#include "Core/CSystem.h"
#include "Platform/CNativeWindow.h"
#include "UI/CTextView.h"
#include "UI/ViewMath.h"

namespace drl {

CErrorList* CWinErrorMessage::init()
{
    if (CErrorList* errors = CWinDrag::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The screen of the place the popup was asked for (its opener's corner).
    const std::int32_t x = windowPixel(getAttrDouble(CDualString("window-x")));
    const std::int32_t y = windowPixel(getAttrDouble(CDualString("window-y")));
    CNativeRect work;
    // The one-pixel rectangle picks the monitor holding that point.
    const double pixels = CNativeWindow::workArea(CNativeRect{x, y, x + 1, y + 1}, work)
                              ? work.height()
                              : CNativeWindow::desktopRect().height();
    if (CErrorList* errors = setAttr<double>("max-message-height", maxMessageHeight(pixels), false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// A 1080-pixel area at uiScale 2 is 540 units. With 120 beside the message, 420 less the text
// view's overshoot remains, and any result at or below 1 gives 1.
double CWinErrorMessage::maxMessageHeight(double workAreaPixels)
{
    const double units = workAreaPixels / uiScale - getAttrDouble(CDualString("height-beside-message")) -
                         CTextView::maxHeightOvershoot;
    return units > 1.0 ? units : 1.0;
}

CErrorList* CWinErrorMessage::onCopyToClipboard()
{
    // A null root means this view is the window's root.
    CView* windowRoot = root != nullptr ? root : this;
    clipboardSetText(windowRoot->getAttrString(CDualString("title-message")));
    return nullptr;
}

void CWinErrorMessage::registerMembers(CClassDescriptor* descriptor)
{
    // Registers CView's names directly, not those of the drag or frame classes.
    CView::registerMembers(descriptor);
    descriptor->setEventHandler("copy-to-clipboard", &onCopyToClipboardHandler);
}

} // namespace drl
