// Parameter registries built from the shared document with the embedded
// factory bank: start program, programs with their own undo histories,
// presets and banks through streams, A/B states, master reset, and damaged
// presets and banks that must change nothing.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <string>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/ParamStreams.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/VST/ClassRegistryTable.h"
#include "Core/CApplication.h"
#include "Core/CDualStringList.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CResourceDirectory.h"
#include "Core/ObjectTestSupport.h"
#include "Support/TestStoreFolders.h"
#include "Support/TestStrings.h"

namespace drl {
namespace {

using namespace test;
using Bytes = std::vector<std::uint8_t>;

// A registry starts on the default preset kept in the settings store.
DRL_TEST_STORE_FOLDERS();

// Undo object whose init first runs the base init and returns its errors unchanged; only when that
// succeeds does it look up the object named by its param-collector attribute and store it in
// collector, returning that lookup's errors.
class CTestUndo : public CAudioParamUndo {
public:
    CErrorList* init() override
    {
        if (CErrorList* errors = CAudioParamUndo::init())
            return errors;
        return findObjectByAttr(collector, CDualString("param-collector"), true);
    }
};

// Fixture that builds, under a fresh root, an audio environment, a parameter collector, the test
// undo object and the master registry loaded from the factory bank, so every test starts on
// program 0 with an empty history and no pending changes.
class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The class table is registered before any object is made, and the test:undo tag is added
        // next, so that make can build objects from these tags.
        ASSERT_EQ(registerClassTable(classRegistryTable), nullptr);
        registerTestClass<CTestUndo>("test:undo");
        fillResourceDirectory();
        // Without both resources the master registry would run on one empty program, as
        // WithoutItsFactoryBankRunsOnOneEmptyProgram shows, and most expectations below would fail
        // for a reason unrelated to the code under test.
        if (!resourceDirectory.contains("SharedData.xml") || !resourceDirectory.contains("FactoryROM.cbf"))
            FAIL() << "the shared document or the factory bank is missing from this build";
        // The shared document is loaded before any object is built; a failure stops SetUp and
        // prints the error list.
        CErrorList* errors = app.initSharedObject("SharedData.xml");
        ASSERT_EQ(errors, nullptr) << message(errors);
        // Every object below is built as a child of this root, and TearDown destroys the whole
        // tree through it.
        root = new CObject();
        root->makeRoot();
        root->attachNotifyServer(new CNotifyServer());
        make("audio:audio-env", "audio-env", {{"viz-fps", "30.0"}});
        // Build order follows the references: the collector names the environment, and the undo
        // object and the registry name the collector.
        collector = dynamic_cast<CAudioParamCollector*>(make("audio:param-collector", "param-collector", {{"env", "^audio-env"}}));
        // Named interface-base because the registry helper points each registry's param-undo
        // attribute at ^interface-base.
        undo = dynamic_cast<CTestUndo*>(make("test:undo", "interface-base", {{"undo-count-max", "32"}, {"param-collector", "^param-collector"}}));
        // A non-empty file makes this registry the master (see registry), so it loads the factory
        // bank as its programs.
        master = registry("param-registry", "plugin.modMain", "1n62", "Master preset", "plugin.modMain.preset-name", "FactoryROM.cbf");
        // The parameters the graph would make, then the start of the instance.
        for (const char* name : {"modMiravel.delay1", "modMiravel.delay2phase", "modOutGain.gain", "instance-name", "ab-state"})
            collector->acquireParam((std::string("plugin.modMain.") + name).c_str());
        // Called only after the five parameters exist, in the order a graph followed by the start
        // of an instance would use.
        collector->bindRegistries();
        // Setup leaves a pending object in the collector; dropping it here means each test starts
        // with nothing pending.
        dropPending();
    }

    // Undoes SetUp: the object tree is destroyed first, then the class registry and the resource
    // directory are cleared.
    void TearDown() override
    {
        if (root != nullptr)
            CObject::destroyTree(root);
        releaseClassRegistry();
        clearResourceDirectory();
    }

    // Adds a child with the given tag and name, sets each attribute in the given order, then
    // builds it; failures are EXPECTs rather than ASSERTs, so the test goes on and still gets the
    // child back to cast.
    CObject* make(const char* tag, const char* name, const std::vector<std::pair<const char*, const char*>>& attrs)
    {
        CObject* child = nullptr;
        EXPECT_EQ(root->addChild(child, tag, name, false), nullptr);
        for (const auto& [attr, text] : attrs)
            EXPECT_EQ(child->setAttribute(attr, text, false), nullptr);
        CErrorList* errors = child->build();
        EXPECT_EQ(errors, nullptr) << message(errors);
        return child;
    }

    // is-master is true only when file is non-empty, because *file reads its first character: the
    // master passes "FactoryROM.cbf" and gets true, while spaced passes "" and gets false; every
    // registry shares the plugin=audio remap and the group-names parameter.
    CAudioParamRegistry* registry(const char* name, const char* hierarchy, const char* id, const char* naming,
                                  const char* nameParam, const char* file)
    {
        return dynamic_cast<CAudioParamRegistry*>(make(
            "audio:param-registry", name,
            {{"hierarchy", hierarchy}, {"def-name-remap", "plugin=audio"}, {"is-master", *file ? "true" : "false"},
             {"id", id}, {"param-collector", "^param-collector"}, {"preset-naming", naming},
             {"param-undo", "^interface-base"}, {"preset-name-param", nameParam},
             {"group-names-param", "plugin.modMain.io-params.group-names"}, {"file", file}}));
    }

    // Deletes the collector's pending object and nulls the pointer; helpers call this after each
    // change so that pending state never carries over from one step into the next.
    void dropPending()
    {
        delete collector->pending;
        collector->pending = nullptr;
    }

    // Items are named relative to plugin.modMain., e.g. param("modOutGain.gain") acquires
    // plugin.modMain.modOutGain.gain.
    CAudioParam* param(const char* item) { return collector->acquireParam((std::string("plugin.modMain.") + item).c_str()); }
    // Reads the first value of group 0, the only value these tests check.
    double value(const char* item) { return param(item)->values.rowValues(0)[0]; }
    // Writes v as a one-value block at group 0, element 0, in the parameter's own layout; a
    // non-null entry goes into the set context as its undo entry.
    void set(const char* item, double v, CAudioParamUndoEntry* entry = nullptr)
    {
        CAudioParam* p = param(item);
        CAudioParamSetContext context;
        context.undoEntry = entry;
        p->setValues(makeBlock(0, 0, 1, true, nullptr, p->info.layout(), &v, nullptr), nullptr, context);
        dropPending();
    }
    // The entry is filled by set and only then added to the undo object, so the history gains
    // exactly one line labelled text.
    void undoableSet(const char* item, double v, const char* text)
    {
        auto* entry = new CAudioParamUndoEntry(text);
        set(item, v, entry);
        undo->addEntry(entry, false);
    }
    // Name 0 is skipped, so a history with no edits compares equal to an empty vector; the
    // reported position is ignored.
    std::vector<std::string> history()
    {
        CDualStringList names;
        int position = 0;
        undo->getHistoryNames(names, position);
        std::vector<std::string> out;
        for (int i = 1; i < names.count(); ++i)
            out.push_back(str(*names[i]));
        return out;
    }

    // Returns the bytes the master writes for preset index, -1 by default; the error is checked
    // with EXPECT, so the returned bytes may still be used after a failure.
    Bytes acquirePreset(int index = -1)
    {
        CMemoryWriteBuffer buffer(2048);
        CErrorList* errors = master->acquirePreset(false, index, -1, buffer);
        EXPECT_EQ(errors, nullptr) << message(errors);
        return take(buffer);
    }
    Bytes acquireBank()
    {
        CMemoryWriteBuffer buffer(2048);
        CErrorList* errors = master->acquireBank(false, buffer);
        EXPECT_EQ(errors, nullptr) << message(errors);
        return take(buffer);
    }
    // Moves the buffer's data into a byte block and copies it into a vector, so results can be
    // compared with ==.
    static Bytes take(CMemoryWriteBuffer& buffer)
    {
        CByteBlock block;
        EXPECT_EQ(buffer.takeData(block, true), nullptr);
        return Bytes(block.data(), block.data() + block.size());
    }
    // Pending state is dropped whether or not activation succeeds; the caller receives the error
    // list and is responsible for it.
    CErrorList* activatePreset(const Bytes& bytes)
    {
        CMemoryReader reader(bytes.data(), bytes.size());
        CErrorList* errors = master->activatePreset(reader, true, -1);
        dropPending();
        return errors;
    }
    CErrorList* activateBank(const Bytes& bytes)
    {
        CMemoryReader reader(bytes.data(), bytes.size());
        CErrorList* errors = master->activateBank(reader, true);
        dropPending();
        return errors;
    }

    CApplication app;
    CObject* root = nullptr;
    CAudioParamCollector* collector = nullptr;
    CTestUndo* undo = nullptr;
    CAudioParamRegistry* master = nullptr;
};

// Nine factory programs are valid at indices 0 to 8, so index 9 returns an empty name; each name
// carries the registry id as a prefix, e.g. 1n62:Default.
TEST_F(Registry, StartsOnProgramZeroOfTheFactoryBank)
{
    EXPECT_EQ(master->getProgramCount(), 9);
    EXPECT_EQ(str(master->getProgramName()), "1n62:Default");
    EXPECT_EQ(str(master->getProgramNameIndexed(8)), "1n62:Wide");
    EXPECT_EQ(str(master->getProgramNameIndexed(9)), "");
    EXPECT_EQ(value("modMiravel.delay1"), 0.08);
    EXPECT_EQ(value("modOutGain.gain"), 0.5025880092308038);
    EXPECT_EQ(value("modMiravel.delay2phase"), 0.0);
    // Program 0's values are the defaults a reset restores.
    EXPECT_EQ(param("modMiravel.delay1")->values.defaultValues[0], 0.08);
    CDualStringList names;
    int current = 0;
    master->getProgramNames(true, names, current);
    EXPECT_EQ(names.count(), 9);
    EXPECT_EQ(current, -1);
}

// bindParam refuses the hierarchy name itself, that name followed by only a dot, and a name that
// merely begins with the same text (plugin.modMainX).
TEST_F(Registry, ReadsRemapsAndBindsOnlyNamesBelowItsHierarchy)
{
    for (const char* name : {"plugin.modMain", "plugin.modMain.", "plugin.modMainX.a"})
        EXPECT_FALSE(master->bindParam(name, param("ab-state"))) << name;
    // A registry with an empty file is not a master; its single remap comes from the plugin=audio
    // attribute.
    auto* spaced = registry("spaced", "plugin.x", "X", "", "", "");
    ASSERT_EQ(spaced->defNameRemaps.count(), 1);
    // The collector lists the longest prefix first, whatever the order of adding.
    auto* io = registry("param-registry-io", "plugin.modMain.io-params", "DRIO", "Routing preset", "", "");
    // io's hierarchy, plugin.modMain.io-params, is longer than the master's plugin.modMain, so it
    // comes first even though it was added last.
    EXPECT_EQ(collector->registries[0], io);
    EXPECT_EQ(collector->findRegistry(master->fullName), master);
    // Both strings are malformed remaps; the build must quote each in its message, and the child
    // is destroyed each time so the next round can reuse the name bad.
    for (const char* bad : {"a==b =c", "a=b=c"}) {
        CObject* child = nullptr;
        ASSERT_EQ(root->addChild(child, "audio:param-registry", "bad", false), nullptr);
        ASSERT_EQ(child->setAttribute("def-name-remap", bad, false), nullptr);
        ASSERT_EQ(child->setAttribute("param-collector", "^param-collector", false), nullptr);
        CErrorList* errors = child->build();
        EXPECT_EQ(message(errors), std::string("Invalid remapping string '") + bad + "' defined.");
        CObject::destroyTree(child);
    }
}

// A missing bank file does not fail the build: the registry falls back to one program named after
// its id, and its factory ROM holds no presets.
TEST_F(Registry, WithoutItsFactoryBankRunsOnOneEmptyProgram)
{
    auto* other = registry("other", "plugin.other", "OTHR", "Other preset", "", "NoSuchBank.cbf");
    EXPECT_EQ(other->getProgramCount(), 1);
    EXPECT_EQ(str(other->getProgramName()), "OTHR:Default");
    EXPECT_EQ(other->factoryRom->presets.count(), 0);
}

// Program 1 loads its own factory value and starts with an empty history; returning to program 0
// brings back both its edited value and its undo line.
TEST_F(Registry, ProgramsKeepTheirValuesAndUndoHistories)
{
    undoableSet("modMiravel.delay1", 0.05, "edit in 0");
    master->setProgram(1, nullptr);
    EXPECT_EQ(master->getProgram(), 1);
    EXPECT_EQ(value("modMiravel.delay1"), 0.01590719592);
    EXPECT_EQ(history(), std::vector<std::string>{});
    EXPECT_EQ(str(param("preset-name")->getString(0, 0)), "Vocal Space");
    master->setProgram(0, nullptr);
    EXPECT_EQ(value("modMiravel.delay1"), 0.05);
    EXPECT_EQ(history(), std::vector<std::string>{"edit in 0"});
    master->setProgram(0, nullptr); // the current program: nothing
    // Index 9 is past the nine programs, so the request is ignored and program 0 stays current.
    master->setProgram(9, nullptr);
    EXPECT_EQ(master->getProgram(), 0);
}

// Both renames take effect, but only the rename of the current program 0 adds an undo line; the
// rename of program 3 adds none.
TEST_F(Registry, RenamesProgramsWithOneUndoLineForTheCurrentOne)
{
    master->renameProgram(0, "Mine", nullptr);
    master->renameProgram(3, "Other", nullptr);
    EXPECT_EQ(str(master->getProgramName()), "1n62:Mine");
    EXPECT_EQ(str(master->getProgramNameIndexed(3)), "1n62:Other");
    EXPECT_EQ(history(), std::vector<std::string>{"Program name change"});
    // An edit of the preset-name parameter renames the current program.
    param("preset-name")->setString(0, 0, "Typed", nullptr, nullptr, nullptr);
    EXPECT_EQ(str(master->getProgramName()), "1n62:Typed");
}

// The preset captured at 0.033 restores that value over 0.07 and re-acquires to identical bytes,
// adding one undo line; activating the bank also round-trips its bytes and leaves the history
// empty.
TEST_F(Registry, AcquiredPresetsAndBanksActivateByteStable)
{
    set("modMiravel.delay1", 0.033);
    const Bytes preset = acquirePreset();
    const Bytes bank = acquireBank();
    set("modMiravel.delay1", 0.07);
    ASSERT_EQ(activatePreset(preset), nullptr);
    EXPECT_EQ(value("modMiravel.delay1"), 0.033);
    EXPECT_EQ(acquirePreset(), preset);
    EXPECT_EQ(history(), std::vector<std::string>{"Master preset activate"});
    ASSERT_EQ(activateBank(bank), nullptr);
    EXPECT_EQ(acquireBank(), bank);
    EXPECT_EQ(history(), std::vector<std::string>{});
}

// The foreign preset's id prefix (DRUS) differs from 1n62, so activation is refused with the
// incompatible-preset message and the bank bytes stay the same; index 9 is then refused as past
// the nine programs.
TEST_F(Registry, RefusesPresetsOfAnotherRegistry)
{
    const Bytes before = acquireBank();
    CAudioPreset foreign;
    foreign.name = "DRUS:Wide";
    CMemoryWriteBuffer buffer(2048);
    ASSERT_EQ(foreign.save(buffer), nullptr);
    CErrorList* errors = activatePreset(take(buffer));
    ASSERT_NE(errors, nullptr);
    EXPECT_NE(message(errors).find("Incompatible preset."), std::string::npos);
    EXPECT_EQ(acquireBank(), before);

    CMemoryWriteBuffer rom(2048);
    errors = master->acquirePreset(true, 9, -1, rom);
    EXPECT_NE(message(errors).find("Invalid preset index 9 specified."), std::string::npos);
}

// The unknown item is skipped without adding a parameter to the collector, and parameters the
// preset does not mention fall back to their definition defaults.
TEST_F(Registry, UnknownItemsAreSkippedWithoutMakingParameters)
{
    CAudioPreset preset;
    preset.name = "1n62:Odd";
    preset.insertItem("no.such.parameter").assign("x", 1);
    CMemoryWriteBuffer buffer(2048);
    ASSERT_EQ(preset.save(buffer), nullptr);
    const int before = collector->params.count();
    EXPECT_EQ(activatePreset(take(buffer)), nullptr);
    EXPECT_EQ(collector->params.count(), before);
    // Absent from the preset: storable parameters take their definition defaults.
    EXPECT_EQ(value("modOutGain.gain"), param("modOutGain.gain")->info.defaultGroups[0]->values[0]);
}

// Object paths that only lead to a definition ("#", "..", "^") name no
// parameter: such an item of a damaged preset is ignored and never enters a
// program. A stored bank whose programs hold such items (written so by an
// earlier version) still loads, without them, and its activation leaves
// exactly that bank.
TEST_F(Registry, DamagedItemNamesNeverEnterTheBank)
{
    // Loads bytes into a preset or bank, expecting no error.
    const auto load = [](const Bytes& bytes, auto& into) {
        CMemoryReader reader(bytes.data(), bytes.size());
        EXPECT_EQ(into.load(reader), nullptr);
    };
    // Saves a preset or bank and returns its bytes.
    const auto save = [](const auto& from) {
        CMemoryWriteBuffer buffer(2048);
        EXPECT_EQ(from.save(buffer), nullptr);
        return take(buffer);
    };
    // True when no program of the bank stored in bankBytes holds an item under name.
    const auto holdsNone = [&](const Bytes& bankBytes, const char* name) {
        CAudioPresetBank bank;
        load(bankBytes, bank);
        for (const CAudioPreset* preset : bank.presets)
            if (preset->items.contains(name))
                return false;
        return true;
    };
    const int params = collector->params.count();
    // Each name is a path that leads only to a definition; delay1's item is copied under it, and
    // activation must succeed without making a parameter and without the name reaching any program
    // of the bank.
    for (const char* name : {"modMiravel.delay1#ain", "modMiravel.delay1#0", "modMiravel.delay1#",
                             "modMiravel..delay1", "modMiravel.delay1.^delay1", "modMiravel.delay1.^.delay1"}) {
        CAudioPreset preset;
        load(acquirePreset(), preset);
        preset.insertItem(name) = *preset.items.findValue("modMiravel.delay1");
        EXPECT_EQ(activatePreset(save(preset)), nullptr) << name;
        EXPECT_EQ(collector->params.count(), params) << name;
        EXPECT_TRUE(holdsNone(acquireBank(), name)) << name;
    }

    // Programs 0 and 3 of a stored bank gain one definition-only item and one unknown item each;
    // activation drops both, and activating the written bank again reproduces it byte for byte.
    CAudioPresetBank stored;
    load(acquireBank(), stored);
    for (int program : {0, 3}) {
        CAudioPreset& preset = *stored.presets[program];
        preset.insertItem("modMiravel.delay1#ain") = *preset.items.findValue("modMiravel.delay1");
        preset.insertItem("no.such.parameter").assign("x", 1);
    }
    EXPECT_EQ(activateBank(save(stored)), nullptr);
    const Bytes written = acquireBank();
    EXPECT_TRUE(holdsNone(written, "modMiravel.delay1#ain"));
    EXPECT_TRUE(holdsNone(written, "no.such.parameter"));
    EXPECT_EQ(activateBank(written), nullptr);
    EXPECT_EQ(acquireBank(), written) << "activating a bank leaves that bank";
    EXPECT_EQ(collector->params.count(), params);
}

// copyABState keeps state A (0.02, history "first"); the first switch brings A back, and the
// second restores B (0.04 with both lines), so two switches end where they started, program name
// included.
TEST_F(Registry, TwoABSwitchesRestoreTheStart)
{
    undoableSet("modMiravel.delay1", 0.02, "first");
    master->copyABState();
    undoableSet("modMiravel.delay1", 0.04, "second");
    master->switchABState();
    EXPECT_EQ(value("modMiravel.delay1"), 0.02);
    EXPECT_EQ(history(), std::vector<std::string>{"first"});
    master->switchABState();
    EXPECT_EQ(value("modMiravel.delay1"), 0.04);
    EXPECT_EQ(history(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(str(master->getProgramName()), "1n62:Default");
}

// The A/B state carries the program name: each switch brings back the name that was current on
// that side.
TEST_F(Registry, ABSwitchesBringBackTheProgramName)
{
    master->renameProgram(0, "First", nullptr);
    master->copyABState();
    master->renameProgram(0, "Second", nullptr);
    master->switchABState();
    EXPECT_EQ(str(master->getProgramName()), "1n62:First");
    master->switchABState();
    EXPECT_EQ(str(master->getProgramName()), "1n62:Second");
}

// The stored A state is damaged in its delay1 item, so the switch must fail; afterwards the bank
// bytes, the program name Kept, the history and the stored A bytes all match what they were before
// the switch.
TEST_F(Registry, AFailedABSwitchChangesNothing)
{
    undoableSet("modMiravel.delay1", 0.02, "first");
    master->copyABState();
    master->abPreset->insertItem("modMiravel.delay1").assign("x", 1); // damaged
    master->renameProgram(0, "Kept", nullptr);
    // The damaged A state is saved right away to check later that the failed switch did not alter
    // or discard it.
    const Bytes stored = [&] {
        CMemoryWriteBuffer buffer(2048);
        EXPECT_EQ(master->abPreset->save(buffer), nullptr);
        return take(buffer);
    }();
    const Bytes state = acquireBank();
    const std::vector<std::string> lines = history();
    master->switchABState();
    dropPending();
    EXPECT_EQ(acquireBank(), state);
    EXPECT_EQ(str(master->getProgramName()), "1n62:Kept");
    EXPECT_EQ(history(), lines);
    CMemoryWriteBuffer buffer(2048);
    EXPECT_EQ(master->abPreset->save(buffer), nullptr);
    EXPECT_EQ(take(buffer), stored) << "the stored state stays";
}

// The check of a preset makes no parameter: one refused for a damaged item
// leaves the collector as it was, even for items of defined parameters that
// do not exist yet.
TEST_F(Registry, ARefusedPresetMakesNoParameters)
{
    // Each round pairs a damaged delay2 item with a second damaged item; for delay2 the second
    // insert replaces the first, and lpfreq is not among the five parameters acquired in SetUp, so
    // refusal must not create it.
    const Bytes state = acquireBank();
    for (const char* item : {"modMiravel.delay2", "modMiravel.lpfreq", "modOutGain.gain"}) {
        SCOPED_TRACE(item);
        CAudioPreset preset;
        preset.name = "1n62:Damaged";
        preset.insertItem("modMiravel.delay2").assign("x", 1);
        preset.insertItem(item).assign("y", 1);
        CMemoryWriteBuffer buffer(2048);
        ASSERT_EQ(preset.save(buffer), nullptr);
        const int before = collector->params.count();
        CErrorList* errors = activatePreset(take(buffer));
        EXPECT_NE(errors, nullptr);
        // The caller owns the returned error list and deletes it.
        delete errors;
        EXPECT_EQ(collector->params.count(), before);
        EXPECT_EQ(acquireBank(), state);
    }
}

// ROM program 6 (Stage) is activated and a master reset then restores program 0's 0.08; both
// actions are undo lines, and moving to position 1, just after the first, returns to Stage's
// 0.0128.
TEST_F(Registry, MasterResetRestoresTheDefaultPreset)
{
    master->activateRomPreset(6);
    dropPending();
    EXPECT_EQ(value("modMiravel.delay1"), 0.0128);
    EXPECT_EQ(str(master->getProgramName()), "1n62:Stage");
    master->masterReset();
    dropPending();
    EXPECT_EQ(value("modMiravel.delay1"), 0.08);
    EXPECT_EQ(history(), (std::vector<std::string>{"ROM preset activate", "Master reset"}));
    undo->moveTo(1, false);
    dropPending();
    EXPECT_EQ(value("modMiravel.delay1"), 0.0128);
}

// The session copy of program 0 is captured and activated for group 0; the undo line shows the
// group as (1), so group 0 appears one-based in the text.
TEST_F(Registry, GroupActivationNamesTheGroupInItsUndoLine)
{
    CMemoryWriteBuffer buffer(2048);
    master->capturePreset(*master->sessionBank->presets[0], true, 0);
    ASSERT_EQ(master->sessionBank->presets[0]->save(buffer), nullptr);
    const Bytes preset = take(buffer);
    set("modMiravel.delay1", 0.09);
    CMemoryReader reader(preset.data(), preset.size());
    ASSERT_EQ(master->activatePreset(reader, false, 0), nullptr);
    dropPending();
    EXPECT_EQ(value("modMiravel.delay1"), 0.08);
    EXPECT_EQ(history(), std::vector<std::string>{"Master preset activate (1)"});
}

// A preset of one numeric item in group 0.
void numberItem(CAudioPreset& preset, const char* item, const char* definition, double value)
{
    // The item holds the definition name, five int32 fields with the fixed values 1, 1, 0, 1, 1,
    // then the value as a double; the whole buffer then becomes the item's bytes.
    CMemoryWriteBuffer buffer(2048);
    EXPECT_EQ(buffer.writeString(definition), nullptr);
    for (std::int32_t field : {1, 1, 0, 1, 1})
        EXPECT_EQ(writeInt(buffer, field), nullptr);
    EXPECT_EQ(writeDouble(buffer, value), nullptr);
    EXPECT_EQ(buffer.takeData(preset.insertItem(item), true), nullptr);
}

// An enumerated registry over the modMiravel hierarchy, with a two-preset list (0.01, 0.02),
// applies the preset that a selector value picks to delay1.
TEST_F(Registry, SelectorAppliesTheChosenPresetOrResets)
{
    auto* selector = dynamic_cast<CAudioParamRegistry*>(
        make("audio:param-registry", "selector-test",
             {{"hierarchy", "plugin.modMain.modMiravel"}, {"def-name-remap", "plugin=audio"}, {"is-enumerated", "true"},
              {"id", "SEL"}, {"param-collector", "^param-collector"}}));
    selector->enumList = new CAudioPresetBank();
    for (double v : {0.01, 0.02})
        numberItem(*selector->enumList->addPreset(), "delay1", "audio.modMain.modMiravel.delay1", v);
    CAudioParam* delay = param("modMiravel.delay1");
    // delay1 has to be bound to the selector before its presets can write it.
    EXPECT_TRUE(selector->bindParam(*delay->name, delay));
    // Sends v as a one-value block at element first in a default-constructed layout, then drops
    // pending state.
    auto select = [&](double v, int first) {
        const CAudioParamLayout numbers;
        selector->onSelectorChanged(makeBlock(0, first, 1, false, nullptr, numbers, &v, nullptr), {});
        dropPending();
    };
    // Per the expectations, 1 picks the second preset (0.02) and -0.4 the first (0.01), while -0.5
    // picks neither and restores the definition default.
    select(1, 0);
    EXPECT_EQ(value("modMiravel.delay1"), 0.02);
    select(-0.4, 0);
    EXPECT_EQ(value("modMiravel.delay1"), 0.01);
    select(1, 1); // a block past the first element selects nothing
    EXPECT_EQ(value("modMiravel.delay1"), 0.01);
    select(-0.5, 0); // outside the list: the definition default
    EXPECT_EQ(value("modMiravel.delay1"), delay->info.defaultGroups[0]->values[0]);
}

// The editor renames the preset through its parameter (parameter lock, then
// the program lock) while the host changes programs (program lock, then the
// parameter locks): neither may wait on the other for good.
TEST_F(Registry, ConcurrentNameEditsAndProgramChangesFinish)
{
    // The editor thread renames the preset 300 times while the main thread steps through programs
    // 0 to 8 the same number of times; the join returns only if neither thread blocks the other
    // for good.
    CAudioParam* name = param("preset-name");
    std::thread editor([&] {
        for (int i = 0; i < 300; ++i)
            name->setString(0, 0, ("Edit " + std::to_string(i)).c_str(), nullptr, nullptr, nullptr);
    });
    for (int i = 0; i < 300; ++i)
        master->setProgram(i % 9, nullptr);
    editor.join();
    // A rename parked while the program lock was busy is carried out when it is next left.
    master->setProgram(0, nullptr);
    dropPending();
    CDualString id, shown;
    // Whichever rename last landed, the id part of the program name must still be 1n62.
    splitPresetName(master->getProgramName(), id, shown);
    EXPECT_EQ(str(id), "1n62");
}

// Random damage to valid presets and banks: a refused one changes nothing.
TEST_F(Registry, DamagedPresetsAndBanksChangeNothing)
{
    set("modMiravel.delay1", 0.011);
    // preset and bank hold 0.011, while state is the bank after the change to 0.022 that every
    // refused round must leave in place.
    const Bytes preset = acquirePreset();
    const Bytes bank = acquireBank();
    set("modMiravel.delay1", 0.022);
    const Bytes state = acquireBank();
    // A fixed seed makes the 400 rounds the same on every run.
    std::mt19937 random(1234);
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        Bytes damaged = round % 2 == 0 ? preset : bank;
        // Each round applies one to four changes of three kinds: a random byte, truncation at the
        // position, or a flip of the byte's top bit.
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            const size_t at = random() % damaged.size();
            switch (random() % 3) {
            case 0: damaged[at] = static_cast<std::uint8_t>(random()); break;
            case 1: damaged.resize(at); break;
            default: damaged[at] ^= 0x80; break;
            }
            // After truncation to zero bytes, random() % damaged.size() would divide by zero, so
            // damage stops here.
            if (damaged.empty())
                break;
        }
        // Even rounds damage the preset and odd rounds the bank.
        CErrorList* errors = round % 2 == 0 ? activatePreset(damaged) : activateBank(damaged);
        // Damage that still parses is applied, so the known state is restored before the next
        // round.
        if (errors == nullptr) {
            // Accepted data is valid data: go back to the known state.
            ASSERT_EQ(activateBank(state), nullptr);
            continue;
        }
        delete errors;
        ++refused;
        ASSERT_EQ(acquireBank(), state) << "round " << round;
    }
    // More than 100 of the 400 rounds must be refused, so the state check runs often enough to
    // count.
    EXPECT_GT(refused, 100);
}

} // namespace
} // namespace drl
