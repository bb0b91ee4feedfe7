// The product's editor on every platform, as a host drives it: the library
// started as its loader starts it, the plug-in made by its entry, the editor
// opened with effEditOpen inside a window of the host's and driven by the
// host's idle calls alone (on Windows the host's message loop runs too: that
// is where a Windows host's editor gets its window messages). Input goes to
// the editor's window as the system gives it: pointer and button messages at
// client points, with their modifier flags. Needs a display on Linux.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/VST/CAudioWrapperVST.h"
#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Audio/VST/VstAbi.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CSharedAttribute.h"
#include "Core/CResourceDirectory.h"
#include "Core/CTimer.h"
#include "Core/Log.h"
#include "Other/CPalette.h"
#include "Other/CParamInterface.h"
#include "Other/CParamInterfaceClient.h"
#include "Platform/CMessagePump.h"
#include "Platform/CMessageWindow.h"
#include "Platform/CNativeWindow.h"
#include "Support/DisplayRequired.h"
#include "Support/TestFiles.h"
#include "Support/HostedPluginTestSupport.h"
#include "Support/TestStoreFolders.h"
#include "Support/TestStrings.h"
#include "UI/CDefaultPreset.h"
#include "UI/CGlobalSettings.h"
#include "UI/Controls/CControlSurfaceVisual.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CSelector.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/CPresetManager.h"
#include "UI/CSectorMap.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"
#include "UI/CWindowClass.h"
#include "UI/CWindowRenderer.h"
#include "UI/FileDialogTestSupport.h"
#include "UI/LayoutTestSupport.h"
#include "UI/OpenedWindowTestSupport.h"
#include "UI/UIClock.h"

#ifdef _WIN32
#include <windows.h>

#include "Support/Win32/ShownDialog.h"
#else
#include <sys/wait.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "Platform/Posix/MessageQueues.h"
#endif

#ifndef _WIN32
// Heap requests of the calling thread while it counts: the linker routes
// malloc, its kin and operator new through the wrappers below (Linux). The
// small-block allocator's own requests (its chunks, and every block in the
// sanitizer builds, which pass blocks through to malloc) are not counted.
namespace {
thread_local bool isCountingHeap = false;
thread_local int insideAllocator = 0;
thread_local long heapRequests = 0;

void noteHeapRequest(const char*, std::size_t)
{
    if (isCountingHeap && insideAllocator == 0)
        ++heapRequests;
}
} // namespace

#include "Support/Posix/HeapRequestWrappers.h"

extern "C" {
void* __real__ZN3drl10allocBlockEm(std::uint64_t size);
void* __real__ZN3drl12reallocBlockEPvm(void* block, std::uint64_t size);

void* __wrap__ZN3drl10allocBlockEm(std::uint64_t size)
{
    ++insideAllocator;
    void* block = __real__ZN3drl10allocBlockEm(size);
    --insideAllocator;
    return block;
}

void* __wrap__ZN3drl12reallocBlockEPvm(void* block, std::uint64_t size)
{
    ++insideAllocator;
    void* moved = __real__ZN3drl12reallocBlockEPvm(block, size);
    --insideAllocator;
    return moved;
}
} // extern "C"
#endif

namespace drl {
namespace {

using namespace test;
using namespace vst;

// The settings stores first: start-up reads the stored "ui-scale".
DRL_TEST_STORE_FOLDERS();

// Start-up and shutdown as the library's loader runs them.
const auto* const library = ::testing::AddGlobalTestEnvironment(new LibraryLoaded);

// The title the system holds for a window of ours, in UTF-8: what task bars,
// window lists and screen readers show (the window's text on Windows, its
// _NET_WM_NAME on X11).
std::string systemTitle(CWindowHandle window)
{
    const std::uintptr_t handle = CNativeWindow::systemHandle(window);
#ifdef _WIN32
    wchar_t text[256] = {};
    const int length = GetWindowTextW(reinterpret_cast<HWND>(handle), text, 256);
    char utf8[1024] = {};
    const int bytes =
        length > 0 ? WideCharToMultiByte(CP_UTF8, 0, text, length, utf8, sizeof utf8, nullptr, nullptr) : 0;
    return std::string(utf8, static_cast<std::size_t>(bytes > 0 ? bytes : 0));
#else
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return "(no display)";
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, static_cast<Window>(handle), XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                           False, XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 8)
        title.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr)
        XFree(data);
    XCloseDisplay(display);
    return title;
#endif
}

int32 processLevel = kVstProcessLevelRealtime;
// The host's edit, automation and display calls, as "opcode index".
std::vector<std::string> hostHeard;

intptr hostCallback(AEffect*, int32 opcode, int32 index, intptr, void*, float)
{
    if (opcode == audioMasterAutomate || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit ||
        opcode == audioMasterUpdateDisplay)
        hostHeard.push_back(std::to_string(opcode) + " " + std::to_string(index));
    switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterGetCurrentProcessLevel: return processLevel;
    default: return 0;
    }
}

// The attributes that name another object, and where the code resolves
// each from. A row with a tag applies to objects of that tag only.
enum class From {
    self,     // the object itself
    parent,   // its parent (commands of a view, states of a switch)
    window,   // its own children, written without the leading "."
    audio,    // the plug-in's tree, which the editor reaches through its root
    param,    // a parameter of the plug-in's collector, defined by its graph
    paramName, // a parameter name the plug-in knows, defined or not (optional ones)
    knobBase, // the parent, each blank-separated path naming a container holding "knob-base"
};
struct PathRule {
    const char* attr;
    const char* tag; // null: every object
    From from;
    bool isList;     // blank-separated paths
    bool isCondition; // a condition: the paths are its bridge names
};
const PathRule pathRules[] = {
    {"interface-client", nullptr, From::self, false, false},
    {"client-connector", nullptr, From::self, false, false},
    {"base-connector", nullptr, From::audio, false, false},
    {"group-names-param", nullptr, From::paramName, false, false},
    {"param", "ui:param-bridge", From::param, false, false},
    {"param-registry", nullptr, From::audio, false, false},
    {"bridge", nullptr, From::self, false, false},
    {"group-selector", nullptr, From::self, false, false},
    {"ui-param", "ui:ui-param-controller", From::self, false, false},
    {"color-swatch", nullptr, From::self, false, false},
    {"shared-attribute", nullptr, From::self, false, false},
    {"linked-knob", nullptr, From::knobBase, true, false},
    {"copy-button-path", nullptr, From::self, false, false},
    {"text-source", nullptr, From::self, false, false},
    {"result-target", nullptr, From::self, false, false},
    {"popup-result-target", nullptr, From::self, false, false},
    {"editbox-can-rename-target", nullptr, From::self, false, false},
    {"temp-editbox-owner", nullptr, From::self, false, false},
    {"scrolled-view", nullptr, From::self, false, false},
    {"window-status-path", nullptr, From::window, false, false},
    {"bank-list-path", nullptr, From::window, false, false},
    {"preset-list-path", nullptr, From::window, false, false},
    {"bank-buttons-path", nullptr, From::window, false, false},
    {"preset-buttons-path", nullptr, From::window, false, false},
    {"state-target", "ui:state-data", From::parent, true, false},
    {"if", "ui:state-data", From::parent, false, true},
    {"state-target", "ui:view-command", From::parent, false, false},
    {"run-event-target", "ui:view-command", From::parent, true, false},
    {"toggle-attr-target", "ui:view-command", From::parent, false, false},
    {"set-attr-target", "ui:view-command", From::parent, false, false},
    {"image-set", nullptr, From::self, false, false},
    {"font-name", nullptr, From::self, false, false},
};

// The names in a condition such as "ui.host-offline-bridge=0": every word
// that is not a number.
std::vector<std::string> conditionNames(const std::string& condition)
{
    std::vector<std::string> names;
    std::string word;
    const auto flush = [&] {
        if (!word.empty() && !(word[0] >= '0' && word[0] <= '9') && word[0] != '-' && word[0] != '.')
            names.push_back(word);
        word.clear();
    };
    for (char c : condition) {
        const bool isNamePart = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '.' || c == '-' || c == '_' || c == '#' || c == '^' || c == ':';
        if (isNamePart)
            word += c;
        else
            flush();
    }
    flush();
    return names;
}

std::vector<std::string> splitBlanks(const std::string& text)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : text + ' ') {
        if (c != ' ') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    return parts;
}

// Every path attribute of every object below top (top included) that does
// not resolve, as "object attr=value" lines. Works on any subtree: the main
// window, or the root view of a window or popup opened from a template.
// Values left as references ("{...}") are filled in later by their owners.
std::vector<std::string> unresolvedPaths(CObject* top, CObject* audioRoot)
{
    std::vector<std::string> failures;
    const std::function<void(CObject*)> walk = [&](CObject* object) {
        if (object->tag.equals("template"))
            return;
        for (const PathRule& rule : pathRules) {
            if (rule.tag != nullptr && !object->tag.equals(rule.tag))
                continue;
            const std::string value = str(object->getAttrString(rule.attr));
            if (value.empty() || value.find('{') != std::string::npos)
                continue;
            std::vector<std::string> paths = rule.isCondition ? conditionNames(value)
                                             : rule.isList    ? splitBlanks(value)
                                                              : std::vector<std::string>{value};
            for (std::string path : paths) {
                CObject* base = object;
                switch (rule.from) {
                case From::self: break;
                case From::parent: base = object->parent; break;
                case From::window: path = "." + path; break;
                case From::audio:
                case From::param:
                case From::paramName: base = audioRoot; break;
                case From::knobBase:
                    base = object->parent;
                    path += ".knob-base";
                    break;
                }
                if (rule.from == From::param || rule.from == From::paramName) {
                    auto* collector = dynamic_cast<CAudioParamCollector*>(
                        audioRoot->findObject(CDualString("plugin.param-collector")));
                    const CAudioParam* param =
                        collector != nullptr ? collector->params.findValue(CDualString(path.c_str())) : nullptr;
                    if (param == nullptr || (rule.from == From::param && !param->info.isDefined))
                        failures.push_back(str(object->fullName) + " " + rule.attr + "=" + value);
                    continue;
                }
                if (base == nullptr || base->findObject(CDualString(path.c_str())) == nullptr)
                    failures.push_back(str(object->fullName) + " " + rule.attr + "=" + value);
            }
        }
        for (CObject* child : object->children)
            walk(child);
    };
    walk(top);
    return failures;
}

class PluginEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedShowErrors = showErrors;
        showErrors = false;
#ifndef _WIN32
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            DRL_SKIP_WITHOUT_DISPLAY("no DISPLAY");
#endif
        ASSERT_TRUE(LibraryLoaded::started);
        ASSERT_TRUE(resourceDirectory.contains("UserInterface.xml")) << "the editor document is missing from this build";
        processLevel = kVstProcessLevelRealtime;
        effect = openPluginAsHost(&hostCallback);
        ASSERT_NE(effect, nullptr);
        adapter = dynamic_cast<CAudioWrapperVST*>(static_cast<AudioEffect*>(effect->object));
        ASSERT_NE(adapter, nullptr);
    }

    void TearDown() override
    {
#ifdef _WIN32
        if (isPointerPlaced)
            CNativeWindow::setCursorPos(0, 0);
#endif
        if (effect != nullptr)
            closePluginAsHost(effect);
        if (host != nullptr)
            CNativeWindow::destroy(host);
        CMessagePump::pumpUntilIdle();
        showErrors = savedShowErrors;
    }

    intptr dispatch(int32 opcode, int32 index = 0, intptr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    // The host's window, sized as the editor asks, and the editor opened in it.
    bool openEditor() { return openEditorInHostWindow(effect, host, hostX, hostY); }

    // The host's idle calls at 30 a second for a while.
    void idleFor(int milliseconds) { idleAsHost(effect, milliseconds); }

    // One block of audio, as the host's audio thread plays it.
    void processBlock()
    {
        std::vector<std::vector<float>> in(static_cast<std::size_t>(effect->numInputs), std::vector<float>(256));
        std::vector<std::vector<float>> out(static_cast<std::size_t>(effect->numOutputs), std::vector<float>(256));
        std::vector<float*> ins, outs;
        for (auto& channel : in)
            ins.push_back(channel.data());
        for (auto& channel : out)
            outs.push_back(channel.data());
        effect->processReplacing(effect, ins.data(), outs.data(), 256);
    }

    CAudioWrapperVSTEditor* editor() const { return static_cast<CAudioWrapperVSTEditor*>(adapter->getEditor()); }
    CObject* uiRoot() const { return editor()->uiRoot; }
    CObject* audioRoot() const
    {
        const auto address = static_cast<std::uintptr_t>(uiRoot()->getAttrDouble("BaseConnectorRootPtr"));
        return *reinterpret_cast<CObject**>(address);
    }

    // An object of the main window by its path below it.
    template <class T = CObject>
    T* find(const std::string& path) const
    {
        const std::string full = "ui.main-window." + path;
        auto* found = dynamic_cast<T*>(uiRoot()->findObject(CDualString(full.c_str())));
        EXPECT_NE(found, nullptr) << full;
        return found;
    }

    // --- Input to the editor's windows, as the system gives it --------------------------------------
    // The renderer of the window a view is drawn in: the main window's or a
    // secondary window's.
    static CWindowRenderer* rendererOf(const CView* view)
    {
        return view != nullptr ? dynamic_cast<CWindowRenderer*>(view->findWindowObject()) : nullptr;
    }
    void send(std::uint32_t message, std::uintptr_t flags, int x, int y, const CView* in = nullptr)
    {
        CWindowRenderer* renderer = in != nullptr ? rendererOf(in) : editor()->windowRenderer;
        ASSERT_NE(renderer, nullptr);
        CNativeWindow::sendMessage(renderer->hwnd, message, flags, CNativeWindow::pointParam(x, y));
    }
    struct Point {
        int x, y;
    };
    // A pixel of the window a view is drawn in, as last drawn: red, green, blue.
    static std::array<int, 3> pixelAt(const CView* in, int x, int y)
    {
        CWindowRenderer* renderer = rendererOf(in);
        EXPECT_TRUE(renderer != nullptr && renderer->sectorMap != nullptr);
        if (renderer == nullptr || renderer->sectorMap == nullptr)
            return {};
        const CSectorMap& map = *renderer->sectorMap;
        EXPECT_TRUE(x >= 0 && y >= 0 && x / 128 < map.columns && y / 128 < map.rows) << x << "," << y;
        const std::uint8_t* p = map.sectorAt(x / 128, y / 128)->bitmap.row(y % 128) + 4 * (x % 128);
        return {p[2], p[1], p[0]};
    }
    // Whether two pixels differ visibly (by more than 12 in a channel).
    static bool differs(const std::array<int, 3>& a, const std::array<int, 3>& b)
    {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 12)
                return true;
        return false;
    }
    // The pointer moved onto the text of a list's row and resting there,
    // the move sent again until the row is hovered (for two seconds at most,
    // as in StatesShowInTheirDesignedColoursInEveryPalette). On Windows the
    // system's pointer rests there too, until the test ends: Windows tells a
    // window that the pointer left when the system's pointer is elsewhere.
    void hoverRow(CTextView* list, std::int32_t index)
    {
        const CLayoutRect& content = list->area->totalRect;
        const CTextWrapper::CParagraph* row = list->wrapper->getParagraph(index);
        const int x = static_cast<int>(content.x) + 20, y = static_cast<int>(content.y + row->top + row->height / 2);
#ifdef _WIN32
        CWindowRenderer* renderer = rendererOf(list);
        ASSERT_NE(renderer, nullptr);
        CNativeWindow::setCursorPos(static_cast<int>(renderer->actualX) + x, static_cast<int>(renderer->actualY) + y);
        isPointerPlaced = true;
#endif
        for (int tries = 0; tries < 20 && list->wrapper->hoverParagraph != index; ++tries) {
            send(UI_MSG_MOUSEMOVE, 0, x, y, list);
            idleFor(100);
        }
        idleFor(150);
    }
    Point centreOf(CView* view) const
    {
        const CLayoutRect& r = view->area->totalRect;
        return {static_cast<int>(r.x + r.width / 2), static_cast<int>(r.y + r.height / 2)};
    }
    // A left click in the middle of a view of any of the editor's windows,
    // or at the point (dx, dy) of it.
    void click(CView* view, int dx = -1, int dy = -1)
    {
        ASSERT_NE(view, nullptr);
        const CLayoutRect& r = view->area->totalRect;
        const Point at = dx < 0 ? centreOf(view) : Point{static_cast<int>(r.x) + dx, static_cast<int>(r.y) + dy};
        send(UI_MSG_MOUSEMOVE, 0, at.x, at.y, view);
        send(UI_MSG_LBUTTONDOWN, UI_MK_LBUTTON, at.x, at.y, view);
        idleFor(66);
        send(UI_MSG_LBUTTONUP, 0, at.x, at.y, view);
        idleFor(150);
    }
    // Pressed in the view's centre, moved up by steps with the button held, released.
    void dragUp(CView* view, int distance, std::uintptr_t modifiers = 0)
    {
        const Point at = centreOf(view);
        send(UI_MSG_MOUSEMOVE, modifiers, at.x, at.y);
        send(UI_MSG_LBUTTONDOWN, modifiers | UI_MK_LBUTTON, at.x, at.y);
        idleFor(66);
        for (int moved = 4; moved <= distance; moved += 4) {
            send(UI_MSG_MOUSEMOVE, modifiers | UI_MK_LBUTTON, at.x, at.y - moved);
            idleFor(33);
        }
        send(UI_MSG_LBUTTONUP, modifiers, at.x, at.y - distance);
        idleFor(150);
    }

    // A click as a hand makes it: the pointer moved onto the point (dx, dy)
    // of the view, a rest there, the press and, after a pause, the release.
    void restedClick(CView* view, int dx, int dy)
    {
        ASSERT_NE(view, nullptr);
        const CLayoutRect& r = view->area->totalRect;
        const int x = static_cast<int>(r.x) + dx, y = static_cast<int>(r.y) + dy;
        send(UI_MSG_MOUSEMOVE, 0, x, y, view);
        idleFor(150);
        send(UI_MSG_LBUTTONDOWN, UI_MK_LBUTTON, x, y, view);
        idleFor(66);
        send(UI_MSG_LBUTTONUP, 0, x, y, view);
        idleFor(150);
    }
    // A rested click on a row of a list.
    void restedClickOnRow(CTextView* list, std::int32_t index)
    {
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(index >= 0 && index < list->wrapper->paragraphCount()) << index;
        const CTextWrapper::CParagraph* row = list->wrapper->getParagraph(index);
        restedClick(list, 20, static_cast<int>(row->top + row->height / 2));
    }
    // The list of the newest popup list the view opened, or null.
    static CTextView* popupListOf(CObject* opener)
    {
        CView* window = newestWindowOf(opener);
        return window != nullptr ? dynamic_cast<CTextView*>(window->findObject(CDualString(".list"))) : nullptr;
    }
    // Rests count from the window clock's second second on (a window whose
    // auto-click were on would start it there): the clock is let run that far.
    void letTheClockPassTwoSeconds()
    {
        for (int i = 0; i < 100 && uiClock < 2.5; ++i)
            idleFor(100);
    }

    std::vector<float> hostValues() const { return test::hostValues(effect); }
    // The host indexes whose values differ.
    static std::vector<int32> changed(const std::vector<float>& before, const std::vector<float>& after)
    {
        std::vector<int32> out;
        for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
            if (before[i] != after[i])
                out.push_back(static_cast<int32>(i));
        return out;
    }
    void setHost(int32 index, float value)
    {
        effect->setParameter(effect, index, value);
        idleFor(150);
    }

    static constexpr int hostX = 120, hostY = 90;
    AEffect* effect = nullptr;
    CAudioWrapperVST* adapter = nullptr;
    CWindowHandle host = nullptr;
    bool savedShowErrors = true;
    bool isPointerPlaced = false;
};

// The test of record: the editor opens in the host's window, draws, closes
// and opens again, and its load writes no line to the log.
TEST_F(PluginEditor, OpensDrawsAndClosesWithACleanLog)
{
    LogCapture log;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(openEditor()) << round;
        ASSERT_NE(editor()->windowRenderer, nullptr);
        ASSERT_NE(editor()->windowRenderer->hwnd, nullptr);
        idleFor(300);
        EXPECT_GT(editor()->windowRenderer->frameCount, 0) << round;
        EXPECT_EQ(dispatch(effEditClose), 0);
        EXPECT_EQ(uiRoot(), nullptr);
        idleFor(66);
    }
    for (const std::string& line : log.lines())
        ADD_FAILURE() << line;
}

// Every attribute that names another object resolves, from every object of
// the main window and of the services before it.
TEST_F(PluginEditor, EveryPathOfTheMainWindowResolves)
{
    ASSERT_TRUE(openEditor());
    idleFor(100);
    CObject* ui = uiRoot()->findObject(CDualString("ui"));
    ASSERT_NE(ui, nullptr);
    for (const std::string& failure : unresolvedPaths(ui, audioRoot()))
        ADD_FAILURE() << failure;
    // The walk sees what it checks: a broken path in a live object is reported.
    CObject* knob = find("panels.knob#3.knob-base");
    ASSERT_NE(knob, nullptr);
    ASSERT_EQ(knob->setAttribute(CDualString("linked-knob"), CDualString("^knob#9"), false), nullptr);
    EXPECT_EQ(unresolvedPaths(knob, audioRoot()),
              std::vector<std::string>{"ui.main-window.panels.knob#3.knob-base linked-knob=^knob#9"});
}

// The windows and popups the main window opens are built from templates at
// run time: each is opened by its opener's own command and its paths resolve
// from where it was placed. The settings window's two openers are walked from
// inside it.
TEST_F(PluginEditor, EveryPathOfTheOpenedWindowsResolves)
{
    ASSERT_TRUE(openEditor());
    idleFor(100);
    const struct {
        const char* opener; // below the main window, or below the settings window after "settings:"
        const char* event;
    } rows[] = {
        {"presets", "mouse-release"},
        {"quick-preset-list", "mouse-press"},
        {"history.button-select", "mouse-press"},
        {"panels.knob.readout-frame.readout", "mouse-release-r"},
        {"settings", "mouse-release"},
        {"settings:more.global-settings", "mouse-release"},
        {"settings:more.whatsnew", "mouse-release"},
    };
    CObject* settingsWindow = nullptr;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.opener);
        const std::string path = row.opener;
        CObject* opener = nullptr;
        if (path.rfind("settings:", 0) == 0) {
            ASSERT_NE(settingsWindow, nullptr);
            const std::string below = str(settingsWindow->fullName) + "." + path.substr(9);
            opener = uiRoot()->findObject(CDualString(below.c_str()));
        } else {
            opener = find(path);
        }
        auto* view = dynamic_cast<CView*>(opener);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->runCommand(CDualString(row.event), nullptr), nullptr);
        idleFor(200);
        CObject* window = newestWindowOf(view);
        ASSERT_NE(window, nullptr);
        for (const std::string& failure : unresolvedPaths(window, audioRoot()))
            ADD_FAILURE() << failure;
        if (path == "settings")
            settingsWindow = window;
    }
}

// Each knob moves its own parameter, and only that one, and its read-out
// shows the new value; each toggle flips its own parameter, lights with it
// and disables its switch's targets while off; CTRL-drag on the delay 2
// gain knob moves the delay 1 gain with it.
TEST_F(PluginEditor, EachControlMovesItsOwnParameter)
{
    ASSERT_TRUE(openEditor());
    for (int32 enable : {delay2Enable, hpEnable, lpEnable})
        setHost(enable, 1.0f);
    setHost(bypass, 0.0f);
    struct Row {
        const char* control;               // below the main window
        enum { drag, ctrlDrag, toggle } gesture;
        std::vector<int32> moved;          // host indexes that change, in order
        const char* readout;               // the read-out that shows the value (drags)
        std::vector<const char*> disabled; // disabled exactly while the toggle is off
    };
    const Row rows[] = {
        {"panels.knob.knob-base", Row::drag, {delay1}, "panels.knob.readout-frame.readout", {}},
        {"panels.knob#1.knob-base", Row::drag, {delay1Gain}, "panels.knob#1.readout-frame.readout", {}},
        {"panels.knob#2.knob-base", Row::drag, {delay2}, "panels.knob#2.readout-frame.readout", {}},
        {"panels.knob#3.knob-base", Row::drag, {delay2Gain}, "panels.knob#3.readout-frame.readout", {}},
        {"panels.knob#4.knob-base", Row::drag, {hpFreq}, "panels.knob#4.readout-frame.readout", {}},
        {"panels.knob#5.knob-base", Row::drag, {lpFreq}, "panels.knob#5.readout-frame.readout", {}},
        {"panels.knob#6.knob-base", Row::drag, {outGain}, "panels.knob#6.readout-frame.readout", {}},
        {"panels.knob#3.knob-base", Row::ctrlDrag, {delay1Gain, delay2Gain}, nullptr, {}},
        {"title-bar.bypass", Row::toggle, {bypass}, nullptr, {}},
        {"panels.panel-delay2.d2-phase", Row::toggle, {delay2Phase}, nullptr, {}},
        {"panels.panel-delay2.d2-enable",
         Row::toggle,
         {delay2Enable},
         nullptr,
         {"panels.knob#2", "panels.knob#3", "panels.panel-delay2.d2-phase"}},
        {"panels.panel-filters.hp-enable", Row::toggle, {hpEnable}, nullptr, {"panels.knob#4"}},
        {"panels.panel-filters.lp-enable", Row::toggle, {lpEnable}, nullptr, {"panels.knob#5"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        auto* control = find<CView>(row.control);
        ASSERT_NE(control, nullptr);
        if (row.gesture == Row::toggle) {
            for (int round = 0; round < 2; ++round) {
                const std::vector<float> before = hostValues();
                click(control);
                const std::vector<float> after = hostValues();
                EXPECT_EQ(changed(before, after), row.moved) << "click " << round;
                const bool on = after[static_cast<std::size_t>(row.moved[0])] > 0.5f;
                EXPECT_EQ(control->getAttrBool("is-active"), on) << "click " << round;
                for (const char* target : row.disabled) {
                    if (auto* view = find<CView>(target)) {
                        EXPECT_EQ(view->isDisabled, !on) << target << " after click " << round;
                    }
                }
            }
            continue;
        }
        auto* readout = row.readout != nullptr ? find<CTextView>(row.readout) : nullptr;
        const std::string shown = readout != nullptr ? str(readout->wrapper->getParagraph(0)->text) : "";
        const std::vector<float> before = hostValues();
        dragUp(control, 24, row.gesture == Row::ctrlDrag ? UI_MK_CONTROL : 0);
        EXPECT_EQ(changed(before, hostValues()), row.moved);
        if (readout != nullptr) {
            EXPECT_NE(str(readout->wrapper->getParagraph(0)->text), shown) << row.readout;
        }
    }
}

// What the host hears with the editor open: a CTRL-drag is the user's edit
// of both gains (an edit gesture and automation of each); the host's own
// restore of a saved state and its program change are not, and each ends
// with one display update.
TEST_F(PluginEditor, TheHostHearsTheUsersGesturesAndNotItsOwnRestores)
{
    ASSERT_TRUE(openEditor());
    setHost(delay2Enable, 1.0f);
    void* data = nullptr;
    const intptr size = dispatch(effGetChunk, 0, 0, &data);
    ASSERT_GT(size, 0);
    const std::vector<unsigned char> saved(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    const auto heard = [](int32 opcode, int32 index = -1) {
        return static_cast<int>(std::count_if(hostHeard.begin(), hostHeard.end(), [&](const std::string& line) {
            return line.rfind(std::to_string(opcode) + " " + (index >= 0 ? std::to_string(index) : ""), 0) == 0;
        }));
    };

    hostHeard.clear();
    dragUp(find<CView>("panels.knob#3.knob-base"), 24, UI_MK_CONTROL);
    for (int32 gain : {delay1Gain, delay2Gain}) {
        EXPECT_EQ(heard(audioMasterBeginEdit, gain), 1) << gain;
        EXPECT_EQ(heard(audioMasterEndEdit, gain), 1) << gain;
        EXPECT_GT(heard(audioMasterAutomate, gain), 0) << gain;
    }

    const std::vector<float> dragged = hostValues();
    const struct {
        const char* call;
        std::function<void()> run;
    } hostCalls[] = {
        {"bank chunk",
         [&] { EXPECT_EQ(dispatch(effSetChunk, 0, size, const_cast<unsigned char*>(saved.data())), 1); }},
        {"effSetProgram", [&] { dispatch(effSetProgram, 0, 8); }},
    };
    for (const auto& call : hostCalls) {
        SCOPED_TRACE(call.call);
        const std::vector<float> before = hostValues();
        hostHeard.clear();
        call.run();
        idleFor(200);
        EXPECT_NE(hostValues(), before);
        EXPECT_EQ(hostHeard, std::vector<std::string>{std::to_string(audioMasterUpdateDisplay) + " 0"});
    }
    EXPECT_NE(hostValues(), dragged);
}

// Each notice shows exactly while its own parameter is set: the offline
// notice while the host renders offline, the latency notice while a latency
// change waits for the host.
TEST_F(PluginEditor, EachNoticeFollowsItsOwnParameter)
{
    ASSERT_TRUE(openEditor());
    struct Row {
        const char* notice;
        std::function<void(bool)> set;
    };
    const Row rows[] = {
        {"title-bar.offline-holder.frame",
         [this](bool on) {
             processLevel = on ? kVstProcessLevelOffline : kVstProcessLevelRealtime;
             processBlock();
         }},
        {"title-bar.latency-holder.frame",
         [this](bool on) {
             if (on)
                 adapter->onLatencyChanged();
             else
                 adapter->clearLatencyChange();
             processBlock();
         }},
    };
    const char* const notices[] = {"title-bar.offline-holder.frame", "title-bar.latency-holder.frame"};
    for (const Row& row : rows) {
        for (bool on : {true, false}) {
            row.set(on);
            idleFor(200);
            for (const char* notice : notices) {
                if (auto* view = find<CView>(notice)) {
                    EXPECT_EQ(view->getAttrBool("is-hidden"), !(on && std::string(notice) == row.notice))
                        << notice << " with " << row.notice << (on ? " on" : " off");
                }
            }
        }
    }
}

// The client connector of the editor's link, or null.
CParamInterfaceClientConnector* clientConnectorBelow(CObject* top)
{
    if (auto* connector = dynamic_cast<CParamInterfaceClientConnector*>(top))
        return connector;
    for (CObject* child : top->children)
        if (CParamInterfaceClientConnector* found = clientConnectorBelow(child))
            return found;
    return nullptr;
}

// Takes this thread's posted event-bridge messages out of its queue and
// dispatches them; returns how many there were.
std::size_t dispatchBridgeMessages()
{
    std::size_t count = 0;
#ifdef _WIN32
    MSG message;
    while (PeekMessageW(&message, nullptr, UI_MSG_BRIDGE_EVENT, UI_MSG_BRIDGE_EVENT, PM_REMOVE)) {
        DispatchMessageW(&message);
        ++count;
    }
#else
    std::vector<messaging::QueuedMessage> taken;
    {
        messaging::ThreadQueue& queue = messaging::currentQueue();
        CCriticalSectionLock hold(queue.lock);
        queue.messages.removeIf([&](const messaging::QueuedMessage& message) {
            if (message.message != UI_MSG_BRIDGE_EVENT)
                return false;
            taken.push_back(message);
            return true;
        });
    }
    for (const messaging::QueuedMessage& message : taken)
        messaging::deliver(message);
    count = taken.size();
#endif
    return count;
}

// Host automation from another thread while the editor's thread does not
// idle: what waits for that thread stays bounded (one posted drain, one
// update per parameter), and one pump and idle bring every knob to the
// value the host reads back.
TEST_F(PluginEditor, AutomationWhileTheEditorWaitsStaysBoundedAndOneIdleShowsTheLastValues)
{
    ASSERT_TRUE(openEditor());
    idleFor(200);
    CParamInterfaceClientConnector* connector = clientConnectorBelow(uiRoot());
    ASSERT_NE(connector, nullptr);
    struct Knob {
        const char* path;
        int32 index;
    };
    const Knob knobs[] = {{"panels.knob.knob-base", delay1},
                          {"panels.knob#1.knob-base", delay1Gain},
                          {"panels.knob#4.knob-base", hpFreq},
                          {"panels.knob#6.knob-base", outGain}};
#ifdef _WIN32
    constexpr int calls = 20000; // beyond what a Windows thread's queue takes
#else
    constexpr int calls = 100000;
#endif
    std::thread host([&] {
        for (int i = 0; i < calls; ++i) {
            const float value = static_cast<float>((i * 7919) % 10007) / 10007.0f;
            effect->setParameter(effect, knobs[i % 4].index, value);
        }
    });
    host.join();

    const CParamInterfaceClientConnector::CQueue* waiting = connector->waitingMessages();
    EXPECT_LE(waiting != nullptr ? waiting->count() : 0, 4) << "updates waiting in the connector";
    EXPECT_LE(dispatchBridgeMessages(), 2u) << "posted drains";
    dispatch(effEditIdle);
    for (const Knob& knob : knobs) {
        auto* control = find<CKnob>(knob.path);
        ASSERT_NE(control, nullptr);
        EXPECT_NEAR(control->value, effect->getParameter(effect, knob.index), 1e-6) << knob.path;
    }
}

#ifndef _WIN32
// Host automation with the editor open, four parameters before every block
// and the editor idled every fourth one, all on this thread: once the first
// drains have warmed the queues, the host's calls make no heap request.
TEST_F(PluginEditor, AutomationWithTheEditorOpenMakesNoHeapRequestOnceWarm)
{
    ASSERT_TRUE(openEditor());
    idleFor(100);
    const int32 automated[] = {delay1, delay1Gain, hpFreq, outGain};
    int change = 0;
    heapRequests = 0;
    for (int block = 0; block < 1200; ++block) {
        isCountingHeap = block >= 400;
        for (int32 index : automated)
            effect->setParameter(effect, index, static_cast<float>((change++ * 7919) % 10007) / 10007.0f);
        isCountingHeap = false;
        processBlock();
        if (block % 4 == 0)
            dispatch(effEditIdle);
    }
    EXPECT_EQ(heapRequests, 0);
}
#endif

// A/B, copy, reset and undo after knob changes, a step at a time: each step
// expects the delay 1 parameter at a value noted earlier or at a new one.
TEST_F(PluginEditor, ABCopyResetAndUndoAfterAKnobChange)
{
    ASSERT_TRUE(openEditor());
    idleFor(150);
    auto* knob = find<CView>("panels.knob.knob-base");
    ASSERT_NE(knob, nullptr);
    std::map<std::string, float> noted;
    noted["default"] = effect->getParameter(effect, delay1);
    const auto clickOn = [this](const char* path) {
        return [this, path] {
            if (auto* view = find<CView>(path))
                click(view);
        };
    };
    const auto turnKnob = [this, knob](int distance) { return [this, knob, distance] { dragUp(knob, distance); }; };
    const auto undo = [this] {
        // The history panel's undo button where the window has one; else
        // what it runs: one step back in the client's history.
        auto* button = dynamic_cast<CView*>(uiRoot()->findObject(CDualString("ui.main-window.history.button-undo")));
        if (button != nullptr) {
            click(button);
            return;
        }
        auto* client = dynamic_cast<CParamInterfaceClient*>(uiRoot()->findObject(CDualString("ui.interface-client")));
        ASSERT_NE(client, nullptr);
        client->setUndoHistoryPos(client->undoHistoryPos - 1);
        idleFor(150);
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        const char* expect; // "+x": a value unlike every noted one, noted as x; else a noted one
    };
    const Step steps[] = {
        {"turn on A", turnKnob(24), "+a1"},
        {"copy A to B", clickOn("copy"), "a1"},
        {"turn on A again", turnKnob(24), "+a2"},
        {"switch to B", clickOn("ab"), "a1"},
        {"switch back to A", clickOn("ab"), "a2"},
        {"reset", clickOn("reset"), "default"},
        {"turn after reset", turnKnob(12), "+a3"},
        {"undo", undo, "default"},
    };
    for (const Step& step : steps) {
        step.act();
        const float value = effect->getParameter(effect, delay1);
        if (step.expect[0] == '+') {
            for (const auto& [name, earlier] : noted)
                EXPECT_NE(value, earlier) << step.name << ": same as " << name;
            noted[step.expect + 1] = value;
        } else {
            EXPECT_EQ(value, noted[step.expect]) << step.name;
        }
    }
}

// A pick in a popup list made as a hand makes it, resting on the item before
// the click, is delivered: one pick per kind of list, a preset of the quick
// list's Factory ROM sub-list and an earlier step of the change history.
// Either list is gone afterwards.
TEST_F(PluginEditor, ARestedPickInAPopupListIsDelivered)
{
    ASSERT_TRUE(openEditor());
    letTheClockPassTwoSeconds();
    auto* client = dynamic_cast<CParamInterfaceClient*>(uiRoot()->findObject(CDualString("ui.interface-client")));
    auto* knob = find<CView>("panels.knob.knob-base");
    ASSERT_NE(client, nullptr);
    ASSERT_NE(knob, nullptr);
    std::string subListWindow;
    const auto rowOf = [](const CTextView* list, const char* name) -> std::int32_t {
        for (std::int32_t i = 0; list != nullptr && i < list->wrapper->paragraphCount(); ++i)
            if (str(list->wrapper->getParagraph(i)->text) == name)
                return i;
        ADD_FAILURE() << "no row " << name;
        return -1;
    };
    const struct {
        const char* opener; // below the main window
        std::function<void(CTextView*)> pick; // in the list the opener's click opened, resting before each click
        std::function<void()> check;
    } rows[] = {
        {"quick-preset-list",
         [&](CTextView* banks) {
             restedClickOnRow(banks, rowOf(banks, "Factory ROM"));
             CTextView* presets = popupListOf(banks);
             ASSERT_NE(presets, nullptr) << "no sub-list";
             subListWindow = str(presets->findWindowObject()->fullName);
             restedClickOnRow(presets, rowOf(presets, "Wide"));
         },
         [&] {
             auto* name = find<CTextView>("quick-preset-list.preset-name");
             ASSERT_NE(name, nullptr);
             EXPECT_EQ(str(name->wrapper->getParagraph(0)->text), "Wide");
         }},
        {"history.button-select",
         [&](CTextView* steps) {
             ASSERT_GE(steps->wrapper->paragraphCount(), 4);
             ASSERT_NE(steps->wrapper->selectedParagraph, 1);
             restedClickOnRow(steps, 1);
         },
         [&] { EXPECT_EQ(client->undoHistoryPos, 1); }},
    };
    for (int i = 0; i < 3; ++i)
        dragUp(knob, 8);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.opener);
        auto* opener = find<CView>(row.opener);
        click(opener);
        CTextView* list = popupListOf(opener);
        ASSERT_NE(list, nullptr);
        row.pick(list);
        idleFor(300);
        row.check();
        EXPECT_EQ(newestWindowOf(opener), nullptr) << "the list stays open";
        if (!subListWindow.empty()) {
            EXPECT_EQ(uiRoot()->findObject(CDualString(subListWindow.c_str())), nullptr) << "the sub-list stays open";
        }
    }
}

// A bank row of the quick preset list ends in the arrow of its sub-list,
// whole and clear of the list's right edge, on the row under the pointer as
// on the others.
TEST_F(PluginEditor, SubListArrowsShowWholeOnEveryRowOfTheQuickPresetList)
{
    ASSERT_TRUE(openEditor());
    idleFor(300);
    auto* opener = find<CView>("quick-preset-list");
    click(opener);
    idleFor(300);
    CTextView* banks = popupListOf(opener);
    ASSERT_NE(banks, nullptr);
    ASSERT_GE(banks->wrapper->paragraphCount(), 2);
    hoverRow(banks, 0);
    ASSERT_EQ(banks->wrapper->hoverParagraph, 0);
    const CLayoutRect& content = banks->area->totalRect;
    const int right = static_cast<int>(banks->area->value(CViewArea::varX) + banks->area->value(CViewArea::varWidth));
    for (std::int32_t row = 0; row < 2; ++row) {
        SCOPED_TRACE(row == 0 ? "the hovered row" : "a row");
        const CTextWrapper::CParagraph* p = banks->wrapper->getParagraph(row);
        const int top = static_cast<int>(content.y + p->top) + 2;
        const int bottom = static_cast<int>(content.y + p->top + p->height) - 2;
        // The row's fill, left of its text.
        const std::array<int, 3> fill = pixelAt(banks, static_cast<int>(content.x) + 2, top);
        int marked = 0, atEdge = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = right - 24; x < right; ++x)
                if (differs(pixelAt(banks, x, y), fill)) {
                    ++marked;
                    atEdge += x >= right - 3 ? 1 : 0;
                }
        EXPECT_GE(marked, 10) << "no arrow";
        EXPECT_EQ(atEdge, 0) << "the arrow reaches the list's edge";
    }
}

// The change history's list after more changes than it shows at once: it
// opens scrolled to the current step and shows whole rows, its scroller
// shows beside the rows, and the wheel scrolls it.
TEST_F(PluginEditor, TheHistoryListOpensAtTheCurrentStepAndScrolls)
{
    ASSERT_TRUE(openEditor());
    idleFor(150);
    auto* knob = find<CView>("panels.knob.knob-base");
    ASSERT_NE(knob, nullptr);
    for (int i = 0; i < 14; ++i)
        dragUp(knob, 4);
    auto* select = find<CView>("history.button-select");
    click(select);
    idleFor(600);
    CTextView* list = popupListOf(select);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->wrapper->paragraphCount(), 15);
    ASSERT_EQ(list->wrapper->selectedParagraph, 14);
    const CLayoutRect& content = list->area->totalRect;
    const CLayoutRect& shown = list->area->clipRect;
    const double pitch = list->wrapper->getParagraph(1)->top - list->wrapper->getParagraph(0)->top;
    ASSERT_GT(pitch, 0.0);
    EXPECT_NEAR(shown.height, 10 * pitch, 0.5) << "ten whole rows high";
    EXPECT_NEAR(std::remainder(shown.y - content.y, pitch), 0.0, 0.5) << "a row cut at the top";
    const CTextWrapper::CParagraph* current = list->wrapper->getParagraph(14);
    EXPECT_GE(content.y + current->top, shown.y) << "the current step is not shown";
    EXPECT_LE(content.y + current->top + current->height, shown.y + shown.height + 0.5) << "the current step is not shown";
    auto* scroller = dynamic_cast<CView*>(list->findObject(CDualString(".scroller-v")));
    ASSERT_NE(scroller, nullptr) << "no scroller";
    double textWidth = 0.0, textHeight = 0.0;
    list->wrapper->measure(textWidth, textHeight);
    EXPECT_GT(scroller->area->totalRect.width, 0.0) << "the scroller is hidden";
    EXPECT_GE(scroller->area->totalRect.x, content.x + textWidth) << "the scroller covers the rows";
    // Notches of the wheel over the rows scroll towards the first steps and
    // back; every position shows whole rows, the last one the last row at the
    // bottom.
    CWindowRenderer* renderer = rendererOf(list);
    ASSERT_NE(renderer, nullptr);
    const int x = static_cast<int>(renderer->actualX + shown.x + shown.width / 2);
    const int y = static_cast<int>(renderer->actualY + shown.y + shown.height / 2);
    const auto notch = [&](int delta) {
        const std::uintptr_t distance = static_cast<std::uint16_t>(delta > 0 ? 120 : -120);
        CNativeWindow::sendMessage(renderer->hwnd, UI_MSG_MOUSEWHEEL, distance << 16, CNativeWindow::pointParam(x, y));
        idleFor(300);
    };
    for (const int delta : {1, 1, 1, -1, -1, -1}) {
        const double offset = list->getAttrDouble(CDualString("offset-y"));
        notch(delta);
        SCOPED_TRACE(testing::Message() << "after a notch of " << delta << ": top " << shown.y - content.y);
        if (delta > 0)
            EXPECT_LT(list->getAttrDouble(CDualString("offset-y")), offset);
        else
            EXPECT_GT(list->getAttrDouble(CDualString("offset-y")), offset);
        EXPECT_NEAR(shown.height, 10 * pitch, 0.5) << "ten whole rows high";
        EXPECT_NEAR(std::remainder(shown.y - content.y, pitch), 0.0, 0.5) << "a row cut at the top";
    }
    EXPECT_NEAR(content.y + current->top + current->height, shown.y + shown.height, 0.5) << "the last row is not at the bottom";
}

// The change history as the user reads it: each gesture adds one row named
// in the panels' words, whatever number of parameters it moved, and a
// gesture that changed nothing adds none; one undo takes a gesture back
// whole, both gains of a CTRL-drag included.
TEST_F(PluginEditor, EachGestureIsOneHistoryRowInThePanelsWords)
{
    ASSERT_TRUE(openEditor());
    for (int32 enable : {delay2Enable, hpEnable, lpEnable})
        setHost(enable, 1.0f);
    auto* client = dynamic_cast<CParamInterfaceClient*>(uiRoot()->findObject(CDualString("ui.interface-client")));
    ASSERT_NE(client, nullptr);
    const auto rows = [client] {
        std::vector<std::string> names;
        for (int i = 1; i <= client->undoHistoryPos && i < client->undoHistoryNames.count(); ++i)
            names.push_back(str(*client->undoHistoryNames[i]));
        return names;
    };
    const auto drag = [this](const char* knob, std::uintptr_t modifiers = 0) {
        return [this, knob, modifiers] { dragUp(find<CView>(knob), 24, modifiers); };
    };
    // Two presses, the second a double click, as the system sends them.
    const auto doubleClick = [this](const char* knob) {
        return [this, knob] {
            const Point at = centreOf(find<CView>(knob));
            send(UI_MSG_MOUSEMOVE, 0, at.x, at.y);
            idleFor(100);
            for (std::uint32_t down : {UI_MSG_LBUTTONDOWN, UI_MSG_LBUTTONDBLCLK}) {
                send(down, UI_MK_LBUTTON, at.x, at.y);
                idleFor(33);
                send(UI_MSG_LBUTTONUP, 0, at.x, at.y);
                idleFor(100);
            }
        };
    };
    const struct {
        const char* gesture;
        std::function<void()> act;
        const char* row; // the row added; null: none
    } steps[] = {
        {"drag delay 1 TIME", drag("panels.knob.knob-base"), "Delay 1 time change (1)"},
        {"drag delay 2 TIME", drag("panels.knob#2.knob-base"), "Delay 2 time change (1)"},
        {"drag LOW CUT FREQ", drag("panels.knob#4.knob-base"), "Low cut frequency change (1)"},
        {"drag HIGH CUT FREQ", drag("panels.knob#5.knob-base"), "High cut frequency change (1)"},
        {"switch LOW CUT off", [this] { click(find<CView>("panels.panel-filters.hp-enable")); }, "Low cut enable change (1)"},
        {"switch HIGH CUT off", [this] { click(find<CView>("panels.panel-filters.lp-enable")); }, "High cut enable change (1)"},
        {"drag OUTPUT LEVEL", drag("panels.knob#6.knob-base"), "Output level change (1)"},
        {"double-click OUTPUT LEVEL", doubleClick("panels.knob#6.knob-base"), "Output level reset (1)"},
        {"double-click OUTPUT LEVEL at its default", doubleClick("panels.knob#6.knob-base"), nullptr},
        {"CTRL-drag delay 2 GAIN", drag("panels.knob#3.knob-base", UI_MK_CONTROL), "Delay 2 gain change (1)"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.gesture);
        std::vector<std::string> expected = rows();
        if (step.row != nullptr)
            expected.push_back(step.row);
        const std::vector<float> before = hostValues();
        step.act();
        EXPECT_EQ(rows(), expected);
        if (step.row == nullptr) {
            EXPECT_EQ(hostValues(), before);
        }
    }

    // One undo: both gains of the CTRL-drag back, and nothing else.
    const std::vector<float> before = hostValues();
    click(find<CView>("history.button-undo"));
    EXPECT_EQ(changed(before, hostValues()), (std::vector<int32>{delay1Gain, delay2Gain}));
}

// Resting on a control shows its hint in its window's status line (the main
// window's too); with "Show hints" off no status line shows a hint, not even
// the one shown last.
TEST_F(PluginEditor, HintsShowInTheStatusLineOnlyWithShowHints)
{
    KeptStoreValue keptShowHints(localData, "ui-show-hints", false, CApplicationData::typeString);
    ASSERT_TRUE(openEditor());
    setHost(delay2Enable, 1.0f);
    auto* showHints = dynamic_cast<CSharedAttribute*>(uiRoot()->findObject(CDualString("ui.local-data.ui-show-hints")));
    ASSERT_NE(showHints, nullptr);
    ASSERT_EQ(showHints->storeValue(CDualString("true")), nullptr);
    idleFor(100);
    // The status text as the user sees it: empty while its view is hidden.
    const auto statusOf = [](CView* window) {
        auto* text = dynamic_cast<CTextView*>(
            window != nullptr ? window->findObject(CDualString(".window-status.text")) : nullptr);
        if (text == nullptr)
            return std::string("(no status text)");
        if (!text->getAttrBool("is-visible") || text->area == nullptr || text->area->clipRect.width < 1.0)
            return std::string();
        text->wrapper->layout();
        return text->wrapper->paragraphCount() > 0 ? str(text->wrapper->getParagraph(0)->text) : std::string();
    };
    auto* mainWindow = dynamic_cast<CView*>(uiRoot()->findObject(CDualString("ui.main-window")));
    const auto restOn = [this](const char* control) {
        if (auto* view = find<CView>(control)) {
            const Point at = centreOf(view);
            send(UI_MSG_MOUSEMOVE, 0, at.x, at.y);
            idleFor(100);
        }
    };
    restOn("panels.knob#2.knob-base");
    EXPECT_EQ(statusOf(mainWindow), "Delay 2 time: drag or wheel; SHIFT for fine steps; double-click resets.");
    restOn("reset");
    EXPECT_EQ(statusOf(mainWindow), "Load the default preset.");
    click(find<CView>("settings"));
    CView* settings = newestWindowOf(find("settings"));
    ASSERT_NE(settings, nullptr);
    auto* scale = dynamic_cast<CView*>(settings->findObject(CDualString(".appearance.scale")));
    ASSERT_NE(scale, nullptr);
    const Point onScale = centreOf(scale);
    send(UI_MSG_MOUSEMOVE, 0, onScale.x, onScale.y, scale);
    idleFor(100);
    EXPECT_EQ(statusOf(settings), "Changes UI scale (visual size). Change takes effect after host application restart.");

    ASSERT_EQ(showHints->storeValue(CDualString("false")), nullptr);
    idleFor(100);
    EXPECT_EQ(statusOf(mainWindow), "") << "the last hint stays behind";
    EXPECT_EQ(statusOf(settings), "") << "the last hint stays behind";
    click(dynamic_cast<CView*>(settings->findObject(CDualString(".window-title.close"))));
    restOn("panels.knob#4.knob-base");
    EXPECT_EQ(statusOf(mainWindow), "");

    ASSERT_EQ(showHints->storeValue(CDualString("true")), nullptr);
    idleFor(100);
    restOn("panels.knob#3.knob-base");
    EXPECT_EQ(statusOf(mainWindow), "Delay 2 gain: drag or wheel; SHIFT for fine steps; CTRL for both gains.");
}

// "Show hints" switched on under the pointer shows its own hint whole: the
// status line, hidden while hints were off, is drawn over the width of its
// text, not only where its caret was marked for redraw (the first tile).
TEST_F(PluginEditor, TheHintShownWhenHintsAreSwitchedOnIsDrawnWhole)
{
    KeptStoreValue keptShowHints(localData, "ui-show-hints", false, CApplicationData::typeString);
    ASSERT_TRUE(openEditor());
    auto* showHints = dynamic_cast<CSharedAttribute*>(uiRoot()->findObject(CDualString("ui.local-data.ui-show-hints")));
    ASSERT_NE(showHints, nullptr);
    ASSERT_EQ(showHints->storeValue(CDualString("true")), nullptr);
    idleFor(100);
    click(find<CView>("settings"));
    CView* settings = newestWindowOf(find("settings"));
    ASSERT_NE(settings, nullptr);
    auto* box = dynamic_cast<CView*>(settings->findObject(CDualString(".appearance.show-hints")));
    auto* status = dynamic_cast<CTextView*>(settings->findObject(CDualString(".window-status.text")));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(status, nullptr);
    restedClick(box, 10, 8);
    ASSERT_FALSE(status->getAttrBool("is-visible"));
    restedClick(box, 10, 8);
    idleFor(150);
    ASSERT_TRUE(status->getAttrBool("is-visible"));
    const CTextWrapper::CParagraph* hint = status->wrapper->getParagraph(0);
    ASSERT_EQ(str(hint->text), "Show hints in the status line.");
    ASSERT_EQ(hint->lines.count(), 1);
    const CLayoutRect& r = status->area->totalRect;
    const int top = static_cast<int>(r.y), bottom = static_cast<int>(r.y + r.height);
    const auto blank = pixelAt(status, static_cast<int>(r.x + r.width) - 2, top + 2);
    int inkRight = -1;
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x)
        for (int y = top; y < bottom; ++y)
            if (differs(pixelAt(status, x, y), blank))
                inkRight = x;
    const double textRight = r.x + hint->lines[0]->x + hint->lines[0]->width;
    EXPECT_GT(inkRight, textRight - 5.0) << "the hint is drawn up to x " << inkRight << " of " << textRight;
}

// Every knob's scale labels show their texts whole: each label's drawn box
// is as wide as its text, and lies inside the scale's own box, which a fade
// redraws; the text itself lies inside the window, also beside its edges.
TEST_F(PluginEditor, KnobScaleLabelsShowTheirTextsWhole)
{
    ASSERT_TRUE(openEditor());
    idleFor(150);
    auto* mainWindow = dynamic_cast<CView*>(uiRoot()->findObject(CDualString("ui.main-window")));
    ASSERT_NE(mainWindow, nullptr);
    const CLayoutRect& window = mainWindow->area->totalRect;
    ASSERT_GT(window.width, 0.0);
    int checked = 0;
    for (int knob = 0; knob < 7; ++knob) {
        std::string path = "panels.knob";
        if (knob > 0)
            path += "#" + std::to_string(knob);
        auto* scale = find<CKnobLabels>(path + ".knob-base.knob-labels");
        ASSERT_NE(scale, nullptr);
        const CLayoutRect& box = scale->area->clipRect;
        for (CTextView* label : scale->labels) {
            ASSERT_NE(label, nullptr);
            double width = 0.0, height = 0.0; // the height counts the line spacing below the text
            label->wrapper->measure(width, height);
            const CLayoutRect& shown = label->area->clipRect;
            const std::string text = str(label->getAttrString("title"));
            EXPECT_GE(shown.width, width) << path << " \"" << text << "\"";
            EXPECT_TRUE(shown.x >= box.x && shown.x + shown.width <= box.x + box.width && shown.y >= box.y &&
                        shown.y + shown.height <= box.y + box.height)
                << path << " \"" << text << "\" reaches past the scale's box";
            // The text is centred in the label's box with its spread.
            const CLayoutRect& drawn = label->area->totalRect;
            const double textLeft = drawn.x + (drawn.width - width) / 2.0;
            EXPECT_TRUE(textLeft >= window.x && textLeft + width <= window.x + window.width && drawn.y >= window.y &&
                        drawn.y + drawn.height <= window.y + window.height)
                << path << " \"" << text << "\" from " << textLeft << " to " << textLeft + width
                << " is cut by the window's edge";
            ++checked;
        }
    }
    EXPECT_EQ(checked, 49);
}

// The palette name a view's colour set draws one of its colours in now
// (the state of its last drawing), "(not in the palette)" when what it drew
// is not that name's colour of the window's palette.
std::string drawnColourName(CView* view, int index)
{
    CViewColors* set = view != nullptr ? view->colors : nullptr;
    if (set == nullptr || index >= set->colorNames.count())
        return "(no colour " + std::to_string(index) + ")";
    CColor* drawn = set->getColor(index);
    const CDualString name = set->composeName(*set->colorNames[index], *set->colorStates[set->currentState]);
    if (set->palette == nullptr || drawn == set->getDefaultColor() || drawn != set->palette->findColor(name, set->position))
        return "(not in the palette)";
    return str(name);
}

// "red" or "blue" for a pixel clearly of that hue, else its channels.
std::string hueOf(const std::array<int, 3>& c)
{
    const int hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
    if (hi - lo >= 40) {
        const double d = hi - lo;
        double hue = hi == c[0] ? (c[1] - c[2]) / d : (hi == c[1] ? (c[2] - c[0]) / d + 2 : (c[0] - c[1]) / d + 4);
        hue *= 60.0;
        if (std::fabs(std::remainder(hue - 5.0, 360.0)) <= 25.0)
            return "red";
        if (std::fabs(std::remainder(hue - 210.0, 360.0)) <= 25.0)
            return "blue";
    }
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

// The contrast ratio of two pixels, from their relative luminance (sRGB).
double contrastOf(const std::array<int, 3>& a, const std::array<int, 3>& b)
{
    const auto luminance = [](const std::array<int, 3>& c) {
        double sum = 0.05;
        const double weights[3] = {0.2126, 0.7152, 0.0722};
        for (int i = 0; i < 3; ++i) {
            const double v = c[i] / 255.0;
            sum += weights[i] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return sum;
    };
    return std::max(luminance(a), luminance(b)) / std::min(luminance(a), luminance(b));
}

// What tells the user what is on, in every palette: each switch's fill and
// caption (its lamp is an untinted image in the caption, drawn in the
// caption's colour) off and on, the bypass's animated red series, the two
// notices, and the A/B letters with the lit one in the accent colour. The
// warning colours show in their own hue whatever the palette (the bypass and
// the LATENCY notice red, the OFFLINE notice blue), and the row the pointer
// rests on stands apart from its list's fill, in a popup list and in the
// preset manager.
TEST_F(PluginEditor, StatesShowInTheirDesignedColoursInEveryPalette)
{
    KeptStoreValue keptScheme(localData, "ui-color-scheme", false, CApplicationData::typeString);
    LogCapture log;
    ASSERT_TRUE(openEditor());
    idleFor(150);
    auto* scheme = dynamic_cast<CSharedAttribute*>(uiRoot()->findObject(CDualString("ui.local-data.ui-color-scheme")));
    auto* mainWindow = dynamic_cast<CView*>(uiRoot()->findObject(CDualString("ui.main-window")));
    ASSERT_NE(scheme, nullptr);
    ASSERT_NE(mainWindow, nullptr);
    // Away from every control, so that no hover colour shows.
    const auto restPointer = [this] {
        send(UI_MSG_MOUSEMOVE, 0, 200, 205);
        idleFor(100);
    };
    // A pixel of a view's fill, inside its left border.
    const auto fillOf = [this](const char* control) {
        auto* view = find<CView>(control);
        if (view == nullptr)
            return std::array<int, 3>{};
        const CLayoutRect& r = view->area->totalRect;
        return pixelAt(view, static_cast<int>(r.x) + 4, static_cast<int>(r.y + r.height / 2));
    };
    // The pointer comes to rest on the first row of the list that is not
    // selected, in the rows' margin left of the text: the pixel there before
    // and while it rests.
    const auto hoverStandsApart = [this](const char* opener, const char* listPath) {
        SCOPED_TRACE(opener);
        auto* button = find<CView>(opener);
        click(button);
        CView* window = newestWindowOf(button);
        auto* list = window != nullptr ? dynamic_cast<CTextView*>(window->findObject(CDualString(listPath))) : nullptr;
        ASSERT_NE(list, nullptr);
        const std::int32_t row = list->wrapper->selectedParagraph == 0 ? 1 : 0;
        ASSERT_LT(row, list->wrapper->paragraphCount());
        const CTextWrapper::CParagraph* paragraph = list->wrapper->getParagraph(row);
        const CLayoutRect& r = list->area->totalRect;
        const int x = static_cast<int>(r.x) + 2, y = static_cast<int>(r.y + paragraph->top + paragraph->height / 2);
        const std::array<int, 3> fill = pixelAt(list, x, y);
#ifdef _WIN32
        // The system's pointer rests there too: Windows tells a window that
        // the pointer left when the system's pointer is elsewhere. (On X11 the
        // display is shared by the tests running beside this one.)
        CWindowRenderer* renderer = rendererOf(list);
        ASSERT_NE(renderer, nullptr);
        CNativeWindow::setCursorPos(static_cast<int>(renderer->actualX) + x, static_cast<int>(renderer->actualY) + y);
#endif
        // The move is sent again until the row shows its hover (for two
        // seconds at most): a loaded machine draws late, and on the shared
        // display a test beside this one may move the real pointer, whose
        // crossing events clear the hover.
        std::array<int, 3> hovered = fill;
        for (int tries = 0; tries < 20 && contrastOf(hovered, fill) < 1.5; ++tries) {
            send(UI_MSG_MOUSEMOVE, 0, x, y, list);
            idleFor(100);
            hovered = pixelAt(list, x, y);
        }
        EXPECT_GE(contrastOf(hovered, fill), 1.5)
            << "hovered " << hueOf(hovered) << " on " << hueOf(fill) << ": " << contrastOf(hovered, fill) << " : 1";
#ifdef _WIN32
        CNativeWindow::setCursorPos(0, 0);
#endif
        click(button);
        EXPECT_EQ(newestWindowOf(button), nullptr) << "the window stays open";
    };
    const auto fillAndCaption = [this](const char* control) {
        auto* caption = find<CTextView>(std::string(control) + ".caption");
        return drawnColourName(find<CView>(control), 0) + " " + drawnColourName(caption, CTextView::slotText) + " " +
               (caption != nullptr ? str(caption->getAttrString("title")) : "");
    };
    struct Toggle {
        const char* control;
        int32 host;
        const char* fill;
        const char* caption;
    };
    // Titles as the test's strings hold them (one byte per code unit).
    const Toggle toggles[] = {
        {"panels.panel-delay2.d2-enable", delay2Enable, "Toggle", "[IMG=is.button#Lamp%s] DELAY 2"},
        {"panels.panel-delay2.d2-phase", delay2Phase, "Toggle", "[IMG=is.button#Lamp%s] \xD8"},
        {"panels.panel-filters.hp-enable", hpEnable, "Toggle", "[IMG=is.button#Lamp%s] LOW CUT"},
        {"panels.panel-filters.lp-enable", lpEnable, "Toggle", "[IMG=is.button#Lamp%s] HIGH CUT"},
        {"title-bar.bypass", bypass, "Bypass", "[IMG=is.button#Lamp%s] Bypass"},
    };
    const auto title = [](const char* pattern, bool on) {
        char text[64];
        std::snprintf(text, sizeof text, pattern, on ? "" : "Off");
        return std::string(text);
    };
    std::vector<const CPalette*> palettesSeen;
    for (const char* palette : {"Military", "Default", "Red", "Blue", "Green"}) {
        SCOPED_TRACE(palette);
        ASSERT_EQ(scheme->storeValue(CDualString(palette)), nullptr);
        restPointer();
        ASSERT_NE(mainWindow->colors->palette, nullptr);
        EXPECT_EQ(std::find(palettesSeen.begin(), palettesSeen.end(), mainWindow->colors->palette), palettesSeen.end())
            << "the scheme did not change the palette";
        palettesSeen.push_back(mainWindow->colors->palette);
        for (bool on : {false, true}) {
            for (const Toggle& t : toggles)
                effect->setParameter(effect, t.host, on ? 1.0f : 0.0f);
            idleFor(150);
            const std::string state = on ? "_Active" : "";
            for (const Toggle& t : toggles)
                EXPECT_EQ(fillAndCaption(t.control), std::string(t.fill) + state + " " + t.fill + "Text" + state + " " +
                                                         title(t.caption, on))
                    << t.control;
            if (on) {
                EXPECT_EQ(hueOf(fillOf("title-bar.bypass")), "red") << "the bypass on";
            }
        }
        // On, the bypass runs through its series: two moments, two colours.
        auto* bypassView = find<CView>("title-bar.bypass");
        ASSERT_NE(bypassView, nullptr);
        EXPECT_TRUE(mainWindow->colors->palette->series.contains(CDualString("Bypass_Active")));
        const CColor* early = bypassView->colors->getColor(0);
        idleFor(200);
        EXPECT_NE(bypassView->colors->getColor(0), early) << "the bypass does not animate";
        setHost(bypass, 0.0f);

        // The notices, shown while their states hold, in their series and texts.
        processLevel = kVstProcessLevelOffline;
        adapter->onLatencyChanged();
        processBlock();
        idleFor(200);
        EXPECT_EQ(drawnColourName(find<CView>("title-bar.offline-holder.frame"), 0), "OfflineRender_Active");
        EXPECT_EQ(drawnColourName(find<CView>("title-bar.offline-holder.frame.caption"), CTextView::slotText),
                  "OfflineRenderText_Active");
        EXPECT_EQ(drawnColourName(find<CView>("title-bar.latency-holder.frame"), 0), "Bypass_Active");
        EXPECT_EQ(drawnColourName(find<CView>("title-bar.latency-holder.frame.caption"), CTextView::slotText),
                  "BypassText_Active");
        EXPECT_EQ(hueOf(fillOf("title-bar.offline-holder.frame")), "blue") << "the OFFLINE notice";
        EXPECT_EQ(hueOf(fillOf("title-bar.latency-holder.frame")), "red") << "the LATENCY notice";
        processLevel = kVstProcessLevelRealtime;
        adapter->clearLatencyChange();
        processBlock();

        // A/B: the letter of the current setting in the accent colour.
        for (bool isB : {true, false}) {
            click(find<CView>("ab"));
            restPointer();
            EXPECT_EQ(drawnColourName(find<CView>("ab.labels.a"), CTextView::slotText),
                      isB ? "ButtonText" : "ButtonText_Active");
            EXPECT_EQ(drawnColourName(find<CView>("ab.labels.b"), CTextView::slotText),
                      isB ? "ButtonText_Active" : "ButtonText");
        }

        hoverStandsApart("quick-preset-list", ".list");
        hoverStandsApart("presets", ".c.banks.frame.list");
    }
    for (const std::string& line : log.lines())
        ADD_FAILURE() << line;
}

// The copy button says which way it copies: "A" arrow "B" while A is
// current, "B" arrow "A" while B is, after a click on the A/B switch and
// when the editor opens on B.
TEST_F(PluginEditor, CopyCaptionFollowsTheCurrentSetting)
{
    ASSERT_TRUE(openEditor());
    idleFor(150);
    const auto copyCaption = [this] {
        auto* caption = find<CTextView>("copy.caption");
        return caption != nullptr ? str(caption->getAttrString("title")) : std::string("(no caption)");
    };
    EXPECT_EQ(copyCaption(), "A[IMG=is.button#ArrowRight]B");
    click(find<CView>("ab"));
    EXPECT_EQ(copyCaption(), "B[IMG=is.button#ArrowRight]A");
    dispatch(effEditClose);
    idleFor(66);
    ASSERT_TRUE(openEditor());
    idleFor(150);
    EXPECT_EQ(copyCaption(), "B[IMG=is.button#ArrowRight]A") << "opened again on B";
    click(find<CView>("ab"));
    EXPECT_EQ(copyCaption(), "A[IMG=is.button#ArrowRight]B");
}

// The preset name read-out shows the current program's name, also when the
// editor opens again: in an instance that started on a stored default preset
// (its program 0 carries that preset's name), after the host renamed the
// program, and after the host chose another program while the editor was
// closed.
TEST_F(PluginEditor, PresetNameFollowsTheCurrentProgramAcrossReopening)
{
    const auto programName = [this] {
        char name[64] = {};
        dispatch(effGetProgramName, 0, 0, name);
        return std::string(name);
    };
    const auto shownAfterOpening = [this] {
        std::string shown = "(not opened)";
        if (openEditor()) {
            idleFor(300);
            auto* readout = find<CTextView>("quick-preset-list.preset-name");
            shown = readout != nullptr ? str(readout->wrapper->getParagraph(0)->text) : "(no read-out)";
        }
        dispatch(effEditClose);
        idleFor(66);
        return shown;
    };
    // The default preset stored by "Set default", named "My Stage"; a new
    // instance starts on it.
    KeptStoreValue keptDefault(CDefaultPreset::store(), CDefaultPreset::key, false, CApplicationData::typePreset);
    CAudioPreset stored;
    adapter->paramRegistry->capturePreset(stored, false, -1);
    stored.name = adapter->paramRegistry->id;
    stored.name.append(":My Stage");
    ASSERT_EQ(CDefaultPreset::save(stored, nullptr), nullptr);
    closePluginAsHost(effect);
    effect = openPluginAsHost(&hostCallback);
    ASSERT_NE(effect, nullptr);
    adapter = dynamic_cast<CAudioWrapperVST*>(static_cast<AudioEffect*>(effect->object));
    ASSERT_EQ(programName(), "My Stage");
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(shownAfterOpening(), "My Stage") << "started on the default preset, opening " << round;

    char renamed[] = "Wider Stage";
    dispatch(effSetProgram, 0, 6);
    dispatch(effSetProgramName, 0, 0, renamed);
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(shownAfterOpening(), "Wider Stage") << "renamed by the host, opening " << round;

    dispatch(effSetProgram, 0, 2);
    EXPECT_EQ(shownAfterOpening(), programName()) << "program 2 chosen while closed";
}

// --- Secondary windows -------------------------------------------------------------------------

// The windows the main window opens, walked as a user walks them: opened from
// their buttons (or their commands), typed into and closed through their
// title bars' close buttons.
class SecondaryWindows : public PluginEditor {
protected:
    // A descendant of an object by its path below it.
    template <class T = CObject>
    T* below(const CObject* object, const std::string& path) const
    {
        if (object == nullptr)
            return nullptr;
        std::string full = str(object->fullName);
        full += ".";
        full += path;
        return dynamic_cast<T*>(uiRoot()->findObject(CDualString(full.c_str())));
    }
    // Clicks the opener and returns the window it opened (null when none).
    CView* openFrom(CObject* opener)
    {
        click(dynamic_cast<CView*>(opener));
        idleFor(150);
        return newestWindowOf(opener);
    }
    // The editor opened, then its settings window and the global settings
    // window from that; false when one of them did not open.
    bool openSettingsWindows(CView*& settings, CView*& global)
    {
        if (!openEditor())
            return false;
        idleFor(300);
        settings = openFrom(find("settings"));
        global = settings != nullptr ? openFrom(below(settings, "more.global-settings")) : nullptr;
        return global != nullptr;
    }
    // Clicks the window's close button (or another button of it); true when the window went.
    bool closeThrough(CView* window, const char* button = "window-title.close")
    {
        const CDualString name(window->fullName);
        click(below<CView>(window, button));
        idleFor(100);
        return uiRoot()->findObject(name) == nullptr;
    }
    // The window manager's close of the window, as the system gives it: on
    // Linux the WM_DELETE_WINDOW message that openbox sends on Alt+F4, from
    // another connection; on Windows a posted WM_CLOSE. True when the window went.
    bool closeAsTheWindowManagerDoes(CView* window)
    {
        CWindowRenderer* renderer = rendererOf(window);
        if (renderer == nullptr || renderer->hwnd == nullptr)
            return false;
        const std::uintptr_t handle = CNativeWindow::systemHandle(renderer->hwnd);
        const CDualString name(window->fullName);
#ifdef _WIN32
        EXPECT_TRUE(PostMessageW(reinterpret_cast<HWND>(handle), WM_CLOSE, 0, 0));
#else
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return false;
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = static_cast<Window>(handle);
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, close.xclient.window, False, NoEventMask, &close);
        XCloseDisplay(display);
#endif
        idleFor(300);
        return uiRoot()->findObject(name) == nullptr;
    }
    // Moves the window to (x, y) as a drag on its title moves it (the
    // pointer's drag itself needs a held system button, which messages alone
    // cannot give): its "x" and "y". Null, or the errors.
    static CErrorList* moveAsADrag(CWindowRenderer* renderer, double x, double y)
    {
        CErrorList* errors = renderer->setAttr(CDualString("x"), x, true);
        return errors != nullptr ? errors : renderer->setAttr(CDualString("y"), y, true);
    }
    // The window opened again from the opener is at (x, y); closed again.
    void expectReopensAt(CObject* opener, double x, double y)
    {
        CView* window = openFrom(opener);
        ASSERT_NE(window, nullptr);
        CWindowRenderer* renderer = rendererOf(window);
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->actualX, x);
        EXPECT_EQ(renderer->actualY, y);
        EXPECT_TRUE(closeThrough(window));
    }
    // No position stored under the key (nor held by the store from before).
    // Keys typed into the key focus of a view's window, as the window
    // procedure hands keystrokes on: the text replaces what the focus held.
    void type(const CView* in, const std::string& text)
    {
        CWindowRenderer* renderer = rendererOf(in);
        ASSERT_NE(renderer, nullptr);
        const auto press = [renderer](std::int32_t code, bool isCharacter) {
            CAttrMap params;
            params.at("keycode").setInt(code);
            params.at("is-character").setInt(isCharacter ? 1 : 0);
            CErrorList* errors = renderer->runEvent(CDualString("key-press"), params);
            EXPECT_EQ(errors, nullptr) << message(errors);
        };
        for (int i = 0; i < 32; ++i)
            press(UI_KEY_BACKSPACE, false);
        for (char c : text)
            press(static_cast<unsigned char>(c), true);
        press(UI_KEY_ENTER, false);
        idleFor(150);
    }
    // The paragraphs a list view shows.
    static std::vector<std::string> rows(const CTextView* list)
    {
        std::vector<std::string> out;
        if (list != nullptr)
            for (std::int32_t i = 0; i < list->wrapper->paragraphCount(); ++i)
                out.push_back(str(list->wrapper->getParagraph(i)->text));
        return out;
    }
    // Clicks a row of a list view (rows 18 pixels high below a 2-pixel border).
    void clickRow(CTextView* list, int row) { click(list, 40, 2 + row * 18 + 9); }
    // The pointer comes to rest in the middle of a view, then the wheel turns
    // by notches (away from the user when positive), one message a notch.
    void turnWheel(CView* view, int notches)
    {
        ASSERT_NE(view, nullptr);
        CWindowRenderer* renderer = rendererOf(view);
        ASSERT_NE(renderer, nullptr);
        const Point at = centreOf(view);
        send(UI_MSG_MOUSEMOVE, 0, at.x, at.y, view);
        idleFor(100);
        const std::uintptr_t distance = static_cast<std::uint16_t>(notches > 0 ? 120 : -120);
        const std::intptr_t screen = CNativeWindow::pointParam(static_cast<int>(renderer->actualX) + at.x,
                                                               static_cast<int>(renderer->actualY) + at.y);
        for (int i = 0; i < std::abs(notches); ++i) {
            CNativeWindow::sendMessage(renderer->hwnd, UI_MSG_MOUSEWHEEL, distance << 16, screen);
            idleFor(33);
        }
        idleFor(150);
    }
};

// Each window opens from its button (the error window from a failing view;
// the confirmations from the commands the factory bank leaves disabled),
// draws, carries its status line, drag flag, position id and timers, and
// closes through its title bar's close button. The log stays clean.
TEST_F(SecondaryWindows, EachOpensDrawsAndClosesThroughItsCloseButton)
{
    LogCapture log;
    ASSERT_TRUE(openEditor());
    idleFor(300);
    const struct {
        std::string opener; // the window's parent: below the main window, or "manager:" / "settings:" and a path in that window
        const char* event;  // null: the opener is clicked; else its command ("show-error": an error shown)
        const char* tag;
        const char* positionId;
        bool isStored;
        bool isStoredGlobally;
    } rows[] = {
        {"presets", "show-error", "ui:win-error-message", "", false, false},
        {"presets", nullptr, "ui:preset-manager", "preset-manager", true, true},
        {"settings", nullptr, "ui:window-drag", "settings", true, false},
        {"settings:more.global-settings", nullptr, "ui:window-drag", "global-settings", true, false},
        {"settings:more.whatsnew", nullptr, "ui:window-drag", "whatsnew", true, false},
        {"manager:c.banks.buttons.delete", "mouse-release", "ui:window-drag", "", false, false},
        {"manager:c.presets.buttons.replace", "mouse-release", "ui:window-drag", "", false, false},
        {"manager:c.presets.buttons.set-default", "mouse-release", "ui:window-drag", "", false, false},
        {"manager:c.presets.buttons.delete", "mouse-release", "ui:window-drag", "", false, false},
        {"manager:", "error-bank-load", "ui:win-error-message", "", false, false},
    };
    // The manager and settings windows stay open while their children are walked.
    CView* managerWindow = nullptr;
    CView* settingsWindow = nullptr;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.opener + " " + row.tag);
        CObject* opener = nullptr;
        const size_t colon = row.opener.find(':');
        if (colon == std::string::npos) {
            opener = find(row.opener);
        } else {
            CView* base = row.opener.compare(0, colon, "manager") == 0 ? managerWindow : settingsWindow;
            ASSERT_NE(base, nullptr);
            const std::string rest = row.opener.substr(colon + 1);
            opener = rest.empty() ? base : below(base, rest);
        }
        auto* openerView = dynamic_cast<CView*>(opener);
        ASSERT_NE(openerView, nullptr);
        if (row.event == nullptr) {
            click(openerView);
        } else if (std::string(row.event) == "show-error") {
            CErrorList* errors = addError(nullptr, DRL_HERE, openerView->fullName, "@drlstr_Test_walk_Failed Walk failed.");
            EXPECT_TRUE(openerView->showErrorMessage(errors, CDualString("Walk"), true));
        } else {
            CErrorList* errors = openerView->runCommand(CDualString(row.event), nullptr);
            ASSERT_EQ(errors, nullptr) << message(errors);
        }
        idleFor(300);
        CView* window = newestWindowOf(opener);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(str(window->tag), row.tag);
        EXPECT_EQ(str(window->getAttrString("window-status-path")), "window-status");
        EXPECT_NE(below(window, "window-status"), nullptr);
        EXPECT_TRUE(window->getAttrBool("is-window-draggable"));
        EXPECT_EQ(str(window->getAttrString("window-position-id")), row.positionId);
        EXPECT_EQ(window->getAttrBool("is-window-position-stored"), row.isStored);
        EXPECT_EQ(window->getAttrBool("is-window-position-stored-globally"), row.isStoredGlobally);
        auto* renderer = below<CWindowRenderer>(window, "window-renderer");
        ASSERT_NE(renderer, nullptr);
        std::vector<std::string> timers;
        for (CObject* child : renderer->children)
            if (dynamic_cast<CTimer*>(child) != nullptr)
                timers.push_back(str(child->getAttrString("name")));
        std::vector<std::string> expected = {"auto-click-timer", "cursor-timer", "render-timer"};
        if (row.isStored)
            expected.push_back("winpos-store-timer");
        EXPECT_EQ(timers, expected);
        EXPECT_GT(renderer->frameCount, 0) << "drawn";
        if (std::string(row.positionId) == "preset-manager")
            managerWindow = window;
        else if (std::string(row.positionId) == "settings")
            settingsWindow = window;
        else
            EXPECT_TRUE(closeThrough(window)) << "closed";
    }
    for (CView* window : {managerWindow, settingsWindow}) {
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(closeThrough(window)) << str(window->fullName);
    }
    for (const std::string& line : log.lines())
        ADD_FAILURE() << line;
}

// The error window keeps its width and is as high as its message, up to the
// work area of its screen: a message of a few lines keeps the designed
// 360 x 168; a longer one shows whole, with the buttons right below it and
// the status line at the window's foot; one taller than the work area is
// held inside it and scrolls; with the host's window in the middle of the
// screen and at its bottom right corner. Measured on the system's window.
TEST_F(SecondaryWindows, TheErrorWindowGrowsWithItsMessageUpToTheWorkArea)
{
    const CNativeRect screen = CNativeWindow::desktopRect();
    const struct {
        int sentences;
        bool isHeld; // taller than the work area
        int hostLeft, hostTop;
        bool isCopyShown = true;
    } cases[] = {{0, false, hostX, hostY},
                 {0, false, hostX, hostY, false},
                 {14, false, hostX, hostY},
                 {400, true, hostX, hostY},
                 {14, false, screen.right - 520, screen.bottom - 230}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sentences) + " sentences, host at " + std::to_string(c.hostLeft) + "," +
                     std::to_string(c.hostTop));
        if (host != nullptr) {
            dispatch(effEditClose);
            CNativeWindow::destroy(host);
            host = nullptr;
        }
        ASSERT_TRUE(openEditorInHostWindow(effect, host, c.hostLeft, c.hostTop));
        idleFor(300);
        CView* opener = find<CView>("presets");
        ASSERT_NE(opener, nullptr);
        // A path as messages give them, broken where it does not fit a line.
        std::string text = "The file '/home/user/.config/Tarvelo/Audio Plug-Ins/Miravel/shared-banks' was read. ";
        for (int i = 1; i <= c.sentences; ++i)
            text += "Sentence " + std::to_string(i) + " of a message that the user reads whole. ";
        text += "The last words.";
        CErrorList* errors = addError(nullptr, DRL_HERE, opener->fullName, "@drlstr_Test_grow_Text %1",
                                      CDualString(text.c_str()));
        ASSERT_TRUE(opener->showErrorMessage(errors, CDualString("Long"), c.isCopyShown));
        idleFor(300);
        CView* window = newestWindowOf(opener);
        ASSERT_NE(window, nullptr);
        CWindowRenderer* renderer = rendererOf(window);
        ASSERT_NE(renderer, nullptr);
        CNativeRect onScreen;
        ASSERT_TRUE(CNativeWindow::screenRect(renderer->hwnd, onScreen));
        CNativeRect work;
        ASSERT_TRUE(CNativeWindow::workArea(onScreen, work));
        EXPECT_EQ(onScreen.width(), 360);
        auto* message = below<CTextView>(window, "content.message");
        auto* frame = below<CView>(window, "content");
        auto* close = below<CView>(window, "close-button");
        auto* copy = below<CView>(window, "copy");
        auto* status = below<CView>(window, "window-status");
        ASSERT_TRUE(message != nullptr && frame != nullptr && close != nullptr && copy != nullptr && status != nullptr);
        const CLayoutRect& box = frame->area->totalRect;
        for (CView* button : {copy, close}) {
            if (button == copy && !c.isCopyShown)
                continue;
            EXPECT_EQ(button->area->totalRect.y, box.y + box.height + 8) << str(button->fullName);
            EXPECT_LE(button->area->totalRect.y + 24 + 8, status->area->totalRect.y) << str(button->fullName);
        }
        EXPECT_EQ(close->area->totalRect.x, 278) << "in its place, the copy button shown or not";
        EXPECT_EQ(copy->area->visible, c.isCopyShown);
        if (c.isCopyShown) {
            EXPECT_EQ(copy->area->totalRect.x, 152);
        }
        EXPECT_EQ(status->area->totalRect.y + 18, onScreen.height()) << "the status line at the foot";
        // The text wraps across the box, 6 px inside each of its edges; the
        // scroller's room is kept beside it only while the scroller shows.
        const CTextWrapper& wrap = *message->wrapper;
        EXPECT_EQ(wrap.viewWidth - wrap.leftInset - wrap.rightInset, box.width - 12 - (c.isHeld ? 22 : 0));
        const double shown = message->getAttrDouble("ratio-y");
        if (c.sentences == 0) {
            EXPECT_EQ(onScreen.height(), 168);
            EXPECT_EQ(shown, 1.0);
        } else if (!c.isHeld) {
            EXPECT_GT(onScreen.height(), 168);
            EXPECT_EQ(shown, 1.0) << "the message shows whole";
            auto* scroller = below<CView>(message, "scroller-v");
            ASSERT_NE(scroller, nullptr);
            EXPECT_EQ(scroller->area->totalRect.width, 0.0) << "no scroller beside a whole message";
        } else {
            EXPECT_LE(onScreen.height(), work.height());
            EXPECT_GT(onScreen.height(), work.height() - 40) << "the work area's height";
            EXPECT_LT(shown, 1.0) << "the rest scrolls";
        }
        EXPECT_GE(onScreen.top, work.top);
        EXPECT_LE(onScreen.bottom, work.bottom);
        EXPECT_TRUE(closeThrough(window, "close-button"));
    }
}

// Every window the editor opens gives the system its whole title, which task
// bars, window lists and screen readers show: Settings, Global Settings, the
// preset manager and its delete confirmation, an error window whose title is
// not ASCII, the lists, a read-out's menu and its keypad.
TEST_F(SecondaryWindows, EachWindowGivesTheSystemItsWholeTitle)
{
    ASSERT_TRUE(openEditor());
    letTheClockPassTwoSeconds();
    const auto expectTitle = [](CView* window, const char* title) {
        ASSERT_NE(window, nullptr) << title << ": no window";
        CWindowRenderer* renderer = rendererOf(window);
        ASSERT_NE(renderer, nullptr) << title;
        EXPECT_EQ(systemTitle(renderer->hwnd), title);
    };
    // The lists, each closed again by its opener.
    for (const char* path : {"quick-preset-list", "history.button-select"}) {
        SCOPED_TRACE(path);
        auto* opener = find<CView>(path);
        click(opener);
        expectTitle(newestWindowOf(opener), "Miravel");
        click(opener);
        EXPECT_EQ(newestWindowOf(opener), nullptr) << "the list stays open";
    }
    // A read-out's menu, opened by a right click and closed as a click elsewhere closes it.
    auto* readout = find<CView>("panels.knob.readout-frame.readout");
    ASSERT_NE(readout, nullptr);
    const Point at = centreOf(readout);
    send(UI_MSG_MOUSEMOVE, 0, at.x, at.y);
    idleFor(300);
    send(UI_MSG_RBUTTONDOWN, UI_MK_RBUTTON, at.x, at.y);
    idleFor(66);
    send(UI_MSG_RBUTTONUP, 0, at.x, at.y);
    idleFor(300);
    CView* menu = newestWindowOf(readout);
    expectTitle(menu, "Miravel");
    ASSERT_TRUE(menu != nullptr && rendererOf(menu) != nullptr);
    CErrorList* errors = rendererOf(menu)->runEvent(CDualString("popup-close"));
    ASSERT_EQ(errors, nullptr) << message(errors);
    idleFor(150);
    ASSERT_EQ(newestWindowOf(readout), nullptr) << "the menu stays open";

    CView* settings = openFrom(find("settings"));
    expectTitle(settings, "Miravel Settings");
    expectTitle(openFrom(below(settings, "more.global-settings")), "Global Settings");

    CView* manager = openFrom(find("presets"));
    expectTitle(manager, "Preset Manager - Tarvelo Miravel");
    // The factory bank leaves delete disabled: its command opens the confirmation.
    auto* deleteBank = below<CView>(manager, "c.banks.buttons.delete");
    ASSERT_NE(deleteBank, nullptr);
    errors = deleteBank->runCommand(CDualString("mouse-release"), nullptr);
    ASSERT_EQ(errors, nullptr) << message(errors);
    idleFor(300);
    CView* confirmation = newestWindowOf(deleteBank);
    expectTitle(confirmation, "Delete bank?");
    ASSERT_TRUE(confirmation != nullptr && closeThrough(confirmation));

    const char* const accented = "R\xC3\xA9glage \xE2\x96\xB8 non stock\xC3\xA9";
    auto* presets = find<CView>("presets");
    CDualString errorTitle;
    errorTitle.assignUtf8(accented);
    CErrorList* failure = addError(nullptr, DRL_HERE, presets->fullName, "@drlstr_Test_title_Failed Failed.");
    EXPECT_TRUE(presets->showErrorMessage(failure, errorTitle, true));
    idleFor(300);
    CView* error = newestWindowOf(presets);
    expectTitle(error, accented);
    ASSERT_TRUE(error != nullptr && closeThrough(error, "close-button"));

    // The read-out's keypad, which a click on it opens with its edit box.
    click(readout);
    idleFor(300);
    expectTitle(newestWindowOf(below(readout, "temp-editbox.readout")), "Miravel");
}

// The rows of the preset manager's lists stop at their scroller: the
// selected row and the hovered row leave the list's background wherever the
// scroller draws nothing (its strip's edges), as a plain row does.
TEST_F(SecondaryWindows, ListRowsStopAtTheirScroller)
{
    ASSERT_TRUE(openEditor());
    idleFor(300);
    CView* manager = openFrom(find("presets"));
    ASSERT_NE(manager, nullptr);
    auto* list = below<CTextView>(manager, "c.presets.frame.list");
    ASSERT_NE(list, nullptr);
    auto* scroller = below<CView>(list, "scroller-v");
    ASSERT_NE(scroller, nullptr);
    ASSERT_GT(scroller->area->totalRect.width, 0.0) << "the scroller is hidden";
    const std::int32_t selected = list->wrapper->selectedParagraph;
    ASSERT_GE(selected, 0);
    ASSERT_GT(list->wrapper->paragraphCount(), selected + 2);
    hoverRow(list, selected + 1);
    ASSERT_EQ(list->wrapper->hoverParagraph, selected + 1);
    const CLayoutRect& content = list->area->totalRect;
    const CLayoutRect& strip = scroller->area->totalRect;
    const auto middle = [&](std::int32_t row) {
        const CTextWrapper::CParagraph* p = list->wrapper->getParagraph(row);
        return static_cast<int>(content.y + p->top + p->height / 2);
    };
    const int plain = middle(selected + 2);
    const std::array<int, 3> background = pixelAt(list, static_cast<int>(content.x) + 2, plain);
    int bare = 0;
    for (int x = static_cast<int>(strip.x); x < static_cast<int>(strip.x + strip.width); ++x) {
        if (pixelAt(list, x, plain) != background)
            continue;
        ++bare;
        EXPECT_EQ(pixelAt(list, x, middle(selected)), background) << "the selected row at " << x - strip.x;
        EXPECT_EQ(pixelAt(list, x, middle(selected + 1)), background) << "the hovered row at " << x - strip.x;
    }
    EXPECT_GT(bare, 0) << "the scroller draws over its whole strip";
}

// The preset manager on a user bank, a step at a time: "+" adds a bank and a
// preset, each named in the list's edit box as it opens; a click on the
// selected preset renames it in the same box; set default and delete go
// through their confirmation windows (Cancel keeps, the confirm button acts);
// a damaged preset or bank file shows the error window naming the file and
// changes nothing, and so does a file saved where it cannot be written.
// The stores the steps write are put back as they were.
TEST_F(SecondaryWindows, PresetManagerWorksOnAUserBank)
{
    KeptStoreValue banks(CSharedBankList::store(false), "shared-banks", false, CApplicationData::typeList);
    KeptStoreValue defaultPreset(CDefaultPreset::store(), CDefaultPreset::key, false, CApplicationData::typePreset);
    TempFolder files;
    LogCapture log;
    ASSERT_TRUE(openEditor());
    idleFor(300);
    auto* manager = dynamic_cast<CPresetManager*>(openFrom(find("presets")));
    ASSERT_NE(manager, nullptr);
    auto* bankList = below<CTextView>(manager, "c.banks.frame.list");
    auto* presetList = below<CTextView>(manager, "c.presets.frame.list");
    ASSERT_NE(bankList, nullptr);
    ASSERT_NE(presetList, nullptr);
    const std::int32_t userBanksBefore = manager->userBanks.count();
    const std::vector<std::string> banksBefore = rows(bankList);

    // The edit box open on a list: typing names the row.
    const auto typeInto = [&](CTextView* list, const char* name) {
        auto* box = below<CTextView>(list, "temp-editbox.readout");
        ASSERT_NE(box, nullptr) << "no edit box on " << str(list->fullName);
        // The box is seen: it has a size and covers the edited row's line.
        ASSERT_NE(box->area, nullptr);
        const CTextWrapper::CParagraph* row = list->wrapper->getParagraph(list->editedParagraph);
        ASSERT_NE(row, nullptr);
        EXPECT_GT(box->area->value(CViewArea::varWidth), list->area->value(CViewArea::varWidth) / 2);
        EXPECT_GE(box->area->value(CViewArea::varHeight), row->height - 1);
        EXPECT_TRUE(box->hasKeyFocus);
        type(box, name);
        EXPECT_EQ(below(list, "temp-editbox"), nullptr) << "the edit box stays open";
    };
    // The confirmation a button opens, answered through one of its buttons.
    const auto answer = [&](const char* button, const char* title, const char* choice) {
        auto* opener = below<CView>(manager, button);
        ASSERT_NE(opener, nullptr) << button;
        EXPECT_FALSE(opener->isDisabled) << button;
        CView* window = openFrom(opener);
        ASSERT_NE(window, nullptr) << button;
        EXPECT_EQ(str(window->getAttrString("title")), title);
        EXPECT_TRUE(closeThrough(window, choice)) << button << " " << choice;
    };
    const auto userBank = [&] { return manager->userBankAt(manager->userBanks.count() - 1); };

    // A bank, named as it is added.
    click(below<CView>(manager, "c.banks.buttons.add"));
    idleFor(300);
    typeInto(bankList, "Mine");
    ASSERT_EQ(manager->userBanks.count(), userBanksBefore + 1);
    EXPECT_EQ(str(userBank()->name), "Mine");
    EXPECT_EQ(rows(bankList).back(), "Mine");
    EXPECT_EQ(manager->selectedBankRow(), static_cast<std::int32_t>(banksBefore.size()));

    // A preset of the current settings, named as it is added; then renamed.
    click(below<CView>(manager, "c.presets.buttons.add"));
    idleFor(300);
    typeInto(presetList, "Tight");
    ASSERT_EQ(userBank()->presets.count(), 1);
    EXPECT_EQ(rows(presetList), std::vector<std::string>{"Tight"});
    // The first click after an edit box closes starts no new edit; the
    // next click on the selected row opens the box after a pause.
    for (int i = 0; i < 2; ++i) {
        clickRow(presetList, 0);
        idleFor(800);
    }
    typeInto(presetList, "Wide");
    EXPECT_EQ(rows(presetList), std::vector<std::string>{"Wide"});

    // The names are stored: a reread of the store finds them.
    CUserBankList stored;
    bool found = false;
    CErrorList* errors = CSharedBankList::load(CSharedBankList::store(false), CDualString("shared-banks"), true, stored, found);
    ASSERT_EQ(errors, nullptr) << message(errors);
    ASSERT_EQ(stored.count(), userBanksBefore + 1);
    EXPECT_EQ(str(stored[stored.count() - 1]->name), "Mine");
    ASSERT_EQ(stored[stored.count() - 1]->presets.count(), 1);

    // Set default: Cancel writes nothing, the confirm button stores the preset.
    CAudioPreset chosen;
    answer("c.presets.buttons.set-default", "Set as Default?", "cancel");
    delete CDefaultPreset::load(chosen, true, found);
    const bool storedBefore = found;
    answer("c.presets.buttons.set-default", "Set as Default?", "confirm");
    errors = CDefaultPreset::load(chosen, true, found);
    EXPECT_EQ(errors, nullptr) << message(errors);
    EXPECT_TRUE(found);
    EXPECT_NE(str(chosen.name).find("Wide"), std::string::npos) << str(chosen.name) << " stored before: " << storedBefore;

    // Damaged files: the error window says what failed, names the file and
    // what was not done; nothing changes. The read error goes to the log too.
    const std::size_t linesBeforeLoads = log.lines().size();
    const std::string text = "not a preset file";
    writeFile(files / "damaged", Bytes(text.begin(), text.end()));
    const struct {
        const char* command;
        const char* title;
        const char* failed;
        const char* notDone;
    } loads[] = {{"perform-preset-load", "Preset file load", "The preset could not be loaded", "no preset was added"},
                 {"perform-bank-load", "Bank file load", "The bank could not be loaded", "no bank was added"}};
    for (const auto& load : loads) {
        SCOPED_TRACE(load.command);
        CAttrMap params;
        params.at("path").setFromText(pathString(files.path()));
        params.at("filename").setFromText(CDualString("damaged"));
        errors = manager->runEvent(CDualString(load.command), params);
        EXPECT_EQ(errors, nullptr) << message(errors);
        idleFor(300);
        CView* window = newestWindowOf(manager);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(str(window->getAttrString("title")), load.title);
        const std::string told = str(window->getAttrString("title-message"));
        EXPECT_EQ(told.rfind(std::string(load.failed) + ": the file '" + shownFile(files / "damaged") +
                                 "' could not be used (",
                             0),
                  0u)
            << told;
        const std::string tail = std::string("); ") + load.notDone + ".";
        EXPECT_PRED_FORMAT2(endsWith, told, tail);
        EXPECT_TRUE(closeThrough(window, "close-button"));
        EXPECT_EQ(manager->userBanks.count(), userBanksBefore + 1);
        EXPECT_EQ(rows(presetList), std::vector<std::string>{"Wide"});
    }

    const std::vector<std::string> loadLines = log.lines();
    EXPECT_NE(std::string(loadLines.empty() ? "" : loadLines.back()).find("CPresetManagerFiles"), std::string::npos);

    // A file saved where it cannot be written: the error window gives the
    // path and the system's words, without a temporary file's name.
    writeFile(files / "not-a-folder", Bytes{1});
    const struct {
        const char* command;
        const char* title;
        const char* filename;
        const char* failed;
    } saves[] = {{"perform-preset-save", "Preset file save", "Wide.cpf", "The preset could not be saved"},
                 {"perform-bank-save", "Bank file save", "Mine.cbf", "The bank could not be saved"}};
    for (const auto& save : saves) {
        SCOPED_TRACE(save.command);
        CAttrMap params;
        params.at("path").setFromText(pathString(files / "not-a-folder"));
        params.at("filename").setFromText(CDualString(save.filename));
        errors = manager->runEvent(CDualString(save.command), params);
        EXPECT_EQ(errors, nullptr) << message(errors);
        idleFor(300);
        CView* window = newestWindowOf(manager);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(str(window->tag), "ui:win-error-message");
        EXPECT_EQ(str(window->getAttrString("title")), save.title);
        const std::string told = str(window->getAttrString("title-message"));
        const std::string path = shownFile(files / "not-a-folder" / save.filename);
        EXPECT_EQ(told.rfind(std::string(save.failed) + ": unable to write file '" + path + "' (error ", 0), 0u)
            << told;
        const std::string notDone = "; the file was not written.";
        EXPECT_PRED_FORMAT2(endsWith, told, notDone);
        EXPECT_EQ(told.find(".tmp-"), std::string::npos) << told;
        EXPECT_NE(told.find(": ", told.find("(error ")), std::string::npos) << "the system's words: " << told;
        EXPECT_TRUE(closeThrough(window, "close-button"));
    }
    const std::size_t savedLines = log.lines().size(); // the save errors go to the log too

    // Delete: Cancel keeps the preset, the confirm button removes it; then the bank.
    answer("c.presets.buttons.delete", "Delete preset?", "cancel");
    EXPECT_EQ(userBank()->presets.count(), 1);
    answer("c.presets.buttons.delete", "Delete preset?", "confirm");
    EXPECT_EQ(userBank()->presets.count(), 0);
    answer("c.banks.buttons.delete", "Delete bank?", "cancel");
    EXPECT_EQ(manager->userBanks.count(), userBanksBefore + 1);
    answer("c.banks.buttons.delete", "Delete bank?", "confirm");
    EXPECT_EQ(manager->userBanks.count(), userBanksBefore);
    EXPECT_EQ(rows(bankList), banksBefore);
    EXPECT_TRUE(closeThrough(manager));
    const std::vector<std::string> lines = log.lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (i < linesBeforeLoads || i >= savedLines)
            ADD_FAILURE() << lines[i];
}

#if !defined(_WIN32)
// Without a chooser program (zenity on PATH), a click on Load or Save of the
// preset manager shows why in the command's error window, and the log has
// it too.
TEST_F(SecondaryWindows, WithoutAChooserLoadAndSaveShowWhy)
{
    LogCapture log;
    ASSERT_TRUE(openEditor());
    idleFor(300);
    auto* manager = dynamic_cast<CPresetManager*>(openFrom(find("presets")));
    ASSERT_NE(manager, nullptr);
    const std::string path = std::getenv("PATH");
    TempFolder empty;
    setenv("PATH", empty.path().c_str(), 1);
    const struct {
        const char* button;
        const char* title;
    } cases[] = {
        {"c.banks.buttons.load", "Bank file load"},
        {"c.banks.buttons.save", "Bank file save"},
        {"c.presets.buttons.load", "Preset file load"},
        {"c.presets.buttons.save", "Preset file save"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto* button = below<CView>(manager, c.button);
        ASSERT_NE(button, nullptr);
        ASSERT_FALSE(button->isDisabled);
        click(button);
        idleFor(300);
        CView* window = newestWindowOf(manager);
        ASSERT_NE(window, nullptr) << "nothing shown";
        EXPECT_EQ(str(window->tag), "ui:win-error-message");
        EXPECT_EQ(str(window->getAttrString("title")), c.title);
        EXPECT_EQ(str(window->getAttrString("title-message")), "No file chooser found (install zenity).");
        EXPECT_TRUE(closeThrough(window, "close-button"));
    }
    setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(closeThrough(manager));
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("No file chooser found (install zenity).") != std::string::npos;
                            }),
              4);
}
#endif

// The wheel over each kind of control steps its value by the wheel factor
// of the "Mouse Wheel Precision" setting per notch, whatever lies over the
// control (a knob's scale, a slider's marks): a knob and a read-out their
// parameters, the precision slider its own setting.
TEST_F(SecondaryWindows, TheWheelStepsEachKindOfControl)
{
    ASSERT_TRUE(openEditor());
    idleFor(300);
    CObject* precision = uiRoot()->findObject(CDualString("ui.global-data.mouse-wheel-precision"));
    ASSERT_NE(precision, nullptr);
    const double factor = CGlobalSettings::wheelFactorOf(precision->getAttrDouble("mouse-wheel-precision"));
    ASSERT_GT(factor, 0.0);
    // The slider's window (opened last: it lies over the main window).
    const auto slider = [this]() -> CView* {
        CView* settingsWindow = openFrom(find("settings"));
        CView* window = settingsWindow != nullptr ? openFrom(below(settingsWindow, "more.global-settings")) : nullptr;
        return below<CView>(window, "mouse.mouse-wheel-track.mouse-wheel");
    };
    const struct {
        std::function<CView*()> control;
        int notches;
        std::function<double()> value;
    } rows[] = {
        {[this] { return find<CView>("panels.knob.knob-base"); }, 5,
         [this] { return effect->getParameter(effect, delay1); }},
        {[this] { return find<CView>("panels.knob#1.readout-frame.readout"); }, -3,
         [this] { return effect->getParameter(effect, delay1Gain); }},
        {slider, 1, [precision] { return precision->getAttrDouble("mouse-wheel-precision"); }},
    };
    for (const auto& row : rows) {
        CView* control = row.control();
        ASSERT_NE(control, nullptr);
        SCOPED_TRACE(str(control->fullName));
        const double before = row.value();
        turnWheel(control, row.notches);
        EXPECT_NEAR(row.value() - before, row.notches * factor, 1e-4);
    }
}

// A click on a read-out after a click in another window of the editor opens
// its edit box the first time. The window that was clicked before loses the
// native focus to the editor's window; X11 reports that after the click, when
// the read-out's edit box already holds the key focus, which it keeps.
TEST_F(SecondaryWindows, TheFirstClickAfterAnotherWindowOpensTheEditBox)
{
    ASSERT_TRUE(openEditor());
    idleFor(300);
    CView* settingsWindow = openFrom(find("settings"));
    ASSERT_NE(settingsWindow, nullptr);
    CWindowRenderer* settings = rendererOf(settingsWindow);
    ASSERT_NE(settings, nullptr);
    // Beside the main window, which it covers when it opens.
    CErrorList* errors = settings->setAttr(CDualString("y"), hostY + 260.0, true);
    ASSERT_EQ(errors, nullptr) << message(errors);
    // The read-out first: the instance name's on-screen keyboard, which opens
    // below it, covers the read-out until it has closed.
    for (const char* path : {"panels.knob.readout-frame.readout", "title-bar.instance-frame.instance-name"}) {
        SCOPED_TRACE(path);
        click(below<CView>(settingsWindow, "appearance"), 4, 4);
        auto* field = find<CTextView>(path);
        ASSERT_NE(field, nullptr);
        const Point at = centreOf(field);
        send(UI_MSG_MOUSEMOVE, 0, at.x, at.y);
        idleFor(300);
        send(UI_MSG_LBUTTONDOWN, UI_MK_LBUTTON, at.x, at.y);
        idleFor(66);
        send(UI_MSG_LBUTTONUP, 0, at.x, at.y);
        CNativeWindow::sendMessage(settings->hwnd, UI_MSG_KILLFOCUS,
                                   reinterpret_cast<std::uintptr_t>(editor()->windowRenderer->hwnd), 0);
        idleFor(300);
        auto* box = below<CTextView>(field, "temp-editbox.readout");
        ASSERT_NE(box, nullptr) << "no edit box";
        EXPECT_TRUE(box->hasKeyFocus);
    }
}

// Each precision slider draws its pit filled from where the pit starts up to
// the knob and empty after it, and the fill does not run out of the pit on the
// left (the knob image carries the fill; the slider's track cuts it).
TEST_F(SecondaryWindows, PrecisionSlidersFillTheirPitUpToTheKnob)
{
    LogCapture log;
    CView* settingsWindow = nullptr;
    CView* window = nullptr;
    ASSERT_TRUE(openSettingsWindows(settingsWindow, window));
    idleFor(300);
    const auto pixel = [&](int x, int y) { return pixelAt(window, x, y); };
    const auto brightness = [](const std::array<int, 3>& c) { return c[0] + c[1] + c[2]; };
    // Knob bodies are 16 pixels wide at scale 1: a knob at either end covers
    // the pit's end.
    for (const char* name : {"mouse-wheel", "shift-key", "drag"}) {
        SCOPED_TRACE(name);
        auto* slider = dynamic_cast<CControlSurface*>(below(window, std::string("mouse.") + name + "-track." + name));
        ASSERT_NE(slider, nullptr);
        ASSERT_EQ(slider->sliderBarCount, 1);
        const int start = slider->sliderBars[0].x2 - 8; // under a knob at 0
        const int end = slider->sliderBars[0].x + 8;    // under a knob at 1
        const int knob = slider->sliderBarPositions[0].a;
        const int y = slider->sliderBarPositions[0].b;
        ASSERT_GT(knob - start, 24);
        ASSERT_GT(end - knob, 24);
        const auto fill = pixel((start + knob - 8) / 2, y);
        EXPECT_EQ(pixel(start, y), fill) << "the fill starts with the pit";
        EXPECT_NE(pixel(start - 1, y), fill) << "the fill runs out of the pit";
        EXPECT_GT(brightness(fill), brightness(pixel((knob + 8 + end) / 2, y)) + 150) << "the pit after the knob";
    }
    for (const std::string& line : log.lines())
        ADD_FAILURE() << line;
}

// A damaged stored bank list is told once, in plain words. The quick preset
// list reads it as the editor opens and sets it aside; the editor's opening
// shows the bank list's message (set aside as "shared-banks.damaged", the
// factory lists shown), and no "Stored settings" window says the file was
// kept. The preset manager then opens with the factory lists and tells
// nothing. A list damaged while the editor is open is told by the next
// window that opens, the manager, once; with another setting that cannot
// be read, in the one "Stored settings" window.
TEST_F(SecondaryWindows, ADamagedStoredBankListIsToldOnceAsItIs)
{
    KeptStoreValue banks(CSharedBankList::store(false), "shared-banks", false, CApplicationData::typeList);
    const std::uint8_t oneBankMissing[4] = {1, 0, 0, 0};
    const auto damage = [&] {
        return CSharedBankList::store(false).writeValue(CDualString("shared-banks"), CByteBlock(oneBankMissing, 4),
                                                        nullptr, CApplicationData::typeList);
    };
    CErrorList* errors = damage();
    ASSERT_EQ(errors, nullptr) << message(errors);
    const std::filesystem::path file = valueFile("shared-banks", false);
    const std::filesystem::path aside = valueFile("shared-banks.damaged", false);
    const auto expectToldAsItIs = [&](CView* told) {
        ASSERT_NE(told, nullptr) << "not told";
        EXPECT_EQ(str(told->tag), "ui:win-error-message");
        EXPECT_EQ(str(told->getAttrString("title")), "Stored banks");
        const std::string text = str(told->getAttrString("title-message"));
        EXPECT_EQ(text.rfind("The stored list of your banks could not be read. It was set aside as '", 0), 0u) << text;
        EXPECT_NE(text.find(shownFile("Miravel/shared-banks.damaged") + "'; the factory lists are shown."), std::string::npos)
            << text;
        EXPECT_EQ(text.find("kept"), std::string::npos) << text;
        EXPECT_TRUE(std::filesystem::exists(aside));
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_TRUE(closeThrough(told, "close-button"));
    };
    const auto openManagerTellingNothing = [&] {
        auto* manager = dynamic_cast<CPresetManager*>(openFrom(find("presets")));
        ASSERT_NE(manager, nullptr);
        idleFor(300);
        EXPECT_EQ(manager->userBanks.count(), 0);
        EXPECT_EQ(newestWindowOf(manager), nullptr) << "told twice";
        EXPECT_TRUE(closeThrough(manager));
    };
    LogCapture log;
    ASSERT_TRUE(openEditor());
    idleFor(300);
    expectToldAsItIs(newestWindowOf(find("presets")->parent));
    openManagerTellingNothing();
    std::error_code ignored;
    std::filesystem::remove(aside, ignored);

    errors = damage();
    ASSERT_EQ(errors, nullptr) << message(errors);
    idleFor(300);
    EXPECT_EQ(newestWindowOf(find("presets")->parent), nullptr) << "told before a window opens";
    auto* manager = dynamic_cast<CPresetManager*>(openFrom(find("presets")));
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->userBanks.count(), 0);
    expectToldAsItIs(newestWindowOf(manager));
    EXPECT_TRUE(closeThrough(manager));
    openManagerTellingNothing();
    std::filesystem::remove(aside, ignored);

    // With another setting that cannot be read, one "Stored settings" window
    // tells both, the bank list in its own words.
    const KeptStoreValue keptPreset(localData, "default-preset", false, CApplicationData::typePreset);
    const std::uint8_t notAPreset[3] = {1, 2, 3};
    errors = localData.writeValue(CDualString("default-preset"), CByteBlock(notAPreset, 3), nullptr,
                                  CApplicationData::typePreset);
    ASSERT_EQ(errors, nullptr) << message(errors);
    dispatch(effEditClose);
    errors = damage();
    ASSERT_EQ(errors, nullptr) << message(errors);
    ASSERT_TRUE(openEditor());
    idleFor(300);
    CView* both = newestWindowOf(find("presets")->parent);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(str(both->getAttrString("title")), "Stored settings");
    const std::string text = str(both->getAttrString("title-message"));
    EXPECT_NE(text.find("\nDefault preset (file '"), std::string::npos) << text;
    EXPECT_NE(text.find("\n\nThe stored list of your banks could not be read. It was set aside as '"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("\nYour banks (file '"), std::string::npos) << text;
    EXPECT_TRUE(closeThrough(both, "close-button"));
    EXPECT_TRUE(std::filesystem::exists(aside));
    std::filesystem::remove(aside, ignored);
    // The read error is logged, naming the list.
    bool named = false;
    for (const std::string& line : log.lines())
        named = named || line.find("'shared-banks' is damaged") != std::string::npos;
    EXPECT_TRUE(named);
}

// A notice raised while the editor opens in a host's window that the host
// shows only after effEditOpen shows above the editor once that window
// shows; it blocks the editor while it is open (a click on Settings opens
// nothing), and once it is closed Settings opens. (On Windows a window shown
// while its owner is hidden shows, and stays above its owner.)
TEST_F(SecondaryWindows, ANoticeRaisedBeforeTheHostShowsItsWindowShowsAboveTheEditor)
{
    const KeptStoreValue keptScheme(localData, "ui-color-scheme", false, CApplicationData::typeString);
    std::error_code ignored;
    std::filesystem::remove(valueFile("ui-color-scheme", false), ignored);
    delete localData.setAside(CDualString("ui-color-scheme")); // forgets the cached value
    writeFile(valueFile("ui-color-scheme", false), Bytes{'n', 'o', ' ', 'v', 'a', 'l', 'u', 'e'});
    ASSERT_TRUE(openEditorInHostWindow(effect, host, hostX, hostY, false));
    idleFor(300);
    CNativeWindow::show(host, CNativeWindow::Show::noActivate);
    idleFor(300);
    CView* notice = newestWindowOf(uiRoot()->findObject(CDualString("ui.main-window")));
    ASSERT_NE(notice, nullptr) << "no notice";
    EXPECT_EQ(str(notice->getAttrString("title")), "Stored settings");
    CWindowRenderer* renderer = rendererOf(notice);
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(CNativeWindow::isBelowInZOrder(host, renderer->hwnd)) << "the notice below the host's window";
    CView* settingsButton = find<CView>("settings");
    EXPECT_EQ(openFrom(settingsButton), nullptr) << "the editor takes clicks while the notice is open";
    EXPECT_TRUE(closeThrough(notice, "close-button"));
    CView* settings = openFrom(settingsButton);
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(closeThrough(settings));
}

// Stored values that cannot be read are told once, in one error window over
// the window whose build read them: the editor's (a default preset that does
// not parse, a colour scheme that is no stored value at all) when it opens,
// the settings window's (its position, which is no offset) when that opens.
// The window names the files, which stay as they were until the values are
// set again; the editor uses the factory values. Opened again, the editor and
// the window tell nothing.
TEST_F(SecondaryWindows, StoredValuesThatCannotBeReadAreToldOnce)
{
    const char* const keys[] = {"default-preset", "ui-color-scheme", "winpos-plugin-settings"};
    const KeptStoreValue keptPreset(localData, keys[0], false, CApplicationData::typePreset);
    const KeptStoreValue keptScheme(localData, keys[1], false, CApplicationData::typeString);
    const KeptStoreValue keptPosition(localData, keys[2], false, CApplicationData::typeString);
    const std::uint8_t notAPreset[3] = {1, 2, 3};
    CErrorList* errors = localData.writeValue(CDualString(keys[0]), CByteBlock(notAPreset, 3), nullptr,
                                              CApplicationData::typePreset);
    if (errors == nullptr)
        errors = writeStoreText(localData, keys[2], "nowhere");
    ASSERT_EQ(errors, nullptr) << message(errors);
    std::error_code ignored;
    std::filesystem::remove(valueFile(keys[1], false), ignored);
    delete localData.setAside(CDualString(keys[1])); // forgets the cached value
    writeFile(valueFile(keys[1], false), Bytes{'n', 'o', ' ', 'v', 'a', 'l', 'u', 'e'});
    const Bytes files[2] = {readFile(valueFile(keys[0], false)), readFile(valueFile(keys[1], false))};

    // The text of the window told over a window root, which closes it; one
    // line of it a value: the setting as its panel names it, then its file.
    const auto toldOver = [this](CObject* root) -> std::string {
        CView* told = newestWindowOf(root);
        if (told == nullptr)
            return "";
        EXPECT_EQ(str(told->getAttrString("title")), "Stored settings");
        const std::string text = str(told->getAttrString("title-message"));
        EXPECT_TRUE(closeThrough(told, "close-button"));
        return text.empty() ? "(empty)" : text;
    };
    const char* const shownNames[] = {"Default preset", "Color scheme", "Position of the window"};
    const auto names = [&](const std::string& text, const char* key) {
        const std::string name = shownNames[key == keys[0] ? 0 : key == keys[1] ? 1 : 2];
        const std::string file = " (file '" + shownFile(valueFile(key, false)) + "')";
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
            const std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
            if (line.rfind(name, 0) == 0 && line.size() >= file.size() &&
                line.compare(line.size() - file.size(), file.size(), file) == 0)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(openEditor());
    idleFor(300);
    CObject* mainWindow = uiRoot()->findObject(CDualString("ui.main-window"));
    ASSERT_NE(mainWindow, nullptr);
    const std::string atOpen = toldOver(mainWindow);
    EXPECT_TRUE(names(atOpen, keys[0])) << atOpen;
    EXPECT_TRUE(names(atOpen, keys[1])) << atOpen;
    EXPECT_FALSE(names(atOpen, keys[2])) << atOpen;
    EXPECT_EQ(str(mainWindow->getAttrString("palette")), "Military");
    CView* settings = openFrom(find("settings"));
    ASSERT_NE(settings, nullptr);
    const std::string atSettings = toldOver(settings);
    EXPECT_TRUE(names(atSettings, keys[2])) << atSettings;
    EXPECT_FALSE(names(atSettings, keys[0])) << atSettings;
    EXPECT_TRUE(closeThrough(settings));
    // The window's own position is set again as the window stores its place.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(readFile(valueFile(keys[i], false)), files[i]) << keys[i] << " kept";

    dispatch(effEditClose);
    ASSERT_TRUE(openEditor());
    idleFor(300);
    EXPECT_EQ(toldOver(uiRoot()->findObject(CDualString("ui.main-window"))), "");
    settings = openFrom(find("settings"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(toldOver(settings), "");
    EXPECT_TRUE(closeThrough(settings));
}

// With the settings folders unwritable (a regular file where the maker's
// folder should be: UnwritableStoreFolders), every choice the user makes in
// the settings and global settings windows fails aloud: an error window
// titled "Setting not stored" opens over the control's window, and the
// control and the setting keep the value in force (the editor its colours).
// The message names the setting as its panel does and wraps inside the
// window: none of it needs scrolling sideways.
TEST_F(SecondaryWindows, AChoiceThatCannotBeStoredIsShownAndTheValueInForceStays)
{
    CView* settings = nullptr;
    CView* global = nullptr;
    ASSERT_TRUE(openSettingsWindows(settings, global));
    // Beside the settings window, which it covers when it opens.
    CErrorList* errors = rendererOf(global)->setAttr(CDualString("x"), hostX + 520.0, true);
    ASSERT_EQ(errors, nullptr) << message(errors);
    idleFor(300);
    // A slider is pressed on its knob, dragged 40 pixels right and released.
    const auto dragKnob = [this](CControlSurface* slider) {
        const int x = slider->sliderBarPositions[0].a, y = slider->sliderBarPositions[0].b;
        send(UI_MSG_MOUSEMOVE, 0, x, y, slider);
        idleFor(150);
        send(UI_MSG_LBUTTONDOWN, UI_MK_LBUTTON, x, y, slider);
        idleFor(66);
        for (int moved = 4; moved <= 40; moved += 4) {
            send(UI_MSG_MOUSEMOVE, UI_MK_LBUTTON, x + moved, y, slider);
            idleFor(33);
        }
        send(UI_MSG_LBUTTONUP, 0, x + 40, y, slider);
        idleFor(150);
    };
    // What a control shows: a row's active button, a slider's knob, a box's tick.
    const auto shownBy = [](CView* control) -> std::int32_t {
        if (auto* row = dynamic_cast<CSelector*>(control))
            return row->activeIndex;
        if (auto* slider = dynamic_cast<CControlSurface*>(control))
            return slider->sliderBarPositions[0].a;
        return control->getAttrBool("is-active");
    };
    const auto valueOf = [this](const char* setting) {
        CObject* shared = uiRoot()->findObject(CDualString((std::string("ui.") + setting).c_str()));
        EXPECT_NE(shared, nullptr) << setting;
        return shared != nullptr ? str(shared->getAttrString(shared->getAttrString("attribute"))) : std::string();
    };
    const struct {
        CView* window;
        const char* control; // below the window
        int button;          // the button of a row to click; -1: the control itself
        const char* setting; // the shared attribute, below "ui."
        const char* name;    // the setting the message begins with; null: any name
    } rows[] = {
        {settings, "appearance.palette", 3, "local-data.ui-color-scheme", "Color scheme"}, // Blue
        {settings, "appearance.scale", 2, "local-data.ui-scale", "Interface size"},        // 125 %
        {settings, "appearance.show-hints", -1, "local-data.ui-show-hints", "Show hints"},
        {global, "options.flat-panels", -1, "global-data.ui-flat-panels", "Flat panels"},
        {global, "options.tablet", -1, "global-data.tablet-mode", "Tablet mode"},
        {global, "mouse.mouse-wheel-track.mouse-wheel", -1, "global-data.mouse-wheel-precision",
         "Mouse Wheel Precision"},
        {global, "reset", -1, "global-data.mouse-wheel-precision", nullptr},
    };
    CObject* mainWindow = uiRoot()->findObject(CDualString("ui.main-window"));
    ASSERT_NE(mainWindow, nullptr);
    const std::string palette = str(mainWindow->getAttrString("palette"));
    UnwritableStoreFolders unwritable;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.control);
        auto* control = below<CView>(row.window, row.control);
        ASSERT_NE(control, nullptr);
        const std::int32_t shownBefore = shownBy(control);
        const std::string valueBefore = valueOf(row.setting);
        if (auto* slider = dynamic_cast<CControlSurface*>(control))
            dragKnob(slider);
        else if (row.button >= 0)
            click(dynamic_cast<CView*>(dynamic_cast<CSelector*>(control)->buttons[row.button]));
        else
            click(control);
        idleFor(300);
        CView* error = newestWindowOf(row.window);
        EXPECT_NE(error, nullptr) << "no error window";
        if (error != nullptr) {
            EXPECT_EQ(str(error->tag), "ui:win-error-message");
            EXPECT_EQ(str(error->getAttrString("title")), "Setting not stored");
            const std::string told = str(error->getAttrString("title-message"));
            if (row.name != nullptr) {
                EXPECT_EQ(told.rfind(std::string(row.name) + " could not be stored", 0), 0u) << told;
            }
            EXPECT_NE(told.rfind('\'', 0), 0u) << "a key, not a setting's name: " << told;
            auto* text = below<CTextView>(error, "content.message");
            ASSERT_NE(text, nullptr);
            EXPECT_TRUE(text->isTextWrapped);
            EXPECT_GE(text->getAttrDouble("ratio-x"), 1.0) << "the message needs scrolling sideways";
            EXPECT_TRUE(closeThrough(error, "close-button"));
            idleFor(300);
        }
        EXPECT_EQ(shownBy(control), shownBefore);
        EXPECT_EQ(valueOf(row.setting), valueBefore);
        EXPECT_EQ(str(mainWindow->getAttrString("palette")), palette);
    }
}

// A moved window reopens where it was left: the drag on its title moves it,
// the window stores its offset from the main window (the settings window in
// the product's store, the preset manager in the maker-wide one) and the next
// opening reads it back.
TEST_F(SecondaryWindows, MovedWindowsReopenWhereTheyWereLeft)
{
    ASSERT_TRUE(openEditor());
    idleFor(300);
    CObject* mainWindow = uiRoot()->findObject(CDualString("ui.main-window"));
    ASSERT_NE(mainWindow, nullptr);
    const std::string mainId = str(mainWindow->getAttrString("window-position-id"));
    ASSERT_FALSE(mainId.empty());
    const struct {
        const char* opener;
        const char* id;
        bool global;
    } rows[] = {{"settings", "settings", false}, {"presets", "preset-manager", true}};
    LogCapture log;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.opener);
        const std::string key = "winpos-" + mainId + "-" + row.id;
        KeptStoreValue kept(row.global ? static_cast<CApplicationData&>(globalData) : localData, key.c_str(),
                            row.global, CApplicationData::typeString);
        CView* window = openFrom(find(row.opener));
        ASSERT_NE(window, nullptr);
        CWindowRenderer* renderer = rendererOf(window);
        ASSERT_NE(renderer, nullptr);
        const double startX = renderer->actualX, startY = renderer->actualY;
        // Moved by (40, 30) as a drag on its title moves it, then the
        // release's constraint.
        CErrorList* errors = moveAsADrag(renderer, startX + 40, startY + 30);
        if (errors == nullptr)
            errors = renderer->runEvent(CDualString("constrain-window"));
        ASSERT_EQ(errors, nullptr) << message(errors);
        idleFor(600); // the position is stored on the store timer's next tick
        EXPECT_EQ(renderer->actualX, startX + 40);
        EXPECT_EQ(renderer->actualY, startY + 30);
        EXPECT_TRUE(std::filesystem::exists(valueFile(key.c_str(), row.global))) << key;
        EXPECT_FALSE(std::filesystem::exists(valueFile(key.c_str(), !row.global))) << key;
        ASSERT_TRUE(closeThrough(window));
        ASSERT_NO_FATAL_FAILURE(expectReopensAt(find(row.opener), startX + 40, startY + 30));
    }
    for (const std::string& line : log.lines())
        ADD_FAILURE() << line;
}

// The window manager's close (Alt+F4 under openbox, WM_CLOSE under wine)
// closes the settings window and the preset manager as their close buttons
// do: the window goes, its opener button goes out, a move made just before
// the close (before the store timer's next tick) is stored, and the window
// opens there again. The editor stays open.
TEST_F(SecondaryWindows, TheWindowManagersCloseClosesAsTheCloseButtonDoes)
{
    ASSERT_TRUE(openEditor());
    idleFor(300);
    const struct {
        const char* opener;
        const char* key;
        bool global;
    } rows[] = {{"settings", "winpos-plugin-settings", false}, {"presets", "winpos-plugin-preset-manager", true}};
    LogCapture log;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.opener);
        CApplicationData& store = row.global ? static_cast<CApplicationData&>(globalData) : localData;
        KeptStoreValue kept(store, row.key, row.global, CApplicationData::typeString);
        auto* opener = find<CView>(row.opener);
        CView* window = openFrom(opener);
        ASSERT_NE(window, nullptr);
        CWindowRenderer* renderer = rendererOf(window);
        ASSERT_NE(renderer, nullptr);
        const double startX = renderer->actualX, startY = renderer->actualY;
        CErrorList* errors = moveAsADrag(renderer, startX + 40, startY + 30);
        ASSERT_EQ(errors, nullptr) << message(errors);
        ASSERT_TRUE(closeAsTheWindowManagerDoes(window)) << "not closed";
        EXPECT_FALSE(opener->getAttrBool(CDualString("is-active"))) << "its opener still lit";
        CWindowRenderer* mainRenderer = editor()->windowRenderer;
        ASSERT_EQ(mainRenderer->updateActualPosition(), nullptr);
        const std::string offset = std::to_string(static_cast<int>(startX + 40 - mainRenderer->actualX)) + " " +
                                   std::to_string(static_cast<int>(startY + 30 - mainRenderer->actualY));
        EXPECT_EQ(str(store.readString(CDualString(row.key), emptyString)), offset);
        ASSERT_NO_FATAL_FAILURE(expectReopensAt(opener, startX + 40, startY + 30));
    }
    EXPECT_NE(editor()->windowRenderer->hwnd, nullptr) << "the editor closed";
    for (const std::string& line : log.lines())
        ADD_FAILURE() << line;
}

// A place the editor gives a window to keep it on the screen is not stored
// as the user's: the preset manager, opened with the editor at the foot of
// the screen, has no room below its button and opens above it; closed, and
// opened again with the editor near the top of the screen, it opens below
// its button again, where it covers none of the editor's top rows.
TEST_F(SecondaryWindows, APlaceTheEditorGaveAWindowIsNotStored)
{
    const char* key = "winpos-plugin-preset-manager";
    KeptStoreValue kept(globalData, key, true, CApplicationData::typeString);
    forgetStoreValue(globalData, key, true);
    CNativeRect work;
    ASSERT_TRUE(CNativeWindow::workArea(CNativeWindow::desktopRect(), work));
    ASSERT_TRUE(openEditorInHostWindow(effect, host, hostX, work.bottom - 220));
    idleFor(300);
    auto* presets = find<CView>("presets");
    ASSERT_NE(presets, nullptr);
    const CLayoutRect button = presets->area->totalRect;
    const auto editorTop = [this] {
        CNativeRect rect;
        EXPECT_TRUE(CNativeWindow::screenRect(editor()->windowRenderer->hwnd, rect));
        return rect.top;
    };
    CView* manager = openFrom(presets);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(rendererOf(manager)->actualY + 300, editorTop() + button.y) << "above its button";
    idleFor(700); // the store timer's ticks
    ASSERT_TRUE(closeThrough(manager));
    EXPECT_FALSE(std::filesystem::exists(valueFile(key, true))) << "the editor's place was stored";

    CNativeWindow::setBounds(host, CNativeRect{hostX, work.top + 30, hostX + 510, work.top + 245});
    idleFor(300);
    manager = openFrom(presets);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(rendererOf(manager)->actualY, editorTop() + button.y + button.height) << "below its button";
    EXPECT_TRUE(closeThrough(manager));
}

// A click on a preset of the manager's list, the pointer resting on it first,
// selects it; only a click on the row that was selected before that click
// opens the rename box (half a second after the release).
TEST_F(SecondaryWindows, ARenameNeedsAClickOnTheRowSelectedBeforeIt)
{
    ASSERT_TRUE(openEditor());
    letTheClockPassTwoSeconds();
    CView* manager = openFrom(find("presets"));
    ASSERT_NE(manager, nullptr);
    auto* list = below<CTextView>(manager, "c.presets.frame.list");
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->wrapper->paragraphCount(), 3);
    ASSERT_NE(list->wrapper->selectedParagraph, 2);
    const struct {
        const char* name;
        bool isRenamed;
    } clicks[] = {{"a row not selected", false}, {"the same row again, now selected", true}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.name);
        restedClickOnRow(list, 2);
        idleFor(800);
        EXPECT_EQ(list->wrapper->selectedParagraph, 2);
        auto* box = below<CView>(list, "temp-editbox.readout");
        EXPECT_EQ(box != nullptr, c.isRenamed);
        if (box != nullptr) {
            CAttrMap params;
            params.at("keycode").setInt(UI_KEY_ESCAPE);
            CErrorList* errors = rendererOf(box)->runEvent(CDualString("key-press"), params);
            EXPECT_EQ(errors, nullptr) << message(errors);
            idleFor(150);
        }
    }
    EXPECT_EQ(below(list, "temp-editbox"), nullptr);
    EXPECT_TRUE(closeThrough(manager));
}

// An opener button is lit while its window is open and returns to its normal
// face once the window is gone, whether the window's close button, the
// opener again or one of the window's own buttons closed it.
TEST_F(SecondaryWindows, OpenerButtonsGoOutWhenTheirWindowCloses)
{
    KeptStoreValue defaultPreset(CDefaultPreset::store(), CDefaultPreset::key, false, CApplicationData::typePreset);
    ASSERT_TRUE(openEditor());
    idleFor(300);
    const struct {
        std::string opener;  // below the main window, or "manager:" / "settings:" and a path in that window
        const char* closer;  // a button of the window, or null: the opener again
        bool isCommand;      // opened by the opener's command (a button the session bank leaves disabled)
    } rows[] = {
        {"presets", "window-title.close", false},
        {"presets", nullptr, false},
        {"settings", "window-title.close", false},
        {"settings:more.global-settings", "window-title.close", false},
        {"settings:more.whatsnew", "window-title.close", false},
        {"manager:c.presets.buttons.set-default", "confirm", false},
        {"manager:c.presets.buttons.delete", "cancel", true},
    };
    CView* managerWindow = nullptr;
    CView* settingsWindow = nullptr;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.opener);
        CView* opener = nullptr;
        const size_t colon = row.opener.find(':');
        if (colon == std::string::npos) {
            opener = find<CView>(row.opener);
        } else {
            const bool inManager = row.opener.compare(0, colon, "manager") == 0;
            CView*& base = inManager ? managerWindow : settingsWindow;
            if (base == nullptr)
                base = openFrom(find(inManager ? "presets" : "settings"));
            ASSERT_NE(base, nullptr);
            opener = below<CView>(base, row.opener.substr(colon + 1));
        }
        ASSERT_NE(opener, nullptr);
        if (row.isCommand) {
            CErrorList* errors = opener->runCommand(CDualString("mouse-release"), nullptr);
            ASSERT_EQ(errors, nullptr) << message(errors);
        } else {
            click(opener);
        }
        idleFor(300);
        CView* window = newestWindowOf(opener);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(opener->getAttrBool(CDualString("is-active"))) << "not lit while open";
        if (row.closer != nullptr) {
            EXPECT_TRUE(closeThrough(window, row.closer));
        } else {
            click(opener);
            idleFor(150);
            EXPECT_EQ(newestWindowOf(opener), nullptr);
        }
        EXPECT_FALSE(opener->getAttrBool(CDualString("is-active"))) << "still lit";
    }
    for (CView* window : {managerWindow, settingsWindow}) {
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(closeThrough(window)) << str(window->fullName);
    }
}


#ifndef _WIN32
// The host closes the editor while the preset manager's save chooser shows:
// the chooser closes with it, its process ended at once (and reaped once the
// editor's pump runs again, as the close waits for nothing), and no file is
// written, also when the editor opens again after the chooser would have
// answered. A chooser that answered just before the close (since the
// editor's timer last looked) has its file saved by the close.
TEST_F(SecondaryWindows, TheSaveChooserClosesWithTheEditor)
{
    // Tells its process id, then waits until told to answer.
    static FakeProgram chooser("zenity", "dir=$(dirname \"$0\")\n"
                                         "echo $$ > \"$dir/pid.new\" && mv \"$dir/pid.new\" \"$dir/pid\"\n"
                                         "while [ ! -f \"$dir/go\" ]; do sleep 0.05; done\n"
                                         "cat \"$dir/answer\"\n");
    for (const bool answersFirst : {false, true}) {
        SCOPED_TRACE(answersFirst ? "answered before the close" : "shown at the close");
        TempFolder files;
        std::filesystem::remove(chooser / "pid");
        std::filesystem::remove(chooser / "go");
        std::ofstream(chooser / "answer") << (files.path() / "Late.cbf").string() << "\n";
        ASSERT_TRUE(openEditor());
        idleFor(300);
        auto* manager = dynamic_cast<CPresetManager*>(openFrom(find("presets")));
        ASSERT_NE(manager, nullptr);
        click(below<CView>(manager, "c.banks.buttons.save"));
        for (int i = 0; i < 100 && !std::filesystem::exists(chooser / "pid"); ++i)
            idleFor(33);
        pid_t pid = 0;
        std::ifstream(chooser / "pid") >> pid;
        ASSERT_GT(pid, 0) << "the chooser did not start";
        // Seen without reaping it: ended (or reaped already).
        siginfo_t end{};
        const auto ended = [pid, &end] {
            end = siginfo_t{};
            return waitid(P_PID, static_cast<id_t>(pid), &end, WEXITED | WNOHANG | WNOWAIT) != 0 || end.si_pid != 0;
        };
        const auto waitUntilEnded = [&ended] {
            for (int i = 0; i < 300; ++i) {
                if (ended())
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return false;
        };
        if (answersFirst) {
            std::ofstream(chooser / "go");
            ASSERT_TRUE(waitUntilEnded()) << "the chooser did not answer";
        }

        dispatch(effEditClose);
        EXPECT_TRUE(waitUntilEnded()) << "the chooser still runs";
        if (answersFirst) {
            EXPECT_TRUE(std::filesystem::exists(files.path() / "Late.cbf")) << "the answer given was dropped";
            continue;
        }

        // Told to answer (it would within 0.05 s), then the editor opened again.
        std::ofstream(chooser / "go");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(openEditor());
        idleFor(500);
        EXPECT_TRUE(std::filesystem::is_empty(files.path()));
        errno = 0;
        EXPECT_EQ(waitid(P_PID, static_cast<id_t>(pid), &end, WEXITED | WNOHANG | WNOWAIT), -1) << "not reaped";
        EXPECT_EQ(errno, ECHILD);
        dispatch(effEditClose);
    }
}
#endif

#ifdef _WIN32
// What the thread timer of TheSaveDialogClosesWithTheEditor does and saw. A
// host closes the editor from its own message handling, which a modal
// dialog's loop runs: here while the save dialog shows, or while the
// question whether to replace the file of the typed name shows. A dialog
// still shown after that is answered: a name typed and confirmed, a yes.
struct DialogWatch {
    AEffect* effect = nullptr;
    std::wstring typed;    // confirmed before the question; empty: the editor closes at the save dialog
    std::wstring lateName; // typed into a save dialog shown after the close
    bool isTyped = false;
    bool isEditorClosed = false;
    int shownAfterClose = 0;
};
DialogWatch dialogWatch;

void typeAndConfirm(HWND dialog, const std::wstring& name)
{
    if (!SetDlgItemTextW(dialog, 0x47C, name.c_str())) // the name field, or that of the older layout
        SetDlgItemTextW(dialog, 0x480, name.c_str());
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

void CALLBACK watchDialog(HWND, UINT, UINT_PTR, DWORD)
{
    const HWND dialog = test::shownDialog();
    if (dialog == nullptr)
        return;
    const bool isQuestion = GetDlgItem(dialog, IDNO) != nullptr;
    DialogWatch& watch = dialogWatch;
    if (!watch.isEditorClosed) {
        if (!watch.typed.empty() && !isQuestion) {
            if (!std::exchange(watch.isTyped, true))
                typeAndConfirm(dialog, watch.typed);
            return;
        }
        watch.isEditorClosed = true;
        watch.effect->dispatcher(watch.effect, effEditClose, 0, 0, nullptr, 0.0f);
        return;
    }
    ++watch.shownAfterClose;
    if (isQuestion)
        PostMessageW(dialog, WM_COMMAND, IDYES, 0);
    else
        typeAndConfirm(dialog, watch.lateName);
}

// The host closes the editor while the preset manager's save dialog, or the
// question whether to replace a file, shows: the dialog closes with it, and
// no file is written or replaced.
TEST_F(SecondaryWindows, TheSaveDialogClosesWithTheEditor)
{
    for (const wchar_t* typed : {L"", L"Mix 1.5"}) {
        SCOPED_TRACE(testing::Message() << "typed \"" << std::filesystem::path(typed).string() << "\"");
        TempFolder files;
        const std::string own = "a user's own file.\n";
        std::ofstream(files.path() / "Mix 1.5.cbf", std::ios::binary) << own;
        ASSERT_TRUE(openEditor());
        idleFor(300);
        auto* manager = dynamic_cast<CPresetManager*>(openFrom(find("presets")));
        ASSERT_NE(manager, nullptr);
        dialogWatch = DialogWatch{effect, *typed != L'\0' ? (files.path() / typed).wstring() : std::wstring(),
                                  (files.path() / "Late.cbf").wstring()};
        const UINT_PTR timer = SetTimer(nullptr, 0, 200, &watchDialog);
        click(below<CView>(manager, "c.banks.buttons.save"));
        for (int i = 0; i < 50 && !dialogWatch.isEditorClosed; ++i)
            idleFor(100);
        idleFor(600);
        KillTimer(nullptr, timer);
        ASSERT_TRUE(dialogWatch.isEditorClosed) << "the dialog did not show";
        EXPECT_EQ(dialogWatch.shownAfterClose, 0) << "a dialog outlived the editor";
        ASSERT_TRUE(openEditor());
        idleFor(300);
        dispatch(effEditClose);
        EXPECT_FALSE(std::filesystem::exists(files.path() / "Late.cbf"));
        std::ifstream kept(files.path() / "Mix 1.5.cbf", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), own);
    }
}
#endif

} // namespace
} // namespace drl
