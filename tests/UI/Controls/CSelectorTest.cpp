// The selector row and the palette and scale selectors: buttons from a count
// or a title list, keys after a separator across rebuilds, the active index,
// the click's "index", and the choices stored in temporary settings stores
// and coming back through the live links. The buttons are plain views made
// from run-time templates of their own tags.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Core/Application.h"
#include "Core/CSharedAttribute.h"
#include "Core/EventTestSupport.h"
#include "Other/CPalette.h"
#include "Support/TestStoreFolders.h"
#include "UI/CValueList.h"
#include "UI/Controls/CSelectorPalette.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Resources/CPaletteObject.h"

namespace drl {
namespace {

using namespace test;

DRL_TEST_STORE_FOLDERS();

constexpr const char* paletteKey = "test-selector-palette";
constexpr const char* scaleKey = "test-selector-scale";
const char* const paletteNames[] = {"Military", "Default", "Red", "Blue", "Green"};

class SelectorTest : public BridgedTreeTest {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp before any tree is built, so a skipped test creates no
        // store and writes no value file.
        if (!storesAreDisposable())
            GTEST_SKIP() << "the settings stores would write to the real user folder";
        BridgedTreeTest::SetUp();
        makePalettes();
        // The removals make each test start from the "def-value" texts rather than from a choice
        // an earlier test stored; a missing file is no error, since the error code is ignored.
        std::error_code ignored;
        std::filesystem::remove(valueFile(paletteKey, false), ignored);
        std::filesystem::remove(valueFile(scaleKey, false), ignored);
        // The store keeps what it learnt for the life of the process: the
        // start values go in before the blocks in use are counted.
        makeTree();
        // Both texts equal the def-values, so the scale row starts with button 1 lit (1.0 against
        // 80%, 100%, 125%) and the palette row with button 0 lit ("Military").
        EXPECT_EQ(colourScheme->storeValue("Military"), nullptr);
        EXPECT_EQ(uiScale->storeValue("1.0"), nullptr);
        pump();
        // The pump before destroying lets the stores finish, and the pump after it lets the
        // deferred deletions run, so blocksBefore counts only what the second tree and the stores
        // keep.
        CObject::destroyTree(root);
        pump();
        blocksBefore = totalBlocksInUse();
        makeTree();
    }

    // The shared palettes, made once per process.
    static void makePalettes()
    {
        // The palettes hang under sharedRootObject, which outlives each test's root, so finding
        // "pal" means an earlier test in this process already made them.
        if (sharedRootObject->findObject("pal") != nullptr)
            return;
        CObject* folder = build(sharedRootObject, "core:object", "pal");
        for (const char* name : paletteNames) {
            // Each palette's "name" equals its object name and it gets a fresh CPalette; the loop
            // order is the row order the palette test relies on, e.g. "Red" at index 2 and "Green"
            // at 4.
            auto* palette = dynamic_cast<CPaletteObject*>(buildFromDocument<CObject>(folder, "palette", name, {{"name", name}}));
            palette->palette = new CPalette();
        }
    }

    void makeTree()
    {
        makeRootAndBridge();
        // These are exactly the four tags that selector() passes as button, event params, param
        // data and view command tags, so each of them resolves to ui as its template.
        for (const char* tag : {"ui:view", "core:object", "ui:param-data", "ui:view-command"})
            ui->templates[CDualString(tag)] = ui;
        build(ui, "ui:window-shared-data", "window-shared-data");
        CObject* local = build(ui, "core:object", "local-data");
        // Each shared attribute ties one attribute to the value stored under its data-name, with
        // def-value as the fallback; the selectors reach them as "ui.local-data.ui-color-scheme"
        // and "ui.local-data.ui-scale".
        colourScheme = buildFromDocument<CSharedAttribute>(
            local, "core:shared-attribute", "ui-color-scheme",
            {{"attribute", "palette-name"}, {"data-name", paletteKey}, {"def-value", "Military"}});
        uiScale = buildFromDocument<CSharedAttribute>(
            local, "core:shared-attribute", "ui-scale", {{"attribute", "scale"}, {"data-name", scaleKey}, {"def-value", "1.0"}});
        // The selectors are built as children of win, next to titles, which is the list the
        // attribute "^titles" names in scaleSelector and the row tests.
        win = buildFromDocument<CView>(ui, "ui:view", "win", {{"is-root-view", "true"}, {"palette", "Military"}});
        titles = buildFromDocument<CValueList>(win, "ui:value-list-manual", "titles", {});
        // These titles read as 0.8, 1.0 and 1.25, so a stored 1.0 lights the middle button
        // ("010").
        setTitles({"80%", "100%", "125%"});
    }

    void setTitles(std::initializer_list<const char*> items) const
    {
        // Clearing first makes the list hold exactly the given items; a selector built later reads
        // them, while one already built sees them only after "values-changed" is sent.
        titles->fullItems.clear();
        for (const char* item : items)
            titles->fullItems.addCopy(CDualString(item));
    }

    template <class T>
    T* selector(const char* tag, const AttrTexts& extra, CErrorList** errors = nullptr, const char* name = "selector")
    {
        // Defaults for every selector: "active-button" -1 starts with no button chosen and each
        // button is 20 wide; the caller's extra attributes are appended after these.
        AttrTexts attrs = {{"button-tag", "ui:view"},         {"run-event-params-tag", "core:object"},
                           {"param-data-tag", "ui:param-data"}, {"view-command-tag", "ui:view-command"},
                           {"active-button", "-1"},           {"button-width", "20"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        return buildFromDocument<T>(win, tag, name, attrs, errors);
    }
    CSelectorScale* scaleSelector(const AttrTexts& extra = {}, const char* name = "selector")
    {
        // "scale" is a live link to the shared attribute's "scale", so a stored value comes back
        // into the selector, while "shared-attribute" names where a click's choice is stored.
        AttrTexts attrs = {{"button-title-list", "^titles"},
                           {"scale", "{*/ui.local-data.ui-scale scale}"},
                           {"shared-attribute", "ui.local-data.ui-scale"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        return selector<CSelectorScale>("ui:selector-scale", attrs, nullptr, name);
    }
    CSelectorPalette* paletteSelector()
    {
        // With "button-count" 0 the row comes from the palettes: five buttons in paletteNames
        // order.
        return selector<CSelectorPalette>("ui:selector-palette",
                                          {{"button-count", "0"},
                                           {"palette-name", "{*/ui.local-data.ui-color-scheme palette-name}"},
                                           {"shared-attribute", "ui.local-data.ui-color-scheme"}});
    }

    // The buttons' "is-active" flags as a string of 0 and 1.
    static std::string activeFlags(CSelector* s)
    {
        // One character per button in row order, e.g. "010" when only the middle of three is
        // active.
        std::string flags;
        for (CObject* button : s->buttons)
            flags += button->getAttrInt("is-active") != 0 ? '1' : '0';
        return flags;
    }
    // A click as the button's view command delivers it.
    static void click(CSelector* s, int index)
    {
        // The button runs its own "mouse-release" command with empty params, so the index must
        // come from the command, not from the caller.
        auto* button = dynamic_cast<CView*>(s->buttons[index]);
        CAttrMap params;
        EXPECT_EQ(button->runCommand(CDualString("mouse-release"), &params), nullptr);
    }
    static CErrorList* released(CSelector* s, const char* index)
    {
        // A null index leaves "index" unset, to test the absent case; otherwise setFromText parses
        // the text, so forms like "0x1" and "#1" reach the selector as it would receive them.
        CAttrMap params;
        if (index != nullptr)
            params.at("index").setFromText(index);
        return s->runEvent("button-released", params);
    }

    CSharedAttribute* colourScheme = nullptr;
    CSharedAttribute* uiScale = nullptr;
    CView* win = nullptr;
    CValueList* titles = nullptr;
};

TEST_F(SelectorTest, RowsFromACountOrATitleList)
{
    // Without a title list "button-count" alone makes the row; every button gets the title "?",
    // the width 20 from selector(), placement "left" and no right click.
    CSelectorScale* counted = selector<CSelectorScale>("ui:selector-scale", {{"button-count", "3"}});
    ASSERT_EQ(counted->buttons.count(), 3);
    for (CObject* button : counted->buttons) {
        EXPECT_EQ(str(button->getAttrString("title")), "?");
        EXPECT_EQ(str(button->getAttrString("real-title")), "?");
        EXPECT_EQ(str(button->getAttrString("width")), "20");
        EXPECT_EQ(button->getAttrInt("is-right-click-allowed"), 0);
        EXPECT_EQ(str(button->getAttrString("placement")), "left");
    }
    // Buttons are named "button" plus their index, so ".button2" finds the third one.
    EXPECT_EQ(counted->findObject(".button2"), counted->buttons[2]);
    ASSERT_EQ(counted->setAttribute("active-button", "1", true), nullptr);
    // A counted row keeps its keys on a rebuild, so index 1 stays active and only the middle flag
    // is set.
    ASSERT_EQ(counted->runEvent("rebuild-buttons"), nullptr);
    EXPECT_EQ(counted->activeIndex, 1) << "the keys stay equal";
    EXPECT_EQ(activeFlags(counted), "010");
    // Both -1 and 3 lie outside 0..2, so each clears the active index and every flag.
    for (const char* index : {"-1", "3"}) {
        ASSERT_EQ(counted->setAttribute("active-button", index, true), nullptr);
        EXPECT_EQ(counted->activeIndex, -1) << index;
        EXPECT_EQ(activeFlags(counted), "000") << index;
    }
    pump();
    CObject::destroyTree(counted);

    // An empty title list wins over "button-count" 3: the row gets no buttons at all.
    setTitles({});
    CSelectorScale* empty = selector<CSelectorScale>("ui:selector-scale", {{"button-count", "3"}, {"button-title-list", "^titles"}});
    EXPECT_EQ(empty->buttons.count(), 0) << "an empty title list";
    CObject::destroyTree(empty);

    CSelectorScale* right = selector<CSelectorScale>("ui:selector-scale", {{"button-count", "1"}, {"is-right-click-allowed", "true"}});
    EXPECT_EQ(right->buttons[0]->getAttrInt("is-right-click-allowed"), 1) << "passed on to the buttons";
}

TEST_F(SelectorTest, KeysAfterTheSeparatorDecideWhetherARebuildKeepsTheSelection)
{
    // With separator "|" the text before it is the title and the text after it the key: "100%|b"
    // shows "100%", keeps the full text as "real-title" and has key "b".
    setTitles({"125%|a", "100%|b"});
    CSelectorScale* s = scaleSelector({{"separator-char", "|"}});
    ASSERT_EQ(s->buttons.count(), 2);
    EXPECT_EQ(str(s->buttons[1]->getAttrString("title")), "100%");
    EXPECT_EQ(str(s->buttons[1]->getAttrString("real-title")), "100%|b");
    EXPECT_EQ(s->activeIndex, 1) << "the stored 1.0";
    pump();

    // Key "b" stays at index 1 although its title changes from 100% to 130%, so the selection is
    // kept and nothing new is stored.
    setTitles({"125%|a", "130%|b"});
    ASSERT_EQ(titles->sendEvent("values-changed", false), nullptr);
    EXPECT_EQ(s->activeIndex, 1) << "the shown part changed, the key did not";
    EXPECT_EQ(activeFlags(s), "01");
    pump(); // the old buttons go
    EXPECT_EQ(str(uiScale->getAttrString("scale")), "1.0") << "nothing stored";

    // Key "c" is unknown, so the rebuild falls back to index 0 and stores its 125% as the text
    // "1.2500" during the following pump.
    setTitles({"125%|a", "100%|c"});
    ASSERT_EQ(titles->sendEvent("values-changed", false), nullptr);
    EXPECT_EQ(s->activeIndex, 0) << "a new key selects the first button";
    pump();
    EXPECT_EQ(str(uiScale->getAttrString("scale")), "1.2500") << "stored as a user choice";
    EXPECT_EQ(activeFlags(s), "10");

    // A shorter row leaves no button at the active index: none is active.
    ASSERT_EQ(s->setAttribute("active-button", "1", true), nullptr);
    setTitles({"125%|a"});
    ASSERT_EQ(titles->sendEvent("values-changed", false), nullptr);
    EXPECT_EQ(s->activeIndex, -1);
    EXPECT_EQ(activeFlags(s), "0");
}

TEST_F(SelectorTest, TheClickedIndexAndTheSilentEvents)
{
    // "0x1" and "#1" read as 1 and "2" as 2; "abc", an absent index, an empty text and "1.5" give
    // -1, and as the last row is -1 every flag ends cleared.
    CSelectorScale* s = scaleSelector();
    const struct {
        const char* index;
        int expected;
    } rows[] = {{"0x1", 1}, {"2", 2}, {"#1", 1}, {"abc", -1}, {nullptr, -1}, {"", -1}, {"1.5", -1}};
    for (const auto& r : rows) {
        ASSERT_EQ(released(s, r.index), nullptr);
        EXPECT_EQ(s->activeIndex, r.expected) << (r.index != nullptr ? r.index : "absent");
    }
    EXPECT_EQ(activeFlags(s), "000");
    // None of these events returns an error or sets a flag, so none of them selects a button.
    for (const char* name : {"button-enter", "button-exit", "button-cancelled-r", "button-pressed-r", "button-released-r",
                             "button-xbutton"}) {
        CAttrMap params;
        EXPECT_EQ(s->runEvent(name, params), nullptr) << name;
    }
    EXPECT_EQ(activeFlags(s), "000");
    // The button's command delivers its index.
    click(s, 2);
    EXPECT_EQ(s->activeIndex, 2);
}

TEST_F(SelectorTest, PaletteChoicesAreStoredOnlyOnAChangingClick)
{
    CSelectorPalette* s = paletteSelector();
    // Five palettes give five buttons; "Military" sits at index 0 and is the stored default, so
    // only the first flag is set.
    ASSERT_EQ(s->buttons.count(), 5);
    EXPECT_EQ(activeFlags(s), "10000") << "the stored Military";
    // A palette button shows its colour as "PalIcon" plus the palette name and keeps the title
    // "?".
    EXPECT_EQ(str(s->buttons[2]->getAttrString("color")), "PalIconRed");
    EXPECT_EQ(str(s->buttons[2]->getAttrString("title")), "?");

    click(s, 2);
    // The click stores "Red", which the pump carries back through the link into "palette-name";
    // the second pump finding no work shows it was stored once.
    EXPECT_GT(pump(), 0u);
    EXPECT_EQ(str(s->getAttrString("palette-name")), "Red") << "back through the live link";
    EXPECT_EQ(activeFlags(s), "00100");
    EXPECT_EQ(pump(), 0u) << "no second store";
    EXPECT_TRUE(std::filesystem::exists(valueFile(paletteKey, false)));

    // Clicking the already active button stores nothing, so the pump has nothing to run.
    click(s, 2);
    EXPECT_EQ(pump(), 0u) << "the active button stores nothing";

    // "military" differs from "Military" only by case and still lights nothing, like the unknown
    // "Nowhere".
    for (const char* name : {"military", "Nowhere"}) {
        ASSERT_EQ(s->setAttribute("palette-name", name, true), nullptr);
        EXPECT_EQ(activeFlags(s), "00000") << name;
    }
    // A click after the lit button was cleared stores again: "Green" reaches the shared attribute.
    click(s, 4);
    pump();
    EXPECT_EQ(str(colourScheme->getAttrString("palette-name")), "Green");
}

TEST_F(SelectorTest, ScaleButtonsNearestToTheStoredFactor)
{
    const struct {
        const char* title;
        double value;
    } titleRows[] = {{"125%", 1.25}, {"1,5%", 0.015}, {"80", 0.8}, {"-50%", -0.5}, {"", 0.0},
                     {"abc", 0.0},   {"1.2.3%", 0.0}, {"%1%0%0%", 1.0}, {"99999999999999999999999%", 9223372036854775807.0 / 100}};
    for (const auto& r : titleRows)
        EXPECT_DOUBLE_EQ(CSelectorScale::titleValue(r.title), r.value) << r.title;

    CSelectorScale* s = scaleSelector();
    // The click on 125% stores "1.2500" and the lit flag moves to the third button.
    EXPECT_EQ(activeFlags(s), "010") << "the stored 1.0";
    click(s, 2);
    pump();
    EXPECT_EQ(str(uiScale->getAttrString("scale")), "1.2500");
    EXPECT_EQ(activeFlags(s), "001");
    // Nothing more is queued after the store comes back.
    EXPECT_EQ(pump(), 0u);
    pump();
    CObject::destroyTree(s);
    pump();

    // Without a shared attribute the attribute's own text is read; without
    // "scale" that is the empty text, read as 1.
    CSelectorScale* bare = selector<CSelectorScale>("ui:selector-scale", {{"button-title-list", "^titles"}});
    EXPECT_EQ(activeFlags(bare), "010");
    const struct {
        const char* scale;
        const char* flags;
    } rows[] = {{"0.9", "100"}, {"abc", "010"}, {"2", "001"}, {"1.1", "010"}};
    for (const auto& r : rows) {
        ASSERT_EQ(bare->setAttribute("scale", r.scale, true), nullptr);
        EXPECT_EQ(activeFlags(bare), r.flags) << r.scale;
    }
}

// The Settings window lights the size the editor is drawn at: the stored
// text read as start-up reads it (acceptedUiScale), also for a text that
// does not parse, which the editor draws at 100 %; both when a stored text
// comes in while the row is shown and when the row is built.
TEST_F(SelectorTest, TheLitScaleIsTheSizeTheEditorIsDrawnAt)
{
    // Texts acceptedUiScale does not take, such as "garbage", "0", negatives, "1.5x", " 1.25",
    // "0x14", "#2" and "true", light 100%; "1,25" is read with its comma, 0.5 lights the nearest
    // 80%, and 40000 the nearest 125%.
    const struct {
        const char* stored;
        const char* flags;
    } rows[] = {{"garbage", "010"}, {"0", "010"},    {"-1", "010"},   {"1.5x", "010"}, {" 1.25", "010"},
                {"0.8", "100"},     {"1.25", "001"}, {"1.1", "010"},  {"0.9", "100"},  {"1,25", "001"},
                {"0.5", "100"},     {"40000", "001"}, {"-0,5", "010"}, {"0x14", "010"}, {"#2", "010"},
                {"true", "010"},    {"1.0", "010"}};
    const double buttonScales[] = {0.8, 1.0, 1.25};
    CSelectorScale* shown = scaleSelector();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.stored);
        ASSERT_EQ(uiScale->storeValue(r.stored), nullptr);
        pump();
        // drawnAt is the position of the single '1', e.g. "001" gives 2, so buttonScales[2], 1.25,
        // must equal the factor acceptedUiScale gives for the stored text.
        const int drawnAt = static_cast<int>(std::string(r.flags).find('1'));
        EXPECT_EQ(buttonScales[drawnAt], acceptedUiScale(CDualString(r.stored)));
        EXPECT_EQ(activeFlags(shown), r.flags) << "while shown";
        // A second selector named "built" reads the stored text at creation; it is destroyed and
        // pumped in each row, so only one exists at a time.
        CSelectorScale* built = scaleSelector({}, "built");
        EXPECT_EQ(activeFlags(built), r.flags) << "built";
        CObject::destroyTree(built);
        pump();
    }
}

} // namespace
} // namespace drl
