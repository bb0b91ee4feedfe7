// The editor as a Linux host drives it: opened through the adapter's
// dispatcher (effEditOpen with a test document in place of the product's)
// inside a window of another X connection, then driven by effEditIdle alone
// at 30 calls a second. The test never pumps the editor's messages itself:
// painting, repainting after an expose from another client, the timers and
// injected input all have to come through the idle calls. Skipped without
// DISPLAY or XTest.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Audio/GraphTestSupport.h"
#include "Audio/VST/CAudioWrapperVST.h"
#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Core/CErrorList.h"
#include "Core/Log.h"
#include "Core/CApplication.h"
#include "Core/CResourceDirectory.h"
#include "Core/ObjectTestSupport.h"
#include "Platform/CNativeWindow.h"
#include "Support/DisplayRequired.h"
#include "Support/TestDocuments.h"
#include "Support/TestStoreFolders.h"
#include "Support/TestStrings.h"
#include "Support/Posix/X11FreeKeyCodes.h"
#include "Support/Posix/X11OtherClient.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/LayoutTestSupport.h"
#include "UI/OpenedWindowTestSupport.h"
#include "UI/CView.h"
#include "UI/CWindowClass.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CReadOut.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace drl {
namespace {

using namespace test;
using namespace vst;

DRL_TEST_STORE_FOLDERS();

// Fills its region with its colour 0 (a shade of "Panel") and counts the ticks of the window's
// timers, which it listens to.
class CHostFillView : public CView {
public:
    void draw() override { fillRegion(lastBuiltinRegion, colors->getColor(0), 0); }
    CErrorList* onRenderTick()
    {
        ++renderTicks;
        return nullptr;
    }
    CErrorList* onAutoClickTick()
    {
        ++autoClickTicks;
        return nullptr;
    }
    // The presses and releases routed to the view, at their local points.
    CErrorList* onMousePress(CAttrMap& params) override
    {
        presses.push_back({params.at("x").getReal(-1.0), params.at("y").getReal(-1.0)});
        return nullptr;
    }
    CErrorList* onMouseRelease(CAttrMap&) override
    {
        ++releases;
        return nullptr;
    }
    CErrorList* onMouseCancel() override
    {
        ++cancels;
        return nullptr;
    }
    // Key focus: "focus" fails when the document asks for it.
    CErrorList* onFocus(CAttrMap&) override
    {
        ++focuses;
        if (getAttrBool("is-focus-failing"))
            return addError(nullptr, DRL_HERE, fullName, "@drlstr_Test_focus_Failed Focus failed.");
        return nullptr;
    }
    CErrorList* onBlur() override
    {
        ++blurs;
        return nullptr;
    }
    CErrorList* onKeyPress(CAttrMap& params) override
    {
        keys.push_back(params.at("keycode").getInt(0));
        return nullptr;
    }
    DRL_EVENT_HANDLER_NO_PARAMS(CHostFillView, onRenderTick)
    DRL_EVENT_HANDLER_NO_PARAMS(CHostFillView, onAutoClickTick)
    static void registerMembers(CClassDescriptor* descriptor)
    {
        CView::registerMembers(descriptor);
        descriptor->setEventHandler("render-tick", &onRenderTickHandler);
        descriptor->setEventHandler("auto-click-tick", &onAutoClickTickHandler);
    }
    int renderTicks = 0;
    int autoClickTicks = 0;
    struct Point {
        double x, y;
        bool operator==(const Point&) const = default;
    };
    std::vector<Point> presses;
    int releases = 0;
    int cancels = 0;
    int focuses = 0;
    int blurs = 0;
    std::vector<int> keys;
};

// The main window's renderer, noting the left presses its window procedure
// gives it (screen "x" and "y").
class CClickRenderer : public CWindowRenderer {
public:
    CErrorList* onMouseButton(CAttrMap& params) override
    {
        if (params.at("button").getInt(0) == 'L' && params.at("is-button-down").getBool(false))
            presses.push_back({params.at("x").getReal(-1.0), params.at("y").getReal(-1.0)});
        return CWindowRenderer::onMouseButton(params);
    }
    struct Point {
        double x, y;
    };
    std::vector<Point> presses;
};

intptr hostCallback(AEffect*, int32 opcode, int32, intptr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

class HostedEditor : public SharedDocumentTest {
protected:
    static void SetUpTestSuite()
    {
        SharedDocumentTest::SetUpTestSuite();
        static bool registered = false;
        if (!registered) {
            registered = true;
            ensureRegistry();
            registerTestClass<CHostFillView>("test:host-fill-view");
            registerTestClass<CClickRenderer>("test:click-renderer");
            CErrorList* errors = CWindowClass::init("Miravel Hosted Test ");
            EXPECT_EQ(errors, nullptr) << message(errors);
            errors = timerWindowClass.init("Miravel Hosted Test ");
            EXPECT_EQ(errors, nullptr) << message(errors);
        }
    }

    void SetUp() override
    {
        savedShowErrors = showErrors;
        showErrors = false;
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == '\0')
            DRL_SKIP_WITHOUT_DISPLAY("no DISPLAY");
        if (!haveTestDocuments())
            FAIL() << "the test documents are missing from this build";
        user = XOpenDisplay(nullptr);
        if (user == nullptr)
            DRL_SKIP_WITHOUT_DISPLAY("the display does not open");
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(user, &event, &error, &major, &minor))
            DRL_SKIP_WITHOUT_DISPLAY("no XTest");
        SharedDocumentTest::SetUp();
        // The test editor stands in for the product's user-interface document.
        const CEmbeddedResource rows[] = {{testDocumentBlob("HostedEditorTest.xml"), "UserInterface.xml"},
                                          {nullptr, nullptr}};
        if (!productDocument)
            addResources(resourceDirectory, rows);
        adapter = new CAudioWrapperVST(&hostCallback);
        CErrorList* errors = static_cast<CAudioWrapper*>(adapter)->init();
        ASSERT_EQ(errors, nullptr) << message(errors);
        effect = adapter->getAeffect();
    }

    void TearDown() override
    {
        if (effect != nullptr) {
            effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
            effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        }
        if (host != 0)
            XDestroyWindow(user, host);
        if (user != nullptr) {
            XSync(user, False);
            XCloseDisplay(user);
        }
        SharedDocumentTest::TearDown();
        showErrors = savedShowErrors;
    }

    // The host's window: a top-level of the test's own connection.
    void makeHost()
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = 0;
        host = XCreateWindow(user, DefaultRootWindow(user), hostX, hostY, 300, 200, 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapWindow(user, host);
        XSync(user, False);
    }

    // The host's idle calls at 30 a second for a while; nothing else runs.
    void idleFor(int milliseconds)
    {
        for (int waited = 0; waited < milliseconds; waited += 33) {
            effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
    }

    // How many pixels of the editor's area show one colour that is not the
    // black of the host's window and of the overdrawing: the editor's fill.
    int filledPixels()
    {
        XSync(user, False);
        XImage* image = XGetImage(user, host, 0, 0, 200, 120, AllPlanes, ZPixmap);
        if (image == nullptr)
            return -1;
        const unsigned long fill = XGetPixel(image, 100, 60) & 0xFFFFFF;
        int count = 0;
        for (int y = 0; y < 120 && fill != 0; ++y)
            for (int x = 0; x < 200; ++x)
                count += (XGetPixel(image, x, y) & 0xFFFFFF) == fill ? 1 : 0;
        XDestroyImage(image);
        return count;
    }

    // The editor's window: the host window's only child.
    Window editorWindow()
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(user, host, &root, &parent, &children, &count);
        const Window child = count == 1 ? children[0] : 0;
        if (children != nullptr)
            XFree(children);
        return child;
    }

    // Opens the editor inside the host's window; false when it does not open.
    bool openEditor()
    {
        makeHost();
        return effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(host), 0.0f) == 1;
    }

    // A left click at a screen point, played by the test's own connection,
    // then the host's idle calls for a while.
    void clickAt(int x, int y)
    {
        XTestFakeMotionEvent(user, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(user, 1, True, CurrentTime);
        XTestFakeButtonEvent(user, 1, False, CurrentTime);
        XSync(user, False);
        idleFor(200);
    }
    void typeKey(KeySym symbol, bool isCtrl = false)
    {
        const unsigned ctrl = XKeysymToKeycode(user, XK_Control_L);
        const unsigned code = XKeysymToKeycode(user, symbol);
        if (isCtrl)
            XTestFakeKeyEvent(user, ctrl, True, CurrentTime);
        XTestFakeKeyEvent(user, code, True, CurrentTime);
        XTestFakeKeyEvent(user, code, False, CurrentTime);
        if (isCtrl)
            XTestFakeKeyEvent(user, ctrl, False, CurrentTime);
        XSync(user, False);
        idleFor(200);
    }
    Window inputFocus()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(user, &focus, &revert);
        return focus;
    }

    CHostFillView* fillView(const char* path) const
    {
        return dynamic_cast<CHostFillView*>(editor()->uiRoot->findObject(path));
    }

    // The screen point at the centre of a view of any of the editor's windows:
    // its window's position plus the view's rectangle.
    bool screenCentre(CView* view, int& x, int& y) const
    {
        CObject* window = view != nullptr ? view->findWindowObject() : nullptr;
        if (window == nullptr || view->area == nullptr)
            return false;
        const CLayoutRect& r = view->area->totalRect;
        x = static_cast<int>(window->getAttrDouble("actual-x") + r.x + r.width / 2);
        y = static_cast<int>(window->getAttrDouble("actual-y") + r.y + r.height / 2);
        return true;
    }
    bool clickOn(CView* view, int button = 1)
    {
        int x = 0, y = 0;
        if (!screenCentre(view, x, y))
            return false;
        XTestFakeMotionEvent(user, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(user, button, True, CurrentTime);
        XTestFakeButtonEvent(user, button, False, CurrentTime);
        XSync(user, False);
        idleFor(800);
        return true;
    }
    // The root view of the window a view opened last (keyboard, menu, list),
    // when it is open and its renderer has drawn it.
    CView* openedPopup(CView* opener) const
    {
        if (opener == nullptr || opener->popupWindowName.isEmpty())
            return nullptr;
        auto* renderer = dynamic_cast<CWindowRenderer*>(opener->findObject(opener->popupWindowName));
        return renderer != nullptr && renderer->frameCount > 0 ? dynamic_cast<CView*>(renderer->parent) : nullptr;
    }
    template <typename T = CView>
    T* uiObject(const std::string& path) const
    {
        return dynamic_cast<T*>(editor()->uiRoot->findObject(CDualString(path.c_str())));
    }

    CAudioWrapperVSTEditor* editor() const { return static_cast<CAudioWrapperVSTEditor*>(adapter->getEditor()); }

    static constexpr int hostX = 100, hostY = 80;
    Display* user = nullptr;
    Window host = 0;
    CAudioWrapperVST* adapter = nullptr;
    AEffect* effect = nullptr;
    bool savedShowErrors = true;
    bool productDocument = false;
};

// The product's own editor document, opened as a host opens it.
class ProductEditor : public HostedEditor {
protected:
    ProductEditor() { productDocument = true; }

    // Opens the editor in a host window sized to the editor's rectangle, so
    // that every control takes clicks.
    bool openSized()
    {
        makeHost();
        const ERect* rect = nullptr;
        effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.0f);
        if (rect == nullptr)
            return false;
        XResizeWindow(user, host, rect->right - rect->left, rect->bottom - rect->top);
        XSync(user, False);
        return effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(host), 0.0f) == 1;
    }
};

TEST_F(HostedEditor, IdleCallsAloneDriveTheEditor)
{
    makeHost();
    if (effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(host), 0.0f) != 1) {
        CObject* probe = nullptr;
        CErrorList* errors = application->initRootObject(probe, emptyString);
        if (errors == nullptr) {
            errors = probe->loadFromResource(CDualString("UserInterface.xml"), false);
            CObject::destroyTree(probe);
        }
        FAIL() << "the editor does not open: " << message(errors);
    }
    CObject* root = editor()->uiRoot;
    ASSERT_NE(root, nullptr);
    auto* fill = dynamic_cast<CHostFillView*>(root->findObject("ui.main-window.fill"));
    auto* renderer = dynamic_cast<CClickRenderer*>(root->findObject("ui.main-window.window-renderer"));
    ASSERT_TRUE(fill != nullptr && renderer != nullptr);
    for (const char* timer : {"auto-click-timer", "render-timer"}) {
        CDualString timerName(renderer->fullName);
        timerName.append(".");
        timerName.append(timer);
        fill->listenObject(timerName, "tick", *timer == 'r' ? "render-tick" : "auto-click-tick");
    }

    // Painted, and the render and auto-click timers run.
    idleFor(500);
    EXPECT_EQ(filledPixels(), 200 * 120);
    EXPECT_GT(renderer->frameCount, 3);
    EXPECT_GT(fill->renderTicks, 3);
    EXPECT_GT(fill->autoClickTicks, 3);

    // Another client scribbles over the editor and exposes it: it repaints.
    const Window window = editorWindow();
    ASSERT_NE(window, 0u);
    GC gc = XCreateGC(user, window, 0, nullptr);
    XSetForeground(user, gc, 0x000000);
    XFillRectangle(user, window, gc, 0, 0, 200, 120);
    XFreeGC(user, gc);
    EXPECT_EQ(filledPixels(), 0);
    XClearArea(user, window, 0, 0, 0, 0, True);
    XSync(user, False);
    idleFor(300);
    EXPECT_EQ(filledPixels(), 200 * 120);

    // A click injected into the editor reaches its window at that screen
    // point, and the view under it at its own point.
    XTestFakeMotionEvent(user, -1, hostX + 50, hostY + 40, CurrentTime);
    XTestFakeButtonEvent(user, 1, True, CurrentTime);
    XTestFakeButtonEvent(user, 1, False, CurrentTime);
    XSync(user, False);
    idleFor(300);
    ASSERT_EQ(renderer->presses.size(), 1u);
    EXPECT_EQ(renderer->presses[0].x, hostX + 50.0);
    EXPECT_EQ(renderer->presses[0].y, hostY + 40.0);
    EXPECT_EQ(fill->presses, (std::vector<CHostFillView::Point>{{50.0, 40.0}}));
    EXPECT_EQ(fill->releases, 1);

    EXPECT_EQ(effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(editor()->uiRoot, nullptr);
    idleFor(66); // idle after close does nothing
}

// Input between the editor's window and a second window of its own, as the
// display delivers it: a press that ends over the other window cancels the
// press in the first and gives the other nothing; where the windows overlap
// the upper one gets the click, whichever that is; a focused field takes
// the keys typed while the host's window had the focus, and its blur gives
// the focus back to the host, also after a field whose "focus" failed.
TEST_F(HostedEditor, InputAcrossTheEditorsWindowsAndTheHostsKeys)
{
    ASSERT_TRUE(openEditor());
    idleFor(200);
    CHostFillView* fill = fillView("ui.main-window.fill");
    ASSERT_NE(fill, nullptr);
    auto* shared = dynamic_cast<CWindowSharedData*>(editor()->uiRoot->findObject("ui.window-shared-data"));
    ASSERT_NE(shared, nullptr);
    CAttrMap overrides;
    overrides.at("window-x").setInt(500);
    overrides.at("window-y").setInt(300);
    CErrorList* errors = shared->openWindow(fill->fullName, CDualString("second-window"), CDualString("second"),
                                            overrides, emptyString, false);
    ASSERT_EQ(errors, nullptr) << message(errors);
    idleFor(300);
    CHostFillView* target = fillView("ui.main-window.fill.second.target");
    auto* second = dynamic_cast<CWindowRenderer*>(editor()->uiRoot->findObject("ui.main-window.fill.second.renderer"));
    ASSERT_TRUE(target != nullptr && second != nullptr);

    // Pressed in the editor, released over the second window.
    XTestFakeMotionEvent(user, -1, hostX + 50, hostY + 40, CurrentTime);
    XTestFakeButtonEvent(user, 1, True, CurrentTime);
    XSync(user, False);
    idleFor(100);
    XTestFakeMotionEvent(user, -1, 560, 340, CurrentTime);
    XTestFakeButtonEvent(user, 1, False, CurrentTime);
    XSync(user, False);
    idleFor(200);
    EXPECT_EQ(fill->presses.size(), 1u);
    EXPECT_EQ(fill->cancels, 1);
    EXPECT_EQ(fill->releases, 0);
    EXPECT_TRUE(target->presses.empty());
    EXPECT_EQ(target->releases, 0);

    // The second window moved over the editor's lower right corner: the
    // upper window of the two gets the click in the overlap.
    ASSERT_EQ(second->setAttr("x", hostX + 150.0, false), nullptr);
    ASSERT_EQ(second->setAttr("y", hostY + 70.0, true), nullptr);
    idleFor(200);
    const int overlapX = hostX + 180, overlapY = hostY + 105;
    clickAt(overlapX, overlapY);
    EXPECT_EQ(target->presses, (std::vector<CHostFillView::Point>{{30.0, 35.0}})) << "the newer window is on top";
    XRaiseWindow(user, host);
    XSync(user, False);
    idleFor(100);
    fill->presses.clear();
    clickAt(overlapX, overlapY);
    EXPECT_EQ(target->presses.size(), 1u);
    EXPECT_EQ(fill->presses, (std::vector<CHostFillView::Point>{{180.0, 105.0}})) << "the host's window raised";

    // The host's window has the keyboard; a click on the field takes it.
    CHostFillView* field = fillView("ui.main-window.field");
    CHostFillView* badField = fillView("ui.main-window.bad-field");
    ASSERT_TRUE(field != nullptr && badField != nullptr);
    XSetInputFocus(user, host, RevertToParent, CurrentTime);
    XSync(user, False);
    clickAt(hostX + 150, hostY + 20);
    EXPECT_EQ(field->focuses, 1);
    EXPECT_EQ(inputFocus(), editorWindow());
    typeKey(XK_a);
    EXPECT_EQ(field->keys, (std::vector<int>{'a'}));
    clickAt(hostX + 50, hostY + 40);
    EXPECT_EQ(field->blurs, 1);
    EXPECT_EQ(inputFocus(), host) << "blur gives the keys back";
    typeKey(XK_b);
    EXPECT_EQ(field->keys.size(), 1u);

    // A field whose "focus" fails still gives the keys back on blur.
    clickAt(hostX + 150, hostY + 70);
    EXPECT_EQ(badField->focuses, 1);
    clickAt(hostX + 50, hostY + 40);
    EXPECT_EQ(badField->blurs, 1);
    EXPECT_EQ(inputFocus(), host);
}

// Copy and paste between a focused text field and another program on the
// display: Ctrl+C offers the field's text on the CLIPBOARD selection, which
// the other client reads while the host's idle calls run; Ctrl+V takes the
// text the other client owns.
TEST_F(HostedEditor, CopyAndPasteWithAnotherClient)
{
    ASSERT_TRUE(openEditor());
    idleFor(200);
    auto* text = dynamic_cast<CTextView*>(editor()->uiRoot->findObject("ui.main-window.text"));
    ASSERT_NE(text, nullptr);
    clickAt(hostX + 60, hostY + 100);
    ASSERT_TRUE(text->hasKeyFocus);
    typeKey(XK_c, true);

    OtherClient other;
    other.startRead(other.atom("UTF8_STRING"));
    const OtherClient::Reply copied =
        other.finishRead([this] { effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f); });
    EXPECT_EQ(copied.bytes, "Copied");

    other.own(other.atom("UTF8_STRING"), "Pasted", false);
    typeKey(XK_v, true);
    EXPECT_EQ(str(text->wrapper->getParagraph(0)->text), "Pasted") << "the selected text replaced";
}

// The product's document loads and draws without one complaint in the log,
// the first time and again after a close; the main window's controls are
// there and each knob and read-out is wired to its own parameter.
TEST_F(ProductEditor, OpensAndReopensWithACleanLog)
{
    if (!resourceDirectory.contains("UserInterface.xml"))
        FAIL() << "the compiled editor document is missing from this build";
    makeHost();
    LogCapture log;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(host), 0.0f), 1) << round;
        CObject* root = editor()->uiRoot;
        ASSERT_NE(root, nullptr);
        EXPECT_NE(dynamic_cast<CWindowRenderer*>(root->findObject("ui.main-window.window-renderer")), nullptr);
        idleFor(300);
        EXPECT_GT(editor()->windowRenderer->frameCount, 0) << round;
        EXPECT_EQ(effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f), 0);
    }
    for (const std::string& line : log.lines())
        ADD_FAILURE() << line;
}

// Each knob container holds a knob, its scale and a read-out on the same
// parameter.
TEST_F(ProductEditor, KnobsAndReadOutsNameTheirOwnParameters)
{
    makeHost();
    ASSERT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(host), 0.0f), 1);
    CObject* root = editor()->uiRoot;
    const struct {
        const char* knob;
        const char* param;
    } rows[] = {{"knob", "modMiravel.delay1"},          {"knob#1", "modMiravel.delay1gain"},
                {"knob#2", "modMiravel.delay2"},        {"knob#3", "modMiravel.delay2gain"},
                {"knob#4", "modMiravel.hp-freq"},       {"knob#5", "modMiravel.lp-freq"},
                {"knob#6", "modOutGain.gain"}};
    for (const auto& row : rows) {
        std::string base = "ui.main-window.panels.";
        base += row.knob;
        const std::string paths[] = {base + ".knob-base.ui-param", base + ".knob-base.knob-labels.scale",
                                     base + ".readout-frame.readout"};
        for (const std::string& path : paths) {
            CObject* object = root->findObject(CDualString(path.c_str()));
            ASSERT_NE(object, nullptr) << path;
            CObject* bridge = root->findObject(object->getAttrString("bridge"));
            ASSERT_NE(bridge, nullptr) << path;
            const CDualString& param = bridge->getAttrString("param");
            std::string expected = "plugin.modMain.";
            expected += row.param;
            EXPECT_EQ(std::string(narrowCopy(param).narrowData()), expected) << path;
        }
    }
}

// A host turning an enable on lights its toggle and enables the controls its
// state switch holds disabled while it is off.
TEST_F(ProductEditor, EnablesLightTheirTogglesAndEnableTheirKnobs)
{
    makeHost();
    ASSERT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(host), 0.0f), 1);
    idleFor(200);
    CObject* root = editor()->uiRoot;
    const struct {
        int32 hostIndex;
        const char* toggle;
        std::vector<const char*> targets;
    } rows[] = {
        {5, "panel-delay2.d2-enable", {"knob#2", "knob#3", "panel-delay2.d2-phase"}},
        {7, "panel-filters.hp-enable", {"knob#4"}},
        {9, "panel-filters.lp-enable", {"knob#5"}},
    };
    const auto find = [&](const char* path) {
        std::string full = "ui.main-window.panels.";
        full += path;
        auto* view = dynamic_cast<CView*>(root->findObject(CDualString(full.c_str())));
        EXPECT_NE(view, nullptr) << full;
        return view;
    };
    for (const auto& row : rows) {
        for (float value : {0.0f, 1.0f, 0.0f}) {
            effect->setParameter(effect, row.hostIndex, value);
            idleFor(200);
            const bool on = value > 0.5f;
            CView* toggle = find(row.toggle);
            ASSERT_NE(toggle, nullptr);
            EXPECT_EQ(toggle->getAttrBool("is-active"), on) << row.toggle;
            for (const char* target : row.targets) {
                CView* view = find(target);
                ASSERT_NE(view, nullptr);
                EXPECT_EQ(view->isDisabled, !on) << target << " at " << value;
            }
        }
    }
}

// The read-outs' run-time windows, each opened, drawn and closed with the log
// clean: a click opens the edit box over the field with the keyboard of the
// field's kind under it, Escape closes both; a right click opens the
// copy/paste menu, whose buttons close it again.
TEST_F(ProductEditor, EditBoxesKeyboardsAndTheCopyPasteMenu)
{
    LogCapture log;
    ASSERT_TRUE(openSized());
    effect->setParameter(effect, 7, 1.0f); // the low cut on: its read-out takes clicks
    idleFor(300);
    const struct {
        const char* field;
        const char* keyboard;
        const char* someKey;
    } rows[] = {
        {"panels.knob.readout-frame.readout", "ui:virtual-keyboard-digital", "Bkspace"},
        {"panels.knob#4.readout-frame.readout", "ui:virtual-keyboard-freq", "K"},
        {"title-bar.instance-frame.instance-name", "ui:virtual-keyboard", "CAPS"},
    };
    for (const auto& row : rows) {
        const std::string path = std::string("ui.main-window.") + row.field;
        auto* field = uiObject<CTextView>(path);
        ASSERT_NE(field, nullptr) << path;
        ASSERT_TRUE(clickOn(field)) << path;
        auto* box = uiObject<CTextView>(path + ".temp-editbox.readout");
        ASSERT_NE(box, nullptr) << path;
        EXPECT_TRUE(box->hasKeyFocus) << path;
        CView* keyboard = openedPopup(box);
        ASSERT_NE(keyboard, nullptr) << path;
        EXPECT_EQ(std::string(narrowCopy(keyboard->templateObject->getAttrString("name")).narrowData()), row.keyboard);
        bool found = false;
        for (CObject* key : keyboard->findObject(".main")->children)
            found = found || key->getAttrString("title").equals(row.someKey);
        EXPECT_TRUE(found) << row.keyboard;
        // Escape takes the box down, and with its field the keyboard.
        const CDualString keyboardName(box->popupWindowName);
        typeKey(XK_Escape);
        EXPECT_EQ(uiObject(path + ".temp-editbox"), nullptr) << path;
        EXPECT_EQ(editor()->uiRoot->findObject(keyboardName), nullptr) << path;

        if (field->getAttrString("virtual-keyboard-tag").equals("ui:virtual-keyboard"))
            continue;
        for (const char* button : {"copy", "paste"}) {
            ASSERT_TRUE(clickOn(field, 3)) << path;
            CView* menu = openedPopup(field);
            ASSERT_NE(menu, nullptr) << path;
            ASSERT_TRUE(clickOn(dynamic_cast<CView*>(menu->findObject(std::string(".border.").append(button).c_str())))) << button;
            EXPECT_EQ(openedPopup(field), nullptr) << path << " after " << button;
        }
    }
    for (const std::string& line : log.lines())
        ADD_FAILURE() << line;
}

// A value typed into the delay-1 read-out on the digital keyboard's keys
// reaches the plug-in's parameter: "12.5" is 12.5 ms, stored as 0.0125 s.
TEST_F(ProductEditor, TypedValueReachesTheParameter)
{
    LogCapture log;
    ASSERT_TRUE(openSized());
    idleFor(300);
    const std::string path = "ui.main-window.panels.knob.readout-frame.readout";
    ASSERT_TRUE(clickOn(uiObject(path)));
    auto* box = uiObject<CTextView>(path + ".temp-editbox.readout");
    ASSERT_NE(box, nullptr);
    CView* keyboard = openedPopup(box);
    ASSERT_NE(keyboard, nullptr);
    for (const char* title : {"Bkspace", "1", "2", ".", "5", "OK"}) {
        CView* key = nullptr;
        for (CObject* child : keyboard->findObject(".main")->children)
            if (child->getAttrString("title").equals(title))
                key = dynamic_cast<CView*>(child);
        ASSERT_TRUE(clickOn(key)) << title;
    }
    idleFor(300);
    EXPECT_EQ(uiObject(path + ".temp-editbox"), nullptr);
    char display[64] = {};
    effect->dispatcher(effect, effGetParamDisplay, 1, 0, display, 0.0f);
    EXPECT_STREQ(display, "12.5");
    EXPECT_EQ(str(uiObject<CTextView>(path)->wrapper->getParagraph(0)->text), "12.5");
    for (const std::string& line : log.lines())
        ADD_FAILURE() << line;
}

// The instance's name typed on keys of a layout that types U+7F04 and U+7F0B
// (the values of Backspace's and Left's internal key codes) and U+1F600
// (a Unicode key symbol past 0x100FFFF): each goes in as a character, the
// Backspace key takes U+1F600 out whole, and Return names the instance.
TEST_F(ProductEditor, TypedCharactersOfAnyCodeGoIntoTheName)
{
    LogCapture log;
    ASSERT_TRUE(openSized());
    idleFor(300);
    const std::string path = "ui.main-window.title-bar.instance-frame.instance-name";
    auto* field = uiObject<CTextView>(path);
    ASSERT_TRUE(clickOn(field));
    auto* box = uiObject<CTextView>(path + ".temp-editbox.readout");
    ASSERT_NE(box, nullptr);
    // The characters on key codes the layout leaves free, put back afterwards.
    KeySym symbols[] = {0x1007F04, 0x1007F0B, 0x101F600};
    const std::vector<KeyCode> free = test::freeKeyCodes(user, std::size(symbols));
    ASSERT_EQ(free.size(), std::size(symbols)) << "no free key codes";
    for (std::size_t i = 0; i < free.size(); ++i)
        XChangeKeyboardMapping(user, free[i], 1, &symbols[i], 1);
    XSync(user, False);
    typeKey(XK_a);
    typeKey(XK_b);
    for (KeyCode code : free) {
        XTestFakeKeyEvent(user, code, True, CurrentTime);
        XTestFakeKeyEvent(user, code, False, CurrentTime);
        XSync(user, False);
        idleFor(200);
    }
    EXPECT_EQ(unitsOf(box->wrapper->getParagraph(0)->text), u"ab\u7F04\u7F0B\U0001F600");
    EXPECT_EQ(box->wrapper->cursor.index, 6);
    typeKey(XK_BackSpace);
    EXPECT_EQ(unitsOf(box->wrapper->getParagraph(0)->text), u"ab\u7F04\u7F0B");
    typeKey(XK_Return);
    EXPECT_EQ(uiObject(path + ".temp-editbox"), nullptr);
    EXPECT_EQ(unitsOf(field->wrapper->getParagraph(0)->text), u"ab\u7F04\u7F0B");
    KeySym none = NoSymbol;
    for (KeyCode code : free)
        XChangeKeyboardMapping(user, code, 1, &none, 1);
    XSync(user, False);
    for (const std::string& line : log.lines())
        ADD_FAILURE() << line;
}

// The popup-list window with both kinds of list that open it, each opened from
// a button of the main window, drawn and closed with the log clean: a value
// list (as the undo history's list) closed by choosing an item, and the
// two-level preset list (as the quick preset list's) closed by toggling again.
TEST_F(ProductEditor, PopupListsOpenDrawAndClose)
{
    LogCapture log;
    ASSERT_TRUE(openSized());
    idleFor(300);
    auto* button = uiObject("ui.main-window.presets");
    ASSERT_NE(button, nullptr);
    CObject* values = nullptr;
    CErrorList* errors = button->createChild(values, "ui:value-list-manual", "walk-values", true, nullptr, nullptr);
    ASSERT_EQ(errors, nullptr) << message(errors);
    for (const char* text : {"Knob change", "Preset change", "Reset"}) {
        CAttrMap attrs;
        attrs.at("content").setFromText(text);
        CObject* item = nullptr;
        errors = values->createChild(item, "ui:textview-p", "item", false, nullptr, &attrs);
        ASSERT_EQ(errors, nullptr) << message(errors);
    }
    ASSERT_EQ(values->runEvent("update-values"), nullptr);
    CAttrMap presetAttrs;
    for (const auto& [name, value] : {std::pair{"interface-client", "ui.interface-client"},
                                      std::pair{"param-registry", "plugin.param-registry"},
                                      std::pair{"store-name", "shared-banks"}, std::pair{"is-show-banks", "true"}})
        presetAttrs.at(name).setFromText(value);
    CObject* presets = nullptr;
    errors = button->createChild(presets, "ui:dynlist-presets", "walk-presets", false, nullptr, &presetAttrs);
    ASSERT_EQ(errors, nullptr) << message(errors);

    const struct {
        CObject* source;
        int maxItems;
        bool closeByChoosing;
    } rows[] = {{values, 10, true}, {presets, 25, false}};
    for (const auto& row : rows) {
        CAttrMap params;
        params.at("popup-tag").setFromText("ui:window-app-popup-list");
        params.at("popup-text-source").setFromText(row.source->fullName);
        params.at("popup-max-item-count").setInt(row.maxItems);
        params.at("popup-inner-border").setFromText("LR6");
        params.at("popup-text-alignment").setFromText("left");
        params.at("popup-dynamic-list-parent-id").setInt(-1);
        ASSERT_EQ(button->runEvent("popup-toggle", params), nullptr);
        idleFor(400);
        CView* window = openedPopup(button);
        ASSERT_NE(window, nullptr) << str(row.source->fullName);
        auto* list = dynamic_cast<CTextView*>(window->findObject(".list"));
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->wrapper->paragraphCount(), 0) << str(row.source->fullName);
        if (row.closeByChoosing) {
            EXPECT_EQ(list->wrapper->paragraphCount(), 3);
            EXPECT_EQ(str(list->wrapper->getParagraph(1)->text), "Preset change");
            int x = 0, y = 0;
            ASSERT_TRUE(screenCentre(list, x, y));
            const CLayoutRect& r = list->area->totalRect;
            clickAt(x, static_cast<int>(y - r.height / 2 + list->wrapper->getParagraph(1)->top + 4));
            idleFor(300);
        } else {
            ASSERT_EQ(button->runEvent("popup-toggle"), nullptr);
            idleFor(300);
        }
        EXPECT_EQ(openedPopup(button), nullptr) << str(row.source->fullName);
        EXPECT_TRUE(button->popupWindowName.isEmpty() || button->findObject(button->popupWindowName) == nullptr);
    }
    for (const std::string& line : log.lines())
        ADD_FAILURE() << line;
}

// The quick preset list shows the name of the program the host selects.
TEST_F(ProductEditor, PresetListShowsTheProgramTheHostSelects)
{
    makeHost();
    ASSERT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(host), 0.0f), 1);
    idleFor(200);
    auto* shown = dynamic_cast<CReadOut*>(editor()->uiRoot->findObject("ui.main-window.quick-preset-list.preset-name"));
    ASSERT_NE(shown, nullptr);
    for (int32 program : {1, 0, 2}) {
        effect->dispatcher(effect, effSetProgram, 0, program, nullptr, 0.0f);
        char name[kVstMaxProgNameLen + 1] = {};
        effect->dispatcher(effect, effGetProgramName, 0, 0, name, 0.0f);
        ASSERT_NE(name[0], '\0') << program;
        idleFor(200);
        EXPECT_EQ(str(shown->wrapper->getParagraph(0)->text), name) << program;
    }
}

// The secondary windows clicked through the display. Their walk (open, draw,
// close) runs on every platform in the portable editor test.
class SecondaryWindows : public ProductEditor {
protected:
    CObject* find(const std::string& path) const { return editor()->uiRoot->findObject(CDualString(path.c_str())); }
    // Clicks the opener and returns the window it opened (null when none).
    CView* openFrom(CObject* opener)
    {
        clickView(dynamic_cast<CView*>(opener));
        return newestWindowOf(opener);
    }
    // A descendant of an object by its path below it.
    CObject* below(const CObject* object, const std::string& path) const
    {
        return object == nullptr ? nullptr : find(str(object->fullName) + "." + path);
    }
    // Clicks the middle of a view through the display, or the point (dx, dy) of it.
    void clickView(CView* view, int dx = -1, int dy = -1)
    {
        ASSERT_NE(view, nullptr);
        CObject* root = view;
        while (root != nullptr && !root->getAttrBool("is-root-view"))
            root = root->parent;
        ASSERT_NE(root, nullptr);
        auto* renderer = dynamic_cast<CWindowRenderer*>(below(root, "window-renderer"));
        ASSERT_NE(renderer, nullptr) << str(root->fullName);
        const CLayoutRect& rect = view->area->totalRect;
        clickAt(static_cast<int>(renderer->actualX + rect.x + (dx < 0 ? rect.width / 2 : dx)),
                static_cast<int>(renderer->actualY + rect.y + (dy < 0 ? rect.height / 2 : dy)));
    }
};

// The settings window: the version check goes to the maker's https page with
// this product's name and version; a palette button re-colours the editor's
// windows and stores the scheme; a scale button stores the scale.
TEST_F(SecondaryWindows, SettingsStoreTheSchemeAndScaleAndNameTheVersionCheckPage)
{
    LogCapture log;
    ASSERT_TRUE(openSized()); // the whole editor, as a host sizes it from effEditGetRect
    idleFor(300);
    CView* window = openFrom(find("ui.main-window.settings"));
    ASSERT_NE(window, nullptr);

    CObject* project = sharedRootObject->findObject("project");
    ASSERT_NE(project, nullptr);
    const std::string vendorUrl = str(project->getAttrString("app-vendor-url"));
    EXPECT_EQ(vendorUrl.rfind("https://", 0), 0u) << vendorUrl;
    EXPECT_EQ(vendorUrl.back(), '/') << vendorUrl;
    CObject* opener = below(window, "about.last-check-date.url-opener");
    ASSERT_NE(opener, nullptr);
    std::string expected = vendorUrl;
    expected += "productversioncheck/?product=Miravel&version=2.5&eref=Miravel";
    EXPECT_EQ(str(opener->getAttrString("url")), expected);

    // The selectors' buttons, in order: palettes Military, Default, Red, Blue, Green; scales 80, 100, 125 %.
    const auto button = [&](const char* selector, int index) -> CView* {
        CObject* parent = below(window, selector);
        if (parent == nullptr)
            return nullptr;
        int seen = 0;
        for (CObject* child : parent->children)
            if (auto* view = dynamic_cast<CView*>(child); view != nullptr && seen++ == index)
                return view;
        return nullptr;
    };
    clickView(button("appearance.palette", 3));
    EXPECT_EQ(str(find("ui.local-data.ui-color-scheme")->getAttrString("palette-name")), "Blue");
    for (CObject* root : {find("ui.main-window"), static_cast<CObject*>(window)})
        EXPECT_EQ(str(root->getAttrString("palette")), "Blue") << str(root->fullName);
    clickView(button("appearance.scale", 2));
    EXPECT_DOUBLE_EQ(find("ui.local-data.ui-scale")->getAttrDouble("scale"), 1.25);
    for (const std::string& line : log.lines())
        ADD_FAILURE() << line;
}

// The global settings window: each checkbox flips its maker-wide setting (the
// anti-denormal one its parameter), and "Reset to defaults" brings every
// setting back.
TEST_F(SecondaryWindows, GlobalSettingsCheckboxesFlipTheirSettingsAndResetRestoresThem)
{
    LogCapture log;
    ASSERT_TRUE(openSized()); // the whole editor, as a host sizes it from effEditGetRect
    idleFor(300);
    CView* settingsWindow = openFrom(find("ui.main-window.settings"));
    ASSERT_NE(settingsWindow, nullptr);
    CObject* opener = below(settingsWindow, "more.global-settings");
    CView* window = openFrom(opener);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(str(window->getAttrString("window-position-id")), "global-settings");
    for (const char* slider : {"mouse-wheel", "shift-key", "drag"})
        EXPECT_NE(dynamic_cast<CView*>(below(window, std::string("mouse.") + slider + "-track." + slider)), nullptr) << slider;

    const struct {
        const char* box;
        const char* setting;
    } rows[] = {{"radial-knob", "radial-knob-mode"}, {"knob-labels", "show-knob-labels"},
                {"keyboard", "show-virtual-keyboard"}, {"tablet", "tablet-mode"},
                {"winpos", "winpos-store"},        {"host-idle", "builtin-refresh"},
                {"flat-panels", "ui-flat-panels"}, {"shadows", "ui-shadows"},
                {"spotlight", "ui-spotlight"},     {"textures", "ui-textures"},
                {"crosshair", "cs-crosshair"}};
    const auto value = [&](const char* setting) {
        return find(std::string("ui.global-data.") + setting)->getAttrBool(setting);
    };
    for (const auto& row : rows) {
        CObject* shared = find(std::string("ui.global-data.") + row.setting);
        ASSERT_NE(shared, nullptr) << row.setting;
        const bool before = value(row.setting);
        EXPECT_EQ(before, shared->getAttrBool("def-value")) << row.setting;
        clickView(dynamic_cast<CView*>(below(window, std::string("options.") + row.box)));
        EXPECT_EQ(value(row.setting), !before) << row.setting;
    }
    auto* denorm = dynamic_cast<CView*>(below(window, "options.denorm"));
    ASSERT_NE(denorm, nullptr);
    const bool denormBefore = denorm->getAttrBool("is-active");
    clickView(denorm);
    EXPECT_EQ(denorm->getAttrBool("is-active"), !denormBefore);

    clickView(dynamic_cast<CView*>(below(window, "reset")));
    for (const auto& row : rows)
        EXPECT_EQ(value(row.setting), find(std::string("ui.global-data.") + row.setting)->getAttrBool("def-value"))
            << row.setting;
    EXPECT_EQ(denorm->getAttrBool("is-active"), denormBefore);
    for (const std::string& line : log.lines())
        ADD_FAILURE() << line;
}

// Each of the editor's X11 windows carries its title for the window
// manager's list, in WM_NAME and, in UTF-8, in _NET_WM_NAME: the editor's own
// window the product's name, each secondary window the title its caption shows.
TEST_F(SecondaryWindows, EachWindowCarriesItsTitle)
{
    ASSERT_TRUE(openSized());
    idleFor(300);
    const auto names = [this](Window window) {
        std::vector<std::string> out;
        XTextProperty property{};
        char** list = nullptr;
        int count = 0;
        if (XGetWMName(user, window, &property) && property.value != nullptr) {
            if (Xutf8TextPropertyToTextList(user, &property, &list, &count) >= Success && count == 1)
                out.emplace_back(list[0]);
            if (list != nullptr)
                XFreeStringList(list);
            XFree(property.value);
        }
        Atom type = 0;
        int format = 0;
        unsigned long length = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(user, window, XInternAtom(user, "_NET_WM_NAME", False), 0, 256, False,
                               XInternAtom(user, "UTF8_STRING", False), &type, &format, &length, &after,
                               &data) == Success &&
            data != nullptr)
            out.emplace_back(reinterpret_cast<const char*>(data), length);
        if (data != nullptr)
            XFree(data);
        return out;
    };
    EXPECT_EQ(names(editorWindow()), (std::vector<std::string>{"Miravel", "Miravel"}));
    const struct {
        const char* opener;
        const char* title;
    } rows[] = {{"ui.main-window.presets", "Preset Manager - Tarvelo Miravel"},
                {"ui.main-window.settings", "Miravel Settings"}};
    for (const auto& row : rows) {
        CView* window = openFrom(find(row.opener));
        ASSERT_NE(window, nullptr) << row.opener;
        EXPECT_EQ(str(window->getAttrString("title")), row.title) << "the caption's title";
        auto* renderer = dynamic_cast<CWindowRenderer*>(below(window, "window-renderer"));
        ASSERT_NE(renderer, nullptr);
        const auto xid = static_cast<Window>(CNativeWindow::systemHandle(renderer->hwnd));
        EXPECT_EQ(names(xid), (std::vector<std::string>{row.title, row.title})) << row.opener;
    }
}

// The preset manager: a preset picked in the list and activated sets the
// plug-in's parameters to it.
TEST_F(SecondaryWindows, PresetManagerActivatesThePickedPreset)
{
    LogCapture log;
    ASSERT_TRUE(openSized()); // the whole editor, as a host sizes it from effEditGetRect
    idleFor(300);
    CView* window = openFrom(find("ui.main-window.presets"));
    ASSERT_NE(window, nullptr);
    std::vector<float> before;
    for (int32 i = 0; i < effect->numParams; ++i)
        before.push_back(effect->getParameter(effect, i));
    auto* list = dynamic_cast<CView*>(below(window, "c.presets.frame.list"));
    ASSERT_NE(list, nullptr);
    clickView(list, 40, 2 + 18 + 9); // the second line: "Vocal Space"
    clickView(dynamic_cast<CView*>(below(window, "c.presets.buttons.activate")));
    idleFor(300);
    std::vector<float> after;
    for (int32 i = 0; i < effect->numParams; ++i)
        after.push_back(effect->getParameter(effect, i));
    EXPECT_NE(after, before);
    for (const std::string& line : log.lines())
        ADD_FAILURE() << line;
}

} // namespace
} // namespace drl
