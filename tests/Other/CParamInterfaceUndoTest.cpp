// The undo exchange over the link: edit gestures bracketed by undo data with
// their host edits, the history every client receives, moves through it,
// and the exact bytes of the client's commands.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "Audio/CAudioPreset.h"
#include "Other/LinkTestSupport.h"

namespace drl {
namespace {

using namespace test;

// A client connector that keeps what its client sends.
class CCapturingConnector : public CParamInterfaceClientConnector {
public:
    // Records a copy of each outgoing command and reports success without forwarding it. A client
    // built on this connector never reaches a base.
    bool sendToBase(CByteBlock& message) override
    {
        sent.emplace_back(message.data(), message.data() + message.size());
        return true;
    }
    std::vector<std::vector<std::uint8_t>> sent;
};

class UndoLink : public LinkTest {
protected:
    void registerClasses() override { registerOnce<CCapturingConnector>("test:capturing-connector"); }

    void SetUp() override
    {
        LinkTest::SetUp();
        attach();
        first = &openEditor();
        second = &openEditor();
        listener = std::make_unique<CRecordingParamListener>();
        gain = defined("plugin.gain", "0,0");
        // Only the first editor listens to the parameter. Its listener id is used for the first
        // editor's changes below.
        listenerId = first->client->addParamListener("plugin.gain", listener.get());
    }

    void TearDown() override
    {
        closeEditors();
        listener.reset();
        LinkTest::TearDown();
    }

    void change(CEditor& editor, int element, double value, std::int32_t undoId)
    {
        // Changes one element of group 0 to the given value as part of the gesture with the given
        // undo id.
        editor.client->changeParam(listenerId,
                                   makeBlock(0, element, 1, false, nullptr, gain->info.layout(), &value, nullptr), undoId);
    }

    // "<position>: name, name, ..." of a client's copy of the history.
    static std::string history(const CEditor& editor)
    {
        std::ostringstream text;
        // Puts the client's history position before its history names. For example, "1: Undo
        // history start Gain" means position 1 after the starting entry.
        text << editor.client->undoHistoryPos << ":";
        for (const CDualString* name : editor.client->undoHistoryNames)
            text << " " << str(*name);
        return text.str();
    }

    CEditor* first = nullptr;
    CEditor* second = nullptr;
    std::unique_ptr<CRecordingParamListener> listener;
    CAudioParam* gain = nullptr;
    std::int32_t listenerId = 0;
};

TEST_F(UndoLink, GestureIsOneHistoryStepWithMatchingHostEdits)
{
    EXPECT_EQ(history(*first), "0: Undo history start") << "answered to the client's set-up";
    const std::int32_t undoId = first->client->createUndoData("Gain", false, -1);
    EXPECT_EQ(undoId, 1);
    // The second editor's first undo id is 65537 rather than 1, so ids from different clients do
    // not collide.
    EXPECT_EQ(second->client->createUndoData("", false, -1), 65536 + 1) << "numbered per client";
    change(*first, 0, 1, undoId);
    change(*first, 0, 2, undoId);
    change(*first, 1, 3, undoId);
    // The two changes to element 0 start one host edit, and element 1 starts a second. Host edits
    // are started once per element within a gesture.
    EXPECT_EQ(provider.edits, (Lines{"begin plugin.gain g0 e0", "begin plugin.gain g0 e1"}));
    EXPECT_EQ(history(*second), "0: Undo history start") << "nothing recorded before the submit";

    first->client->submitUndoData(undoId, "");
    // Submitting ends both host edits, in the order they began, and records a single history step.
    EXPECT_EQ(provider.edits, (Lines{"begin plugin.gain g0 e0", "begin plugin.gain g0 e1", "end plugin.gain g0 e0",
                                     "end plugin.gain g0 e1"}));
    for (const CEditor* editor : {first, second})
        EXPECT_EQ(history(*editor), "1: Undo history start Gain");

    // Undo and redo from the other editor reach both; no host edits for them.
    second->client->setUndoHistoryPos(0);
    // Moving to position 0 undoes the whole gesture. Both elements go back to 0 and the first
    // editor's listener receives the two values.
    EXPECT_EQ(row(gain->values, 0), (std::vector<double>{0, 0}));
    EXPECT_EQ(history(*first), "0: Undo history start Gain");
    EXPECT_EQ(listener->lines.back(), "values g0 0+2 [0,0]");
    second->client->setUndoHistoryPos(1);
    // Redoing gives the last value each element had in the gesture: 2 for element 0 after its two
    // changes, and 3 for element 1.
    EXPECT_EQ(row(gain->values, 0), (std::vector<double>{2, 3}));
    EXPECT_EQ(history(*second), "1: Undo history start Gain");
    // The count is still the four entries from the submit, so undo and redo started no host edits.
    EXPECT_EQ(provider.edits.size(), 4u);

    // Positions outside the history, and the current one, send nothing.
    first->client->undoHistoryPos = 9;
    for (std::int32_t position : {-1, 2, 1})
        second->client->setUndoHistoryPos(position);
    EXPECT_EQ(first->client->undoHistoryPos, 9);

    // A closed id is no longer pending: a second submit does nothing.
    first->client->submitUndoData(undoId, "Again");
    EXPECT_EQ(history(*second), "1: Undo history start Gain");
}

TEST_F(UndoLink, SubmitLabelsAndMergeableStepsShapeTheHistory)
{
    const std::int32_t labelled = first->client->createUndoData("Drag", false, -1);
    change(*first, 0, 1, labelled);
    // A non-empty label given at submit replaces the name given when the data was created
    // ("Drag").
    first->client->submitUndoData(labelled, "Gain drag");
    const std::int32_t empty = first->client->createUndoData("Nothing", false, -1);
    first->client->submitUndoData(empty, "");
    EXPECT_EQ(history(*second), "1: Undo history start Gain drag") << "a gesture without changes records nothing";

    for (double value : {2.0, 3.0}) {
        // Both steps are mergeable. When the second wheel step is submitted it joins the first, so
        // the history gains only one "Wheel" entry.
        const std::int32_t wheel = first->client->createUndoData("Wheel", true, 0);
        change(*first, 0, value, wheel);
        first->client->submitUndoData(wheel, "");
    }
    EXPECT_EQ(history(*second), "2: Undo history start Gain drag Wheel") << "the second wheel step merged";
    second->client->setUndoHistoryPos(1);
    // Undoing the merged step takes back both wheel values at once. That leaves element 0 at 1
    // from the drag.
    EXPECT_EQ(row(gain->values, 0), (std::vector<double>{1, 0}));
}

// Host edits end whenever the undo data they belong to goes away.
TEST_F(UndoLink, HostEditsEndWhenUndoDataIsRemovedReplacedOrItsEditorCloses)
{
    const std::int32_t removed = first->client->createUndoData("A", false, -1);
    change(*first, 0, 1, removed);
    // Removing the data ends its host edit and records no history step.
    first->client->removeUndoData(removed);
    first->client->removeUndoData(removed); // not pending any more
    EXPECT_EQ(provider.edits, (Lines{"begin plugin.gain g0 e0", "end plugin.gain g0 e0"}));
    EXPECT_EQ(history(*first), "0: Undo history start");

    provider.edits.clear();
    const std::int32_t replaced = first->client->createUndoData("B", false, -1);
    change(*first, 1, 2, replaced);
    CInterfaceMessage again("create-undo-data");
    again.writeInt(replaced);
    again.writeString("B again");
    // The fields are the existing undo id, a new name, the mergeable flag 0 and -1. Sending a
    // create for an id that is still pending replaces that data, and the data it replaces ends its
    // open host edit.
    again.writeInt(0);
    again.writeInt(-1);
    EXPECT_EQ(command(again), "");
    EXPECT_EQ(provider.edits, (Lines{"begin plugin.gain g0 e1", "end plugin.gain g0 e1"}));

    provider.edits.clear();
    const std::int32_t secondId = second->client->addParamListener("plugin.gain", listener.get());
    const std::int32_t open = second->client->createUndoData("C", false, -1);
    const double value = 5;
    second->client->changeParam(secondId, makeBlock(0, 0, 1, false, nullptr, gain->info.layout(), &value, nullptr),
                                open);
    closeEditor(*second);
    editors.erase(editors.begin() + 1);
    // Closing the second editor while its gesture is open ends that gesture's host edit.
    EXPECT_EQ(provider.edits, (Lines{"begin plugin.gain g0 e0", "end plugin.gain g0 e0"}));
    // Only the data created by the replacement above is still pending.
    EXPECT_EQ(base->pendingUndoData.count(), 1) << "the first editor's data stays";
}

TEST_F(UndoLink, MalformedMessagesChangeNothing)
{
    CInterfaceMessage shortCreate("create-undo-data");
    // The message stops after the name, so the command fails for lack of the last two ints.
    shortCreate.writeInt(5);
    shortCreate.writeString("Cut");
    EXPECT_NE(command(shortCreate), "");
    CInterfaceMessage noData("create-undo-data");
    noData.writeInt(-1);
    noData.writeString("");
    noData.writeInt(0);
    noData.writeInt(-1);
    EXPECT_EQ(command(noData), "") << "-1 stands for no undo data";
    // The id -1 command succeeded but added nothing to the pending undo data.
    EXPECT_TRUE(base->pendingUndoData.isEmpty());

    // A history whose name count cannot fit the message is refused by the client.
    CInterfaceMessage history("update-undo-history");
    history.writeInt(0);
    history.writeInt(0x7FFFFFFF);
    CByteBlock bytes;
    history.take(bytes);
    CMemoryReader reader(bytes.data(), static_cast<std::uint64_t>(bytes.size()));
    // Runs the history command directly against the client's message reader. The huge name count
    // is refused before any name is read, so the client's list of names stays empty.
    CErrorList* errors = runInterfaceCommand(first->client, first->client->messageReader, reader);
    EXPECT_EQ(message(errors), "2147483647 names do not fit the message.");
    EXPECT_TRUE(first->client->undoHistoryNames.isEmpty());
}

TEST_F(UndoLink, CommandsHaveTheirExactBytes)
{
    // This editor's client uses the capturing connector, so its commands are only recorded.
    CEditor& editor = editors.emplace_back();
    editor.root = newRoot<CObject>();
    auto* capture = buildFromDocument<CCapturingConnector>(editor.root, "test:capturing-connector", "capture", {});
    editor.client = buildFromDocument<CParamInterfaceClient>(editor.root, "test:param-interface-client", "client",
                                                             {{"client-connector", "^capture"}});
    // Clears whatever the client sent while it was being built, so only the five commands below
    // are compared.
    capture->sent.clear();
    editor.client->createUndoData("Ab", true, -1);
    editor.client->submitUndoData(1, "");
    editor.client->setCurrentProgram(65537, 3);
    editor.client->activateFactoryPreset(2, 8);
    editor.client->requestPreset(1, 7, true, -1, 2);
    using Bytes = std::vector<std::uint8_t>;
    const auto text = [](const std::string& name) {
        // Writes only the low byte of the length, so this helper works only for names shorter than
        // 256 characters.
        Bytes bytes{static_cast<std::uint8_t>(name.size()), 0, 0, 0};
        for (char c : name)
            bytes.push_back(static_cast<std::uint8_t>(c));
        return bytes;
    };
    const auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const Bytes expected[] = {
        join({text("create-undo-data"), {1, 0, 0, 0}, text("Ab"), {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}}),
        join({text("submit-undo-data"), {1, 0, 0, 0, 0, 0, 0, 0}}),
        join({text("set-current-program"), {1, 0, 1, 0, 3, 0, 0, 0}}),
        join({text("activate-factory-preset"), {2, 0, 0, 0, 8, 0, 0, 0}}),
        join({text("request-preset"),
              {1, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}}),
    };
    ASSERT_EQ(capture->sent.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(capture->sent[i], expected[i]) << i;
    // 35 is 4 length bytes, plus the 23 characters of "activate-factory-preset", plus two 4-byte
    // ints. Likewise 38 is 4 + 14 + 20.
    EXPECT_EQ(capture->sent[3].size(), 35u);
    EXPECT_EQ(capture->sent[4].size(), 38u);
}

} // namespace
} // namespace drl
