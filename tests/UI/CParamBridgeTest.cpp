// The parameter bridge over the link harness: the change messages it sends
// (exact bytes), undo labels, what it takes from the audio side, resets and
// its undo data.
#include <gtest/gtest.h>

#include <climits>

#include "UI/ParamBridgeTestSupport.h"

namespace drl {
namespace {

using namespace test;
using Bytes = std::vector<std::uint8_t>;

// The expected "change-param" bytes of a numeric block.
Bytes changeParam(std::int32_t listener, std::int32_t undo, std::vector<std::int32_t> head, std::vector<double> values)
{
    // Builds the expected bytes with the same message writer: name, listener id, undo id (-1 in
    // every row here), the integer head, then the doubles.
    CInterfaceMessage message("change-param");
    message.writeInt(listener);
    message.writeInt(undo);
    for (std::int32_t field : head)
        message.writeInt(field);
    for (double value : values)
        message.writeDouble(value);
    CByteBlock block;
    message.take(block);
    return Bytes(block.data(), block.data() + block.size());
}

TEST_F(ParamBridgeLink, ChangeMessagesCarryExactlyTheElementsTheAudioSideNeeds)
{
    CParamBridge* delayBridge = bridge("delay1-bridge", "plugin.delay1");
    CParamBridge* gainBridge = bridge("gain-bridge", "plugin.gain");
    ASSERT_TRUE(delayBridge->hasInfo());
    ASSERT_EQ(delayBridge->getElementCount(0), 3);
    const std::int32_t d = delayBridge->listenerId;
    const std::int32_t g = gainBridge->listenerId;
    const std::int32_t r = delayBridge->info.revision;
    const std::int32_t rg = gainBridge->info.revision;
    const double nine = 9.0;
    struct Row {
        const char* what;
        std::function<void()> write;
        Bytes expected;
    };
    // The first three head fields are group, first element and element count: writing element 5
    // into a three-element group sends elements 3..5 as {1,1,9}, and a missing group 5 sends
    // elements 0..1. The last field is the info revision. The single-group gain parameter sends
    // group 0 whatever group is passed.
    const std::vector<Row> rows = {
        {"element 5 into a group of 3: elements 3 and 4 at their defaults first",
         [&] { delayBridge->setValues(0, 5, &nine); }, changeParam(d, -1, {0, 3, 3, 0, 1, 0, 0, 0, r}, {1, 1, 9})},
        {"element 2 alone", [&] { delayBridge->setValues(0, 2, &nine); },
         changeParam(d, -1, {0, 2, 1, 0, 1, 0, 0, 0, r}, {9})},
        {"a missing group starts at element 0", [&] { delayBridge->setValues(5, 1, &nine); },
         changeParam(d, -1, {5, 0, 2, 0, 1, 0, 0, 0, r}, {1, 9})},
        {"a single-group parameter writes group 0", [&] { gainBridge->setValues(7, 0, &nine); },
         changeParam(g, -1, {0, 0, 1, 0, 1, 0, 1, 0, rg}, {9})},
        {"a copy of a missing group: an empty block to the end", [&] { delayBridge->copyGroupValues(6, 1, -1); },
         changeParam(d, -1, {1, 0, 0, 1, 1, 0, 0, 0, r}, {})},
    };
    for (const Row& row : rows) {
        // Cleared before each row, so each write must produce exactly one change-param message.
        tap->sent.clear();
        row.write();
        const auto sent = sentWith("change-param");
        ASSERT_EQ(sent.size(), 1u) << row.what;
        EXPECT_EQ(sent[0], row.expected) << row.what;
    }

    tap->sent.clear();
    // Text that does not parse, or a component index past the element's components, sends nothing.
    // Valid text updates the audio side's copy, and the bridge shows 42.00 once the answer comes
    // back.
    delayBridge->setValueFromText(0, 0, 0, "not a number");
    EXPECT_TRUE(sentWith("change-param").empty()) << "unparsable text sends nothing";
    delayBridge->setValueFromText(0, 0, 1, "5");
    EXPECT_TRUE(sentWith("change-param").empty()) << "a component beyond the element sends nothing";
    delayBridge->setValueFromText(0, 1, 0, "42");
    EXPECT_EQ(row(delay->values, 0)[1], 42);
    CDualString shown;
    EXPECT_EQ(str(delayBridge->getValueText(0, 1, 0, shown, 0)), "42.00") << "the answer updated the copy";
}

// A write that would make a group longer than a group of the parameter can
// be is refused: nothing is sent and the group keeps its length; the last
// element a group can hold is still written.
TEST_F(ParamBridgeLink, WritesPastWhatAGroupCanHoldAreRefused)
{
    CParamBridge* delayBridge = bridge("delay1-bridge", "plugin.delay1");
    const double nine = 9.0;
    // The refused writes include INT_MAX offsets and a range crossing the limit; pump() lets
    // anything queued go out before the check. Element limit-1 is accepted and grows the group to
    // exactly limit elements.
    const int limit = CAudioParamLayout::maxElements;
    CUIParamValues records[2];
    const struct {
        const char* what;
        std::function<void()> write;
    } refused[] = {
        {"element 2,000,000", [&] { delayBridge->setValues(0, 2000000, &nine); }},
        {"element INT_MAX", [&] { delayBridge->setValues(0, INT_MAX, &nine); }},
        {"the element past the limit", [&] { delayBridge->setValues(0, limit, &nine); }},
        {"a range ending past the limit", [&] { delayBridge->setNormValuesRange(0, limit - 1, 2, records, false); }},
        {"a range from INT_MAX", [&] { delayBridge->setNormValuesRange(0, INT_MAX, 2, records, false); }},
        {"text into element INT_MAX", [&] { delayBridge->setValueFromText(0, INT_MAX, 0, "5"); }},
    };
    for (const auto& r : refused) {
        tap->sent.clear();
        r.write();
        pump();
        EXPECT_TRUE(sentWith("change-param").empty()) << r.what;
        EXPECT_EQ(delayBridge->getElementCount(0), 3) << r.what;
    }
    delayBridge->setValues(0, limit - 1, &nine);
    pump();
    EXPECT_EQ(sentWith("change-param").size(), 1u);
    EXPECT_EQ(delayBridge->getElementCount(0), limit);
    EXPECT_EQ(row(delay->values, 0).back(), 9);
}

// The editor's value records hold four components: the description of a
// parameter with five is refused where the editor reads it, so no text
// entry or write reaches past them.
TEST_F(ParamBridgeLink, ADescriptionOfMoreThanFourComponentsIsRefused)
{
    // A description with five real components gives no info, so neither text entry nor setValues
    // sends anything.
    param("plugin.five", "Five", {"real", "real", "real", "real", "real"}, 0, false, "1 2 3 4 5");
    CParamBridge* five = bridge("five-bridge", "plugin.five");
    EXPECT_FALSE(five->hasInfo());
    tap->sent.clear();
    five->setValueFromText(0, 0, 4, "9");
    const double values[5] = {1, 2, 3, 4, 9};
    five->setValues(0, 0, values);
    EXPECT_TRUE(sentWith("change-param").empty());
}

TEST_F(ParamBridgeLink, TextEntryOfAStringParameterSendsANewItem)
{
    // For a string parameter the text becomes the new value, and it appears in getValueText after
    // the answer.
    CParamBridge* nameBridge = bridge("name-bridge", "plugin.name");
    CDualString shown;
    EXPECT_EQ(str(nameBridge->getValueText(0, 0, 0, shown, 0)), "abc");
    nameBridge->setValueFromText(0, 0, 0, "hello");
    EXPECT_EQ(str(nameBridge->getValueText(0, 0, 0, shown, 0)), "hello") << "as the audio side answered";
}

TEST_F(ParamBridgeLink, UndoLabelsNameTheParameterAndItsGroups)
{
    CParamBridge* delayBridge = bridge("delay1-bridge", "plugin.delay1");
    CParamBridge* gainBridge = bridge("gain-bridge", "plugin.gain");
    double value = 10.0;
    // Runs one begin/set/end gesture with a new value each time and returns the newest undo label.
    auto gesture = [&](CParamBridge* b, int group, const CInlineArray<std::int32_t, 8>* groups) {
        b->beginChange(group, false, -1, groups);
        value += 1.0;
        b->setValues(group, 0, &value);
        b->endChange();
        return history().back();
    };
    CInlineArray<std::int32_t, 8> twoGroups;
    twoGroups.append(0);
    twoGroups.append(2);
    // Group numbers in labels are one-based (groups 0 and 2 read "1, 3"); the single-group gain
    // parameter shows no group number.
    EXPECT_EQ(gesture(delayBridge, 0, nullptr), "Delay 1 change (1)");
    EXPECT_EQ(gesture(delayBridge, 0, &twoGroups), "Delay 1 change (1, 3)");
    EXPECT_EQ(gesture(gainBridge, 0, nullptr), "Gain change");

    provider.edits.clear();
    delayBridge->resetValues(0, -1, -1, true, false);
    EXPECT_EQ(history().back(), "Delay 1 reset (1)");
    gainBridge->resetValues(0, 0, -1, true, false);
    EXPECT_EQ(history().back(), "Gain reset");
    // Each reset must open and close its host edits in pairs, so the log length stays even.
    EXPECT_EQ(provider.edits.size() % 2, 0u) << "every host edit begun was ended";
}

TEST_F(ParamBridgeLink, ResetCommandReadsItsParameters)
{
    CParamBridge* delayBridge = bridge("delay1-bridge", "plugin.delay1");
    // Decimal, negative, 0x and # hex are accepted; empty text or trailing characters give -1.
    for (const auto& [text, id] : std::vector<std::pair<const char*, int>>{
             {"12", 12}, {"-3", -3}, {"0x1F", 31}, {"#1f", 31}, {"0", 0}, {"", -1}, {"12a", -1}})
        EXPECT_EQ(parseUndoId(text), id) << text;

    double value = 50.0;
    delayBridge->setValues(0, 0, &value);
    ASSERT_EQ(row(delay->values, 0)[0], 50);
    const std::size_t before = history().size();
    CAttrMap params;
    // A reset event with no parameters puts group 0, element 0 back to its default 1 without an
    // undo entry; do-create-undo set to true adds "Delay 1 reset (1)".
    EXPECT_EQ(delayBridge->runEvent("reset", params), nullptr);
    EXPECT_EQ(row(delay->values, 0)[0], 1) << "group 0, element 0 reset";
    EXPECT_EQ(history().size(), before) << "no undo data without do-create-undo";

    delayBridge->setValues(0, 0, &value);
    CAttrMap withUndo;
    withUndo.at("do-create-undo").setFromText("true");
    EXPECT_EQ(delayBridge->runEvent("reset", withUndo), nullptr);
    EXPECT_EQ(history().back(), "Delay 1 reset (1)");
}

TEST_F(ParamBridgeLink, ReceivingRaisesParamChangeAndDropsForeignBlocks)
{
    CListener* events = dynamic_cast<CListener*>(build(editor->ui, "test:listener", "events"));
    ASSERT_NE(events, nullptr);
    std::vector<std::string> heard;
    // Records group, first element+count, and " r" when is-replacing is non-zero.
    events->action = [&](CListener&, CAttrMap& p) {
        heard.push_back(str(p.at("group").toString()) + " " + str(p.at("element-offset").toString()) + "+" +
                        str(p.at("element-count").toString()) + (p.at("is-replacing").getInt(0) != 0 ? " r" : ""));
        return nullptr;
    };
    events->listenObject("ui.delay1-bridge", "param-change", "hear");
    CParamBridge* delayBridge = bridge("delay1-bridge", "plugin.delay1");
    ASSERT_FALSE(heard.empty());
    // Creating the bridge announces the default row as group 9999, then group 0, both replacing.
    EXPECT_EQ(heard.front(), "9999 0+3 r") << "the default row comes first";
    EXPECT_EQ(heard[1], "0 0+3 r");

    heard.clear();
    const double values[] = {7.0};
    CAudioParamValueBlock block = makeBlock(0, 0, 1, false, nullptr, delayBridge->info.layout(), values, nullptr);
    // A block with another info revision is ignored: nothing is heard and element 0 keeps 1.
    block.layout.infoRevision += 1;
    delayBridge->onParamValues(block);
    EXPECT_TRUE(heard.empty()) << "a block of another revision is dropped";
    double out[4] = {};
    delayBridge->getValues(0, 0, out);
    EXPECT_EQ(out[0], 1);

    // Element lookup outside the copy: defaults, element 0's default, none for a negative element.
    delayBridge->getValues(0, 7, out);
    EXPECT_EQ(out[0], 1);
    delayBridge->getValues(3, 2, out);
    EXPECT_EQ(out[0], 3);
    delayBridge->getValues(0, -1, out);
    EXPECT_EQ(out[0], 1);
    delayBridge->getValues(-2, 1, out);
    EXPECT_EQ(out[0], 2);
    delayBridge->storage.defaultValues.clear();
    out[0] = 5;
    delayBridge->getValues(4, 1, out);
    EXPECT_EQ(out[0], 0) << "an empty default row reads zeros";
}

TEST_F(ParamBridgeLink, WithoutDescriptionNothingConvertsOrSends)
{
    // With an empty parameter name there is no description: conversions give 0, the normalised
    // default is 0.5, text is empty, and nothing is sent, not even on beginChange.
    CParamBridge* idle = bridge("idle-bridge", "");
    EXPECT_EQ(idle->normToValue(0.5, 0), 0);
    EXPECT_EQ(idle->textToValue("3", 0), 0);
    EXPECT_EQ(idle->getNormDefault(0, 0), 0.5);
    CDualString shown("x");
    EXPECT_TRUE(idle->normToText(shown, 0.5, 0, 0).isEmpty());
    tap->sent.clear();
    const double value = 1.0;
    idle->setValues(0, 0, &value);
    idle->beginChange(0, false, -1, nullptr);
    EXPECT_TRUE(tap->sent.empty());
}

TEST_F(ParamBridgeLink, ReleaseLeavesNoListenerOrUndoDataBehind)
{
    // Each bridge adds one parameter listener. Destroying it mid-gesture ends the open host edit,
    // leaves no history entry and removes the listener.
    const int listeners = client->paramListeners.count();
    CParamBridge* delayBridge = bridge("delay1-bridge", "plugin.delay1");
    EXPECT_EQ(client->paramListeners.count(), listeners + 1);
    delayBridge->beginChange(0, false, -1, nullptr);
    const double value = 30.0;
    delayBridge->setValues(0, 0, &value);
    ASSERT_EQ(provider.edits, (Lines{"begin plugin.delay1 g0 e0"}));
    CObject::destroyTree(delayBridge);
    EXPECT_EQ(provider.edits, (Lines{"begin plugin.delay1 g0 e0", "end plugin.delay1 g0 e0"}));
    EXPECT_TRUE(history().empty());
    EXPECT_EQ(client->paramListeners.count(), listeners);
}

TEST_F(ParamBridgeLink, BeginChangeReplacesOpenUndoData)
{
    CParamBridge* delayBridge = bridge("delay1-bridge", "plugin.delay1");
    delayBridge->beginChange(0, false, -1, nullptr);
    const double first = 20.0;
    delayBridge->setValues(0, 0, &first);
    EXPECT_TRUE(delayBridge->changed);
    // A second beginChange drops the open undo data and clears changed. Only the second change
    // gets an entry, and the extra endChange adds nothing.
    delayBridge->beginChange(0, false, -1, nullptr);
    EXPECT_FALSE(delayBridge->changed);
    const double second = 21.0;
    delayBridge->setValues(0, 1, &second);
    delayBridge->endChange();
    delayBridge->endChange();
    EXPECT_EQ(history(), (std::vector<std::string>{"Delay 1 change (1)"})) << "the first change left no entry";
}

} // namespace
} // namespace drl
