// The panels that drive the undo history over the link harness: the undo
// history panel (list, position, buttons, the jumps it sends and the answer
// that refreshes it) and the parameter group controller (copy and reset of
// a group under one undo entry).
#include <gtest/gtest.h>

#include <cstring>

#include "Audio/ParamTestSupport.h"
#include "UI/Controls/CHistory.h"
#include "UI/Controls/CParamGroupController.h"
#include "UI/ParamBridgeTestSupport.h"
#include "UI/Resources/CPaletteObject.h"

namespace drl {
namespace {

using namespace test;

// prefix followed by n, appended piece by piece (the Windows cross
// compiler's overlap check rejects a literal + std::string).
std::string numbered(const char* prefix, int n)
{
    std::string text(prefix);
    text += std::to_string(n);
    return text;
}

// Builds on the link harness with a history panel. Its helpers add the panel, write a history
// straight into the client as if an answer had come, and read back the positions the panel sent.
// Setup first makes sure a palette named "Panels" exists, because the panel's "palette" attribute
// names it.
class PanelLink : public ParamBridgeLink {
protected:
    void SetUp() override
    {
        // The panel is a root view: it needs a palette, made once before the
        // blocks in use are counted.
        ensureRegistry();
        // The palette is looked up by its full name and built only when it is absent. A later test
        // finds it already in place, and an existing "pal" folder is reused instead of being made
        // again.
        if (sharedRootObject->findObject("pal.Panels") == nullptr) {
            CObject* folder = sharedRootObject->findObject("pal");
            if (folder == nullptr)
                folder = build(sharedRootObject, "core:object", "pal");
            // build yields a CObject. The cast checks that the "palette" tag really made a
            // CPaletteObject, and ASSERT_NE leaves SetUp before the palette field is written
            // through null.
            auto* palette = dynamic_cast<CPaletteObject*>(build(folder, "palette", "Panels"));
            ASSERT_NE(palette, nullptr);
            palette->palette = new CPalette();
        }
        ParamBridgeLink::SetUp();
    }

    // The history panel with its three buttons (plain objects: the panel
    // only writes their attributes) and a list of listTag, unless it is null.
    CHistory* historyPanel(const char* listTag = "ui:value-list-manual", const char* missing = "",
                      CErrorList** errors = nullptr)
    {
        // The panel is added unbuilt so its attributes and children are in place first. buildAdded
        // then builds the whole subtree at once, and the panel can find its children when it
        // binds.
        auto* panel = dynamic_cast<CHistory*>(add(editor->ui, "ui:history", "history"));
        if (panel == nullptr) {
            ADD_FAILURE() << "no history panel";
            return nullptr;
        }
        for (const auto& [attr, text] : AttrTexts{{"is-root-view", "true"}, {"palette", "Panels"},
                                                  {"interface-client", "ui.interface-client"}})
            EXPECT_EQ(panel->setAttribute(attr, text, false), nullptr);
        // `missing` names one child to leave out, compared as text so "" leaves out none. For
        // example, "button-redo" builds only the undo and select buttons.
        for (const char* name : {"button-undo", "button-select", "button-redo"})
            if (std::string(name) != missing)
                build(panel, "core:object", name);
        if (std::string("history-list") != missing)
            build(panel, listTag, "history-list");
        CErrorList* built = buildAdded(panel);
        if (errors != nullptr)
            *errors = built;
        else
            EXPECT_EQ(built, nullptr) << message(built);
        return panel;
    }

    // The client's history: the start text and count - 1 steps, at position.
    void setClientHistory(int count, int position)
    {
        // The list is cleared so rows never pile up. For example, count 4 gives "Undo history
        // start", "Step 1", "Step 2" and "Step 3". The position is not checked against the count.
        client->undoHistoryNames.clear();
        for (int i = 0; i < count; ++i)
            client->undoHistoryNames.append(new CDualString(i == 0 ? "Undo history start" : numbered("Step ", i).c_str()));
        client->undoHistoryPos = position;
    }

    // The positions sent with "set-undo-history-pos", in order.
    std::vector<std::int32_t> jumpsSent() const
    {
        std::vector<std::int32_t> out;
        for (const auto& bytes : sentWith("set-undo-history-pos")) {
            std::int32_t position = 0;
            // The position is taken as the last four bytes of each message, in the host's byte
            // order. memcpy avoids an unaligned read.
            std::memcpy(&position, bytes.data() + bytes.size() - 4, 4);
            out.push_back(position);
        }
        return out;
    }

    static std::vector<std::string> texts(const CDualStringList& list)
    {
        std::vector<std::string> out;
        for (const CDualString* text : list)
            out.push_back(str(*text));
        return out;
    }
};

TEST_F(PanelLink, HistoryMirrorsTheClientsTextsPositionAndButtons)
{
    CHistory* panel = historyPanel();
    struct Row {
        int count, position;
        bool overrideSelected; // "selected-item" set to -1 after the refresh
        bool undoDisabled, redoDisabled;
    };
    // Reading {4, 3}: position 3 is the last of four entries, so redo is disabled and undo is
    // enabled. At {4, 0} it is the other way round. With no entries or only the start, both
    // buttons are disabled.
    const Row rows[] = {
        {0, 0, false, true, true},  // nothing received yet
        {1, 0, false, true, true},  // only the start
        {4, 3, false, false, true}, // at the newest step
        {4, 0, false, true, false}, // back at the start
        {4, 2, false, false, false},
        {4, 2, true, true, true},
    };
    for (const Row& row : rows) {
        // The label reads like "4@2" for failure messages.
        const std::string label = std::to_string(row.count) + numbered("@", row.position);
        setClientHistory(row.count, row.position);
        ASSERT_EQ(panel->runEvent("history-change"), nullptr) << label;
        // The select button is forced to -1 and only the buttons are recomputed. Both turn
        // disabled even though the client still says 2, so the buttons follow the select button.
        if (row.overrideSelected) {
            CAttrValue none;
            none.setInt(-1);
            ASSERT_EQ(panel->buttonSelect->setAttributeValue("selected-item", none, true), nullptr);
            ASSERT_EQ(panel->updateButtons(), nullptr);
        }
        std::vector<std::string> expected;
        for (const CDualString* text : client->undoHistoryNames)
            expected.push_back(str(*text));
        EXPECT_EQ(texts(panel->historyList->items), expected) << label;
        EXPECT_EQ(texts(panel->historyList->fullItems), expected) << label;
        EXPECT_EQ(panel->buttonSelect->getAttrInt("selected-item"), row.overrideSelected ? -1 : row.position) << label;
        EXPECT_EQ(panel->buttonUndo->getAttrInt("is-disabled"), row.undoDisabled ? 1 : 0) << label;
        EXPECT_EQ(panel->buttonRedo->getAttrInt("is-disabled"), row.redoDisabled ? 1 : 0) << label;
    }

    // The commands start from the select button, not from the client.
    setClientHistory(4, 2);
    ASSERT_EQ(panel->runEvent("history-change"), nullptr);
    // The client now says 0 while the select button still shows 2. With nothing pumped the button
    // stays at 2, so undo sends 2 - 1 = 1, redo sends 2 + 1 = 3, and the popup sends its index 3.
    client->undoHistoryPos = 0;
    // Clearing the tap makes jumpsSent see only the three commands below.
    tap->sent.clear();
    CAttrMap picked;
    picked.at("index").setInt(3);
    EXPECT_EQ(panel->runEvent("undo-clicked"), nullptr);
    EXPECT_EQ(panel->runEvent("redo-clicked"), nullptr);
    EXPECT_EQ(panel->runEvent("popup-result", picked), nullptr);
    EXPECT_EQ(jumpsSent(), (std::vector<std::int32_t>{1, 3, 3}));
}

TEST_F(PanelLink, HistoryFollowsTheAudioSidesAnswer)
{
    CHistory* panel = historyPanel();
    EXPECT_EQ(texts(panel->historyList->items), (std::vector<std::string>{"Undo history start"}));
    CParamBridge* gainBridge = bridge("gain-bridge", "plugin.gain");
    for (double value : {3.0, 4.0}) {
        gainBridge->beginChange(0, false, -1, nullptr);
        gainBridge->setValues(0, 0, &value);
        gainBridge->endChange();
    }
    pump();
    EXPECT_EQ(texts(panel->historyList->items),
              (std::vector<std::string>{"Undo history start", "Gain change", "Gain change"}));
    // Index 2 is the newest of the three entries, so there is nothing to redo.
    EXPECT_EQ(panel->buttonSelect->getAttrInt("selected-item"), 2);
    EXPECT_EQ(panel->buttonRedo->getAttrInt("is-disabled"), 1);

    // Undo sends a jump to 1. Once the answer is pumped, the select button moves to 1, both
    // buttons are enabled, and the gain is back to 3.0, the first change's value.
    ASSERT_EQ(panel->runEvent("undo-clicked"), nullptr);
    pump();
    EXPECT_EQ(panel->buttonSelect->getAttrInt("selected-item"), 1);
    EXPECT_EQ(panel->buttonRedo->getAttrInt("is-disabled"), 0);
    EXPECT_EQ(panel->buttonUndo->getAttrInt("is-disabled"), 0);
    EXPECT_EQ(row(gain->values, 0), (std::vector<double>{3.0}));

    // The current position again: the audio side ignores it, nothing changes.
    tap->sent.clear();
    CAttrMap picked;
    picked.at("index").setInt(1);
    // Picking the current position still sends one jump. It is the audio side that ignores it, so
    // the selection stays at 1.
    ASSERT_EQ(panel->runEvent("popup-result", picked), nullptr);
    pump();
    EXPECT_EQ(jumpsSent(), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(panel->buttonSelect->getAttrInt("selected-item"), 1);
}

TEST_F(PanelLink, HistoryWithoutItsChildrenIsNotBound)
{
    // Each case either leaves out one child the panel needs or makes the list a plain object.
    // Building reports that error, and the panel stays without an interface client.
    const struct {
        const char* listTag;
        const char* missing;
        const char* error;
    } cases[] = {
        {"ui:value-list-manual", "button-redo", "Unable to find object '.button-redo' ('ui.history.button-redo')"},
        {"ui:value-list-manual", "button-undo", "Unable to find object '.button-undo' ('ui.history.button-undo')"},
        {"ui:value-list-manual", "history-list", "Unable to find object '.history-list' ('ui.history.history-list')"},
        {"core:object", "", "Incompatible type of object '.history-list' ('ui.history.history-list')"},
    };
    for (const auto& c : cases) {
        CErrorList* errors = nullptr;
        CHistory* panel = historyPanel(c.listTag, c.missing, &errors);
        EXPECT_EQ(message(errors), c.error) << c.missing;
        EXPECT_EQ(panel->interfaceClient.owner, nullptr) << c.missing;
        // The panel is destroyed before the next case adds another one named "history".
        CObject::destroyTree(panel);
    }
}

// --- Parameter group controller ----------------------------------------------

class GroupControllerLink : public PanelLink {
protected:
    // Adds a second delay with two values per group, bridges for both delays, and a group
    // selector. Group 0 is set to {7, 8, 9} and {5, 6}, and pump() hands these values to the audio
    // side before any test runs.
    void SetUp() override
    {
        PanelLink::SetUp();
        delay2 = param("plugin.delay2", "Delay 2", {"real"}, 0, false, "4,5");
        delayBridge = bridge("delay1-bridge", "plugin.delay1");
        delay2Bridge = bridge("delay2-bridge", "plugin.delay2");
        selector = buildFromDocument<CParamGroupSelector>(editor->ui, "ui:param-group-selector", "groupsel",
                                                          {{"interface-client", "ui.interface-client"}});
        set(delay, 0, 0, {7, 8, 9});
        set(delay2, 0, 0, {5, 6});
        pump();
    }

    // A controller with one child per entry, each carrying that one attribute.
    CParamGroupController* controller(const char* name, const AttrTexts& items, const char* title = "UI style")
    {
        // Each entry becomes a child item0, item1, … with its single attribute, and each child is
        // built before the controller. A null title leaves the "title" attribute off.
        auto* made = dynamic_cast<CParamGroupController*>(add(editor->ui, "ui:param-group-controller", name));
        AttrTexts attrs{{"group-selector", "ui.groupsel"}, {"interface-client", "ui.interface-client"}};
        if (title != nullptr)
            attrs.push_back({"title", title});
        for (const auto& [attr, text] : attrs)
            EXPECT_EQ(made->setAttribute(attr, text, false), nullptr);
        int n = 0;
        for (const auto& [attr, text] : items) {
            CObject* item = add(made, "core:object", numbered("item", n++).c_str());
            EXPECT_EQ(item->setAttribute(attr, text, false), nullptr);
            EXPECT_EQ(buildAdded(item), nullptr);
        }
        CErrorList* errors = buildAdded(made);
        EXPECT_EQ(errors, nullptr) << message(errors);
        return made;
    }

    // "copy-group" reads the target group from the "text" parameter. setFromText stores it as
    // text, not as a number.
    static CAttrMap text(const char* value)
    {
        CAttrMap params;
        params.at("text").setFromText(value);
        return params;
    }

    CParamBridge* delayBridge = nullptr;
    CAudioParam* delay2 = nullptr;
    CParamBridge* delay2Bridge = nullptr;
    CParamGroupSelector* selector = nullptr;
};

TEST_F(GroupControllerLink, CopyGoesToTheNamedGroupUnderOneUndoEntry)
{
    CParamGroupController* made = controller(
        "uistyle-controller",
        {{"bridge", "ui.delay1-bridge"}, {"bridge", "ui.nothing-here"}, {"bridge", "ui.delay2-bridge"}});
    ASSERT_EQ(made->items.count(), 3) << "an unresolvable bridge stays in the list";
    EXPECT_EQ(made->currentGroup, 0);

    const std::size_t before = history().size();
    // Group numbers in the text are 1-based. "1" is the current group, "0" has no group, and "",
    // "abc" and "x;" hold no number. None of them adds an undo entry, and group 3 (index 2) stays
    // empty.
    for (const char* ignored : {"1", "0", "", "abc", "x;"}) {
        CAttrMap params = text(ignored);
        EXPECT_EQ(made->runEvent("copy-group", params), nullptr);
        EXPECT_EQ(history().size(), before) << ignored;
    }
    EXPECT_TRUE(row(delay->values, 2).empty());

    // Group 3 is row index 2. Both delays are copied under a single entry whose name carries the
    // title in parentheses, and the item whose bridge does not resolve is passed over.
    CAttrMap toThird = text("3");
    ASSERT_EQ(made->runEvent("copy-group", toThird), nullptr);
    pump();
    ASSERT_EQ(history().size(), before + 1);
    EXPECT_EQ(history().back(), "Group 1 to 3 copy (UI style)");
    EXPECT_EQ(row(delay->values, 2), (std::vector<double>{7, 8, 9}));
    EXPECT_EQ(row(delay2->values, 2), (std::vector<double>{5, 6}));

    set(delay, 0, 0, {1, 1, 1});
    pump();
    // Only the number after the ';' counts, so "Group two;2" copies the new {1, 1, 1} into index
    // 1.
    CAttrMap prefixed = text("Group two;2");
    ASSERT_EQ(made->runEvent("copy-group", prefixed), nullptr);
    pump();
    EXPECT_EQ(history().back(), "Group 1 to 2 copy (UI style)");
    EXPECT_EQ(row(delay->values, 1), (std::vector<double>{1, 1, 1}));

    // The group follows the selector's "group-change"; none without "index".
    CAttrMap third;
    // The selector's index 2 becomes the controller's current group. Running "group-change"
    // without an index then sets it back to 0.
    third.at("index").setInt(2);
    ASSERT_EQ(selector->sendEvent("group-change", third, false), nullptr);
    EXPECT_EQ(made->currentGroup, 2);
    CAttrMap none;
    ASSERT_EQ(made->runEvent("group-change", none), nullptr);
    EXPECT_EQ(made->currentGroup, 0);
}

TEST_F(GroupControllerLink, ResetSetsOnlyTheCurrentGroupToItsDefaults)
{
    set(delay, 1, 0, {4, 4, 4});
    CParamGroupController* titled = controller("uistyle-controller", {{"bridge", "ui.delay1-bridge"}});
    CParamGroupController* plain = controller("plain", {{"bridge", "ui.delay2-bridge"}}, nullptr);
    pump();

    // The reset restores delay's defaults {1, 2, 3} in the current group, index 0. The entry shows
    // it 1-based, as "(1)".
    ASSERT_EQ(titled->runEvent("reset-group"), nullptr);
    pump();
    EXPECT_EQ(history().back(), "UI style (1) reset");
    EXPECT_EQ(row(delay->values, 0), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(row(delay->values, 1), (std::vector<double>{4, 4, 4}));

    // Without a title, the reset entry reads "Group 1 reset" and the copy has no suffix in
    // parentheses.
    ASSERT_EQ(plain->runEvent("reset-group"), nullptr);
    pump();
    EXPECT_EQ(history().back(), "Group 1 reset");
    EXPECT_EQ(row(delay2->values, 0), (std::vector<double>{4, 5}));

    CAttrMap params = text("2");
    ASSERT_EQ(plain->runEvent("copy-group", params), nullptr);
    pump();
    EXPECT_EQ(history().back(), "Group 1 to 2 copy");
}

TEST_F(GroupControllerLink, AnObjectChildTakesOverAnotherControllersBridges)
{
    controller("first", {{"bridge", "ui.delay1-bridge"}, {"bridge", "ui.delay2-bridge"}});
    // Each "object" child pointing to a controller brings in that controller's bridges. The
    // unresolvable name, the selector and the title child add none, which leaves first's two
    // bridges.
    CParamGroupController* second =
        controller("second", {{"object", "ui.first"}, {"object", "ui.nothing-here"}, {"object", "ui.groupsel"}, {"title", "x"}});
    ASSERT_EQ(second->items.count(), 2);
    CAttrMap params = text("2");
    ASSERT_EQ(second->runEvent("copy-group", params), nullptr);
    pump();
    EXPECT_EQ(row(delay->values, 1), (std::vector<double>{7, 8, 9}));
    EXPECT_EQ(row(delay2->values, 1), (std::vector<double>{5, 6}));
}

// The bridges taken over from another controller stay usable after that
// controller is gone: the copies never reach through its children.
TEST_F(GroupControllerLink, TakenOverBridgesOutliveTheOtherController)
{
    // first names its first bridge by a relative path; it still ends up on delay1, as the copy
    // below shows.
    CParamGroupController* first = controller("first", {{"bridge", "^^delay1-bridge"}, {"bridge", "ui.delay2-bridge"}});
    CParamGroupController* second = controller("second", {{"object", "ui.first"}});
    ASSERT_EQ(second->items.count(), 2);
    // first is destroyed before second is used. Copy and reset still reach both delays, and the
    // reset entry carries second's default title "UI style".
    CObject::destroyTree(first);
    pump();
    CAttrMap params = text("2");
    ASSERT_EQ(second->runEvent("copy-group", params), nullptr);
    pump();
    EXPECT_EQ(row(delay->values, 1), (std::vector<double>{7, 8, 9}));
    EXPECT_EQ(row(delay2->values, 1), (std::vector<double>{5, 6}));
    ASSERT_EQ(second->runEvent("reset-group"), nullptr);
    pump();
    EXPECT_EQ(history().back(), "UI style (1) reset");
}

TEST_F(GroupControllerLink, WithoutClientOrSelectorNothingHappens)
{
    // Built with no attributes, so there is no interface client and no selector. Copy and reset
    // still return no error but add no undo entry.
    auto* made = buildFromDocument<CParamGroupController>(editor->ui, "ui:param-group-controller", "lone", {});
    EXPECT_EQ(made->currentGroup, 0);
    const std::size_t before = history().size();
    CAttrMap params = text("2");
    EXPECT_EQ(made->runEvent("copy-group", params), nullptr);
    EXPECT_EQ(made->runEvent("reset-group"), nullptr);
    EXPECT_EQ(history().size(), before);
}

} // namespace
} // namespace drl
