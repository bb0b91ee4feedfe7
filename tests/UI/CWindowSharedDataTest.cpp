/*
 * Tests that CWindowSharedData keeps registered windows by full name and resolves them again
 * through getters, findWindow and findViewAtPoint. SetUp builds "ui" and a window-shared-data
 * child under it. addWindow then builds a test window with the given geometry and z-order, gives
 * it "view" and "root-view" children and registers it. Each hit test a window answers is written
 * to the journal, so a case can check which window was asked and with which window-local point.
 * Names stored in the shared data are resolved on every read, so a destroyed or non-window object
 * yields null.
 */
#include "UI/CWindowSharedData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/ObjectTestSupport.h"

namespace drl {
namespace {

using namespace test;
using Strings = std::vector<std::string>;

// The cast truncates toward zero, so a point of 50.0 is written as "50" in the journal.
std::string number(double value)
{
    return std::to_string(static_cast<int>(value));
}

// A window renderer as the shared data sees one: a screen rectangle, an inner
// border, a place in the z-order (larger is higher) and a child "view" that
// its hit test returns after noting the window point.
class CSharedDataWindow : public CObject, public CInstanceWindow {
public:
    CObject* getRootView() override { return findObject(".root-view"); }
    CErrorList* updateActualPosition() override { return nullptr; }
    void getActualPosition(double& x, double& y) override
    {
        x = left;
        y = top;
    }
    void getWindowSize(double& w, double& h) override
    {
        w = width;
        h = height;
    }
    void getInnerBorder(double& b, double& l, double& r, double& t) override { b = l = r = t = border; }
    // This window is below other when other's z is greater. For main at z 0 and popup at z 2, main
    // is below popup.
    bool isBelowInZOrder(CInstanceWindow* other) override { return dynamic_cast<CSharedDataWindow*>(other)->z > z; }
    CObject* viewAt(double x, double y, bool hintOnly) override
    {
        // The entry is the window's label, the window-local point and " hint" when hintOnly is
        // set, for example "ui.popup 50,50 hint". The cases compare these texts exactly.
        journal().push_back(objectLabel(*this) + " " + number(x) + "," + number(y) + (hintOnly ? " hint" : ""));
        return findObject(".view");
    }

    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
    double border = 0.0;
    int z = 0;
};

class WindowSharedData : public TreeTest<CObject, ObjectTest> {
protected:
    static void SetUpTestSuite()
    {
        ensureRegistry();
        // The class is registered once for the whole suite, so every addWindow can build
        // "test:window" objects by that type name.
        registerTestClass<CSharedDataWindow>("test:window");
    }

    void SetUp() override
    {
        ObjectTest::SetUp();
        root = newRoot<CObject>();
        ui = build(root, "core:object", "ui");
        data = dynamic_cast<CWindowSharedData*>(build(ui, "ui:window-shared-data", "window-shared-data"));
        ASSERT_NE(data, nullptr);
    }

    CSharedDataWindow* addWindow(const char* name, double left, double top, double width, double height, double border, int z)
    {
        // The geometry and z are set before buildAdded, so the window is complete before it is
        // registered.
        auto* window = dynamic_cast<CSharedDataWindow*>(add(ui, "test:window", name));
        window->left = left;
        window->top = top;
        window->width = width;
        window->height = height;
        window->border = border;
        window->z = z;
        EXPECT_EQ(buildAdded(window), nullptr);
        // viewAt and getRootView look up these two children by relative name, so both must exist
        // before any hit test or popup-root lookup.
        build(window, "core:object", "view");
        build(window, "core:object", "root-view");
        EXPECT_EQ(data->registerWindow(window), nullptr);
        return window;
    }

    Strings windowNames() const
    {
        Strings names;
        // windowList holds full names such as "ui.main", and the cases expect them in registration
        // order.
        for (const CDualString* name : data->windowList)
            names.push_back(str(*name));
        return names;
    }

    CObject* ui = nullptr;
    CWindowSharedData* data = nullptr;
};

TEST_F(WindowSharedData, StartsEmptyAndReadsShowHints)
{
    EXPECT_TRUE(data->isShowHints);
    EXPECT_EQ(data->capturedButton, 63);
    EXPECT_TRUE(data->windowList.isEmpty());
    EXPECT_TRUE(data->mainWindowName.isEmpty());
    const CHIDInfo& hid = data->hidInfo;
    EXPECT_EQ(hid.x, 0.0);
    EXPECT_EQ(hid.y, 0.0);
    EXPECT_TRUE(hid.isCursorShown);
    EXPECT_FALSE(hid.isAlt || hid.isCtrl || hid.isShift || hid.isButtonL || hid.isButtonR);
    // initChilds bound the closer and the opener as required targets.
    EXPECT_EQ(str(data->windowCloser.fullName), "ui.window-shared-data.window-closer");
    EXPECT_EQ(str(data->windowOpener.fullName), "ui.window-shared-data.window-opener");
    EXPECT_TRUE(data->windowCloser.isRequired && data->windowOpener.isRequired);

    // Only "true" and "1" turn the flag on in these cases, and an unrecognised text such as
    // "maybe" reads as false.
    const std::pair<const char*, bool> cases[] = {{"true", true}, {"false", false}, {"maybe", false}, {"1", true}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        auto* other = buildFromDocument<CWindowSharedData>(ui, "ui:window-shared-data", "other", {{"is-show-hints", text}});
        EXPECT_EQ(other->isShowHints, expected);
        // Each "other" is destroyed before the next case builds one under the same name.
        CObject::destroyTree(other);
    }
}

TEST_F(WindowSharedData, WindowsAreKeptByNameAndFailToResolveOnceClosed)
{
    CSharedDataWindow* main = addWindow("main", 0, 0, 10, 10, 0, 0);
    CSharedDataWindow* popup = addWindow("popup", 0, 0, 10, 10, 0, 1);
    CObject* plain = build(ui, "core:object", "plain");
    EXPECT_EQ(windowNames(), (Strings{"ui.main", "ui.popup"}));

    data->setMainWindow(main);
    // setPopup stores both the popup window and the name of the object that opened it, here
    // "ui.plain".
    data->setPopup(plain, popup);
    data->setKeyFocusWindow(popup);
    EXPECT_EQ(data->getMainWindow(), static_cast<CInstanceWindow*>(main));
    EXPECT_EQ(data->getPopupWindow(), static_cast<CInstanceWindow*>(popup));
    EXPECT_EQ(data->getKeyFocusWindow(), static_cast<CInstanceWindow*>(popup));
    // The popup root view is reached through the popup window's getRootView, which finds its
    // ".root-view" child.
    EXPECT_EQ(data->getPopupRootView(), root->findObject("ui.popup.root-view"));
    EXPECT_EQ(str(data->popupOpenerName), "ui.plain");

    // The mouse routing's pressed and intercepting views, by name; null empties them.
    data->setPressedView(plain);
    data->setInterceptView(main);
    EXPECT_EQ(str(data->pressedViewName), "ui.plain");
    EXPECT_EQ(str(data->interceptViewName), "ui.main");
    data->setPressedView(nullptr);
    data->setInterceptView(nullptr);
    EXPECT_TRUE(data->pressedViewName.isEmpty());
    EXPECT_TRUE(data->interceptViewName.isEmpty());

    // An object that is no window does not resolve as one.
    data->setKeyFocusWindow(plain);
    // The name "ui.plain" is stored, but it fails the window type check when resolved, so the
    // getter returns null.
    EXPECT_EQ(data->getKeyFocusWindow(), nullptr);
    data->setKeyFocusWindow(nullptr);
    EXPECT_TRUE(data->keyFocusWindowName.isEmpty());

    EXPECT_EQ(data->unregisterWindow(popup), nullptr);
    // After unregistering and destroying the popup, its name no longer yields a window, so both
    // popup getters return null.
    CObject::destroyTree(popup);
    EXPECT_EQ(windowNames(), Strings{"ui.main"});
    EXPECT_EQ(data->getPopupWindow(), nullptr);
    EXPECT_EQ(data->getPopupRootView(), nullptr);

    // Unregistering an unknown window changes nothing; the main window's own
    // unregistration clears the main window.
    EXPECT_EQ(data->unregisterWindow(plain), nullptr);
    EXPECT_EQ(str(data->mainWindowName), "ui.main");
    EXPECT_EQ(data->unregisterWindow(main), nullptr);
    EXPECT_TRUE(data->windowList.isEmpty());
    EXPECT_TRUE(data->mainWindowName.isEmpty());
}

TEST_F(WindowSharedData, FindWindowChecksThatTheObjectIsAWindow)
{
    CSharedDataWindow* main = addWindow("main", 0, 0, 10, 10, 0, 0);
    build(ui, "core:object", "plain");
    CInstanceWindow* found = nullptr;
    // On success the returned error list is null and the out pointer is set.
    EXPECT_EQ(data->findWindow(found, "ui.main"), nullptr);
    EXPECT_EQ(found, static_cast<CInstanceWindow*>(main));

    const std::pair<const char*, const char*> failures[] = {
        {"ui.nothing", "Unable to find object 'ui.nothing' ('ui.nothing')"},
        {"ui.plain", "Incompatible type of object 'ui.plain' ('ui.plain')"},
    };
    for (const auto& [path, text] : failures) {
        SCOPED_TRACE(path);
        // A failure also resets found to null, even though the previous lookup had set it to main.
        EXPECT_EQ(message(data->findWindow(found, path)), text);
        EXPECT_EQ(found, nullptr);
    }
}

TEST_F(WindowSharedData, FindViewAtPointTakesTheTopWindowInsideItsBorder)
{
    // Main's inner area is strictly between 100+4=104 and 100+400-4=496 horizontally. So x 105
    // hits at window point 5, while x 103 and x 496 miss.
    CSharedDataWindow* main = addWindow("main", 100, 100, 400, 300, 4, 0);
    CSharedDataWindow* popup = addWindow("popup", 200, 150, 100, 100, 0, 2);
    addWindow("back", 100, 100, 400, 300, 0, -1);
    // Closed is registered at z 5 over every case point and then destroyed without unregistering.
    // No case reaching it shows that a name which no longer resolves is skipped.
    CSharedDataWindow* closed = addWindow("closed", 0, 0, 1000, 1000, 0, 5);
    CObject::destroyTree(closed);

    struct Case {
        const char* label;
        double x;
        double y;
        bool hintOnly;
        bool popupBlocked;
        CSharedDataWindow* window;
        const char* hit;
    };
    // At 103,200 main (z 0) is chosen over back (z -1) and its border then rejects the point, with
    // no fall-through to back. Likewise popup's first pixel 200,150 gives null although main
    // contains it. A blocked popup is passed over, so main answers at 150,100.
    const Case cases[] = {
        {"main only", 150, 120, false, false, main, "ui.main 50,20"},
        {"popup above main", 250, 200, true, false, popup, "ui.popup 50,50 hint"},
        {"popup blocked", 250, 200, false, true, main, "ui.main 150,100"},
        {"popup's first pixel", 200, 150, false, false, nullptr, nullptr},
        {"main's border", 103, 200, false, false, nullptr, nullptr},
        {"inside main's border", 105, 200, false, false, main, "ui.main 5,100"},
        {"main's right edge", 496, 200, false, false, nullptr, nullptr},
        {"outside every window", 600, 50, false, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        journal().clear();
        // The flag is written in every case, so a blocked popup from one case never carries over
        // into the next.
        ASSERT_EQ(popup->setAttr("is-blocked", static_cast<std::int32_t>(c.popupBlocked), true), nullptr);
        CObject* view = data->findViewAtPoint(c.x, c.y, c.hintOnly);
        EXPECT_EQ(view, c.window != nullptr ? c.window->findObject(".view") : nullptr);
        EXPECT_EQ(journal(), c.hit != nullptr ? Strings{c.hit} : Strings{});
    }
}

} // namespace
} // namespace drl
