// UI parameters over the link harness: their three sources, activity and
// notices, deferred notices, edit gestures counted on the undo history and
// the host edits, the update handler's registered-names mode and change
// groups.
#include <gtest/gtest.h>

#include <filesystem>

#include "Core/CSharedAttribute.h"
#include "Support/TestStoreFolders.h"
#include "UI/CUIParamChangeGroup.h"
#include "UI/ParamBridgeTestSupport.h"

namespace drl {
namespace {

using namespace test;

DRL_TEST_STORE_FOLDERS();

// Adds to the link harness two bridges, one bound to plugin.delay1 and one to plugin.gain, and a
// noting handler named owner that parents most parameters below; its lines record the bind, on,
// off and values notices the tests compare.
class UIParamLink : public ParamBridgeLink {
protected:
    void SetUp() override
    {
        // The base harness must be set up first, since the bridges and the handler are built on
        // what it creates.
        ParamBridgeLink::SetUp();
        delayBridge = bridge("delay1-bridge", "plugin.delay1");
        gainBridge = bridge("gain-bridge", "plugin.gain");
        owner = handler("owner");
    }

    // Runs "param-change" on a UI parameter as its bridge would send it.
    static CErrorList* paramChange(CUIParam* p, int group, int first, int count, bool replacing = false)
    {
        CAttrMap params;
        params.at("group").setInt(group);
        params.at("element-offset").setInt(first);
        params.at("element-count").setInt(count);
        // is-replacing travels as 0 or 1; a replacing change is reported with count 0 from its
        // first element, so first 4, count 2, replacing gives "values p 4+0".
        params.at("is-replacing").setInt(replacing ? 1 : 0);
        return p->runEvent("param-change", params);
    }

    // Runs "group-change" with the new group index; a different group is announced as the full
    // refresh "values p 0+0", the same group as nothing.
    static CErrorList* groupChange(CUIParam* p, int index)
    {
        CAttrMap params;
        params.at("index").setInt(index);
        return p->runEvent("group-change", params);
    }

    // Takes the handler's lines so far.
    std::vector<std::string> taken(CNotingHandler* h = nullptr)
    {
        h = h != nullptr ? h : owner;
        std::vector<std::string> lines;
        // Swapping empties the handler's lines, so each later check sees only the notices raised
        // after this call.
        lines.swap(h->lines);
        return lines;
    }

    CParamBridge* delayBridge = nullptr;
    CParamBridge* gainBridge = nullptr;
    CNotingHandler* owner = nullptr;
};

// parseDecimal accepts a comma as the decimal point and a leading minus, while an exponent, a
// second point, surrounding space, an empty text or a lone sign all give 0; for example "0,25"
// yields 0.25 but " 1" yields 0.
TEST(UIParamParse, DecimalTextsOfTheTextModes)
{
    const std::vector<std::pair<const char*, double>> rows = {
        {"0,25", 0.25}, {"-1.5", -1.5}, {"1e3", 0}, {"1.2.3", 0}, {" 1", 0}, {"1 ", 0}, {"", 0}, {"12", 12}, {"-", 0}};
    for (const auto& [text, value] : rows)
        EXPECT_EQ(CUIParam::parseDecimal(text), value) << text;
}

// Three init failures: a parent that is not a handler (the editor's ui), a shared-attribute path
// that finds nothing, and a bridge path naming an object of another type.
TEST_F(UIParamLink, InitRefusesAParentWithoutHandlerAndAMissingSharedAttribute)
{
    CErrorList* errors = nullptr;
    uiParam(editor->ui, "orphan", {}, &errors);
    EXPECT_EQ(firstMessage(errors), "Parent object does not support ui-param.");
    uiParam(owner, "lost", {{"shared-attribute", "ui.nowhere"}}, &errors);
    EXPECT_EQ(firstMessage(errors), "Invalid parameter shared attribute 'ui.nowhere'.");
    uiParam(owner, "wrong", {{"bridge", "ui.interface-client"}}, &errors);
    EXPECT_NE(firstMessage(errors).find("of incompatible type"), std::string::npos);
}

TEST_F(UIParamLink, SimpleModeHoldsItsTextAndAnnouncesAtFirstUse)
{
    CUIParam* p = uiParam(owner, "simple",
                          {{"is-simple-attr", "true"}, {"simple-min-value", "-2"}, {"simple-max-value", "3"},
                           {"simple-def-value", "0.5"}});
    // Init only binds and announces a full refresh; the "on" notice waits for the first read.
    EXPECT_EQ(taken(), (std::vector<std::string>{"bind simple", "values simple 0+0"})) << "not announced at init";
    EXPECT_EQ(p->getNormValues(0).values[0], 0);
    EXPECT_EQ(taken(), (std::vector<std::string>{"on simple"}));

    CListener* events = dynamic_cast<CListener*>(build(editor->ui, "test:listener", "events"));
    events->listenObject(p->fullName, "value-changed", "tap");
    // Clearing the journal leaves only the value-changed tap raised by the write below.
    journal().clear();
    CUIParamValues values;
    values.values[0] = 0.12345;
    // The written value is kept as text with four decimals, 0.12345 becoming "0.1235";
    // value-changed fires at once while the owner's values notice does not.
    p->setNormValues(0, values);
    EXPECT_EQ(str(p->valueText), "0.1235");
    EXPECT_EQ(journal(), (std::vector<std::string>{"ui.events tap"}));
    EXPECT_TRUE(taken().empty()) << "no notice at once";
    // Text that is not a decimal is kept as typed and reads as 0.
    p->setValueText(0, "abc", 0);
    EXPECT_EQ(str(p->valueText), "abc");
    EXPECT_EQ(p->getValues(0).values[0], 0);
    p->setValueText(0, "{*/ui.interface-client name}", 0);
    EXPECT_EQ(str(p->getAttrString("shared-attribute-value")), "{*/ui.interface-client name}") << "stored as typed";

    // A simple parameter has one element and one component, its range taken from simple-min-value
    // and simple-max-value.
    EXPECT_EQ(p->getElementCount(), 1);
    EXPECT_EQ(p->getComponentCount(), 1);
    EXPECT_EQ(p->getMinValue(0), -2);
    EXPECT_EQ(p->getMaxValue(0), 3);
    EXPECT_EQ(p->getNormDefault(0, 0), 0);
    // Unlike a write, a reset stores simple-def-value's text and raises the values notice
    // immediately.
    p->resetValues(0, true, false, -1, -1);
    EXPECT_EQ(str(p->valueText), "0.5");
    EXPECT_EQ(taken(), (std::vector<std::string>{"values simple 0+0"})) << "a reset applies at once";
}

TEST_F(UIParamLink, BridgedReadsAddTheElementOffsetAndFollowTheCurrentGroup)
{
    // With element 1 the parameter's index 0 reads the bridge's element 1, which holds 2 here, and
    // the range is -100..100.
    CUIParam* p = uiParam(owner, "p", {{"bridge", "ui.delay1-bridge"}, {"element", "1"}});
    EXPECT_EQ(taken(), (std::vector<std::string>{"bind p", "on p", "values p 0+0"}));
    EXPECT_EQ(p->getValues(0).values[0], 2);
    EXPECT_EQ(p->getElementCount(), 3);
    EXPECT_EQ(p->getComponentCount(), 1);
    EXPECT_EQ(p->getMinValue(0), -100);
    EXPECT_DOUBLE_EQ(p->getNormDefault(0, 0), 0.51);
    CDualString shown;
    // Index 1 reads the bridge's element 2.
    EXPECT_EQ(str(p->getValueText(1, shown, -1, -1, 0)), "3.00");
    // Normalized 0.75 over -100..100 shows as -100 + 0.75 * 200 = 50.
    EXPECT_DOUBLE_EQ(p->getDisplayNumber(0.75, 0), 50);

    CUIParamValues values;
    values.values[0] = 0.6;
    // Normalized 0.6 lands on the bridge's element 1 as -100 + 0.6 * 200 = 20, and the echo
    // arrives as a change of element 1, count 1.
    p->setNormValues(0, values);
    EXPECT_DOUBLE_EQ(row(delay->values, 0)[1], 20);
    EXPECT_EQ(taken(), (std::vector<std::string>{"values p 1+1"}));

    // The offset saturates; a negative element makes the parameter inactive.
    EXPECT_EQ(p->setAttribute("element", "2147483647", true), nullptr);
    EXPECT_EQ(p->getValues(5).values[0], 1) << "beyond the copy: element 0's default";
    EXPECT_EQ(p->setAttribute("element", "-1", true), nullptr);
    // Lines raised by the attribute change are dropped; the "off" notice is expected from the next
    // query, as the simple parameter's "on" came from its first read.
    taken();
    EXPECT_EQ(p->getElementCount(), 0);
    EXPECT_EQ(taken(), (std::vector<std::string>{"off p"}));

    CUIParam* g = uiParam(owner, "g", {{"bridge", "ui.gain-bridge"}});
    EXPECT_TRUE(g->isUpdateOnAnyGroup) << "single-group parameters take every group's notices";
}

TEST_F(UIParamLink, ActivityFollowsTheDescriptionAndTheBridge)
{
    // A bridge with an empty param has no description, so the parameter starts off.
    CParamBridge* late = bridge("late-bridge", "");
    CUIParam* p = uiParam(owner, "p", {{"bridge", "ui.late-bridge"}});
    EXPECT_EQ(taken(), (std::vector<std::string>{"bind p", "off p", "values p 0+0"}));
    EXPECT_EQ(late->setAttribute("param", "plugin.delay1", true), nullptr);
    // Running the posted work delivers the description to the bridge.
    pump();
    const auto lines = taken();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "on p") << "the first notice after the description activates";
    EXPECT_EQ(lines[1], "values p 0+0") << "the default row replaces everything";

    // Rebinding re-announces "on" and a full refresh though the parameter was already active.
    EXPECT_EQ(p->setAttribute("bridge", "ui.gain-bridge", true), nullptr);
    EXPECT_EQ(taken(), (std::vector<std::string>{"on p", "values p 0+0"})) << "announced even when unchanged";
    EXPECT_EQ(p->setAttribute("bridge", "", true), nullptr);
    EXPECT_EQ(taken(), (std::vector<std::string>{"off p", "values p 0+0"}));
}

TEST_F(UIParamLink, ChangeNoticesOfOtherGroupsAndReplacements)
{
    CUIParam* p = uiParam(owner, "p", {{"bridge", "ui.delay1-bridge"}});
    // Only "any" takes notices of groups other than its current one.
    CUIParam* any = uiParam(owner, "any", {{"bridge", "ui.delay1-bridge"}, {"is-update-on-any-group", "true"}});
    taken();
    struct Row {
        int group, first, count;
        bool replacing;
        std::vector<std::string> expected;
    };
    // Group 2 reaches only "any"; group 9999 reaches both; the replacing row is reported with
    // count 0.
    const std::vector<Row> rows = {
        {2, 1, 1, false, {"values any 1+1"}},
        {9999, 0, 3, false, {"values p 0+3", "values any 0+3"}},
        {0, 4, 2, true, {"values p 4+0", "values any 4+0"}},
    };
    for (const Row& r : rows) {
        for (CUIParam* target : {p, any})
            EXPECT_EQ(paramChange(target, r.group, r.first, r.count, r.replacing), nullptr);
        EXPECT_EQ(taken(), r.expected) << r.group;
    }
    // Group 0 is the current group, so only the switch to group 2 refreshes.
    EXPECT_EQ(groupChange(p, 0), nullptr);
    EXPECT_TRUE(taken().empty()) << "the same group";
    EXPECT_EQ(groupChange(p, 2), nullptr);
    EXPECT_EQ(taken(), (std::vector<std::string>{"values p 0+0"}));
}

TEST_F(UIParamLink, DeferredNoticesFlushAsRuns)
{
    CUIParam* p = uiParam(owner, "p", {{"bridge", "ui.delay1-bridge"}});
    taken();
    // A flush with nothing deferred delivers nothing.
    EXPECT_EQ(p->flushUpdates(), nullptr);
    EXPECT_TRUE(taken().empty()) << "a flush without deferring delivers nothing";

    // While deferred, changes at 0, 1 and 5 merge into runs of adjacent elements: 0 and 1 form
    // "0+2", 5 stays "5+1"; the replacing change at 9 adds no run.
    p->deferUpdates();
    for (int first : {0, 1, 5})
        EXPECT_EQ(paramChange(p, 0, first, 1), nullptr);
    EXPECT_EQ(paramChange(p, 0, 9, 3, true), nullptr);
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(p->flushUpdates(), nullptr);
    EXPECT_EQ(taken(), (std::vector<std::string>{"values p 0+2", "values p 5+1"}));

    p->deferUpdates();
    EXPECT_EQ(paramChange(p, 0, 3, 3), nullptr);
    // A group change while deferred counts as a change of everything, so the flush reports only
    // the full refresh.
    EXPECT_EQ(groupChange(p, 1), nullptr);
    EXPECT_EQ(p->flushUpdates(), nullptr);
    EXPECT_EQ(taken(), (std::vector<std::string>{"values p 0+0"})) << "a change of everything collapses the flush";
}

TEST_F(UIParamLink, AGestureIsOneUndoableChangeWithItsHostEdits)
{
    CUIParam* p = uiParam(owner, "p", {{"bridge", "ui.delay1-bridge"}});
    CUIParamValues values;
    // Two begins nest the gesture to depth 2; only the end that brings the depth back to 0 closes
    // the host edits and the history entry.
    p->beginEdit(false, -1, nullptr);
    p->beginEdit(false, -1, nullptr);
    for (double v : {0.6, 0.7, 0.8}) {
        values.values[0] = v;
        p->setNormValues(0, values);
    }
    values.values[0] = 0.9;
    // Writing index 1 opens a second host edit, for element 1, inside the same gesture.
    p->setNormValues(1, values);
    p->endEdit();
    EXPECT_EQ(delayBridge->openUndoId != -1, true) << "the inner end only counts";
    p->endEdit();
    // All four writes form one history entry; host edits begin per element at its first write and
    // all end at the outermost end.
    EXPECT_EQ(history(), (std::vector<std::string>{"Delay 1 change (1)"}));
    EXPECT_EQ(provider.edits, (Lines{"begin plugin.delay1 g0 e0", "begin plugin.delay1 g0 e1",
                                     "end plugin.delay1 g0 e0", "end plugin.delay1 g0 e1"}));
    p->endEdit();
    EXPECT_EQ(p->editDepth, 0) << "an unmatched end keeps depth 0";

    for (double v : {0.1, 0.2, 0.3}) {
        // Gestures begun with true and id 0 merge, so the three single steps below share one
        // history entry.
        p->beginEdit(true, 0, nullptr);
        values.values[0] = v;
        p->setNormValues(0, values);
        p->endEdit();
    }
    EXPECT_EQ(history().size(), 2u) << "three merged wheel steps: one entry";

    // Copying to group 1 is its own undoable entry and fills group 1's row with all 3 elements.
    p->copyValuesToGroup(1);
    EXPECT_EQ(history().size(), 3u);
    EXPECT_EQ(history().back(), "Delay 1 change (2)");
    EXPECT_EQ(row(delay->values, 1).size(), 3u);
    const std::size_t before = history().size();
    p->copyValuesToGroup(0);
    EXPECT_EQ(history().size(), before) << "a copy to the current group does nothing";
}

TEST_F(UIParamLink, AGestureWithoutWritesLeavesNothingOpen)
{
    CUIParam* p = uiParam(owner, "p", {{"bridge", "ui.delay1-bridge"}});
    p->beginEdit(false, -1, nullptr);
    p->endEdit();
    CUIParamValues values;
    // This write runs outside any gesture after an empty one: no undo data stays open, no change
    // is pending and the history stays empty.
    values.values[0] = 0.7;
    p->setNormValues(0, values);
    EXPECT_EQ(delayBridge->openUndoId, -1);
    EXPECT_FALSE(p->changePending);
    EXPECT_TRUE(history().empty());
}

TEST_F(UIParamLink, AGestureEndsItsHostEditWhenTheParameterTurnsInactive)
{
    CUIParam* p = uiParam(owner, "p", {{"bridge", "ui.delay1-bridge"}});
    CUIParamValues values;
    values.values[0] = 0.7;
    p->beginEdit(false, -1, nullptr);
    p->setNormValues(0, values);
    // Unbinding the bridge mid-gesture turns the parameter inactive, and the open host edit for
    // element 0 is ended then; the later endEdit adds nothing.
    EXPECT_EQ(delayBridge->setAttribute("param", "", true), nullptr) << "the bridge is re-bound";
    p->endEdit();
    EXPECT_EQ(provider.edits, (Lines{"begin plugin.delay1 g0 e0", "end plugin.delay1 g0 e0"}));
    EXPECT_EQ(delayBridge->openUndoId, -1);

    // Rebinding and pumping make the parameter active again before the next gesture.
    EXPECT_EQ(delayBridge->setAttribute("param", "plugin.delay1", true), nullptr);
    pump();
    provider.edits.clear();
    p->beginEdit(false, -1, nullptr);
    p->setNormValues(0, values);
    EXPECT_EQ(p->setAttribute("bridge", "ui.gain-bridge", true), nullptr);
    EXPECT_EQ(provider.edits, (Lines{"begin plugin.delay1 g0 e0", "end plugin.delay1 g0 e0"}))
        << "switching bridges mid-gesture closes the old bridge's change";
    // The gesture's own end still runs to balance its begin.
    p->endEdit();
}

TEST_F(UIParamLink, ANoticeInsideTheWriteSeesTheNewValue)
{
    CUIParam* p = uiParam(owner, "p", {{"bridge", "ui.delay1-bridge"}});
    std::vector<double> seen;
    // The owner's notice runs inside setValues; reading 42 there shows the value is stored before
    // the notice is raised.
    owner->onValues = [&](CUIParam* changed) { seen.push_back(changed->getValues(0).values[0]); };
    CUIParamValues values;
    values.values[0] = 42;
    p->setValues(0, values);
    EXPECT_EQ(seen, (std::vector<double>{42}));
}

TEST_F(UIParamLink, RegisteredNamesBindActivateAndPassUpdates)
{
    // The handler registers two paths by name and becomes active only when every registered path
    // has bound a parameter.
    auto* two = handler<CRegisteredHandler>("two", {{"paths", ".ui-param-activity;.ui-param-ab-state"}});
    uiParam(two, "ui-param-activity", {{"bridge", "ui.delay1-bridge"}});
    EXPECT_FALSE(two->isActive) << "the second registration is still unbound";
    CUIParam* ab = uiParam(two, "ui-param-ab-state", {{"bridge", "ui.gain-bridge"}});
    EXPECT_TRUE(two->isActive);
    EXPECT_EQ(two->registeredParam(1), ab);
    // With ignore-unbound the handler can act with a slot unbound; the path listed twice binds
    // only its first slot.
    auto* twice = handler<CRegisteredHandler>("twice", {{"paths", ".x;.x"}, {"ignore-unbound", "true"}});
    CUIParam* x = uiParam(twice, "x", {{"bridge", "ui.gain-bridge"}});
    EXPECT_EQ(twice->registeredParam(0), x);
    EXPECT_EQ(twice->registeredParam(1), nullptr) << "a second registration of the same path never binds";
    two->lines.clear();
    // Updates are forwarded as "update <slot> first+count", slot 1 being the ab-state parameter.
    EXPECT_EQ(paramChange(ab, 0, 0, 1), nullptr);
    EXPECT_EQ(two->lines, (std::vector<std::string>{"update 1 0+1"}));

    EXPECT_EQ(ab->setAttribute("element", "-1", true), nullptr);
    two->lines.clear();
    EXPECT_EQ(paramChange(ab, 0, 0, 1), nullptr);
    EXPECT_FALSE(two->isActive);
    EXPECT_TRUE(two->lines.empty()) << "an inactive registration drops every notice";

    // The parameter's name "ui-param" matches no registered path, so nothing binds, the handler
    // stays inactive and hears nothing.
    auto* misnamed = handler<CRegisteredHandler>("button", {{"paths", ".ui-param-activity"}});
    CUIParam* stray = uiParam(misnamed, "ui-param", {{"bridge", "ui.delay1-bridge"}});
    EXPECT_EQ(paramChange(stray, 0, 0, 1), nullptr);
    EXPECT_FALSE(misnamed->isActive);
    EXPECT_TRUE(misnamed->lines.empty());

    auto* lenient = handler<CRegisteredHandler>("ab", {{"paths", ".ui-param-activity;.ui-param-ab-state"},
                                                       {"ignore-unbound", "true"}});
    CUIParam* state = uiParam(lenient, "ui-param-ab-state", {{"bridge", "ui.gain-bridge"}});
    EXPECT_EQ(paramChange(state, 0, 0, 1), nullptr);
    // The lines were not cleared after binding, so the full refresh raised when the parameter
    // bound precedes the change 0+1.
    EXPECT_EQ(lenient->lines, (std::vector<std::string>{"update 1 0+0", "update 1 0+1"}));
}

TEST_F(UIParamLink, SharedAttributeValuesArriveThroughThePostedUpdate)
{
    if (!storesAreDisposable())
        GTEST_SKIP() << "the settings stores would write to the real user folder";
    std::error_code ignored;
    // Removes any value left from an earlier run so def-value 0.25 applies.
    std::filesystem::remove(valueFile("test-uiparam-precision", false), ignored);
    // The store keeps what it reads and writes under a key for the life of
    // the process; the bridge's kept copies of dispatched updates are freed
    // around the count, which must not take them for the store's.
    auto keepingCache = [this](const std::function<void()>& work) {
        releaseKeptCopies(editor->ui);
        const std::int64_t before = totalBlocksInUse();
        work();
        releaseKeptCopies(editor->ui);
        // The blocks the work leaves in use are added to blocksBefore, so the store's kept entries
        // are not counted against the test at its end.
        blocksBefore += totalBlocksInUse() - before;
    };
    keepingCache([] {
        CByteBlock nothing;
        // Reading the key once lets the store keep its entry before the counted work; the returned
        // block is deleted here.
        delete localData.readValue("test-uiparam-precision", nothing, CApplicationData::typeString, false);
    });
    auto* shared = buildFromDocument<CSharedAttribute>(
        editor->ui, "core:shared-attribute", "precision",
        {{"attribute", "value"}, {"data-name", "test-uiparam-precision"}, {"def-value", "0.25"}});
    CUIParam* p = uiParam(owner, "p",
                          {{"shared-attribute", "ui.precision"}, {"shared-attribute-value", "{*/ui.precision value}"}});
    EXPECT_EQ(p->getValues(0).values[0], 0.25);
    CUIParamValues values;
    values.values[0] = 0.5;
    keepingCache([&] {
        // The write goes out as a posted update, so the value only changes after pump runs it.
        p->setNormValues(0, values);
        EXPECT_EQ(p->getValues(0).values[0], 0.25) << "the old value until the posted update ran";
        pump();
    });
    EXPECT_EQ(p->getValues(0).values[0], 0.5);
    keepingCache([&] {
        // A reset writes def-value 0.25 back through the shared attribute, which then holds "0.25"
        // too.
        p->resetValues(0, true, false, -1, -1);
        pump();
    });
    EXPECT_EQ(p->getValues(0).values[0], 0.25);
    EXPECT_EQ(str(shared->getAttrString("value")), "0.25");
}

// Two parameters on the delay bridge, b reading element 1, and a change group attached to the
// interface client that gathers their writes into one undo entry per commit.
class ChangeGroupLink : public UIParamLink {
protected:
    void SetUp() override
    {
        UIParamLink::SetUp();
        a = uiParam(owner, "a", {{"bridge", "ui.delay1-bridge"}});
        b = uiParam(owner, "b", {{"bridge", "ui.delay1-bridge"}, {"element", "1"}});
        group.attach(client);
    }

    void TearDown() override
    {
        // A commit leaves the next undo data open, so teardown cancels and then removes what is
        // still open on the client.
        group.cancel();
        if (group.openUndoId != -1)
            client->removeUndoData(group.openUndoId);
        UIParamLink::TearDown();
    }

    void write(CUIParam* p, double norm)
    {
        // Adding before writing puts the write inside the group's undo data; adding the same
        // parameter again keeps one entry.
        group.addParam(p);
        CUIParamValues values;
        values.values[0] = norm;
        p->setNormValues(0, values);
    }

    CUIParam* a = nullptr;
    CUIParam* b = nullptr;
    CUIParamChangeGroup group;
};

TEST_F(ChangeGroupLink, CommitsNameTheirChangesAndLeaveTheNextUndoDataOpen)
{
    // A commit with nothing changed adds no history entry but still opens the next undo data.
    group.commit("Control point position change");
    EXPECT_TRUE(history().empty()) << "nothing changed";
    EXPECT_NE(group.openUndoId, -1);

    write(a, 0.6);
    group.addParam(a);
    EXPECT_EQ(group.params.count(), 1);
    group.commit("Control point position change");
    EXPECT_EQ(history().back(), "Delay 1 change (1)") << "one changed parameter names itself";
    EXPECT_EQ(delayBridge->openUndoId, -1) << "released from the group";

    CUIParam* other = uiParam(owner, "other", {{"bridge", "ui.gain-bridge"}});
    write(a, 0.65);
    write(other, 0.7);
    // Changes on two bridges take the name given to the commit.
    group.commit("Control point position change");
    EXPECT_EQ(history().back(), "Control point position change (1)");

    write(a, 0.5);
    // b moves to group 2, so a and b are written in different groups within this commit.
    EXPECT_EQ(groupChange(b, 2), nullptr);
    write(b, 0.5);
    group.commit("Control points group position change");
    EXPECT_EQ(history().back(), "Delay 1 change (1) (3)");

    write(a, 0.2);
    write(other, 0.3);
    group.cancel();
    // a's last write, 0.2, over -100..100 gives -100 + 0.2 * 200 = -60, and the cancel adds no
    // fourth entry.
    EXPECT_DOUBLE_EQ(row(delay->values, 0)[0], -60) << "a cancel keeps the values";
    EXPECT_EQ(history().size(), 3u);
}

TEST_F(ChangeGroupLink, ContinuedCommitsFoldWheelStepsAfterTheFirst)
{
    group.commit("");
    const std::size_t before = history().size();
    // Three continued commits add two history entries, named for the one changed parameter.
    for (double v : {0.6, 0.7, 0.8}) {
        write(a, v);
        group.commitContinued();
    }
    EXPECT_EQ(history().size(), before + 2);
    EXPECT_EQ(history().back(), "Delay 1 change (1)");
}

} // namespace
} // namespace drl
