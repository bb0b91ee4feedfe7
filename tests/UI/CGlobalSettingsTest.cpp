// The global settings (factors of the precision settings, the flags, the
// link to the maker-wide store) and the style (the nine published values of
// the four look switches, the redraw of every window).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "Core/CApplicationData.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CSharedAttribute.h"
#include "Support/TestStoreFolders.h"
#include "UI/CGlobalSettings.h"
#include "UI/CStyle.h"
#include "UI/CView.h"
#include "UI/CViewCommand.h"
#include "UI/CWindowSharedData.h"
#include "UI/ViewTestSupport.h"

namespace drl {
namespace {

using namespace test;

DRL_TEST_STORE_FOLDERS();

class GlobalSettings : public BridgedTreeTest {
protected:
    void SetUp() override
    {
        BridgedTreeTest::SetUp();
        makeRootAndBridge();
    }
    CGlobalSettings* settings(const AttrTexts& attrs)
    {
        return buildFromDocument<CGlobalSettings>(ui, "ui:global-settings", "global-settings", attrs);
    }
};

TEST_F(GlobalSettings, PrecisionFactors)
{
    // x, then the factors to six significant digits.
    const struct {
        const char* text;
        double drag, wheel, fine;
    } cases[] = {
        {"0", 0.05, 0.2, 0.666667},
        {"0.5", 0.00707107, 0.0316228, 0.258199},
        {"0.8", 0.00218672, 0.0104564, 0.146144},
        {"1", 0.001, 0.005, 0.1},
        {"abc", 0.05, 0.2, 0.666667}, // not a number: x = 0
        {"-1", 2.5, 8.0, 6.666666666666667 / 1.5},
    };
    for (const auto& c : cases) {
        CGlobalSettings* object = settings(
            {{"drag-precision", c.text}, {"mouse-wheel-precision", c.text}, {"shift-key-precision", c.text}});
        const double x = std::strtod(c.text, nullptr); // "abc" reads 0
        EXPECT_NEAR(object->dragFactor, c.drag, c.drag * 5e-6) << c.text;
        EXPECT_NEAR(object->wheelFactor, c.wheel, c.wheel * 5e-6) << c.text;
        EXPECT_NEAR(object->fineFactor, c.fine, c.fine * 5e-6) << c.text;
        // The same expressions, to the last bit.
        EXPECT_EQ(object->dragFactor, std::exp(std::log(0.02) * x + std::log(0.05))) << c.text;
        EXPECT_EQ(object->wheelFactor, std::exp(std::log(0.024999999999999998) * x + std::log(0.2))) << c.text;
        EXPECT_EQ(object->fineFactor, 1.0 / std::exp(std::log(6.666666666666667) * x + std::log(1.5))) << c.text;
        CObject::destroyTree(object);
    }
}

TEST_F(GlobalSettings, FlagsAndStartValues)
{
    CGlobalSettings* bare = settings({});
    EXPECT_EQ(bare->dragFactor, 0.0);
    EXPECT_EQ(bare->wheelFactor, 0.0);
    EXPECT_EQ(bare->fineFactor, 0.0);
    EXPECT_TRUE(bare->isShowKnobLabels);
    EXPECT_TRUE(bare->isShowVirtualKeyboard);
    EXPECT_FALSE(bare->isBuiltinRefresh || bare->isRadialKnobMode || bare->isTabletMode);
    EXPECT_EQ(bare->oversamplingLevel, 0);
    CObject::destroyTree(bare);

    CGlobalSettings* set = settings({{"builtin-refresh", "true"},
                                     {"radial-knob-mode", "true"},
                                     {"show-knob-labels", "false"},
                                     {"show-virtual-keyboard", "maybe"},
                                     {"tablet-mode", "true"},
                                     {"oversampling-level", "3"}});
    EXPECT_TRUE(set->isBuiltinRefresh && set->isRadialKnobMode && set->isTabletMode);
    EXPECT_FALSE(set->isShowKnobLabels);
    EXPECT_FALSE(set->isShowVirtualKeyboard); // not a bool: false
    EXPECT_EQ(set->oversamplingLevel, 3);
    EXPECT_EQ(set->dragFactor, 0.0);
}

// A settings object linked to a shared attribute of a temporary maker store.
class GlobalSettingsStore : public BridgedTreeTest {
protected:
    void SetUp() override
    {
        if (!storesAreDisposable())
            GTEST_SKIP() << "the settings stores would write to the real user folder";
        BridgedTreeTest::SetUp();
        std::error_code ignored;
        std::filesystem::remove(valueFile(key, true), ignored);
        // The store keeps the keys and values it learnt for the life of the
        // process: store the start value before the blocks in use are counted.
        makeRootAndBridge();
        EXPECT_EQ(makeShared()->storeValue("0.8"), nullptr);
        pump();
        CObject::destroyTree(root);
        pump();
        blocksBefore = totalBlocksInUse();
        makeRootAndBridge();
    }
    CSharedAttribute* makeShared()
    {
        CObject* folder = build(ui, "core:object", "global-data");
        return buildFromDocument<CSharedAttribute>(
            folder, "core:shared-attribute", "drag-precision",
            {{"attribute", "drag-precision"}, {"data-name", key}, {"def-value", "0"}, {"is-global", "true"}});
    }
    static constexpr const char* key = "test-gs-drag-precision";
};

TEST_F(GlobalSettingsStore, FollowsTheMakerStore)
{
    CSharedAttribute* shared = makeShared();
    auto* object = buildFromDocument<CGlobalSettings>(
        ui, "ui:global-settings", "global-settings", {{"drag-precision", "{*/ui.global-data.drag-precision drag-precision}"}});
    EXPECT_NEAR(object->dragFactor, 0.00218672, 1e-8);
    EXPECT_EQ(shared->storeValue("1"), nullptr);
    pump();
    EXPECT_DOUBLE_EQ(object->dragFactor, 0.001);
    EXPECT_TRUE(std::filesystem::exists(valueFile(key, true)));
}

// A view base of a class of its own, which is no CView (and lays nothing out).
class CBareViewBase : public CViewBase {
public:
    CErrorList* updateViewArea() override { return nullptr; }
};

// A reset command stores its setting's default whatever the class of the view
// base it runs on. A view base that is no view has no window to show a failed
// store in: the command returns the failure, and the value in force stays.
TEST_F(GlobalSettingsStore, AResetCommandOfAnyViewBaseStoresTheDefault)
{
    const std::int64_t before = totalBlocksInUse();
    registerOnce<CBareViewBase>("test:bare-view-base");
    blocksBefore += totalBlocksInUse() - before;
    CSharedAttribute* shared = makeShared();
    auto* base = buildFromDocument<CBareViewBase>(ui, "test:bare-view-base", "bare", {{"is-root-view", "true"}});
    ASSERT_NE(base, nullptr);
    // Bound by hand: a document binds commands to views only.
    auto* command = dynamic_cast<CViewCommand*>(add(base, "ui:view-command", "reset"));
    ASSERT_NE(command, nullptr);
    ASSERT_EQ(command->setAttribute("reset-shared-attr", "ui.global-data.drag-precision", false), nullptr);
    base->bindCommand(CDualString("mouse-release"), command);
    const auto value = [shared] { return str(shared->getAttrString("drag-precision")); };
    ASSERT_EQ(value(), "0.8");
    {
        // The stores keep the key it writes to settle them for the process's life.
        const std::int64_t beforeSettling = totalBlocksInUse();
        UnwritableStoreFolders unwritable;
        blocksBefore += totalBlocksInUse() - beforeSettling;
        EXPECT_NE(firstMessage(base->runCommand(CDualString("mouse-release"), nullptr)), "") << "no failure";
        pump();
        EXPECT_EQ(value(), "0.8");
    }
    EXPECT_EQ(firstMessage(base->runCommand(CDualString("mouse-release"), nullptr)), "");
    pump();
    EXPECT_EQ(value(), "0");
    // Stored: the store's file, read afresh, holds the default's text.
    const auto bytesOf = [](const CByteBlock& block) {
        return std::string(reinterpret_cast<const char*>(block.data()), static_cast<std::size_t>(block.size()));
    };
    CByteBlock stored, expected;
    ASSERT_EQ(firstMessage(globalData.readValue(CDualString(key), stored, CApplicationData::typeString, true)), "");
    CMemoryWriteBuffer text(16);
    ASSERT_EQ(firstMessage(text.writeString("0")), "");
    ASSERT_EQ(firstMessage(text.takeData(expected, false)), "");
    EXPECT_EQ(bytesOf(stored), bytesOf(expected));
    base->unbindCommand(CDualString("mouse-release"), command);
}

// --- Style ---------------------------------------------------------------------

struct StyleRow {
    const char *flat, *shadows, *spotlight, *textures;
    const char* buttonImageSet;
    bool lightHidden, shadowHidden;
    const char* spread;
    double gradientOpacity, scrollerShadowOpacity, textureOpacity;
    const char *panel, *panelGradient;
};

class Style : public ViewTreeTest {
protected:
    void SetUp() override
    {
        // ViewTest.xml: "ui" (event bridge) > "window-shared-data", root views.
        ViewTreeTest::SetUp();
        ui = root->findObject("ui");
        shared = dynamic_cast<CWindowSharedData*>(root->findObject("ui.window-shared-data"));
        for (const char* name : {"main", "popup", "doomed"}) {
            auto* view = buildFromDocument<CView>(ui, "ui:view", name, {{"is-root-view", "true"}, {"palette", "ViewTest"}});
            views.push_back(view);
            // Listed by name: the style only walks the list (registering runs the
            // modal check, which wants real renderers).
            shared->windowList.append(new CDualString(build(view, "core:object", "renderer")->fullName));
        }
    }
    CStyle* style(const AttrTexts& attrs) { return buildFromDocument<CStyle>(ui, "ui:style", "style", attrs); }
    void clearDirty()
    {
        for (CView* view : views)
            view->isWholeViewDirty = false;
    }
    static void expectRow(CStyle* object, const StyleRow& row)
    {
        const std::string label = std::string(row.flat) + row.shadows + row.spotlight + row.textures;
        EXPECT_EQ(attrText(object, "button-image-set"), row.buttonImageSet) << label;
        EXPECT_EQ(object->getAttrBool("is-global-light-hidden"), row.lightHidden) << label;
        EXPECT_EQ(object->getAttrBool("is-shadow-hidden"), row.shadowHidden) << label;
        EXPECT_EQ(attrText(object, "title-frame-spread"), row.spread) << label;
        EXPECT_DOUBLE_EQ(object->getAttrDouble("overlay-gradient-opacity"), row.gradientOpacity) << label;
        EXPECT_DOUBLE_EQ(object->getAttrDouble("scroller-shadow-opacity"), row.scrollerShadowOpacity) << label;
        EXPECT_DOUBLE_EQ(object->getAttrDouble("overlay-texture-opacity"), row.textureOpacity) << label;
        EXPECT_EQ(attrText(object, "panel-color"), row.panel) << label;
        EXPECT_EQ(attrText(object, "panel-gradient-color"), row.panelGradient) << label;
    }

    CObject* ui = nullptr;
    CWindowSharedData* shared = nullptr;
    std::vector<CView*> views;
};

TEST_F(Style, SwitchesToPublishedValues)
{
    const StyleRow rows[] = {
        {"false", "false", "false", "false", "shared::is.button", true, true, "0", 1.0, 0.0, 0.33, "RealisticPanel",
         "RealisticPanelGradient"},
        {"true", "true", "true", "true", "shared::is.buttonreal", false, false, "1", 0.0, 0.33, 0.5, "Panel",
         "PanelGradient"},
        // The shared defaults.
        {"false", "true", "true", "true", "shared::is.button", false, false, "0", 0.66, 0.33, 1.0, "Panel",
         "PanelGradient"},
        {"true", "false", "true", "false", "shared::is.buttonreal", false, true, "1", 0.0, 0.0, 0.0, "Panel",
         "RealisticPanelGradient"},
        {"false", "true", "false", "false", "shared::is.button", true, false, "0", 1.0, 0.33, 0.33, "RealisticPanel",
         "RealisticPanelGradient"},
        {"false", "false", "false", "true", "shared::is.button", true, true, "0", 1.0, 0.0, 1.0, "Panel",
         "PanelGradient"},
        {"true", "true", "false", "true", "shared::is.buttonreal", true, false, "1", 0.0, 0.33, 0.5, "Panel",
         "PanelGradient"},
        // A switch that is not a bool counts as false.
        {"yes", "true", "true", "true", "shared::is.button", false, false, "0", 0.66, 0.33, 1.0, "Panel",
         "PanelGradient"},
    };
    for (const StyleRow& row : rows) {
        CStyle* object = style({{"ui-flat-panels", row.flat},
                                {"ui-shadows", row.shadows},
                                {"ui-spotlight", row.spotlight},
                                {"ui-textures", row.textures}});
        expectRow(object, row);
        CObject::destroyTree(object);
    }
}

TEST_F(Style, EveryRunRepublishesAndRedrawsEveryWindow)
{
    CStyle* object = style({{"ui-shadows", "true"}, {"ui-spotlight", "true"}, {"ui-textures", "true"}});
    // A view linked to a published value hears each change at once.
    auto* linked = buildFromDocument<CRecorder>(ui, "test:recorder", "linked", {{"a", "{*/ui.style panel-color}"}});
    ASSERT_NE(linked, nullptr);
    CObject::destroyTree(views[2]); // its renderer no longer resolves
    views.pop_back();
    clearDirty();
    journal().clear();
    // Nothing changes, yet all nine are set again and every window redraws.
    ASSERT_EQ(object->setAttribute("ui-shadows", "true", true), nullptr);
    EXPECT_EQ(journal(), (std::vector<std::string>{"ui.linked a=Panel"}));
    for (CView* view : views)
        EXPECT_TRUE(view->isWholeViewDirty) << str(view->fullName);
    clearDirty();
    ASSERT_EQ(object->setAttribute("ui-textures", "false", true), nullptr);
    EXPECT_EQ(attrText(linked, "a"), "RealisticPanel");
    EXPECT_TRUE(views[0]->isWholeViewDirty && views[1]->isWholeViewDirty);
}

TEST_F(Style, MissingSharedDataSkipsTheRedraw)
{
    CObject::destroyTree(shared);
    clearDirty();
    CStyle* object = style({{"ui-flat-panels", "true"}});
    EXPECT_EQ(attrText(object, "button-image-set"), "shared::is.buttonreal");
    EXPECT_EQ(object->applyStyle(), nullptr);
    EXPECT_FALSE(views[0]->isWholeViewDirty);
}

} // namespace
} // namespace drl
