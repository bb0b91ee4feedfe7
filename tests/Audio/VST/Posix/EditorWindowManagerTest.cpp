// The product's editor under a window manager, as a Linux desktop shows it:
// the plug-in made by its entry, its editor opened in a managed top-level
// window of the test's own connection (the host) and driven by effEditIdle
// alone, input played with XTest with the rests a hand makes (move, rest,
// press; drags in small steps). The window manager (openbox) places,
// activates and focuses the windows. It runs with an Xvfb server of its own,
// started here when both programs are installed (the tests skip otherwise),
// so that the display the other tests share stays bare.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Core/CApplicationData.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CSharedAttribute.h"
#include "Platform/CNativeWindow.h"
#include "Support/Posix/PrivateDisplayEditor.h"
#include "Support/TestStoreFolders.h"
#include "Support/TestStrings.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace drl {
namespace {

using namespace test;

// Before the library's start-up and the stores: nothing may open a display first.
const auto* const windowManager = ::testing::AddGlobalTestEnvironment(new PrivateDisplay(true));

DRL_TEST_STORE_FOLDERS();

// Start-up and shutdown as the library's loader runs them.
const auto* const library = ::testing::AddGlobalTestEnvironment(new LibraryLoaded);

using EditorUnderWindowManager = EditorOnPrivateDisplay;

// The preset manager opens where the editor places it, below its button
// (the editor + (35, 55)); closed with its cross and opened again it is
// where it was, and that is the place it stores. With the editor near the
// top of the screen the settings window, centred over it, opens inside the
// work area (its title bar on screen).
TEST_F(EditorUnderWindowManager, WindowsOpenWhereTheEditorPlacesThemAndReopenThere)
{
    KeptStoreValue kept(globalData, "winpos-plugin-preset-manager", true, CApplicationData::typeString);
    ASSERT_TRUE(openEditor(200, 10));
    const Point editor = screenPlace(host);
    CView* opener = find("ui.main-window.presets");
    ASSERT_NE(opener, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CView* manager = openFrom(opener);
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(screenPlace(manager), (Point{editor.x + 35, editor.y + 55}));
        idleFor(500); // the store timer's next tick
        EXPECT_EQ(str(globalData.readString(CDualString("winpos-plugin-preset-manager"), emptyString)), "35 55");
        const CDualString name(manager->fullName);
        clickOn(below(manager, "window-title.close"));
        ASSERT_EQ(uiRoot()->findObject(name), nullptr) << "closed by its cross";
    }
    CView* settings = openFrom(find("ui.main-window.settings"));
    ASSERT_NE(settings, nullptr);
    const Point place = screenPlace(settings);
    EXPECT_EQ(place.x, editor.x + (510 - 380) / 2);
    EXPECT_EQ(place.y, 0) << "the top of the work area";
}

// Settings and global settings, each closed with its cross and opened
// again, come back exactly where they were (the stored offset from the
// window they were opened from).
TEST_F(EditorUnderWindowManager, WindowsReopenWhereTheyWere)
{
    KeptStoreValue keptSettings(localData, "winpos-plugin-settings", true, CApplicationData::typeString);
    KeptStoreValue keptGlobal(localData, "winpos-settings-global-settings", true, CApplicationData::typeString);
    ASSERT_TRUE(openEditor(300, 400));
    CView* settings = openFrom(find("ui.main-window.settings"));
    ASSERT_NE(settings, nullptr);
    // The global settings first, opened from the settings window, which stays.
    const std::function<CView*()> openers[] = {[&] { return below(settings, "more.global-settings"); },
                                               [&] { return find("ui.main-window.settings"); }};
    for (const auto& opener : openers) {
        CView* window = &opener == &openers[0] ? openFrom(opener()) : settings;
        ASSERT_NE(window, nullptr);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(str(window->getAttrString("window-position-id")) + " " + std::to_string(round));
            const Point place = screenPlace(window);
            idleFor(500); // the store timer's next tick
            const CDualString name(window->fullName);
            clickOn(below(window, "window-title.close"));
            ASSERT_EQ(uiRoot()->findObject(name), nullptr) << "closed by its cross";
            window = openFrom(opener());
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(screenPlace(window), place);
        }
        if (&opener == &openers[0])
            clickOn(below(window, "window-title.close"));
    }
}

// A drag on the settings window's title moves it along with the pointer in
// every direction, over the title's caption and off the window alike.
TEST_F(EditorUnderWindowManager, TitleDragsMoveTheWindowInEveryDirection)
{
    ASSERT_TRUE(openEditor(300, 400));
    CView* settings = openFrom(find("ui.main-window.settings"));
    ASSERT_NE(settings, nullptr);
    CView* title = below(settings, "window-title.title");
    ASSERT_NE(title, nullptr);
    const Point moves[] = {{0, -30}, {0, 30}, {-30, 0}, {30, 0}};
    for (const Point& move : moves) {
        SCOPED_TRACE(::testing::PrintToString(move));
        const Point before = screenPlace(settings);
        Point at = pointOf(title, 60, -1);
        XTestFakeMotionEvent(user, -1, at.x, at.y, CurrentTime);
        XSync(user, False);
        idleFor(200);
        XTestFakeButtonEvent(user, 1, True, CurrentTime);
        XSync(user, False);
        idleFor(100);
        for (int step = 0; step < 6; ++step) {
            at = {at.x + move.x / 6, at.y + move.y / 6};
            XTestFakeMotionEvent(user, -1, at.x, at.y, CurrentTime);
            XSync(user, False);
            idleFor(66);
        }
        XTestFakeButtonEvent(user, 1, False, CurrentTime);
        XSync(user, False);
        idleFor(300);
        EXPECT_EQ(screenPlace(settings), (Point{before.x + move.x, before.y + move.y}));
    }
}

// After a click in the settings window, the first click on the instance
// name opens its edit box, which keeps the keys. The host's window is one the
// window manager does not manage (as the command-line test host's): the
// settings window hears of its loss of the focus only after the click, when
// the edit box holds the key focus.
TEST_F(EditorUnderWindowManager, TheFirstClickAfterAnotherWindowActs)
{
    ASSERT_TRUE(openEditor(300, 400, false));
    auto* keyboard = find<CSharedAttribute>("ui.global-data.show-virtual-keyboard");
    ASSERT_NE(keyboard, nullptr);
    CErrorList* errors = keyboard->storeValue(CDualString("false"));
    ASSERT_EQ(errors, nullptr) << message(errors);
    CView* settings = openFrom(find("ui.main-window.settings"));
    ASSERT_NE(settings, nullptr);
    // Beside the editor, which it covers when it opens.
    auto* renderer = dynamic_cast<CWindowRenderer*>(settings->findWindowObject());
    ASSERT_NE(renderer, nullptr);
    errors = renderer->setAttr(CDualString("y"), 20.0, true);
    ASSERT_EQ(errors, nullptr) << message(errors);
    idleFor(300);
    auto* name = find<CTextView>("ui.main-window.title-bar.instance-frame.instance-name");
    ASSERT_NE(name, nullptr);
    clickOn(below(settings, "appearance"), 4, 4);
    clickOn(name);
    auto* box = below<CTextView>(name, "temp-editbox.readout");
    ASSERT_NE(box, nullptr) << "no edit box";
    EXPECT_TRUE(box->hasKeyFocus);
    const unsigned code = XKeysymToKeycode(user, XK_w);
    XTestFakeKeyEvent(user, code, True, CurrentTime);
    XTestFakeKeyEvent(user, code, False, CurrentTime);
    XSync(user, False);
    idleFor(300);
    EXPECT_EQ(str(box->wrapper->getParagraph(0)->text), "w");
}

} // namespace
} // namespace drl
