/*
 * Fills a CHIDInfo from one of three sources: the native window layer (cursor position and key
 * states polled now), a mouse event's attribute map, or a key event's attribute map. The helpers
 * in the unnamed namespace read a missing parameter as 0.0 or false, so each event overwrites
 * every field it covers.
 */
#include "UI/CHIDInfoEvents.h"

#include "Core/CAttrValue.h"
#include "Platform/CNativeWindow.h"

namespace drl {

namespace {

double realOf(CAttrMap& parameters, const char* name)
{
    const auto found = parameters.find(CDualString(name));
    return found == parameters.end() ? 0.0 : found->value.getReal(0.0);
}

bool boolOf(CAttrMap& parameters, const char* name)
{
    const auto found = parameters.find(CDualString(name));
    return found != parameters.end() && found->value.getBool(false);
}

void readModifiers(CHIDInfo& info, CAttrMap& parameters)
{
    info.isAlt = boolOf(parameters, "is-alt");
    info.isCtrl = boolOf(parameters, "is-ctrl");
    info.isShift = boolOf(parameters, "is-shift");
}

} // namespace

void CHIDInfoEvents::readSystemState(CHIDInfo& info, bool readCursor, bool syncPrevious)
{
    std::int32_t x = 0, y = 0;
    // When the cursor cannot be read, x and y keep their old values.
    if (readCursor && CNativeWindow::cursorPos(x, y)) {
        info.x = x;
        info.y = y;
    }
    info.isAlt = CNativeWindow::isKeyDown(UI_VK_MENU, true);
    info.isCtrl = CNativeWindow::isKeyDown(UI_VK_CONTROL, true);
    info.isButtonL = CNativeWindow::isKeyDown(UI_VK_LBUTTON, true);
    info.isButtonR = CNativeWindow::isKeyDown(UI_VK_RBUTTON, true);
    info.isShift = CNativeWindow::isKeyDown(UI_VK_SHIFT, true);
    // If the cursor read failed, the previous position still takes the unchanged x and y.
    if (readCursor && syncPrevious) {
        info.previousX = info.x;
        info.previousY = info.y;
    }
}

void CHIDInfoEvents::setFromMouseEvent(CHIDInfo& info, CAttrMap& parameters)
{
    info.x = realOf(parameters, "x");
    info.y = realOf(parameters, "y");
    info.isButtonL = boolOf(parameters, "is-button-l");
    info.isButtonR = boolOf(parameters, "is-button-r");
    readModifiers(info, parameters);
    info.previousX = info.x;
    info.previousY = info.y;
}

void CHIDInfoEvents::setFromKeyEvent(CHIDInfo& info, CAttrMap& parameters)
{
    readModifiers(info, parameters);
}

} // namespace drl
