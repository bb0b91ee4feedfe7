// The pointer record's readers: events to fields, and the system state.
#include "UI/CHIDInfoEvents.h"

#include <gtest/gtest.h>

#include <vector>

#include "Core/CAttrValue.h"
#include "Platform/CHeadlessScreen.h"
#include "Platform/CNativeWindow.h"

namespace drl {
namespace {

// One integer attribute, stored under its name in the event's parameter map before the reader
// runs.
struct Parameter {
    const char* name;
    int value;
};

// isMouse chooses between setFromMouseEvent and setFromKeyEvent; expected is the whole record
// after that reader has run on startRecord().
struct EventRow {
    const char* name;
    bool isMouse;
    std::vector<Parameter> parameters;
    CHIDInfo expected;
};

// Every row starts from this record: a position, a previous position and all flags set.
CHIDInfo startRecord()
{
    CHIDInfo info;
    info.x = 1.0;
    info.y = 2.0;
    info.previousX = 3.0;
    info.previousY = 4.0;
    info.isAlt = info.isCtrl = info.isButtonL = info.isButtonR = info.isShift = true;
    info.isCursorShown = false;
    return info;
}

// isCursorShown is always false here, as in startRecord, so a reader that changed that field would
// fail every row.
CHIDInfo record(double x, double y, double px, double py, bool alt, bool ctrl, bool l, bool r, bool shift)
{
    CHIDInfo info;
    info.x = x;
    info.y = y;
    info.previousX = px;
    info.previousY = py;
    info.isAlt = alt;
    info.isCtrl = ctrl;
    info.isButtonL = l;
    info.isButtonR = r;
    info.isShift = shift;
    info.isCursorShown = false;
    return info;
}

// Each failure message carries the row name, so a failing field points to its row.
void expectEqual(const CHIDInfo& actual, const CHIDInfo& expected, const char* name)
{
    EXPECT_EQ(actual.x, expected.x) << name;
    EXPECT_EQ(actual.y, expected.y) << name;
    EXPECT_EQ(actual.previousX, expected.previousX) << name;
    EXPECT_EQ(actual.previousY, expected.previousY) << name;
    EXPECT_EQ(actual.isAlt, expected.isAlt) << name;
    EXPECT_EQ(actual.isCtrl, expected.isCtrl) << name;
    EXPECT_EQ(actual.isButtonL, expected.isButtonL) << name;
    EXPECT_EQ(actual.isButtonR, expected.isButtonR) << name;
    EXPECT_EQ(actual.isShift, expected.isShift) << name;
    EXPECT_EQ(actual.isCursorShown, expected.isCursorShown) << name << ": not the readers' field";
}

TEST(CHIDInfoEvents, EventsToFields)
{
    // Mouse rows set the previous position equal to the new one and clear every flag that is
    // absent or zero; with no parameters everything becomes 0. is-xbutton1 sets no button. Key
    // rows keep the position and both button flags from startRecord and rewrite only alt, ctrl and
    // shift, with absent ones false. Any non-zero integer, such as 7, counts as true.
    const EventRow rows[] = {
        {"mouse move", true, {{"x", 100}, {"y", 200}}, record(100, 200, 100, 200, false, false, false, false, false)},
        {"mouse button with everything",
         true,
         {{"x", -5}, {"y", 7}, {"is-button-l", 1}, {"is-button-r", 1}, {"is-alt", 1}, {"is-ctrl", 1}, {"is-shift", 1}},
         record(-5, 7, -5, 7, true, true, true, true, true)},
        {"x button: no buttons and no alt",
         true,
         {{"x", 9}, {"y", 8}, {"is-ctrl", 1}, {"is-shift", 0}, {"is-xbutton1", 1}},
         record(9, 8, 9, 8, false, true, false, false, false)},
        {"mouse event without parameters", true, {}, record(0, 0, 0, 0, false, false, false, false, false)},
        {"key press with shift only", false, {{"is-shift", 1}}, record(1, 2, 3, 4, false, false, true, true, true)},
        {"key release with a non-zero integer", false, {{"is-alt", 7}, {"is-ctrl", 0}},
         record(1, 2, 3, 4, true, false, true, true, false)},
    };
    for (const EventRow& row : rows) {
        // A new map for each row, so no parameter carries over into the next row.
        CAttrMap parameters;
        for (const Parameter& p : row.parameters)
            parameters.at(p.name).setInt(p.value);
        CHIDInfo info = startRecord();
        if (row.isMouse)
            CHIDInfoEvents::setFromMouseEvent(info, parameters);
        else
            CHIDInfoEvents::setFromKeyEvent(info, parameters);
        expectEqual(info, row.expected, row.name);
    }
}

TEST(CHIDInfoEvents, SystemStateKeepsThePositionUnlessAsked)
{
    // In headless mode readSystemState reads the simulated cursor, buttons and keys set below, not
    // the real ones.
    CNativeWindow::setHeadless(true);
    CHeadlessScreen::reset();
    CNativeWindowParams params;
    params.className = u"Miravel Test HID Window";
    params.bounds = CNativeRect{0, 0, 100, 100};
    // The test requires registration to return 0; a window is created and shown before the state
    // is simulated.
    ASSERT_EQ(CNativeWindow::registerClass(params.className, CMessageWindow::defaultProc), 0u);
    std::uint32_t error = 0;
    const CWindowHandle window = CNativeWindow::create(params, error);
    CNativeWindow::show(window, CNativeWindow::Show::noActivate);
    CHeadlessScreen::moveTo(30, 40);
    // As the expected records show, this makes isButtonL true and leaves isButtonR false; the key
    // call sets isCtrl.
    CHeadlessScreen::press(1);
    CHeadlessScreen::key(UI_VK_CONTROL, true);

    CHIDInfo info = startRecord();
    // With both options false only the flags change and 1,2 / 3,4 stay. The second argument reads
    // the cursor (30,40) into x,y; the third also copies it into previousX/previousY.
    CHIDInfoEvents::readSystemState(info, false, false);
    expectEqual(info, record(1, 2, 3, 4, false, true, true, false, false), "both options false");
    CHIDInfoEvents::readSystemState(info, true, false);
    expectEqual(info, record(30, 40, 3, 4, false, true, true, false, false), "cursor read");
    CHIDInfoEvents::readSystemState(info, true, true);
    expectEqual(info, record(30, 40, 30, 40, false, true, true, false, false), "previous synchronised");

    // Restores the screen, the class registration and headless mode so later tests start clean.
    CHeadlessScreen::reset();
    CMessageWindow::unregisterClass(params.className);
    CNativeWindow::setHeadless(false);
}

} // namespace
} // namespace drl
