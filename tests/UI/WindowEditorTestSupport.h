#pragma once
// Fixtures of the window tests on the headless back-end, and the test
// editor: the document WindowEditorTest.xml
// loaded on the headless back-end with the virtual clock, so that its main
// window opens as it would in a stand-alone editor (or, with a host window,
// inside it), and helpers to open the document's secondary window and popup
// through the window opener.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Core/CTimer.h"
#include "Platform/CClock.h"
#include "Platform/CHeadlessScreen.h"
#include "Platform/CMessagePump.h"
#include "Platform/CNativeWindow.h"
#include "UI/CTextView.h"
#include "UI/CWindowClass.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/UIClock.h"
#include "UI/ViewTestSupport.h"

namespace drl::test {

// A text view that records its "auto-click", "focus" and "blur" events.
class CRecordingTextView : public CTextView {
public:
    CErrorList* onAutoClick(CAttrMap& params) override
    {
        clicks.push_back({params.at("x").getReal(-1.0), params.at("y").getReal(-1.0)});
        return nullptr;
    }
    CErrorList* onFocus(CAttrMap& params) override
    {
        focusTabs.push_back(params.at("is-tab").getInt(-1));
        return onFocusChange ? onFocusChange() : nullptr;
    }
    CErrorList* onBlur() override
    {
        ++blurs;
        return nullptr;
    }
    // Key codes delivered: presses as they are, releases negated; and the
    // codes of the presses marked as typed characters.
    CErrorList* onKeyPress(CAttrMap& params) override
    {
        keys.push_back(params.at("keycode").getInt(0));
        if (params.at("is-character").getBool(false))
            characters.push_back(params.at("keycode").getInt(0));
        return isPassingKeys ? CTextView::onKeyPress(params) : nullptr;
    }
    CErrorList* onKeyRelease(CAttrMap& params) override
    {
        keys.push_back(-params.at("keycode").getInt(0));
        return nullptr;
    }

    // Presses also go on to the text view's own handling (its text engine).
    bool isPassingKeys = false;

    struct Click {
        double x, y;
        bool operator==(const Click&) const = default;
    };
    std::vector<Click> clicks;
    std::vector<int> focusTabs;
    int blurs = 0;
    std::vector<int> keys;
    std::vector<int> characters;
    // Run inside "focus" when set.
    std::function<CErrorList*()> onFocusChange;
};

// View tests on the headless back-end with the virtual clock.
class HeadlessWindowTest : public ViewTreeTest {
protected:
    static void SetUpTestSuite()
    {
        ViewTreeTest::SetUpTestSuite();
        CErrorList* errors = timerWindowClass.init(testClassPrefix());
        ASSERT_EQ(errors, nullptr) << message(errors);
        CNativeWindow::setHeadless(true);
    }
    static void TearDownTestSuite()
    {
        CNativeWindow::setHeadless(false);
        ViewTreeTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        ViewTreeTest::SetUp();
        if (IsSkipped())
            return;
        CHeadlessScreen::reset();
        CClock::setVirtual(true, 10000);
        resetUIClock();
    }
    void TearDown() override
    {
        CClock::setVirtual(false);
        uiClock = 0.0;
        ViewTreeTest::TearDown();
        // A stand-alone main window that closed asked the thread's message
        // loop to end; the test thread has none, and on Windows the request
        // would end the next one (a modal dialog's) at once.
        int exitCode = 0;
        while (CMessagePump::takeQuit(exitCode)) {
        }
    }
};

class WindowEditorTest : public HeadlessWindowTest {
protected:
    static void SetUpTestSuite()
    {
        HeadlessWindowTest::SetUpTestSuite();
        registerOnce<CRecordingTextView>("test:text-view");
    }

    // The document is loaded by each test (load).
    void SetUp() override
    {
        HeadlessWindowTest::SetUp();
        if (IsSkipped())
            return;
        CObject::destroyTree(root);
        root = nullptr;
    }
    void TearDown() override
    {
        if (root != nullptr)
            CObject::destroyTree(root);
        root = nullptr;
        pump();
        if (host != nullptr)
            CNativeWindow::destroy(host);
        CHeadlessScreen::reset();
        HeadlessWindowTest::TearDown();
    }

    // A window that stands for the host's; null when none can be made.
    CWindowHandle makeHost(CNativeRect bounds = {50, 40, 650, 440})
    {
        if (host == nullptr) {
            CNativeWindowParams params;
            params.className = CWindowClass::uiClassName();
            params.bounds = bounds;
            std::uint32_t code = 0;
            host = CNativeWindow::create(params, code);
            if (host != nullptr)
                CNativeWindow::show(host, CNativeWindow::Show::noActivate);
        }
        return host;
    }

    // Loads the editor; with hosted, inside the window of makeHost.
    void load(bool hosted = false)
    {
        root = newRoot<CObject>();
        if (hosted) {
            ASSERT_NE(makeHost(), nullptr);
            const double handle = static_cast<double>(CNativeWindow::systemHandle(host));
            ASSERT_EQ(root->setAttr("ParentWindow", handle, true), nullptr);
        }
        CErrorList* errors = root->loadFromResource("WindowEditorTest.xml", false);
        ASSERT_EQ(errors, nullptr) << message(errors);
        mainWindow = renderer("ui.main.renderer");
        ASSERT_NE(mainWindow, nullptr);
    }

    CWindowRenderer* renderer(const std::string& path) const
    {
        return dynamic_cast<CWindowRenderer*>(root->findObject(path.c_str()));
    }
    CWindowSharedData* shared() const
    {
        return dynamic_cast<CWindowSharedData*>(root->findObject("ui.window-shared-data"));
    }
    CView* editorView(const char* path) const { return dynamic_cast<CView*>(root->findObject(path)); }

    // Opens the template as a window named name from the opener view, with
    // the attributes as overrides of its root view; its renderer, or null.
    CWindowRenderer* openFromOpener(const char* templateTag, const char* name, const AttrTexts& attrs,
                                    CErrorList** errors = nullptr)
    {
        CAttrMap overrides;
        for (const auto& [key, value] : attrs)
            overrides.at(key).setFromText(value);
        CErrorList* failure =
            shared()->openWindow("ui.main.opener", templateTag, name, overrides, emptyString, false);
        if (errors != nullptr)
            *errors = failure;
        else
            EXPECT_EQ(failure, nullptr) << message(failure);
        return renderer(std::string("ui.main.opener.") + name + ".renderer");
    }

    static CNativeRect screenRect(CWindowRenderer* r)
    {
        CNativeRect rect;
        EXPECT_TRUE(r != nullptr && CNativeWindow::screenRect(r->hwnd, rect));
        return rect;
    }
    // Moves the window by setting its "x" and "y" (the handler runs) and
    // reads its position back, as a drag of the window does.
    static void moveTo(CWindowRenderer* r, double x, double y)
    {
        ASSERT_EQ(r->setAttr("x", x, false), nullptr);
        ASSERT_EQ(r->setAttr("y", y, true), nullptr);
        ASSERT_EQ(r->updateActualPosition(), nullptr);
    }

    CWindowRenderer* mainWindow = nullptr;
    CWindowHandle host = nullptr;
};

} // namespace drl::test
