// The product's editor under a window manager, as a Linux desktop shows it:
// the plug-in made by its entry, its editor opened in a managed top-level
// window of the test's own connection (the host) and driven by effEditIdle
// alone, input played with XTest with the rests a hand makes (move, rest,
// press; drags in small steps). The window manager (openbox) places,
// activates and focuses the windows; the hide, show and stacking cases run
// under icewm too, put to work in its place on the same display. It runs
// with an Xvfb server of its own, started here when both programs are
// installed (the tests skip otherwise), so that the display the other tests
// share stays bare.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/wait.h>

#include "Core/CApplicationData.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CSharedAttribute.h"
#include "Platform/CNativeWindow.h"
#include "Support/DisplayRequired.h"
#include "Support/PngPicture.h"
#include "Support/Posix/PrivateDisplayEditor.h"
#include "Support/TestFiles.h"
#include "Support/TestStoreFolders.h"
#include "Support/TestStrings.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#ifndef DRL_TESTHOST_PATH
#define DRL_TESTHOST_PATH ""
#define DRL_PLUGIN_PATH ""
#endif

namespace drl {
namespace {

using namespace test;

// Before the library's start-up and the stores: nothing may open a display first.
const auto* const windowManager = ::testing::AddGlobalTestEnvironment(new PrivateDisplay(true));

DRL_TEST_STORE_FOLDERS();

// Start-up and shutdown as the library's loader runs them.
const auto* const library = ::testing::AddGlobalTestEnvironment(new LibraryLoaded);

class EditorUnderWindowManager : public EditorOnPrivateDisplay {
protected:
    // openbox at work, whatever a case before left.
    void SetUp() override
    {
        if (PrivateDisplay::missing.empty() && !PrivateDisplay::useWindowManager("openbox"))
            PrivateDisplay::missing = "openbox did not start";
        EditorOnPrivateDisplay::SetUp();
    }

    // The window managers that the hide and show cases run under (openbox,
    // which the other cases use, last).
    static constexpr const char* managers[] = {"icewm", "openbox"};

    // The host closes the editor and destroys its window.
    void closeEditor()
    {
        dispatch(effEditClose);
        XDestroyWindow(user, host);
        host = 0;
        if (mainWindow != 0)
            XDestroyWindow(user, std::exchange(mainWindow, 0));
        idleFor(100);
    }

    // The managed windows as the window manager stacks them, bottom first.
    std::vector<Window> clientStacking()
    {
        std::vector<Window> clients;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(user, DefaultRootWindow(user), XInternAtom(user, "_NET_CLIENT_LIST_STACKING", False),
                               0, 1024, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data != nullptr && format == 32)
            clients.assign(reinterpret_cast<const unsigned long*>(data),
                           reinterpret_cast<const unsigned long*>(data) + count);
        if (data != nullptr)
            XFree(data);
        return clients;
    }
    // How a host shows the window it gave effEditOpen only afterwards.
    enum class LateHost {
        mapped,      // a window inside its top-level window, which it maps afterwards
        newTopLevel, // the same, and before mapping it makes a new top-level window around the window given
                     // and destroys the first one (Qt, as Qtractor shows its plug-in form)
        movedIn,     // a top-level window of its own, which it moves into its top-level window before
                     // mapping that (Ardour)
    };
    // The host's window at (x, y), shown only after effEditOpen as the host does:
    // until then at the screen's top-left corner, where a host's window that
    // never showed is (Qt places it when it first shows it).
    bool openEditorBeforeTheHostShows(int x, int y, LateHost how)
    {
        unsigned width = 0;
        unsigned height = 0;
        if (!editorSize(width, height))
            return false;
        const auto topLevel = [&](int left, int top) {
            const Window window = XCreateSimpleWindow(user, DefaultRootWindow(user), left, top, width, height, 0, 0, 0);
            setPlaceHints(user, window);
            XStoreName(user, window, "Test Host");
            return window;
        };
        host = topLevel(0, 0);
        const Window inner = XCreateSimpleWindow(user, host, 0, 0, width, height, 0, 0, 0);
        XMapWindow(user, inner);
        given = how == LateHost::movedIn ? XCreateSimpleWindow(user, DefaultRootWindow(user), 0, 0, width, height, 0, 0, 0)
                                         : inner;
        XSync(user, False);
        if (dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(given)) != 1)
            return false;
        idleFor(300);
        if (how == LateHost::newTopLevel) {
            const Window first = std::exchange(host, topLevel(x, y));
            XReparentWindow(user, given, host, 0, 0);
            XDestroyWindow(user, first);
        } else if (how == LateHost::movedIn) {
            XReparentWindow(user, given, inner, 0, 0);
            XMapWindow(user, given);
        }
        XSync(user, False);
        idleFor(300);
        XMoveWindow(user, host, x, y);
        XMapWindow(user, host);
        XSync(user, False);
        for (int tries = 0; tries < 250 && !(isShown(host, true) && screenPlace(host) == Point{x, y}); ++tries)
            idleFor(20);
        idleFor(400);
        return isShown(host, true);
    }
    // Idles until a condition has held for 300 ms in a row, up to five
    // seconds (a loaded machine is slow): the window manager acts on a
    // click in its own time, so the condition may hold before it did.
    bool idleUntilSteady(const std::function<bool()>& condition)
    {
        int steady = 0;
        for (int waited = 0; waited < 5000 && steady < 300; waited += 33) {
            idleFor(33);
            steady = condition() ? steady + 33 : 0;
        }
        return steady >= 300;
    }
    // The middle of a row of a list, in the list's pixels.
    static int rowMiddle(const CTextView* list, const char* text)
    {
        for (std::int32_t i = 0; i < list->wrapper->paragraphCount(); ++i)
            if (str(list->wrapper->getParagraph(i)->text) == text)
                return static_cast<int>(list->wrapper->getParagraph(i)->top + list->wrapper->getParagraph(i)->height / 2);
        ADD_FAILURE() << "no row " << text;
        return 0;
    }
};

// The preset manager opens where the editor places it, below its button
// (the editor + (35, 55)); closed with its cross and opened again it is
// where it was. That place is the editor's, not the user's: it is not
// stored. With the editor near the top of the screen the settings window,
// centred over it, opens inside the work area (its title bar on screen).
TEST_F(EditorUnderWindowManager, WindowsOpenWhereTheEditorPlacesThemAndReopenThere)
{
    KeptStoreValue kept(globalData, "winpos-plugin-preset-manager", true, CApplicationData::typeString);
    KeptStoreValue keptSettings(localData, "winpos-plugin-settings", false, CApplicationData::typeString);
    forgetStoreValue(globalData, "winpos-plugin-preset-manager", true);
    forgetStoreValue(localData, "winpos-plugin-settings", false);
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
        EXPECT_FALSE(std::filesystem::exists(valueFile("winpos-plugin-preset-manager", true)));
        const CDualString name(manager->fullName);
        clickOn(below(manager, "window-title.close"));
        ASSERT_EQ(uiRoot()->findObject(name), nullptr) << "closed by its cross";
    }
    CView* settings = openFrom(find("ui.main-window.settings"));
    ASSERT_NE(settings, nullptr);
    const Point place = screenPlace(settings);
    EXPECT_EQ(place.x, editor.x + (510 - 380) / 2);
    EXPECT_EQ(place.y, 0) << "the top of the work area";
    idleFor(500);
    EXPECT_FALSE(std::filesystem::exists(valueFile("winpos-plugin-settings", false)));
}

// Settings and global settings, each closed with its cross and opened
// again, come back exactly where they were (the stored offset from the
// window they were opened from); each carries the product's name for the
// desktop's grouping (WM_CLASS).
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
            XClassHint grouping{};
            ASSERT_TRUE(XGetClassHint(user, xidOf(window), &grouping));
            EXPECT_STREQ(grouping.res_name, "Miravel");
            EXPECT_STREQ(grouping.res_class, "Miravel");
            XFree(grouping.res_name);
            XFree(grouping.res_class);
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

// Alt+F4 under openbox (which sends the focused window WM_DELETE_WINDOW)
// closes the settings window and the preset manager as their crosses do:
// the window goes, its opener button goes out and the editor stays; moved
// before, the window opens again where it was left.
TEST_F(EditorUnderWindowManager, AltF4ClosesASecondaryWindowAsItsCrossDoes)
{
    KeptStoreValue keptSettings(localData, "winpos-plugin-settings", false, CApplicationData::typeString);
    KeptStoreValue keptManager(globalData, "winpos-plugin-preset-manager", true, CApplicationData::typeString);
    ASSERT_TRUE(openEditor(300, 400));
    const unsigned alt = XKeysymToKeycode(user, XK_Alt_L), f4 = XKeysymToKeycode(user, XK_F4);
    for (const char* openerPath : {"ui.main-window.settings", "ui.main-window.presets"}) {
        SCOPED_TRACE(openerPath);
        CView* opener = find(openerPath);
        CView* window = openFrom(opener);
        ASSERT_NE(window, nullptr);
        auto* renderer = dynamic_cast<CWindowRenderer*>(window->findWindowObject());
        ASSERT_NE(renderer, nullptr);
        const Point moved{static_cast<int>(renderer->actualX) + 30, static_cast<int>(renderer->actualY) - 40};
        CErrorList* errors = renderer->setAttr(CDualString("x"), static_cast<double>(moved.x), true);
        if (errors == nullptr)
            errors = renderer->setAttr(CDualString("y"), static_cast<double>(moved.y), true);
        ASSERT_EQ(errors, nullptr) << message(errors);
        idleFor(500); // the store timer's next tick
        clickOn(below(window, "window-status"), 4, 4); // openbox gives it the focus
        const CDualString name(window->fullName);
        XTestFakeKeyEvent(user, alt, True, CurrentTime);
        XTestFakeKeyEvent(user, f4, True, CurrentTime);
        XTestFakeKeyEvent(user, f4, False, CurrentTime);
        XTestFakeKeyEvent(user, alt, False, CurrentTime);
        XSync(user, False);
        EXPECT_TRUE(idleUntilSteady([&] { return uiRoot()->findObject(name) == nullptr; })) << "not closed";
        EXPECT_FALSE(opener->getAttrBool(CDualString("is-active"))) << "its opener still lit";
        EXPECT_TRUE(isShown(host, true)) << "the host's window went";
        window = openFrom(opener);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(screenPlace(window), moved);
        clickOn(below(window, "window-title.close"));
        EXPECT_EQ(newestWindowOf(opener), nullptr);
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

// The host hides its window and shows it again (Ardour's close box hides it
// without effEditClose; a desktop iconifies it): the settings and the global
// settings opened from them come back above it, the global settings above
// the settings, in the window manager's stacking order too; under openbox
// and icewm.
TEST_F(EditorUnderWindowManager, OwnedWindowsComeBackAboveTheHostsWindowInTheirOrder)
{
    for (const char* manager : managers) {
        SCOPED_TRACE(manager);
        if (!PrivateDisplay::useWindowManager(manager))
            DRL_SKIP_WITHOUT_DISPLAY(std::string(manager) + " is not installed or did not start");
        ASSERT_TRUE(openEditor(300, 400));
        CView* settings = openFrom(find("ui.main-window.settings"));
        CView* global = openFrom(below(settings, "more.global-settings"));
        const std::vector<Window> order = {host, xidOf(settings), xidOf(global)};
        const struct {
            const char* name;
            std::function<void()> hide;
        } rows[] = {
            {"withdrawn", [this] { XWithdrawWindow(user, host, DefaultScreen(user)); }},
            {"iconified", [this] { XIconifyWindow(user, host, DefaultScreen(user)); }},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            row.hide();
            XSync(user, False);
            idleFor(400);
            EXPECT_FALSE(isViewable(order[1]));
            EXPECT_FALSE(isViewable(order[2]));
            XMapWindow(user, host);
            XSync(user, False);
            idleFor(600);
            const std::vector<Window> stacking = clientStacking();
            std::vector<std::ptrdiff_t> places;
            for (Window window : order) {
                EXPECT_TRUE(isViewable(window));
                places.push_back(std::find(stacking.begin(), stacking.end(), window) - stacking.begin());
            }
            EXPECT_LT(places[0], places[1]) << "the settings below the host's window";
            EXPECT_LT(places[1], places[2]) << "the global settings below the settings";
            EXPECT_LT(places[2], static_cast<std::ptrdiff_t>(stacking.size()));
            EXPECT_LT(stackPlace(order[0]), stackPlace(order[1]));
            EXPECT_LT(stackPlace(order[1]), stackPlace(order[2]));
        }
        closeEditor();
    }
}

// A notice raised while the editor opens (the stored colour scheme is no
// stored value) in a host's window that shows only after effEditOpen, as
// Qtractor's and Ardour's plug-in windows do: the notice shows once the
// host's window shows, above the editor and over it (the host placed its
// window only when it showed it), stays above it when a click raises
// the host's window, and goes and comes back with it. While it shows,
// the editor is blocked (a click on Settings opens nothing); once it is
// closed, a click on Settings opens the settings.
TEST_F(EditorUnderWindowManager, ANoticeRaisedWhileTheEditorOpensShowsWithTheHostsWindow)
{
    const KeptStoreValue keptScheme(localData, "ui-color-scheme", false, CApplicationData::typeString);
    const struct {
        const char* name;
        LateHost how;
    } rows[] = {
        {"the host's window mapped after effEditOpen", LateHost::mapped},
        {"a new top-level window around the window given, then mapped", LateHost::newTopLevel},
        {"the window given moved into the host's window, then that mapped", LateHost::movedIn},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        damageStoredColourScheme();
        ASSERT_TRUE(openEditorBeforeTheHostShows(300, 400, row.how));
        CView* notice = newestWindowOf(find("ui.main-window"));
        ASSERT_NE(notice, nullptr) << "no notice";
        EXPECT_EQ(str(notice->getAttrString("title")), "Stored settings");
        const auto expectShownAboveTheEditor = [&](const char* when) {
            EXPECT_TRUE(isViewable(xidOf(notice))) << when;
            EXPECT_LT(stackPlace(host), stackPlace(xidOf(notice))) << when;
            // Over the editor, not where it would be had the editor stayed
            // at the screen's corner: its middle on the editor.
            XWindowAttributes editor{}, shown{};
            ASSERT_TRUE(attributesOf(host, editor) && attributesOf(xidOf(notice), shown));
            const Point corner = screenPlace(host);
            const Point place = screenPlace(notice);
            const Point middle{place.x + shown.width / 2, place.y + shown.height / 2};
            EXPECT_TRUE(middle.x >= corner.x && middle.x < corner.x + editor.width && middle.y >= corner.y &&
                        middle.y < corner.y + editor.height)
                << when << ": the notice's middle " << middle << ", the editor at " << corner << " "
                << editor.width << "x" << editor.height;
        };
        expectShownAboveTheEditor("once the host's window shows");
        CView* settingsButton = find("ui.main-window.settings");
        clickOn(settingsButton);
        EXPECT_EQ(newestWindowOf(settingsButton), nullptr) << "the editor takes clicks while the notice shows";
        expectShownAboveTheEditor("after a click on the editor, which raises the host's window");

        XWithdrawWindow(user, host, DefaultScreen(user));
        XSync(user, False);
        idleFor(400);
        EXPECT_FALSE(isViewable(xidOf(notice))) << "shows while the host's window is hidden";
        XMapWindow(user, host);
        XSync(user, False);
        idleFor(600);
        expectShownAboveTheEditor("shown again");

        const CDualString name(notice->fullName);
        clickOn(below(notice, "close-button"));
        ASSERT_EQ(uiRoot()->findObject(name), nullptr) << "closed by its button";
        CView* settings = openFrom(settingsButton);
        ASSERT_NE(settings, nullptr);
        clickOn(below(settings, "window-title.close"));
        dispatch(effEditClose);
        XDestroyWindow(user, host);
        host = 0;
    }
}

// The host's window is a modal dialog of its main window (audio editors
// apply an effect so), under openbox and icewm. The notice raised while the
// editor opens is a modal dialog for the window manager too, and it and the
// settings stay in front of the host's dialog after clicks on the editor
// and on the dialog, three in a row too (openbox raises the dialog above its
// transients that are not modal). The notice blocks the editor; once it is closed, the settings
// open, and their cross closes them.
TEST_F(EditorUnderWindowManager, OurWindowsStayInFrontOfAHostsModalDialog)
{
    const KeptStoreValue keptScheme(localData, "ui-color-scheme", false, CApplicationData::typeString);
    for (const char* manager : managers) {
        SCOPED_TRACE(manager);
        if (!PrivateDisplay::useWindowManager(manager))
            DRL_SKIP_WITHOUT_DISPLAY(std::string(manager) + " is not installed or did not start");
        damageStoredColourScheme();
        ASSERT_TRUE(openEditorInModalDialog(300, 300));
        CView* editor = find("ui.main-window");
        CView* notice = newestWindowOf(editor);
        ASSERT_NE(notice, nullptr) << "no notice";
        EXPECT_EQ(str(notice->getAttrString("title")), "Stored settings");
        const auto atomsOf = [this](Window window, const char* property) {
            std::vector<std::string> names;
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(user, window, XInternAtom(user, property, False), 0, 64, False, XA_ATOM, &type,
                                   &format, &count, &after, &data) == Success &&
                data != nullptr && format == 32)
                for (unsigned long i = 0; i < count; ++i) {
                    char* name = XGetAtomName(user, reinterpret_cast<const Atom*>(data)[i]);
                    names.emplace_back(name != nullptr ? name : "");
                    XFree(name);
                }
            if (data != nullptr)
                XFree(data);
            return names;
        };
        const std::vector<std::string> states = atomsOf(xidOf(notice), "_NET_WM_STATE");
        EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_MODAL"), states.end());
        EXPECT_EQ(atomsOf(xidOf(notice), "_NET_WM_WINDOW_TYPE"),
                  std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});

        const Point onTheDialog{screenPlace(host).x + 40,
                                screenPlace(given).y + static_cast<int>(editor->area->totalRect.height) + 20};
        const auto clicksKeepInFront = [&](const CView* window, const CView* onTheEditor) {
            const struct {
                const char* name;
                std::function<void()> click;
            } clicks[] = {
                {"a click on the editor", [&] { clickOn(onTheEditor); }},
                {"a click on the dialog", [&] { clickAt(onTheDialog); }},
                {"a second click on the dialog", [&] { clickAt(onTheDialog); }},
                {"a third click on the dialog", [&] { clickAt(onTheDialog); }},
            };
            for (const auto& click : clicks) {
                SCOPED_TRACE(click.name);
                click.click();
                const Window shown = xidOf(window);
                EXPECT_TRUE(idleUntilSteady([&] { return isViewable(shown) && stackPlace(host) < stackPlace(shown); }))
                    << "shown " << isViewable(shown) << ", at " << stackPlace(shown)
                    << " in the stack, the host's dialog at " << stackPlace(host);
            }
        };
        CView* settingsButton = find("ui.main-window.settings");
        clicksKeepInFront(notice, settingsButton);
        EXPECT_EQ(newestWindowOf(settingsButton), nullptr) << "the editor takes clicks while the notice shows";

        const CDualString name(notice->fullName);
        clickOn(below(notice, "close-button"));
        ASSERT_EQ(uiRoot()->findObject(name), nullptr) << "closed by its button";
        CView* settings = openFrom(settingsButton);
        ASSERT_NE(settings, nullptr);
        clicksKeepInFront(settings, below(editor, "window-status"));
        const CDualString settingsName(settings->fullName);
        clickOn(below(settings, "window-title.close"));
        EXPECT_EQ(uiRoot()->findObject(settingsName), nullptr) << "closed by its cross";
        closeEditor();
    }
}

// The Factory ROM sub-list of the quick preset list shows above the list
// and the editor, as the list does, and takes the pick of its rows; the
// host's window managed or not, under openbox and icewm.
TEST_F(EditorUnderWindowManager, ASubListShowsAboveItsListAndTheEditor)
{
    const struct {
        const char* manager;
        bool isManaged;
    } rows[] = {{"icewm", true}, {"openbox", true}, {"openbox", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.manager) + (row.isManaged ? ", managed host window" : ", host window not managed"));
        if (!PrivateDisplay::useWindowManager(row.manager))
            DRL_SKIP_WITHOUT_DISPLAY(std::string(row.manager) + " is not installed or did not start");
        ASSERT_TRUE(openEditor(300, 400, row.isManaged));
        CView* opener = find("ui.main-window.quick-preset-list");
        clickOn(opener);
        CView* list = newestWindowOf(opener);
        auto* banks = below<CTextView>(list, "list");
        ASSERT_NE(banks, nullptr);
        clickOn(banks, 20, rowMiddle(banks, "Factory ROM"));
        CView* subList = newestWindowOf(banks);
        auto* presets = below<CTextView>(subList, "list");
        ASSERT_NE(presets, nullptr) << "no sub-list";
        EXPECT_TRUE(isViewable(xidOf(subList)));
        EXPECT_LT(stackPlace(host), stackPlace(xidOf(list)));
        EXPECT_LT(stackPlace(xidOf(list)), stackPlace(xidOf(subList)));
        clickOn(presets, 20, rowMiddle(presets, "Wide"));
        auto* name = find<CTextView>("ui.main-window.quick-preset-list.preset-name");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(str(name->wrapper->getParagraph(0)->text), "Wide");
        closeEditor();
        dispatch(effSetProgram, 0, 0);
    }
}

// A pick in the Factory ROM sub-list of the quick preset list made over a
// knob: the lists close from under the pointer, which now rests on the
// knob, and its hint shows; a flick out of the editor (no move inside it
// on the way) takes the hint and the knob's hover away, as any way out
// does.
TEST_F(EditorUnderWindowManager, AHintShownAfterAPickInASubListGoesWhenThePointerLeaves)
{
    const KeptStoreValue keptShowHints(localData, "ui-show-hints", false, CApplicationData::typeString);
    ASSERT_TRUE(openEditor(300, 400));
    auto* showHints = find<CSharedAttribute>("ui.local-data.ui-show-hints");
    ASSERT_NE(showHints, nullptr);
    CErrorList* errors = showHints->storeValue(CDualString("true"));
    ASSERT_EQ(errors, nullptr) << message(errors);
    auto* status = find<CTextView>("ui.main-window.window-status.text");
    auto* shared = find<CWindowSharedData>("ui.window-shared-data");
    ASSERT_TRUE(status != nullptr && shared != nullptr);
    const auto statusText = [status] {
        status->wrapper->layout();
        return status->wrapper->paragraphCount() > 0 ? str(status->wrapper->getParagraph(0)->text) : std::string();
    };
    CView* opener = find("ui.main-window.quick-preset-list");
    clickOn(opener);
    auto* banks = below<CTextView>(newestWindowOf(opener), "list");
    ASSERT_NE(banks, nullptr);
    clickOn(banks, 20, rowMiddle(banks, "Factory ROM"));
    auto* presets = below<CTextView>(newestWindowOf(banks), "list");
    ASSERT_NE(presets, nullptr) << "no sub-list";
    clickOn(presets, 50, rowMiddle(presets, "Narrow Space"));
    ASSERT_EQ(newestWindowOf(opener), nullptr) << "the list stays open";
    ASSERT_NE(statusText().find("Delay 2 gain"), std::string::npos) << "the pick was not made over the knob";
    const Point outside{screenPlace(host).x - 100, screenPlace(host).y - 100};
    XTestFakeMotionEvent(user, -1, outside.x, outside.y, CurrentTime);
    XSync(user, False);
    idleFor(400);
    EXPECT_EQ(statusText(), "") << "the knob's hint stays";
    EXPECT_TRUE(shared->hoverChain.isEmpty()) << "the knob stays hovered";
    closeEditor();
    dispatch(effSetProgram, 0, 0);
}

// The test host's editor command under a window manager: its window is a
// managed one, as a host's is, so the settings window a click opens shows
// over the editor (in the screen's picture, the editor's delay 2 knobs it
// covers are gone), while the editor stays at the screen's top-left corner.
TEST_F(EditorUnderWindowManager, TheTestHostsWindowIsManagedAsAHostsIs)
{
    if (!PrivateDisplay::missing.empty())
        DRL_SKIP_WITHOUT_DISPLAY(PrivateDisplay::missing);
    if (*DRL_TESTHOST_PATH == '\0')
        GTEST_SKIP() << "built without the plug-in library";
    TempFolder folder;
    const auto shoot = [&](const std::string& steps) {
        const std::filesystem::path shot = folder.path() / "shot.png";
        const std::string command = std::string("\"") + DRL_TESTHOST_PATH + "\" editor \"" + DRL_PLUGIN_PATH +
                                    "\" --screen -o \"" + shot.string() + "\" " + steps + " > /dev/null";
        Picture picture;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_TRUE(readPng(shot, picture));
        return picture;
    };
    const Picture editor = shoot("");
    const Picture withSettings = shoot("--step \"move 475,43\" --step \"wait 500\" --step click --step \"wait 800\"");
    ASSERT_TRUE(editor.width > 300 && editor.width == withSettings.width && editor.height == withSettings.height);
    int differing = 0, pixels = 0;
    for (int y = 70; y < 190; ++y)
        for (int x = 150; x < 290; ++x, ++pixels)
            differing += editor.at(x, y) != withSettings.at(x, y) ? 1 : 0;
    EXPECT_GT(differing, pixels / 2) << "the settings window opened under the editor";
    EXPECT_NE(editor.at(40, 42), 0u) << "the editor's presets button at the screen's corner";
    EXPECT_EQ(editor.at(40, 42), withSettings.at(40, 42));
}

// The test host's window closed while a wait step plays, as a user's close
// box does: through openbox (which asks a window that takes
// WM_DELETE_WINDOW to close, and cuts the connection of one that does not)
// and by that message alone. The host ends its steps there, takes the
// picture, prints the values and says that the window was closed. A window
// that another client destroys (as xdotool windowclose does) ends the steps
// as well, and the run succeeds with the values and without a picture.
TEST_F(EditorUnderWindowManager, TheTestHostsWindowClosedDuringAStepEndsTheSteps)
{
    if (!PrivateDisplay::missing.empty())
        DRL_SKIP_WITHOUT_DISPLAY(PrivateDisplay::missing);
    if (*DRL_TESTHOST_PATH == '\0')
        GTEST_SKIP() << "built without the plug-in library";
    const auto hostWindow = [this] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window found = 0;
        if (XGetWindowProperty(user, DefaultRootWindow(user), XInternAtom(user, "_NET_CLIENT_LIST", False), 0, 1024,
                               False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data != nullptr && format == 32)
            for (unsigned long i = 0; i < count && found == 0; ++i) {
                const Window client = reinterpret_cast<const unsigned long*>(data)[i];
                char* name = nullptr;
                if (XFetchName(user, client, &name) && name != nullptr && std::string(name) == "drl-testhost editor")
                    found = client;
                if (name != nullptr)
                    XFree(name);
            }
        if (data != nullptr)
            XFree(data);
        return found;
    };
    enum class Close { throughWindowManager, deleteWindow, destroyed };
    const struct {
        Close how;
        const char* name;
        const char* pictureLine;
    } closes[] = {
        {Close::throughWindowManager, "openbox's close", "\nEditor 510 x 215 written to "},
        {Close::deleteWindow, "WM_DELETE_WINDOW", "\nEditor 510 x 215 written to "},
        {Close::destroyed, "destroyed by another client", "\nNo picture written: another program destroyed the window"},
    };
    TempFolder folder;
    for (const auto& c : closes) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path shot = folder.path() / "shot.png", printed = folder.path() / "printed.txt";
        std::filesystem::remove(shot);
        const std::string command = std::string("\"") + DRL_TESTHOST_PATH + "\" editor \"" + DRL_PLUGIN_PATH +
                                    "\" -o \"" + shot.string() + "\" --step \"wait 20000\" --step \"move 475,43\"" +
                                    " --step click > \"" + printed.string() + "\"";
        int status = -1;
        std::thread host([&command, &status] { status = std::system(command.c_str()); });
        // The window may take a while on a busy machine (the sanitizer
        // build's host): it is looked for during most of the wait step.
        Window window = 0;
        for (int tries = 0; tries < 750 && window == 0; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            window = hostWindow();
        }
        // Into the wait step: the editor opens and settles first.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.format = 32;
        if (window == 0) {
            // Nothing to close: the host runs its steps to their end.
        } else if (c.how == Close::destroyed) {
            XDestroyWindow(user, window);
        } else if (c.how == Close::throughWindowManager) {
            close.xclient.message_type = XInternAtom(user, "_NET_CLOSE_WINDOW", False);
            close.xclient.data.l[1] = 2; // asked for by the user
            XSendEvent(user, DefaultRootWindow(user), False, SubstructureRedirectMask | SubstructureNotifyMask, &close);
        } else {
            close.xclient.message_type = XInternAtom(user, "WM_PROTOCOLS", False);
            close.xclient.data.l[0] = static_cast<long>(XInternAtom(user, "WM_DELETE_WINDOW", False));
            XSendEvent(user, window, False, NoEventMask, &close);
        }
        XSync(user, False);
        host.join();
        ASSERT_NE(window, 0u) << "the host's window did not show";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        std::ifstream file(printed);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        for (const char* line : {"param 10 OutGain ", "\nprogram 0 ", "\nWindow closed: ", c.pictureLine})
            EXPECT_NE(text.find(line), std::string::npos) << line << " in:\n" << text;
        Picture picture;
        if (c.how == Close::destroyed)
            EXPECT_FALSE(std::filesystem::exists(shot));
        else
            EXPECT_TRUE(readPng(shot, picture));
    }
}

// Keys are the host's unless a view of ours edits text. The host's window
// (an audio editor's modal effect dialog, which Escape closes) hears the
// keys while its top-level holds the focus, as a Qt host's does, or while a
// small window of its own does (GTK's focus proxy). After a rested click on
// a knob, a key with the pointer on the dialog's own area and one with the
// pointer over the editor reach the host; the keys typed into the rename
// box (the on-screen keyboard open below it) rename the instance and reach
// no window of the host, whose keys they are again afterwards. Under
// openbox and icewm.
TEST_F(EditorUnderWindowManager, KeysThatNoViewOfOursTakesReachTheHost)
{
    const struct {
        const char* name;
        bool isProxy;
    } holders[] = {{"the host's top-level holds the focus", false}, {"a focus proxy of the host holds it", true}};
    // The keys pressed that reached a window of the host since the last call.
    const auto heardKeys = [this] {
        std::vector<KeySym> keys;
        XSync(user, False);
        XEvent event{};
        while (XCheckTypedEvent(user, KeyPress, &event))
            keys.push_back(XLookupKeysym(&event.xkey, 0));
        return keys;
    };
    // The pointer moves there and rests, then the keys go down and up in turn.
    const auto typeAt = [this](Point at, std::initializer_list<KeySym> symbols) {
        XTestFakeMotionEvent(user, -1, at.x, at.y, CurrentTime);
        XSync(user, False);
        idleFor(200);
        for (KeySym symbol : symbols) {
            const unsigned code = XKeysymToKeycode(user, symbol);
            XTestFakeKeyEvent(user, code, True, CurrentTime);
            XTestFakeKeyEvent(user, code, False, CurrentTime);
            XSync(user, False);
            idleFor(66);
        }
        idleFor(200);
    };
    for (const char* manager : managers) {
        for (const auto& holder : holders) {
            SCOPED_TRACE(std::string(manager) + ", " + holder.name);
            if (!PrivateDisplay::useWindowManager(manager))
                DRL_SKIP_WITHOUT_DISPLAY(std::string(manager) + " is not installed or did not start");
            ASSERT_TRUE(openEditorInModalDialog(300, 300));
            auto* keyboard = find<CSharedAttribute>("ui.global-data.show-virtual-keyboard");
            ASSERT_NE(keyboard, nullptr);
            CErrorList* errors = keyboard->storeValue(CDualString("true"));
            ASSERT_EQ(errors, nullptr) << message(errors);
            Window focusHolder = host;
            if (holder.isProxy) {
                focusHolder = XCreateSimpleWindow(user, host, -1, -1, 1, 1, 0, 0, 0);
                XMapWindow(user, focusHolder);
                XSelectInput(user, focusHolder, KeyPressMask);
            }
            XSelectInput(user, host, KeyPressMask);
            XSetInputFocus(user, focusHolder, RevertToParent, CurrentTime);
            XSync(user, False);
            idleFor(200);
            CView* knob = find("ui.main-window.panels.knob#6.knob-base");
            clickOn(knob);
            const int editorHeight = static_cast<int>(find("ui.main-window")->area->totalRect.height);
            const Point onTheDialog{screenPlace(host).x + 40, screenPlace(given).y + editorHeight + 20};
            typeAt(onTheDialog, {XK_Escape});
            typeAt(pointOf(knob), {XK_space});
            EXPECT_EQ(heardKeys(), (std::vector<KeySym>{XK_Escape, XK_space})) << "after a click on a knob";

            auto* name = find<CTextView>("ui.main-window.title-bar.instance-frame.instance-name");
            ASSERT_NE(name, nullptr);
            clickOn(name);
            auto* box = below<CTextView>(name, "temp-editbox.readout");
            ASSERT_NE(box, nullptr) << "no rename box";
            EXPECT_TRUE(box->hasKeyFocus);
            EXPECT_NE(newestWindowOf(box), nullptr) << "no on-screen keyboard";
            typeAt(pointOf(knob), {XK_m, XK_i, XK_x, XK_Return});
            EXPECT_EQ(heardKeys(), std::vector<KeySym>{}) << "keys typed into the rename box";
            name->wrapper->layout();
            EXPECT_EQ(str(name->wrapper->getParagraph(0)->text), "mix");
            typeAt(pointOf(knob), {XK_space});
            EXPECT_EQ(heardKeys(), std::vector<KeySym>{XK_space}) << "after the rename";
            closeEditor();
        }
    }
}

} // namespace
} // namespace drl
