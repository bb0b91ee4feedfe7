// Registries over the link, on the shared document's master registry with
// its factory bank: listening and program names, program switches and
// renames, preset and bank requests, default presets and the A/B pair, and
// a host thread switching programs while an editor sends commands.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <thread>

#include "Audio/CAudioParamRegistry.h"
#include "Audio/VST/ClassRegistryTable.h"
#include "Core/CApplication.h"
#include "Core/CDualStringList.h"
#include "Core/CResourceDirectory.h"
#include "Other/LinkTestSupport.h"
#include "Support/TestStoreFolders.h"
#include "Support/TestThreads.h"

namespace drl {
namespace {

using namespace test;
using Bytes = std::vector<std::uint8_t>;

// Tests editors that reach the plugin's param registries through the link to the interface base,
// with a checked case for each registry request. SetUp builds the audio tree (environment, param
// and viz collectors, base connector, interface base, the master registry and an io registry),
// binds the registries, attaches a recording provider and opens two editors. Each editor has its
// own root, which carries the address of the audio root. Recording listeners turn every registry
// reply into a text line. Tests either call the client's methods or hand raw interface messages
// straight to the base connector to see the error text.
DRL_TEST_STORE_FOLDERS();

// Moves the buffer's contents into a byte vector, so saved presets can be compared byte for byte.
Bytes take(CMemoryWriteBuffer& buffer)
{
    CByteBlock block;
    EXPECT_EQ(buffer.takeData(block, true), nullptr);
    return Bytes(block.data(), block.data() + block.size());
}

// Notes "session|factory <id> c<current> n<count> <first name>" lines and
// keeps the presets it is given, as the preset writer writes them.
class CRecordingRegistryListener : public CParamInterfaceRegistryListener {
public:
    void onListenRegistry() override { lines.push_back("listen"); }
    // Writes one line per update, for example "session 1n62 c0 n9 1n62:Default", with current
    // index, count and first name.
    void onUpdateRegistry(bool isFactoryList, const CDualString& registryId, const CDualStringList& list,
                          int currentIndex) override
    {
        std::ostringstream line;
        line << (isFactoryList ? "factory " : "session ") << str(registryId) << " c" << currentIndex << " n"
             << list.count();
        if (list.count() > 0)
            line << " " << str(*list[0]);
        lines.push_back(line.str());
        // Names are replaced on each update, so they always hold the list from the last update:
        // after listening, the factory list.
        names.clear();
        for (const CDualString* name : list)
            names.push_back(str(*name));
    }
    // Saves the preset into a byte vector with the same buffer size the tests give acquirePreset,
    // so the two can be compared directly.
    void onPresetData(std::int32_t requestId, const CAudioPreset& preset) override
    {
        std::ostringstream line;
        line << "preset r" << requestId;
        lines.push_back(line.str());
        CMemoryWriteBuffer buffer(2048);
        EXPECT_EQ(preset.save(buffer), nullptr);
        presetBytes = take(buffer);
    }
    // Only the request id and preset count are kept from a bank.
    void onBankData(std::int32_t requestId, const CAudioPresetBank& bank) override
    {
        std::ostringstream line;
        line << "bank r" << requestId << " n" << bank.presets.count();
        lines.push_back(line.str());
    }

    Lines lines;
    std::vector<std::string> names;
    Bytes presetBytes;
};

// Fixture with one audio tree and two editors per test; listeners a and b and the recording
// provider are fresh for each test.
class RegistryLink : public ::testing::Test {
protected:
    using AttrTexts = std::vector<std::pair<const char*, const char*>>;

    void SetUp() override
    {
        // The class table and the test client class must be registered before any make call,
        // because make adds children by tag.
        ASSERT_EQ(registerClassTable(classRegistryTable), nullptr);
        registerTestClass<CParamInterfaceClient>("test:param-interface-client");
        // Static, so CWindowClass::init runs only once per process however many tests run; later
        // tests reuse the cached result.
        static const bool windowClass = CWindowClass::init(testClassPrefix()) == nullptr;
        ASSERT_TRUE(windowClass);
        fillResourceDirectory();
        if (!resourceDirectory.contains("SharedData.xml") || !resourceDirectory.contains("FactoryROM.cbf"))
            FAIL() << "the shared document or the factory bank is missing from this build";
        // Loads the shared document from the resource directory; any error list is printed with
        // the failure.
        CErrorList* errors = app.initSharedObject("SharedData.xml");
        ASSERT_EQ(errors, nullptr) << message(errors);
        audioRoot = newRoot();
        CObject* plugin = make(audioRoot, "core:object", "plugin", {});
        make(plugin, "audio:audio-env", "audio-env", {{"viz-fps", "30.0"}});
        collector = dynamic_cast<CAudioParamCollector*>(
            make(plugin, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}));
        make(plugin, "audio:viz-collector", "viz-collector", {{"env", "^audio-env"}, {"param-collector", "^param-collector"}});
        make(plugin, "other:param-interface-base-connector-uni", "interface-base-connector", {});
        base = dynamic_cast<CAudioInterfaceBase*>(make(plugin, "audio:interface-base", "interface-base",
                                                       {{"base-connector", "^interface-base-connector"},
                                                        {"param-collector", "^param-collector"},
                                                        {"viz-collector", "^viz-collector"},
                                                        {"undo-count-max", "32"}}));
        // Only the registry given a file is made master (see the is-master attribute below), so
        // this one, with id 1n62 and the factory bank, is the master, and the io registry with id
        // DRIO is not.
        master = registry(plugin, "param-registry", "plugin.modMain", "1n62", "plugin.modMain.preset-name",
                          "FactoryROM.cbf");
        registry(plugin, "param-registry-io", "plugin.modMain.io-params", "DRIO", "", "");
        // The parameters the tests read and write are acquired once before the registries are
        // bound.
        for (const char* name : {"modMiravel.delay1", "modOutGain.gain", "io-params.in-gain"})
            param(name);
        collector->bindRegistries();
        // Building and binding can leave a pending change in the collector; it is dropped so tests
        // start with none.
        dropPending();
        // The provider records host edits, which the threaded test checks for balance.
        base->attachDataProvider(&provider);
        first = openEditor();
        second = openEditor();
    }

    // Editor trees are destroyed and the pump is run before the audio tree is destroyed. Class
    // registry and resources are released last.
    void TearDown() override
    {
        for (CEditor& editor : editors)
            CObject::destroyTree(editor.root);
        CMessagePump::pumpUntilIdle();
        if (audioRoot != nullptr)
            CObject::destroyTree(audioRoot);
        releaseClassRegistry();
        clearResourceDirectory();
    }

    // Each root has its own notify server, so editor roots and the audio root are separate trees.
    static CObject* newRoot()
    {
        auto* root = new CObject();
        root->makeRoot();
        root->attachNotifyServer(new CNotifyServer());
        return root;
    }

    // Failures are non-fatal expectations, so SetUp goes on and reports every failing child.
    static CObject* make(CObject* parent, const char* tag, const char* name, const AttrTexts& attrs)
    {
        CObject* child = nullptr;
        EXPECT_EQ(parent->addChild(child, tag, name, false), nullptr);
        for (const auto& [attr, text] : attrs)
            EXPECT_EQ(child->setAttribute(attr, text, false), nullptr);
        CErrorList* errors = child->build();
        EXPECT_EQ(errors, nullptr) << message(errors);
        return child;
    }

    static CAudioParamRegistry* registry(CObject* parent, const char* name, const char* hierarchy, const char* id,
                                         const char* nameParam, const char* file)
    {
        return dynamic_cast<CAudioParamRegistry*>(make(
            parent, "audio:param-registry", name,
            {{"hierarchy", hierarchy}, {"def-name-remap", "plugin=audio"}, {"is-master", *file ? "true" : "false"},
             {"id", id}, {"param-collector", "^param-collector"}, {"preset-naming", "Preset"},
             {"param-undo", "^interface-base"}, {"preset-name-param", nameParam},
             {"group-names-param", "plugin.modMain.io-params.group-names"}, {"file", file}}));
    }

    // The audio root's address is passed as a real attribute value on the editor root, and the
    // client connector names the base connector by its path under it.
    CParamInterfaceClient* openEditor()
    {
        CEditor& editor = editors.emplace_back();
        editor.root = newRoot();
        CAttrValue address;
        address.setReal(static_cast<double>(reinterpret_cast<std::uintptr_t>(&audioRoot)));
        EXPECT_EQ(editor.root->setAttributeValue("BaseConnectorRootPtr", address, true), nullptr);
        CObject* ui = make(editor.root, "ui:ui-event-bridge", "ui", {});
        make(ui, "other:param-interface-client-connector-uni", "interface-client-connector",
             {{"base-connector", "plugin.interface-base-connector"}});
        editor.client = dynamic_cast<CParamInterfaceClient*>(make(
            ui, "test:param-interface-client", "interface-client", {{"client-connector", "^interface-client-connector"}}));
        return editor.client;
    }

    // Deletes whatever change the collector holds pending and clears the pointer. Used after
    // direct sets so a later test step does not see it.
    void dropPending()
    {
        delete collector->pending;
        collector->pending = nullptr;
    }

    // Prefixes the plugin module path, so "modOutGain.gain" becomes
    // "plugin.modMain.modOutGain.gain".
    CAudioParam* param(const char* item)
    {
        std::string name("plugin.modMain.");
        name.append(item);
        return collector->acquireParam(name.c_str());
    }
    // Row 0, first value: the one value each tested parameter is set with.
    double value(const char* item) { return param(item)->values.rowValues(0)[0]; }
    // Writes one value at row 0, column 0 with an empty context, so no undo entry is made.
    void set(const char* item, double v)
    {
        CAudioParam* p = param(item);
        p->setValues(makeBlock(0, 0, 1, true, nullptr, p->info.layout(), &v, nullptr), nullptr, {});
        dropPending();
    }
    // One undoable edit, as a gesture of the editor would make it.
    void undoableSet(const char* item, double v, const char* text)
    {
        // The entry is attached to the set context, so the change is recorded in it before the
        // base adds it to the history.
        auto* entry = new CAudioParamUndoEntry(text);
        CAudioParam* p = param(item);
        CAudioParamSetContext context;
        context.undoEntry = entry;
        p->setValues(makeBlock(0, 0, 1, true, nullptr, p->info.layout(), &v, nullptr), nullptr, context);
        base->addEntry(entry, false);
        dropPending();
        CMessagePump::pumpUntilIdle(); // the history posted to the editors
    }
    // Formats the client's history as position, colon, names, for example "1: Undo history start
    // Edit".
    static std::string history(const CParamInterfaceClient* client)
    {
        std::ostringstream text;
        text << client->undoHistoryPos << ":";
        for (const CDualString* name : client->undoHistoryNames)
            text << " " << str(*name);
        return text.str();
    }
    // Returns the id written by addRegistryListener; the default name is the master registry.
    std::int32_t listen(CParamInterfaceClient* client, CRecordingRegistryListener& listener,
                        const char* name = "plugin.param-registry")
    {
        std::int32_t id = 0;
        client->addRegistryListener(name, &listener, &id);
        return id;
    }
    // A raw command's first error line, "" on success.
    std::string command(CInterfaceMessage& raw)
    {
        CByteBlock block;
        // The raw message bytes go straight to the base connector, not through the client, so
        // malformed or repeated commands can be sent.
        raw.take(block);
        CMemoryReader reader(block.data(), static_cast<std::uint64_t>(block.size()));
        CErrorList* errors = base->baseConnector->processClientData(reader);
        return errors != nullptr ? message(errors) : std::string();
    }

    CApplication app;
    CObject* audioRoot = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioInterfaceBase* base = nullptr;
    CAudioParamRegistry* master = nullptr;
    CRecordingProvider provider;
    std::vector<CEditor> editors;
    CParamInterfaceClient* first = nullptr;
    CParamInterfaceClient* second = nullptr;
    CRecordingRegistryListener a;
    CRecordingRegistryListener b;
};

TEST_F(RegistryLink, ListeningAnswersTheSessionThenTheFactoryNames)
{
    // The first listener of the first editor gets id 1. The session list comes with current index
    // 0, then the factory list with -1, then the listen reply.
    EXPECT_EQ(listen(first, a), 1);
    EXPECT_EQ(a.lines, (Lines{"session 1n62 c0 n9 1n62:Default", "factory 1n62 c-1 n9 1n62:Default", "listen"}));
    EXPECT_EQ(a.names.back(), "1n62:Wide");

    EXPECT_EQ(listen(first, b, "plugin.param-registry-io"), 2);
    EXPECT_EQ(b.lines, (Lines{"session DRIO c-1 n0", "listen"})) << "no programs: one empty session form";

    // A name that matches no registry: an entry without a registry.
    CRecordingRegistryListener none;
    // Ids 1 and 2 are taken, so this entry gets 3, the id named in the rename error below.
    const std::int32_t unknown = listen(first, none, "plugin.no-registry");
    EXPECT_EQ(none.lines, (Lines{"listen"}));
    // A program switch through a listener with no registry leaves the master on program 0.
    first->setCurrentProgram(unknown, 1);
    EXPECT_EQ(master->getProgram(), 0);
    CInterfaceMessage rename("rename-preset");
    rename.writeInt(unknown);
    rename.writeInt(1);
    rename.writeString("X");
    EXPECT_EQ(command(rename), "No param registry object '3' found.");
    // Removing the listener drops its entry from the base's listener table.
    first->removeRegistryListener(unknown);
    EXPECT_FALSE(base->registryListeners.contains(unknown));

    // The same id again is ignored.
    a.lines.clear();
    // A raw listen command with the name and id already registered succeeds and sends nothing.
    CInterfaceMessage again("listen-registry");
    again.writeString("plugin.param-registry");
    again.writeInt(1);
    EXPECT_EQ(command(again), "");
    EXPECT_TRUE(a.lines.empty());
}

TEST_F(RegistryLink, ProgramSwitchesAndRenamesReachEveryListener)
{
    const std::int32_t idA = listen(first, a);
    const std::int32_t idB = listen(second, b);
    // The second editor's ids start at 65536 + 1, while the first editor's start at 1.
    EXPECT_EQ(idB, 65536 + 1);
    undoableSet("modMiravel.delay1", 0.05, "Edit");
    a.lines.clear();
    b.lines.clear();

    // 0 is already current; -1 and 9 lie outside the nine programs 0..8. None of them sends an
    // update.
    for (std::int32_t ignored : {0, -1, 9})
        first->setCurrentProgram(idA, ignored);
    EXPECT_TRUE(a.lines.empty() && b.lines.empty());

    // Switching to program 1 reaches both listeners, shows that program's own empty history and
    // loads its preset name.
    first->setCurrentProgram(idA, 1);
    EXPECT_EQ(a.lines, (Lines{"session 1n62 c1 n9 1n62:Default"}));
    EXPECT_EQ(b.lines, a.lines);
    EXPECT_EQ(history(second), "0: Undo history start") << "program 1 has a history of its own";
    EXPECT_EQ(str(param("preset-name")->getString(0, 0)), "Vocal Space");
    // Switching back restores the value and the history stored with program 0.
    second->setCurrentProgram(idB, 0);
    EXPECT_EQ(value("modMiravel.delay1"), 0.05);
    EXPECT_EQ(history(first), "1: Undo history start Edit");

    // A program that is not the current one: its name only.
    a.lines.clear();
    // Renaming program 3 while program 0 is current sends a session update. The list shows the
    // name with the registry prefix, "1n62:Other".
    first->renamePreset(idA, 3, "Other");
    EXPECT_EQ(a.lines, (Lines{"session 1n62 c0 n9 1n62:Default"}));
    EXPECT_EQ(a.names[3], "1n62:Other");
    EXPECT_EQ(history(first), "1: Undo history start Edit");
    // The current one: the preset-name parameter too, as one undo step.
    first->renamePreset(idA, 0, "1n62:Mine");
    EXPECT_EQ(a.names[0], "1n62:1n62:Mine") << "the given name is the name proper";
    EXPECT_EQ(str(param("preset-name")->getString(0, 0)), "1n62:Mine");
    EXPECT_EQ(history(second), "2: Undo history start Edit Program name change");

    // An editor's edit of a stored parameter does not rename the program.
    CRecordingParamListener gainListener;
    const std::int32_t gain = first->addParamListener("plugin.modMain.modOutGain.gain", &gainListener);
    const double loud = 0.9;
    CAudioParam* gainParam = param("modOutGain.gain");
    first->changeParam(gain, makeBlock(0, 0, 1, false, nullptr, gainParam->info.layout(), &loud, nullptr), -1);
    EXPECT_EQ(str(master->getProgramName()), "1n62:1n62:Mine");
    first->removeParamListener(gain);

    // After b is removed, only a gets the update for the switch to program 2.
    second->removeRegistryListener(idB);
    b.lines.clear();
    first->setCurrentProgram(idA, 2);
    EXPECT_TRUE(b.lines.empty());
    EXPECT_EQ(a.lines.back(), "session 1n62 c2 n9 1n62:1n62:Mine");
}

TEST_F(RegistryLink, PresetAndBankRequestsAnswerTheAskingClientOnly)
{
    const std::int32_t idA = listen(first, a);
    listen(second, b);
    set("modMiravel.delay1", 0.033);
    CMemoryWriteBuffer written(2048);
    // Uses the same arguments as the requestPreset call below, so the bytes are what the reply
    // must carry.
    ASSERT_EQ(master->acquirePreset(false, -1, -1, written), nullptr);
    const Bytes expected = take(written);
    a.lines.clear();
    b.lines.clear();

    // The reply goes only to the asking listener, under its request id 7; b gets nothing.
    first->requestPreset(idA, 7, false, -1, -1);
    EXPECT_EQ(a.lines, (Lines{"preset r7"}));
    EXPECT_EQ(a.presetBytes, expected) << "the current program as it sounds, byte for byte";
    first->requestBank(idA, 8, false);
    first->requestBank(idA, 9, true);
    EXPECT_EQ(a.lines, (Lines{"preset r7", "bank r8 n9", "bank r9 n9"}));
    EXPECT_TRUE(b.lines.empty());

    // Fields are registry id, request id 10, flag 1, then -1 and -1. With the flag set, index -1
    // is refused, though the false request above with -1 succeeded.
    CInterfaceMessage badIndex("request-preset");
    for (std::int32_t field : {idA, 10, 1, -1, -1})
        badIndex.writeInt(field);
    EXPECT_EQ(command(badIndex), "Invalid preset index -1 specified.");
    // A bank request with only the registry id is an error.
    CInterfaceMessage shortRequest("request-bank");
    shortRequest.writeInt(idA);
    EXPECT_NE(command(shortRequest), "");
    EXPECT_EQ(a.lines.size(), 3u) << "failed requests answer nothing";

    // A preset of this registry is taken; one of another registry is refused.
    CAudioPreset own;
    CMemoryReader reader(expected.data(), expected.size());
    ASSERT_EQ(own.load(reader), nullptr);
    set("modMiravel.delay1", 0.07);
    EXPECT_TRUE(first->activatePreset(idA, own, -1));
    EXPECT_EQ(value("modMiravel.delay1"), 0.033);
    // A preset named with the io registry's prefix is not taken by the master's listener.
    CAudioPreset foreign;
    foreign.name = "DRIO:Routing";
    EXPECT_FALSE(first->activatePreset(idA, foreign, -1));
}

TEST_F(RegistryLink, ABExchangesSwapValuesAndHistories)
{
    const std::int32_t id = listen(first, a);
    const double start = value("modMiravel.delay1");
    // Before any shadow state exists, the exchange keeps the current value.
    first->exchangeShadowPreset(id);
    EXPECT_EQ(value("modMiravel.delay1"), start) << "the first exchange stores the current state";

    undoableSet("modMiravel.delay1", 0.02, "To A");
    // Stores the 0.02 state, with history position 1, as the shadow; the 0.04 edit then goes to
    // the live state.
    first->updateShadowPreset(id);
    undoableSet("modMiravel.delay1", 0.04, "To B");
    EXPECT_EQ(history(first), "2: Undo history start To A To B");
    // Each exchange swaps values and histories: 0.02 with one entry, then 0.04 with both entries
    // again.
    first->exchangeShadowPreset(id);
    EXPECT_EQ(value("modMiravel.delay1"), 0.02);
    EXPECT_EQ(history(second), "1: Undo history start To A");
    first->exchangeShadowPreset(id);
    EXPECT_EQ(value("modMiravel.delay1"), 0.04);
    EXPECT_EQ(history(second), "2: Undo history start To A To B");
}

TEST_F(RegistryLink, DefaultPresetTakesEffectOnlyOnReset)
{
    const std::int32_t id = listen(first, a);
    set("modMiravel.delay1", 0.05);
    // With no default preset set, activation restores the document's default of 0.08.
    first->activateDefaultPreset(id);
    EXPECT_EQ(value("modMiravel.delay1"), 0.08) << "the document's defaults before any default preset";

    set("modMiravel.delay1", 0.033);
    CMemoryWriteBuffer written(2048);
    ASSERT_EQ(master->acquirePreset(false, -1, -1, written), nullptr);
    const Bytes bytes = take(written);
    CAudioPreset preset;
    CMemoryReader reader(bytes.data(), bytes.size());
    ASSERT_EQ(preset.load(reader), nullptr);
    set("modMiravel.delay1", 0.07);
    const std::string before = history(first);
    // Setting the default preset neither changes the current value nor adds an undo step.
    first->setDefaultPreset(id, preset);
    EXPECT_EQ(value("modMiravel.delay1"), 0.07);
    EXPECT_EQ(history(first), before) << "no undo step for new defaults";
    // Activation applies the stored 0.033 and ends the history with a "Master reset" step.
    first->activateDefaultPreset(id);
    EXPECT_EQ(value("modMiravel.delay1"), 0.033);
    // The count check keeps the index valid when the history is empty.
    EXPECT_EQ(first->undoHistoryNames.count() > 0 ? str(*first->undoHistoryNames[first->undoHistoryNames.count() - 1]) : "",
              "Master reset");
}

// The host switches programs and automates on its thread while an editor
// sends every kind of registry and undo command: nothing may wait for good.
TEST_F(RegistryLink, HostThreadProgramsAndEditorCommandsFinish)
{
    const std::int32_t id = listen(first, a);
    CRecordingParamListener delay;
    const std::int32_t delayId = first->addParamListener("plugin.modMain.modMiravel.delay1", &delay);
    CAudioParam* delayParam = param("modMiravel.delay1");
    const CAudioParamLayout layout = delayParam->info.layout();
    // The whole exchange must finish within 60 seconds.
    runWithDeadline(std::chrono::seconds(60), [&] {
        std::atomic<bool> hostDone{false};
        std::thread host([&] {
            // 200 passes over programs 0 to 2, with host values from 0 to 0.049.
            for (int i = 0; i < 200; ++i) {
                master->setProgram(i % 3, nullptr);
                const double v = 0.001 * (i % 50);
                delayParam->setValues(makeBlock(0, 0, 1, true, nullptr, layout, &v, nullptr), nullptr, {});
            }
            hostDone = true;
        });
        // The editor loop runs at least 100 passes and goes on until the host thread is done.
        for (int i = 0; !hostDone || i < 100; ++i) {
            const std::int32_t undoId = first->createUndoData("Drag", false, -1);
            const double v = 0.002 * (i % 40);
            first->changeParam(delayId, makeBlock(0, 0, 1, false, nullptr, layout, &v, nullptr), undoId);
            first->submitUndoData(undoId, "");
            first->setUndoHistoryPos(0);
            // (i + 1) % 4 also gives 3, so switches to a program the host never selects are
            // included.
            first->setCurrentProgram(id, (i + 1) % 4);
            first->renamePreset(id, i % 5, "Name");
            first->exchangeShadowPreset(id);
            first->requestPreset(id, i, false, -1, -1);
            std::int32_t extra = 0;
            // Each pass adds and removes a second listener while the host thread is switching
            // programs.
            first->addRegistryListener("plugin.param-registry", &b, &extra);
            first->removeRegistryListener(extra);
            // Pumping each pass delivers the posted replies, so a collects lines during the run.
            CMessagePump::pumpUntilIdle();
        }
        host.join();
    });
    CMessagePump::pumpUntilIdle();
    EXPECT_FALSE(a.lines.empty());
    // Host edits are recorded as begin and end pairs, so an odd count means an edit left open.
    EXPECT_EQ(provider.edits.size() % 2, 0u) << "every host edit begun was ended";
    first->removeParamListener(delayId);
    // The host's last direct set can leave a pending change behind; it is dropped before teardown.
    dropPending();
}

} // namespace
} // namespace drl
