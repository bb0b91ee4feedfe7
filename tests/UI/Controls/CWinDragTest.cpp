// Draggable window roots and the error message window on the headless
// back-end (a 1920 x 1080 screen whose work area ends at y 1040), with the
// test document WinDragTest.xml: drags of a window's root and inner drag
// view by the pointer, and the error window's copy to the clipboard.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Core/CSystem.h"
#include "Platform/CClipboard.h"
#include "Support/DisplayRequired.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/Controls/CWinErrorMessage.h"
#include "UI/WindowEditorTestSupport.h"

namespace drl {
namespace {

using namespace test;

// A window renderer that notes the window position each time its "x"/"y"
// handler runs, and its "constrain-window" events.
class CRecordingRenderer : public CWindowRenderer {
public:
    struct Position {
        double x, y;
        bool operator==(const Position&) const = default;
    };
    CErrorList* attrX(CAttrValue& value) override
    {
        positions.push_back({getAttrDouble("x"), getAttrDouble("y")});
        return CWindowRenderer::attrX(value);
    }
    CErrorList* onConstrainWindow() override
    {
        ++constrains;
        return CWindowRenderer::onConstrainWindow();
    }
    std::vector<Position> positions;
    int constrains = 0;
};

std::ostream& operator<<(std::ostream& out, const CRecordingRenderer::Position& p)
{
    return out << "(" << p.x << ", " << p.y << ")";
}

class WinDrag : public WindowEditorTest {
protected:
    static void SetUpTestSuite()
    {
        WindowEditorTest::SetUpTestSuite();
        registerOnce<CRecordingRenderer>("test:recording-renderer");
    }
    void SetUp() override
    {
        if (!haveTestDocuments())
            FAIL() << "the test documents are missing from this build";
        WindowEditorTest::SetUp();
    }
    // Loads the test document; with hosted, inside the window of makeHost.
    void loadDocument(bool hosted = false)
    {
        root = newRoot<CObject>();
        if (hosted) {
            const double handle = static_cast<double>(CNativeWindow::systemHandle(host));
            ASSERT_EQ(root->setAttr("ParentWindow", handle, true), nullptr);
        }
        CErrorList* errors = root->loadFromResource("WinDragTest.xml", false);
        ASSERT_EQ(errors, nullptr) << message(errors);
        mainWindow = renderer("ui.main.renderer");
        ASSERT_NE(mainWindow, nullptr);
    }

    CRecordingRenderer* recorder(const std::string& path) const
    {
        return dynamic_cast<CRecordingRenderer*>(root->findObject(path.c_str()));
    }
    // The pointer at that screen point, as the window layer records a mouse event.
    void pointerAt(double x, double y) const
    {
        CHIDInfo& hid = shared()->hidInfo;
        hid.x = hid.previousX = x;
        hid.y = hid.previousY = y;
    }
    // A mouse event on the view with the pointer at that screen point.
    CErrorList* mouse(CView* v, const char* event, double x, double y) const
    {
        pointerAt(x, y);
        CAttrMap params;
        params.at("x").setReal(x);
        params.at("y").setReal(y);
        params.at("is-shift").setFromText("false");
        return v->runEvent(event, params);
    }
};

TEST_F(WinDrag, RegistryRowsMakeTheClasses)
{
    loadDocument();
    EXPECT_NE(dynamic_cast<CWinDrag*>(editorView("ui.main")), nullptr);
    openFromOpener("drag-window", "w", {{"window-x", "300"}, {"window-y", "200"}});
    EXPECT_NE(dynamic_cast<CWinDrag*>(editorView("ui.main.opener.w.inner")), nullptr);
    // The main window's root is not draggable: pressing it starts nothing.
    auto* mainRoot = dynamic_cast<CWinDrag*>(editorView("ui.main"));
    EXPECT_FALSE(mainRoot->isDragEnabled);
    ASSERT_EQ(mouse(mainRoot, "mouse-press", 800, 500), nullptr);
    EXPECT_FALSE(mainRoot->isDragging);
}

// Without a window object the press starts no drag and the release runs
// the commands only; the lookup is logged.
TEST_F(WinDrag, RootWithoutAWindowDoesNotDrag)
{
    loadDocument();
    LogCapture log;
    auto* v = dynamic_cast<CWinDrag*>(editorView("ui.orphan"));
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->isDragEnabled);
    ASSERT_EQ(mouse(v, "mouse-press", 10, 10), nullptr);
    EXPECT_FALSE(v->isDragging);
    ASSERT_EQ(mouse(v, "mouse-move", 20, 20), nullptr);
    ASSERT_EQ(mouse(v, "mouse-release", 20, 20), nullptr);
    const Strings lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Target object not found:  (attr: window)");
}

// Each row opens the 200 x 100 window at (300, 200) and runs mouse events on
// its root or its inner drag view; the pointer steps are screen offsets
// from the press at (300, 200). "positions" are the (x, y) the renderer's
// handler saw, in order.
TEST_F(WinDrag, DragTable)
{
    loadDocument();
    using Position = CRecordingRenderer::Position;
    struct Step {
        const char* event;
        double dx, dy;
    };
    struct Row {
        const char* what;
        const char* draggable;
        const char* view;
        const char* actualX; // null: as the window layer keeps it
        std::vector<Step> steps;
        std::vector<std::string> heard;
        std::vector<Position> positions;
        int constrains;
        CNativeRect after;
    };
    const Step press{"mouse-press", 0, 0};
    const Step release{"mouse-release", 37, -12};
    const std::vector<Step> dragAround = {press, {"mouse-move", 20, -5}, {"mouse-move", 37, -12}, release};
    const std::vector<std::string> pressAndRelease = {"ui.on-press hear <absent>", "ui.on-release hear <absent>"};
    const Row rows[] = {
        {"draggable root",
         "true", "", nullptr, dragAround,
         {"ui.on-press hear <absent>", "ui.on-move hear <absent>", "ui.on-move hear <absent>",
          "ui.on-release hear <absent>"},
         {{320, 200}, {320, 195}, {337, 195}, {337, 188}}, 1, {337, 188, 537, 288}},
        {"root not draggable",
         "false", "", nullptr, dragAround, pressAndRelease, {}, 0, {300, 200, 500, 300}},
        {"inner flag of its own has no effect",
         "false", "inner", nullptr, dragAround, pressAndRelease, {}, 0, {300, 200, 500, 300}},
        {"inner drag view moves the window",
         "true", "inner", nullptr, {press, {"mouse-move", 5, 5}},
         {"ui.on-press hear <absent>", "ui.on-move hear <absent>"}, {{305, 200}, {305, 205}}, 0, {305, 205, 505, 305}},
        {"release without a drag still constrains",
         "true", "", nullptr, {release}, {"ui.on-release hear <absent>"}, {}, 1, {300, 200, 500, 300}},
        {"actual-x not a number reads 0",
         "true", "", "abc", {press, {"mouse-move", 10, 0}},
         {"ui.on-press hear <absent>", "ui.on-move hear <absent>"}, {{10, 200}, {10, 200}}, 0, {10, 200, 210, 300}},
        {"dragged off the screen comes back on release",
         "true", "", nullptr, {press, {"mouse-move", -400, 900}, {"mouse-release", -400, 900}},
         {"ui.on-press hear <absent>", "ui.on-move hear <absent>", "ui.on-release hear <absent>"},
         {{-100, 200}, {-100, 1100}, {0, 1100}, {0, 940}}, 1, {0, 940, 200, 1040}},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string name("w");
        name += std::to_string(++n);
        openFromOpener("drag-window", name.c_str(),
                       {{"window-x", "300"}, {"window-y", "200"}, {"is-window-draggable", row.draggable}});
        const std::string windowPath = "ui.main.opener." + name;
        CRecordingRenderer* r = recorder(windowPath + ".renderer");
        ASSERT_NE(r, nullptr);
        pump();
        ASSERT_EQ(screenRect(r), (CNativeRect{300, 200, 500, 300}));
        if (row.actualX != nullptr) {
            ASSERT_EQ(r->setAttribute("actual-x", row.actualX, false), nullptr);
        }
        r->positions.clear();
        journal().clear();
        const std::string viewPath = *row.view ? windowPath + "." + row.view : windowPath;
        CView* v = editorView(viewPath.c_str());
        ASSERT_NE(v, nullptr);
        for (const Step& step : row.steps) {
            CErrorList* errors = mouse(v, step.event, 300 + step.dx, 200 + step.dy);
            ASSERT_EQ(errors, nullptr) << message(errors);
        }
        EXPECT_EQ(journal(), row.heard);
        EXPECT_EQ(r->positions, row.positions);
        EXPECT_EQ(r->constrains, row.constrains);
        EXPECT_EQ(screenRect(r), row.after);
    }
}

// The drag follows the pointer again from a new press, and the release ends it.
TEST_F(WinDrag, SecondDragStartsFromTheWindowsNewPosition)
{
    loadDocument();
    CRecordingRenderer* r = nullptr;
    openFromOpener("drag-window", "w", {{"window-x", "300"}, {"window-y", "200"}});
    r = recorder("ui.main.opener.w.renderer");
    ASSERT_NE(r, nullptr);
    auto* v = dynamic_cast<CWinDrag*>(editorView("ui.main.opener.w"));
    ASSERT_EQ(mouse(v, "mouse-press", 310, 210), nullptr);
    ASSERT_EQ(mouse(v, "mouse-move", 330, 240), nullptr);
    ASSERT_EQ(mouse(v, "mouse-release", 330, 240), nullptr);
    EXPECT_FALSE(v->isDragging);
    ASSERT_EQ(r->updateActualPosition(), nullptr);
    // A move after the release does nothing.
    r->positions.clear();
    ASSERT_EQ(mouse(v, "mouse-move", 500, 500), nullptr);
    EXPECT_TRUE(r->positions.empty());
    ASSERT_EQ(mouse(v, "mouse-press", 500, 500), nullptr);
    ASSERT_EQ(mouse(v, "mouse-move", 490, 505), nullptr);
    EXPECT_EQ(screenRect(r), (CNativeRect{310, 235, 510, 335}));
}

// A drag whose release reaches no view (a cancel), or whose view is disabled
// meanwhile, ends as a release does: the window constrains itself and later
// moves leave it where it is.
TEST_F(WinDrag, ADragWithoutAReleaseEnds)
{
    loadDocument();
    const struct {
        const char* what;
        std::function<CErrorList*(CView*)> end;
    } ends[] = {
        {"cancel", [](CView* v) { return v->runEvent("mouse-cancel"); }},
        {"disabled", [](CView* v) { return v->setDisabled(true); }},
    };
    int n = 0;
    for (const auto& e : ends) {
        SCOPED_TRACE(e.what);
        const std::string name = "w" + std::to_string(++n);
        openFromOpener("drag-window", name.c_str(), {{"window-x", "300"}, {"window-y", "200"}});
        CRecordingRenderer* r = recorder("ui.main.opener." + name + ".renderer");
        ASSERT_NE(r, nullptr);
        auto* v = dynamic_cast<CWinDrag*>(editorView(("ui.main.opener." + name).c_str()));
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(mouse(v, "mouse-press", 310, 210), nullptr);
        ASSERT_EQ(mouse(v, "mouse-move", 330, 240), nullptr);
        ASSERT_EQ(e.end(v), nullptr);
        EXPECT_FALSE(v->isDragging);
        EXPECT_EQ(r->constrains, 1);
        ASSERT_EQ(v->setDisabled(false), nullptr);
        r->positions.clear();
        ASSERT_EQ(mouse(v, "mouse-move", 500, 500), nullptr);
        EXPECT_TRUE(r->positions.empty());
    }
}

// The clipboard's Unicode text; "<none>" when it holds none.
std::u16string clipboardText()
{
    std::u16string text(u"<none>");
    CClipboard::getText([](void* context, const char16_t* units, std::size_t count) {
        static_cast<std::u16string*>(context)->assign(units, count);
    }, &text);
    return text;
}

// The error window opened by the base view's error display, showing the
// formatted message; its copy event puts the message on the clipboard
// exactly as the root holds it, also when the copy button is hidden.
TEST_F(WinDrag, ErrorWindowShowsTheMessageAndCopiesIt)
{
    loadDocument();
    CView* opener = editorView("ui.main.opener");
    CErrorList* errors = addError(nullptr, DRL_HERE, emptyString, "@drlstr_Test_Failure Broken file %1.", "x.cpf");
    ASSERT_TRUE(opener->showErrorMessage(errors, "Load failed", true));
    pump();
    auto* window = dynamic_cast<CWinErrorMessage*>(editorView("ui.main.opener.popup-1"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isDragEnabled);
    EXPECT_NE(recorder("ui.main.opener.popup-1.renderer"), nullptr);
    const std::string message = str(window->getAttrString("title-message"));
    EXPECT_EQ(message, "Broken file x.cpf."); // the first entry, without its line end
    EXPECT_EQ(str(editorView("ui.main.opener.popup-1.message")->getAttrString("title")), message);
    EXPECT_EQ(str(window->getAttrString("title")), "Load failed");
    EXPECT_FALSE(window->getAttrBool("is-copy-to-clipboard-hidden"));

    // The copy button's release runs the event on the window root.
    clipboardSetText(CDualString("before"));
    CView* copy = editorView("ui.main.opener.popup-1.copy");
    ASSERT_EQ(mouse(copy, "mouse-release", 10, 10), nullptr);
    EXPECT_EQ(clipboardText(), unitsOf(window->getAttrString("title-message")));
    const struct {
        const char* what;
        const char* text;
        const char16_t* copied;
    } cases[] = {
        {"line breaks and mark-up unchanged", "One\r\ntwo[BR]three <b>", u"One\r\ntwo[BR]three <b>"},
        {"empty message, empty text", "", u""},
    };
    for (const auto& c : cases) {
        clipboardSetText(CDualString("before"));
        ASSERT_EQ(window->setAttribute("title-message", c.text, false), nullptr);
        ASSERT_EQ(window->runEvent("copy-to-clipboard"), nullptr);
        EXPECT_EQ(clipboardText(), c.copied) << c.what;
    }

    // Without the copy button the event still works.
    ASSERT_EQ(window->runEvent("close-window"), nullptr);
    pump();
    ASSERT_EQ(editorView("ui.main.opener.popup-1"), nullptr);
    ASSERT_TRUE(opener->showErrorMessage(addError(nullptr, DRL_HERE, emptyString, "@drlstr_Test_Other Other."),
                                         emptyString, false));
    pump();
    auto* second = dynamic_cast<CWinErrorMessage*>(editorView("ui.main.opener.popup-2"));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->getAttrBool("is-copy-to-clipboard-hidden"));
    EXPECT_EQ(str(second->getAttrString("title")), "Error occured");
    ASSERT_EQ(second->runEvent("copy-to-clipboard"), nullptr);
    EXPECT_EQ(clipboardText(), u"Other.");
}

// The same drag on the system's windows (X11 on a display, Win32 under
// wine), in the lower right part of the screen and without activation,
// since other window tests share the display: a window dragged partly off
// the screen lies inside the work area after the release.
class RealWinDrag : public WinDrag {
protected:
    static void SetUpTestSuite()
    {
        WinDrag::SetUpTestSuite();
        CNativeWindow::setHeadless(false);
    }
};

TEST_F(RealWinDrag, WindowDraggedOffTheScreenComesBackOnRelease)
{
    if (makeHost({700, 600, 1250, 900}) == nullptr)
        DRL_SKIP_WITHOUT_DISPLAY("no display");
    loadDocument(true);
    CNativeRect work;
    ASSERT_TRUE(CNativeWindow::workArea(CNativeRect{700, 600, 1250, 900}, work));
    const int left = work.right - 250;
    const int top = work.bottom - 150;
    openFromOpener("drag-window", "w", {{"window-x", std::to_string(left).c_str()},
                                        {"window-y", std::to_string(top).c_str()}});
    CRecordingRenderer* r = recorder("ui.main.opener.w.renderer");
    ASSERT_NE(r, nullptr);
    pump();
    ASSERT_EQ(screenRect(r), (CNativeRect{left, top, left + 200, top + 100}));
    auto* v = dynamic_cast<CWinDrag*>(editorView("ui.main.opener.w"));
    ASSERT_EQ(mouse(v, "mouse-press", left + 10, top + 10), nullptr);
    ASSERT_EQ(mouse(v, "mouse-move", left + 210, top + 110), nullptr);
    pump();
    EXPECT_EQ(screenRect(r), (CNativeRect{left + 200, top + 100, left + 400, top + 200})) << "partly off the screen";
    ASSERT_EQ(mouse(v, "mouse-release", left + 210, top + 110), nullptr);
    pump();
    EXPECT_EQ(screenRect(r), (CNativeRect{work.right - 200, work.bottom - 100, work.right, work.bottom}));
}

} // namespace
} // namespace drl
