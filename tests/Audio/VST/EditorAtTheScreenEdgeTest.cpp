// The editor's lists, menu and keyboards with the host's window at the edge
// of the screen, as a host drives the editor: the plug-in made by its entry,
// the editor opened in the host's window and driven by the host's idle calls
// alone. The program runs on the headless screen, whose size and the host
// window's place each case sets, with a hand's input: the pointer moved onto
// a control, a rest there, the press, a hold, the release, through the same
// translation as the system's input. Runs without a display, and on Windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/VST/CAudioWrapperVST.h"
#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Core/CResourceDirectory.h"
#include "Other/CParamInterfaceClient.h"
#include "Platform/CHeadlessScreen.h"
#include "Platform/CMessagePump.h"
#include "Platform/CNativeWindow.h"
#include "Support/HostedPluginTestSupport.h"
#include "Support/TestStoreFolders.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/OpenedWindowTestSupport.h"

namespace drl {
namespace {

using namespace test;
using namespace vst;

DRL_TEST_STORE_FOLDERS();

// Every window of the program is a headless one: switched on before start-up
// registers the window classes.
class HeadlessScreen : public ::testing::Environment {
public:
    void SetUp() override { CNativeWindow::setHeadless(true); }
};
const auto* const screen = ::testing::AddGlobalTestEnvironment(new HeadlessScreen);
const auto* const library = ::testing::AddGlobalTestEnvironment(new LibraryLoaded);

intptr hostCallback(AEffect*, int32 opcode, int32, intptr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Where the host's window is: the screen's height (its work area ends 40
// pixels higher) and the top of the host's window, which is as large as the
// editor and at the screen's left edge.
struct Placement {
    const char* name;
    int screenHeight;
    int hostTop;
};
// A short screen: the change history's list fits neither below its button nor above it.
const Placement shortScreen{"a short screen", 240, 0};
// A work area shorter than the editor: the keyboard of the instance's name fits neither below nor above the name.
const Placement veryShortScreen{"a very short screen", 200, 0};
// The editor's lower edge on the work area's lower edge.
const Placement atTheBottom{"the bottom of the screen", 1064, 809};
// The editor's lower part past the screen's edge: no room below the quick preset list either.
const Placement pastTheBottom{"past the bottom of the screen", 1064, 954};
const Placement atTheTop{"the top of the screen", 1064, 0};

constexpr int leftButton = 1;
constexpr int wheelUp = 4;
constexpr int rightButton = 3;

class EditorAtTheScreenEdge : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LibraryLoaded::started);
        ASSERT_TRUE(resourceDirectory.contains("UserInterface.xml"))
            << "the editor document is missing from this build";
    }
    void TearDown() override { close(); }

    // The screen and the host's window as placed, the plug-in made by its
    // entry and its editor opened in that window.
    bool openAt(const Placement& placement)
    {
        CHeadlessScreen::setSize(1280, placement.screenHeight);
        effect = openPluginAsHost(&hostCallback);
        if (effect == nullptr)
            return false;
        adapter = dynamic_cast<CAudioWrapperVST*>(static_cast<AudioEffect*>(effect->object));
        if (adapter == nullptr || !openEditorInHostWindow(effect, host, 0, placement.hostTop))
            return false;
        idleFor(300);
        return true;
    }
    // The editor and the plug-in closed as a host ends with them, the host's window gone.
    void close()
    {
        if (effect != nullptr)
            closePluginAsHost(effect);
        effect = nullptr;
        if (host != nullptr)
            CNativeWindow::destroy(host);
        host = nullptr;
        CMessagePump::pumpUntilIdle();
        CHeadlessScreen::reset();
    }

    void idleFor(int milliseconds) { idleAsHost(effect, milliseconds); }

    CObject* uiRoot() const { return static_cast<CAudioWrapperVSTEditor*>(adapter->getEditor())->uiRoot; }
    template <class T = CView>
    T* find(const std::string& path) const
    {
        const std::string full = "ui.main-window." + path;
        auto* found = dynamic_cast<T*>(uiRoot()->findObject(CDualString(full.c_str())));
        EXPECT_NE(found, nullptr) << full;
        return found;
    }

    // A view's rectangle on the screen.
    static CNativeRect screenRectOf(const CView* view)
    {
        auto* renderer = dynamic_cast<CWindowRenderer*>(view->findWindowObject());
        CNativeRect window;
        if (renderer == nullptr || !CNativeWindow::screenRect(renderer->hwnd, window))
            return {};
        const CLayoutRect& r = view->area->totalRect;
        const int left = window.left + static_cast<int>(r.x), top = window.top + static_cast<int>(r.y);
        return {left, top, left + static_cast<int>(r.width), top + static_cast<int>(r.height)};
    }
    // The window a view opened last, once it is on the screen: its rectangle
    // there (empty when none is open).
    static CNativeRect openedWindowRect(CObject* opener)
    {
        CView* root = newestWindowOf(opener);
        CObject* found = root != nullptr ? root->findObject(CDualString(".window-renderer")) : nullptr;
        auto* renderer = dynamic_cast<CWindowRenderer*>(found);
        CNativeRect rect;
        if (renderer == nullptr || !CNativeWindow::screenRect(renderer->hwnd, rect))
            return {};
        return rect;
    }

    // The pointer moved to a screen point, then a rest there.
    void moveTo(int x, int y, int rest = 500)
    {
        CHeadlessScreen::moveTo(x, y);
        idleFor(rest);
    }
    void moveOnto(const CView* view, int rest = 500)
    {
        const CNativeRect r = screenRectOf(view);
        moveTo((r.left + r.right) / 2, (r.top + r.bottom) / 2, rest);
    }
    // A click as a hand makes it where the pointer rests: the press, a hold, the release.
    void click(int button = leftButton)
    {
        CHeadlessScreen::press(button);
        idleFor(100);
        CHeadlessScreen::release(button);
        idleFor(600);
    }

    // A dozen changes with the wheel, alternating over the three knobs that
    // are on at the default program: the change history's list is full.
    void fillTheHistory()
    {
        const char* knobs[] = {"panels.knob.knob-base", "panels.knob#1.knob-base", "panels.knob#6.knob-base"};
        for (int i = 0; i < 12; ++i) {
            moveOnto(find(knobs[i % 3]), 300);
            CHeadlessScreen::press(wheelUp);
            CHeadlessScreen::release(wheelUp);
            idleFor(100);
        }
    }

    AEffect* effect = nullptr;
    CAudioWrapperVST* adapter = nullptr;
    CWindowHandle host = nullptr;
};

bool overlap(const CNativeRect& a, const CNativeRect& b)
{
    return !a.intersected(b).isEmpty();
}

// A click on an opener picks nothing, wherever its list opens: its release
// leaves every parameter, the program and the change history as they were,
// and the list stays open for a pick. A list without room below its opener
// opens above it and leaves the opener uncovered; on the short screen, where
// the change history's list has room on neither side, it opens beside its
// button. The copy and paste menu of a read-out leaves the read-out
// uncovered likewise.
TEST_F(EditorAtTheScreenEdge, AClickOnAnOpenerPicksNothingWhereverItsListOpens)
{
    const struct {
        const char* opener; // below the main window
        const Placement& placement;
        int button;
        bool isHistoryFilled;
    } rows[] = {
        {"history.button-select", shortScreen, leftButton, true},
        {"history.button-select", atTheBottom, leftButton, true},
        {"quick-preset-list", pastTheBottom, leftButton, false},
        {"panels.knob.readout-frame.readout", shortScreen, rightButton, false},
        {"panels.knob.readout-frame.readout", atTheBottom, rightButton, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.opener << " at " << row.placement.name);
        ASSERT_TRUE(openAt(row.placement));
        if (row.isHistoryFilled)
            fillTheHistory();
        auto* client = dynamic_cast<CParamInterfaceClient*>(uiRoot()->findObject(CDualString("ui.interface-client")));
        ASSERT_NE(client, nullptr);
        auto* opener = find(row.opener);
        ASSERT_NE(opener, nullptr);
        const std::vector<float> before = hostValues(effect);
        const auto program = effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.0f);
        const std::int32_t step = client->undoHistoryPos;

        moveOnto(opener);
        click(row.button);
        EXPECT_EQ(hostValues(effect), before);
        EXPECT_EQ(effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.0f), program);
        EXPECT_EQ(client->undoHistoryPos, step);
        const CNativeRect list = openedWindowRect(opener);
        EXPECT_FALSE(list.isEmpty()) << "the list closed";
        const CNativeRect button = screenRectOf(opener);
        EXPECT_FALSE(overlap(list, button)) << "the list at " << list.left << "," << list.top << ".." << list.right
                                            << "," << list.bottom << " covers its opener at " << button.left << ","
                                            << button.top << ".." << button.right << "," << button.bottom;
        close();
    }
}

// The pick by a drag stays: a press on the history button, the pointer drawn
// up with the button held onto a row of the list that opened above it, and
// the release there go back to that step.
TEST_F(EditorAtTheScreenEdge, APressDragAndReleasePicksInTheListAboveItsOpener)
{
    ASSERT_TRUE(openAt(atTheBottom));
    fillTheHistory();
    auto* client = dynamic_cast<CParamInterfaceClient*>(uiRoot()->findObject(CDualString("ui.interface-client")));
    ASSERT_NE(client, nullptr);
    auto* opener = find("history.button-select");
    ASSERT_NE(opener, nullptr);
    moveOnto(opener);
    CHeadlessScreen::press(leftButton);
    idleFor(500);
    CView* window = newestWindowOf(opener);
    auto* list = window != nullptr ? dynamic_cast<CTextView*>(window->findObject(CDualString(".list"))) : nullptr;
    ASSERT_NE(list, nullptr);
    const CNativeRect button = screenRectOf(opener);
    ASSERT_LE(openedWindowRect(opener).bottom, button.top);
    // A row shown above the current step's (the list opens scrolled to that one).
    const std::int32_t index = list->wrapper->paragraphCount() - 3;
    const CTextWrapper::CParagraph* row = list->wrapper->getParagraph(index);
    const int x = (button.left + button.right) / 2;
    const int target = screenRectOf(list).top + static_cast<int>(row->top + row->height / 2);
    for (int y = (button.top + button.bottom) / 2; y > target; y -= 6)
        moveTo(x, y, 33);
    moveTo(x, target, 300);
    CHeadlessScreen::release(leftButton);
    idleFor(500);
    EXPECT_EQ(client->undoHistoryPos, index);
}

// A keyboard never covers the field it types into: the keypad of Delay 1's
// read-out opens under the field where there is room, above it at the
// bottom of the screen and on the short screen; the keyboard of the
// instance's name, which has room on neither side on a very short screen,
// beside the name.
TEST_F(EditorAtTheScreenEdge, TheKeypadLeavesItsFieldUncovered)
{
    enum Side { below, above, beside };
    const std::string delay1 = "panels.knob.readout-frame.readout";
    const std::string name = "title-bar.instance-frame.instance-name";
    const struct {
        const std::string& field;
        const Placement& placement;
        Side side;
    } rows[] = {
        {delay1, atTheTop, below},
        {delay1, atTheBottom, above},
        {delay1, shortScreen, above},
        {name, veryShortScreen, beside},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.field << " at " << row.placement.name);
        ASSERT_TRUE(openAt(row.placement));
        auto* field = find(row.field);
        ASSERT_NE(field, nullptr);
        moveOnto(field);
        click();
        auto* box = find<CTextView>(row.field + ".temp-editbox.readout");
        ASSERT_NE(box, nullptr) << "no edit box";
        EXPECT_TRUE(box->hasKeyFocus);
        const CNativeRect keypad = openedWindowRect(box);
        ASSERT_FALSE(keypad.isEmpty()) << "no keypad";
        const CNativeRect text = screenRectOf(box);
        EXPECT_FALSE(overlap(keypad, text)) << "the keypad at " << keypad.top << ".." << keypad.bottom
                                            << " covers the field at " << text.top << ".." << text.bottom;
        const Side side = keypad.bottom <= text.top ? above : keypad.top >= text.bottom ? below : beside;
        EXPECT_EQ(side, row.side) << "the keypad at " << keypad.left << "," << keypad.top << ".." << keypad.right << ","
                                  << keypad.bottom;
        close();
    }
}

} // namespace
} // namespace drl
