// The preset manager: the refresh of its lists and buttons, the stored bank
// list (saving, loading, damaged values set aside, the broadcast between
// managers) and its set-up and tear-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CApplicationData.h"
#include "Core/CFileReader.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/StreamErrors.h"
#include "Other/CParamInterface.h"
#include "Platform/CThread.h"
#include "UI/CDefaultPreset.h"
#include "Support/TestFiles.h"
#include "Support/TestSecondProcess.h"
#include "Support/TestStoreFolders.h"
#include "UI/CPresetManager.h"
#include "UI/CSharedBankList.h"
#include "UI/CTextView.h"
#include "UI/CValueList.h"
#include "UI/FileDialogTestSupport.h"
#include "UI/TextTestGraphics.h"
#include "UI/ViewTestSupport.h"

namespace drl {
namespace {

using namespace test;
namespace fs = std::filesystem;

DRL_TEST_STORE_FOLDERS();

using Texts = std::vector<std::string>;

// A manager that records the popups it opens ("title: message") instead of
// opening windows.
class CRecordingPresetManager : public CPresetManager {
public:
    CErrorList* onPopupToggle(CAttrMap& params) override
    {
        std::string line = str(params.at("title").toString());
        line += ": ";
        line += str(params.at("title-message").toString());
        popups.push_back(line);
        return nullptr;
    }
    static void registerMembers(CClassDescriptor* descriptor) { CPresetManager::registerMembers(descriptor); }
    Texts popups;
};

// Stands in for the quick preset list: counts the updates its bridge posts.
class CQuickList : public CObject {
public:
    CErrorList* onSharedBanksUpdate()
    {
        ++updates;
        return nullptr;
    }
    DRL_EVENT_HANDLER_NO_PARAMS(CQuickList, onSharedBanksUpdate)
    static void registerMembers(CClassDescriptor* descriptor)
    {
        CObject::registerMembers(descriptor);
        descriptor->setEventHandler(CSharedBankList::updateEvent, &onSharedBanksUpdateHandler);
    }
    int updates = 0;
};

// A connector without an audio side: keeps every message the client sends
// and answers as the audio side would have (accepted, or refused).
class CManagerRecordingConnector : public CParamInterfaceClientConnector {
public:
    bool sendToBase(CByteBlock& message) override
    {
        sent.emplace_back(message.data(), message.data() + message.size());
        return accept;
    }
    static void registerMembers(CClassDescriptor* descriptor)
    {
        CParamInterfaceClientConnector::registerMembers(descriptor);
    }
    std::vector<Bytes> sent;
    bool accept = true;
};

// A preset item blob of one group of numbers, as the registry stores them.
void numberItem(CAudioPreset& preset, const char* name, const std::vector<double>& values)
{
    CMemoryWriteBuffer buffer(2048);
    EXPECT_EQ(buffer.writeString(name), nullptr);
    for (std::int32_t field : {1, 1, 0, 1, static_cast<std::int32_t>(values.size())})
        EXPECT_EQ(buffer.writeInt32(static_cast<std::uint32_t>(field)), nullptr);
    for (double v : values)
        EXPECT_EQ(writeDouble(buffer, v), nullptr);
    EXPECT_EQ(buffer.takeData(preset.insertItem(name), true), nullptr);
}

// A bank with presets of those stored names.
CAudioPresetBank* makeBank(const char* name, const Texts& presets)
{
    auto* bank = createOwnedObject<CAudioPresetBank>();
    bank->name = CDualString(name);
    for (const std::string& preset : presets)
        bank->addPreset()->name = CDualString(preset.c_str());
    return bank;
}

class PresetManagerTest : public ViewTreeTest {
protected:
    static void SetUpTestSuite()
    {
        ViewTreeTest::SetUpTestSuite();
        registerOnce<CRecordingPresetManager>("test:preset-manager");
        registerOnce<CQuickList>("test:quick-list");
        registerOnce<CManagerRecordingConnector>("test:recording-connector");
    }

    void SetUp() override
    {
        if (!haveTestDocuments())
            FAIL() << "the test documents are missing from this build";
        ASSERT_TRUE(storesAreDisposable());
        // Each test has its own key, so the process-wide cache holds nothing
        // of it. The store keeps the key's id and bridge set for the life of
        // the process: make them before the blocks in use are counted.
        key = storeKeyName();
        {
            const CDualString storeKey(key.c_str());
            CByteBlock ignored;
            delete localData.readValue(storeKey, ignored, CApplicationData::typeList, false);
            delete localData.readValue(CDualString(CDefaultPreset::key), ignored, CApplicationData::typePreset, false);
            CSharedBankListBridge warm;
            warm.connect(&localData, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&storeKey)));
            warm.connect(nullptr, 0);
        }
        TreeTest::SetUp();
        root = newRoot<CObject>();
        CErrorList* errors = root->loadFromResource("PresetManagerTest.xml", false);
        ASSERT_EQ(errors, nullptr) << message(errors);
        ui = root->findObject("ui");
        ASSERT_NE(testFontObject(ui, "font"), nullptr);
    }

    virtual std::string storeKeyName() const
    {
        return std::string("banks-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    // The cached value of the key goes with the test (its file is moved aside).
    virtual void forgetStoredValue() { logAndDeleteErrors(localData.setAside(CDualString(key.c_str()))); }

    void TearDown() override
    {
        forgetStoredValue();
        attrs.clear();
        ViewTreeTest::TearDown();
    }

    // Stores the banks under the test's key (the store's cache included).
    void store(std::initializer_list<CAudioPresetBank*> banks)
    {
        CUserBankList list;
        for (CAudioPresetBank* bank : banks)
            list.append(bank);
        ASSERT_EQ(CSharedBankList::save(localData, CDualString(key.c_str()), list, nullptr), nullptr);
    }

    CRecordingPresetManager* open(const AttrTexts& extra = {}, const char* name = "pm", CErrorList** errorsOut = nullptr)
    {
        attrs.clear();
        attrs.at("store-name").setFromText(key.c_str());
        for (const auto& [attr, text] : extra)
            attrs.at(attr).setFromText(text);
        CRecordingPresetManager* manager = nullptr;
        CErrorList* errors = ui->createChild(manager, CDualString("test-preset-manager"), CDualString(name), true,
                                             &attrs, nullptr);
        if (errorsOut != nullptr)
            *errorsOut = errors;
        else
            EXPECT_EQ(errors, nullptr) << message(errors);
        return manager;
    }

    static Texts paragraphs(CTextView* view)
    {
        Texts out;
        view->wrapper->layout();
        for (int i = 0; i < view->wrapper->paragraphCount(); ++i) {
            std::string text = str(view->wrapper->getParagraph(i)->text);
            if (view->wrapper->getParagraph(i)->disabled)
                text = "(disabled) " + text;
            out.push_back(text);
        }
        return out;
    }

    // The disabled buttons, in the order bank add, delete, load, save, then
    // preset add, delete, replace, load, save, activate, set-default.
    static std::string disabledButtons(CPresetManager* m)
    {
        std::string out;
        for (CView* button : {m->bankAddButton, m->bankDeleteButton, m->bankLoadButton, m->bankSaveButton,
                              m->presetAddButton, m->presetDeleteButton, m->presetReplaceButton,
                              m->presetLoadButton, m->presetSaveButton, m->presetActivateButton,
                              m->presetSetDefaultButton})
            out += button == nullptr ? '-' : (button->isDisabled ? 'x' : '.');
        return out;
    }

    fs::path valueFile() const { return test::valueFile(key.c_str(), false); }

    CObject* ui = nullptr;
    std::string key;
    CAttrMap attrs; // the template's overrides while a manager is built
};

// One table over the kinds of bank row: names shown, the current-program
// mark, the selection clamped across a change of bank and the buttons.
TEST_F(PresetManagerTest, RefreshShowsTheSelectedBankAndSetsTheButtons)
{
    struct Case {
        const char* what;
        bool listener;
        bool noBankList;
        int bankRow;
        int presetRow;
        Texts presets;
        int active;
        int selected;
        const char* disabled;
    };
    const Texts five = {"Plain", "One", "a:b", "Three", "Four"};
    const Case cases[] = {
        {"no listener, Session Bank", false, false, 0, -1, {"(none)"}, -1, 0, ".x..xxxxxxx"},
        {"no listener, Factory ROM", false, false, 1, -1, {"(none)"}, -1, 0, ".x..xxxxxxx"},
        {"Session Bank", true, false, 0, 1, {"S0", "S1", "S2", "S3"}, 3, 1, ".x..xxx...."},
        {"Factory ROM", true, false, 1, 0, {"F0", "F1"}, -1, 0, ".x..xxxx..."},
        {"empty user bank", true, false, 2, -1, {"(none)"}, -1, 0, ".....xx.xxx"},
        {"user bank, preset 4 selected", true, false, 3, 4, five, -1, 4, "..........."},
        {"row 4 of five becomes row 2 of three", true, false, 4, 4, {"X", "Y", "Z"}, -1, 2, "..........."},
        {"no bank list view", true, true, -1, 2, {"Only"}, -1, 0, "----......."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store({makeBank("Empty", {}), makeBank("Five", {"id:Plain", "One", "id:a:b", "id:Three", "id:Four"}),
               makeBank("Three", {"id:X", "id:Y", "id:Z"})});
        if (c.noBankList)
            store({makeBank("First", {"id:Only"})});
        CRecordingPresetManager* m =
            open(c.noBankList ? AttrTexts{{"bank-list-path", "none"}, {"bank-buttons-path", "none"}} : AttrTexts{});
        ASSERT_NE(m, nullptr);
        if (c.listener) {
            m->registryListenerId = 7;
            CDualStringList session;
            for (const char* name : {"id:S0", "id:S1", "id:S2", "id:S3"})
                session.addCopy(name);
            CDualStringList factory;
            for (const char* name : {"id:F0", "F1"})
                factory.addCopy(name);
            m->onUpdateRegistry(false, CDualString("id"), session, 3);
            m->onUpdateRegistry(true, CDualString("id"), factory, 0);
            EXPECT_EQ(m->currentProgram, 3); // the factory list leaves it alone
        }
        if (c.bankRow == 4) { // first preset 4 of the five-preset bank
            m->bankList->wrapper->setSelectedParagraph(3);
            ASSERT_EQ(m->onPresetUpdate(), nullptr);
            m->presetList->wrapper->setSelectedParagraph(4);
        }
        if (m->bankList != nullptr) {
            m->bankList->wrapper->setSelectedParagraph(c.bankRow);
            EXPECT_EQ(paragraphs(m->bankList), (Texts{"Session Bank", "Factory ROM", "Empty", "Five", "Three"}));
        }
        if (c.presetRow >= 0 && c.bankRow != 4)
            m->presetList->wrapper->setSelectedParagraph(c.presetRow);
        ASSERT_EQ(m->onPresetUpdate(), nullptr);
        EXPECT_EQ(paragraphs(m->presetList), c.presets);
        EXPECT_EQ(m->presetList->wrapper->activeParagraph, c.active);
        EXPECT_EQ(m->presetList->wrapper->selectedParagraph, c.selected);
        EXPECT_EQ(disabledButtons(m), c.disabled);
        CObject::destroyTree(m);
    }
}

TEST_F(PresetManagerTest, RoutingCheckMarksPresetsTheInstanceCannotPlay)
{
    CAudioPresetBank* bank = makeBank("Routed", {"id:Plain", "id:Wide"});
    numberItem(*bank->presets[1], "ms-pairs", {1});
    store({bank});
    for (const char* check : {"true", "false"}) {
        SCOPED_TRACE(check);
        CRecordingPresetManager* m = open({{"is-check-routing-compatibility", check}, {"is-mid-side", "false"}});
        m->bankList->wrapper->setSelectedParagraph(2);
        ASSERT_EQ(m->onPresetUpdate(), nullptr);
        EXPECT_EQ(paragraphs(m->presetList),
                  (std::string(check) == "true" ? Texts{"Plain", "(disabled) (n/a) Wide"} : Texts{"Plain", "Wide"}));
        CObject::destroyTree(m);
    }
}

// The manager's save is read back by a fresh store from the file; zero banks
// are stored as a count of 0; without a key nothing is read or written.
TEST_F(PresetManagerTest, StoredBankListRoundTrips)
{
    CRecordingPresetManager* m = open();
    m->userBanks.append(makeBank("A", {"id:One"}));
    m->userBanks.append(makeBank("B", {"id:Two", "id:Three"}));
    ASSERT_EQ(m->saveBankList(), nullptr);
    {
        CLocalData fresh;
        CUserBankList banks;
        bool found = false;
        ASSERT_EQ(CSharedBankList::load(fresh, CDualString(key.c_str()), true, banks, found), nullptr);
        ASSERT_TRUE(found);
        ASSERT_EQ(banks.count(), 2);
        EXPECT_EQ(str(banks[0]->name), "A");
        EXPECT_EQ(str(banks[1]->presets[1]->name), "id:Three");
    }
    m->userBanks.clear();
    ASSERT_EQ(m->saveBankList(), nullptr);
    CByteBlock value;
    ASSERT_EQ(localData.readValue(CDualString(key.c_str()), value, CApplicationData::typeList, true), nullptr);
    EXPECT_EQ(value.size(), 4);
    CObject::destroyTree(m);

    const std::string unnamed = key + "-unnamed";
    CRecordingPresetManager* quiet = open({{"store-name", ""}}, "quiet");
    quiet->userBanks.append(makeBank("Kept", {}));
    EXPECT_EQ(quiet->saveBankList(), nullptr);
    EXPECT_EQ(quiet->loadBankList(true), nullptr);
    EXPECT_EQ(quiet->userBanks.count(), 1);
    EXPECT_EQ(quiet->listBridge.getBase(), nullptr);
    CObject::destroyTree(quiet);
}

CByteBlock block(const Bytes& payload, std::uint32_t tag)
{
    CMemoryWriteBuffer buffer(256);
    CByteBlock data(payload.data(), static_cast<int>(payload.size()));
    CByteBlock out;
    EXPECT_EQ(buffer.writeCompressedData(data, tag), nullptr);
    EXPECT_EQ(buffer.takeData(out, false), nullptr);
    return out;
}

Bytes bytesOf(const CByteBlock& block)
{
    return Bytes(block.data(), block.data() + block.size());
}

// The payload of a stored list of those banks.
Bytes listPayload(std::initializer_list<CAudioPresetBank*> banks)
{
    CMemoryWriteBuffer buffer(256);
    EXPECT_EQ(buffer.writeInt32(static_cast<std::uint32_t>(banks.size())), nullptr);
    for (CAudioPresetBank* bank : banks) {
        EXPECT_EQ(bank->save(buffer), nullptr);
        deleteOwnedObject(bank);
    }
    CByteBlock out;
    EXPECT_EQ(buffer.takeData(out, false), nullptr);
    return bytesOf(out);
}

// A damaged stored list costs no bank in memory: the error is shown once per
// window, the file is kept byte for byte beside the key, and the next save
// writes a new value without touching the kept copies.
TEST_F(PresetManagerTest, DamagedStoredListIsSetAsideAndCostsNoBanks)
{
    const std::uint32_t alst = CApplicationData::typeList;
    Bytes good = listPayload({makeBank("A", {"id:One"}), makeBank("B", {})});
    Bytes cut(good.begin(), good.end() - 3);
    Bytes secondBad = listPayload({makeBank("A", {"id:One"}), makeBank("B", {})});
    secondBad[0] = 3; // a third bank that is not there
    Bytes badChecksum = bytesOf(block(good, alst));
    badChecksum[8] ^= 0x55;
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"payload cut short", bytesOf(block(cut, alst))},
        {"a count of 2^31", bytesOf(block(Bytes{0, 0, 0, 0x80}, alst))},
        {"wrong block checksum", badChecksum},
        {"wrong tag", bytesOf(block(good, CApplicationData::typeData))},
        {"damaged second bank", bytesOf(block(Bytes(secondBad.begin(), secondBad.end() - 2), alst))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* suffix : {".damaged", ".damaged-2"}) {
            fs::path aside = valueFile();
            aside += suffix;
            fs::remove(aside);
        }
        store({makeBank("Mine", {"id:P"}), makeBank("Yours", {})});
        CRecordingPresetManager* m = open();
        ASSERT_EQ(m->userBanks.count(), 2);
        const fs::path file = valueFile();
        fs::path asideFirst = file;
        asideFirst += ".damaged";
        fs::path asideSecond = file;
        asideSecond += ".damaged-2";
        for (const fs::path& aside : {asideFirst, asideSecond}) {
            writeFile(file, c.file);
            CErrorList* errors = m->loadBankList(true);
            EXPECT_NE(errors, nullptr);
            delete errors;
            ASSERT_EQ(m->userBanks.count(), 2);
            EXPECT_EQ(str(m->userBanks[0]->name), "Mine");
            EXPECT_EQ(readFile(aside), c.file);
            EXPECT_FALSE(fs::exists(file));
        }
        ASSERT_EQ(m->popups.size(), 1u);
        EXPECT_EQ(m->popups[0].rfind("Stored banks: ", 0), 0u) << m->popups[0];
        ASSERT_EQ(m->saveBankList(), nullptr);
        EXPECT_TRUE(fs::exists(file));
        EXPECT_EQ(readFile(asideFirst), c.file);
        EXPECT_EQ(readFile(asideSecond), c.file);
        CObject::destroyTree(m);
    }
}

// A folder in the stored list's place is no damaged list: the opening tells
// what was found there and leaves the folder as it is. (Windows refuses to
// open a folder: there the list reads as missing until a command needs it.)
TEST_F(PresetManagerTest, AFolderInTheListsPlaceIsToldAsAFolder)
{
    CRecordingPresetManager* first = open({}, "first"); // a list read: the next damage is told
    const fs::path file = valueFile();
    fs::create_directories(file / "kept");
    CRecordingPresetManager* m = open();
    const std::string told = firstMessage(CSharedBankList::takeNotice());
#ifdef _WIN32
    EXPECT_EQ(told, "");
#else
    EXPECT_EQ(told, "The stored list of your banks could not be read: in place of its file, '" + shownFile(file) +
                        "' is a folder. The folder was left as it is; the factory lists are shown.");
#endif
    EXPECT_TRUE(fs::is_directory(file / "kept"));
    EXPECT_EQ(m->userBanks.count(), 0);
    CObject::destroyTree(m);
    CObject::destroyTree(first);
    fs::remove_all(file);
}

// A write in one manager reaches every holder of the key: each reloads and
// rebuilds when the posted update is dispatched, the writer included.
TEST_F(PresetManagerTest, WritesAreBroadcastToEveryManagerOfTheProcess)
{
    CRecordingPresetManager* first = open({}, "first");
    CRecordingPresetManager* second = open({}, "second");
    auto* quick = dynamic_cast<CQuickList*>(build(ui, "test:quick-list", "quick"));
    CSharedBankListBridge quickBridge;
    quickBridge.owner = quick;
    const CDualString storeKey(key.c_str());
    quickBridge.connect(&localData, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&storeKey)));

    first->userBanks.append(makeBank("New", {"id:P"}));
    ASSERT_EQ(first->saveBankList(), nullptr);
    EXPECT_EQ(second->userBanks.count(), 0);
    pump();
    EXPECT_EQ(quick->updates, 1);
    for (CPresetManager* m : {first, second}) {
        ASSERT_EQ(m->userBanks.count(), 1);
        EXPECT_EQ(paragraphs(m->bankList), (Texts{"Session Bank", "Factory ROM", "New"}));
    }
    quickBridge.connect(nullptr, 0);
}

TEST_F(PresetManagerTest, WithoutAPresetListNothingIsSetUp)
{
    CErrorList* errors = nullptr;
    CRecordingPresetManager* m = open({{"preset-list-path", "none"}, {"param-registry", "plugin.param-registry"}},
                                      "broken", &errors);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(message(errors), "No preset list view found.");
    EXPECT_EQ(m->registryListenerId, -1);
    EXPECT_EQ(m->listBridge.getBase(), nullptr);
    CObject::destroyTree(m);
}


// --- Commands ----------------------------------------------------------------------------------

// A manager that listens to "plugin.param-registry" through a client whose
// messages are kept, with the Session Bank (programs P0 to P2, P1 current),
// the Factory ROM (F0, F1) and user banks "A" (a0, a1, a2) and "B" (none).
class PresetCommandsTest : public PresetManagerTest {
protected:
    void SetUp() override
    {
        PresetManagerTest::SetUp();
        if (HasFatalFailure())
            return;
        connector = buildFromDocument<CManagerRecordingConnector>(ui, "test:recording-connector", "connector", {});
        client = buildFromDocument<CAudioInterfaceClient>(ui, "audio:interface-client", "interface-client",
                                                          {{"client-connector", "^connector"}});
        for (const char* event : {"error-bank-load", "error-bank-save", "error-preset-load", "error-preset-save",
                                  "error-preset-type"})
            addListener(ui, event);
        store({makeBank("A", {"1n62:a0", "1n62:a1", "a2"}), makeBank("B", {})});
        openListening();
        connector->sent.clear();
        journal().clear();
    }

    // Opens the manager m, listening to the registry.
    void openListening()
    {
        m = open({{"param-registry", "plugin.param-registry"}});
        ASSERT_NE(m->registryListenerId, -1);
        CDualStringList session;
        for (const char* name : {"1n62:P0", "1n62:P1", "1n62:P2"})
            session.addCopy(name);
        CDualStringList factory;
        for (const char* name : {"1n62:F0", "1n62:F1"})
            factory.addCopy(name);
        m->onUpdateRegistry(false, CDualString("1n62"), session, 1);
        m->onUpdateRegistry(true, CDualString("1n62"), factory, -1);
    }

    void select(int bankRow, int presetRow)
    {
        m->bankList->wrapper->setSelectedParagraph(bankRow);
        ASSERT_EQ(m->onPresetUpdate(), nullptr);
        m->presetList->wrapper->setSelectedParagraph(presetRow);
    }

    // The messages sent with that command: their bytes after the command.
    std::vector<Bytes> sentBytes(const char* command) const
    {
        CInterfaceMessage probe(command);
        CByteBlock head;
        probe.take(head);
        std::vector<Bytes> out;
        for (const Bytes& message : connector->sent)
            if (message.size() >= static_cast<std::size_t>(head.size()) &&
                std::equal(head.data(), head.data() + head.size(), message.begin()))
                out.emplace_back(message.begin() + head.size(), message.end());
        return out;
    }

    // The messages sent with that command: their fields after the command, as ints.
    std::vector<std::vector<std::int32_t>> sent(const char* command) const
    {
        std::vector<std::vector<std::int32_t>> out;
        for (const Bytes& message : sentBytes(command)) {
            std::vector<std::int32_t> fields;
            for (std::size_t i = 0; i + 4 <= message.size(); i += 4)
                fields.push_back(static_cast<std::int32_t>(message[i] | message[i + 1] << 8 | message[i + 2] << 16 |
                                                           static_cast<std::uint32_t>(message[i + 3]) << 24));
            out.push_back(fields);
        }
        return out;
    }

    // The stored names of a user bank.
    Texts names(int bank) const
    {
        Texts out;
        for (const CAudioPreset* preset : m->userBanks[bank]->presets)
            out.push_back(str(preset->name));
        return out;
    }

    static std::unique_ptr<CAudioPreset> captured(const char* name, double value)
    {
        auto preset = std::make_unique<CAudioPreset>();
        preset->name = CDualString(name);
        numberItem(*preset, "gain", {value});
        return preset;
    }

    Texts errorCommands() const
    {
        Texts out;
        for (const std::string& line : journal())
            out.push_back(line.substr(0, line.find(' ')));
        return out;
    }

    CManagerRecordingConnector* connector = nullptr;
    CAudioInterfaceClient* client = nullptr;
    CRecordingPresetManager* m = nullptr;
};

TEST_F(PresetCommandsTest, BankCommandsChangeTheStoredBanks)
{
    struct Case {
        const char* what;
        int bankRow;
        const char* command;
        bool insert;
        Texts banks;
        int selected;
    };
    const Case cases[] = {
        {"insert with the Session Bank selected", 0, "bank-add", true, {"Bank", "A", "B"}, 2},
        {"append", 2, "bank-add", false, {"A", "B", "Bank"}, 4},
        {"rename the Session Bank", 0, "bank-rename", false, {"A", "B"}, 0},
        {"delete the Factory ROM", 1, "bank-delete", false, {"A", "B"}, 1},
        {"delete the selected last bank", 3, "bank-delete", false, {"A"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store({makeBank("A", {"1n62:a0"}), makeBank("B", {})});
        ASSERT_EQ(m->loadBankList(true), nullptr);
        select(c.bankRow, -1);
        CAttrMap params;
        params.at("is-insert").setFromText(c.insert ? "true" : "false");
        ASSERT_EQ(m->runEvent(c.command, params), nullptr);
        pump();
        Texts banks;
        for (const CAudioPresetBank* bank : m->userBanks)
            banks.push_back(str(bank->name));
        EXPECT_EQ(banks, c.banks);
        EXPECT_EQ(m->bankList->wrapper->selectedParagraph, c.selected);
        // A new bank's name editor opens on its row once the lists are rebuilt.
        EXPECT_EQ(m->bankList->editBoxPending, std::string(c.command) == "bank-add");
        m->bankList->editBoxPending = false;
    }
    CRecordingPresetManager* plain = open({{"defbankname", ""}}, "plain");
    plain->bankList->wrapper->setSelectedParagraph(2);
    CAttrMap none;
    ASSERT_EQ(plain->runEvent("bank-add", none), nullptr);
    pump();
    EXPECT_EQ(str(m->userBanks[m->userBanks.count() - 1]->name), "");
    plain->bankList->wrapper->setSelectedParagraph(2);
    plain->bankList->wrapper->getParagraph(2)->text = CDualString("Drums");
    ASSERT_EQ(plain->runEvent("bank-rename"), nullptr);
    pump();
    EXPECT_EQ(str(m->userBanks[0]->name), "Drums");
    CObject::destroyTree(plain);
}

TEST_F(PresetCommandsTest, CapturedPresetsAreStoredWhereTheRequestSaid)
{
    select(2, 1);
    CAttrMap insert;
    insert.at("is-insert").setFromText("true");
    ASSERT_EQ(m->runEvent("preset-add", insert), nullptr);
    CAttrMap append;
    ASSERT_EQ(m->runEvent("preset-add", append), nullptr);
    // request id, from factory, preset -1 (the current state), group -1
    EXPECT_EQ(sent("request-preset"), (std::vector<std::vector<std::int32_t>>{
                                          {m->registryListenerId, 0, 0, -1, -1}, {m->registryListenerId, 1, 0, -1, -1}}));
    m->onPresetData(7, *captured("x:unknown", 9)); // no such request
    m->onPresetData(0, *captured("x:inserted", 1));
    m->onPresetData(1, *captured("x:appended", 2));
    EXPECT_TRUE(m->pendingRequests.isEmpty());
    EXPECT_EQ(names(0), (Texts{"1n62:a0", "1n62:Preset", "1n62:a1", "a2", "1n62:Preset"}));
    EXPECT_EQ(m->userBanks[0]->presets[1]->items.count(), 1);
    EXPECT_EQ(m->presetList->wrapper->selectedParagraph, 4);
    EXPECT_TRUE(m->isRenameNewPresetPending);
    pump();
    EXPECT_TRUE(m->presetList->editBoxPending);

    // Replace keeps the name and opens no editor.
    m->presetList->editBoxPending = false;
    select(2, 0);
    ASSERT_EQ(m->runEvent("preset-replace"), nullptr);
    m->onPresetData(2, *captured("x:new", 5));
    pump();
    EXPECT_EQ(names(0)[0], "1n62:a0");
    EXPECT_FALSE(m->presetList->editBoxPending);

    // Nothing is asked for in a fixed bank.
    connector->sent.clear();
    select(0, 0);
    ASSERT_EQ(m->runEvent("preset-add", append), nullptr);
    EXPECT_TRUE(sent("request-preset").empty());
}

TEST_F(PresetCommandsTest, ActivateRenameAndDeleteInEachKindOfBank)
{
    select(0, 2);
    ASSERT_EQ(m->runEvent("preset-activate"), nullptr);
    select(1, 1);
    ASSERT_EQ(m->runEvent("preset-activate"), nullptr);
    select(2, 1);
    ASSERT_EQ(m->runEvent("preset-activate"), nullptr);
    const std::int32_t id = m->registryListenerId;
    EXPECT_EQ(sent("set-current-program"), (std::vector<std::vector<std::int32_t>>{{id, 2}}));
    EXPECT_EQ(sent("activate-factory-preset"), (std::vector<std::vector<std::int32_t>>{{id, 1}}));
    ASSERT_EQ(sent("activate-preset").size(), 1u);
    EXPECT_EQ(sent("activate-preset")[0][1], -1); // no group selector: all groups

    // Session Bank: the bare name goes to the audio side.
    select(0, 1);
    m->presetList->wrapper->getParagraph(1)->text = CDualString("Bright");
    ASSERT_EQ(m->runEvent("preset-rename"), nullptr);
    ASSERT_EQ(sent("rename-preset").size(), 1u);
    EXPECT_EQ(sent("rename-preset")[0][1], 1);
    // User bank: the stored registry id stays; a name without one gets ":".
    select(2, 1);
    m->presetList->wrapper->getParagraph(1)->text = CDualString("Warm");
    ASSERT_EQ(m->runEvent("preset-rename"), nullptr);
    select(2, 2);
    m->presetList->wrapper->getParagraph(2)->text = CDualString("Cold");
    ASSERT_EQ(m->runEvent("preset-rename"), nullptr);
    pump();
    EXPECT_EQ(names(0), (Texts{"1n62:a0", "1n62:Warm", ":Cold"}));

    select(2, 2);
    ASSERT_EQ(m->runEvent("preset-delete"), nullptr);
    pump();
    EXPECT_EQ(names(0), (Texts{"1n62:a0", "1n62:Warm"}));
    EXPECT_EQ(m->presetList->wrapper->selectedParagraph, 1);
}

TEST_F(PresetCommandsTest, DefaultPresetGoesToTheProductStore)
{
    for (bool global : {false, true}) {
        SCOPED_TRACE(global);
        m->isGlobalData = global; // chooses the bank list's store only
        select(2, global ? 1 : 0);
        ASSERT_EQ(m->runEvent("preset-set-default"), nullptr);
        CAudioPreset stored;
        bool found = false;
        ASSERT_EQ(CDefaultPreset::load(stored, true, found), nullptr);
        EXPECT_TRUE(found);
        EXPECT_EQ(str(stored.name), global ? "1n62:a1" : "1n62:a0");
    }
    m->isGlobalData = false;
    // A Session Bank entry is stored when the audio side answers.
    select(0, 2);
    ASSERT_EQ(m->runEvent("preset-set-default"), nullptr);
    EXPECT_EQ(sent("request-preset"), (std::vector<std::vector<std::int32_t>>{{m->registryListenerId, 0, 0, 2, -1}}));
    CAudioPreset stored;
    bool found = false;
    ASSERT_EQ(CDefaultPreset::load(stored, false, found), nullptr);
    EXPECT_EQ(str(stored.name), "1n62:a1");
    m->onPresetData(0, *captured("1n62:P2", 3));
    ASSERT_EQ(CDefaultPreset::load(stored, true, found), nullptr);
    EXPECT_EQ(str(stored.name), "1n62:P2");

    // A write that fails is shown.
    const fs::path file = test::valueFile(CDefaultPreset::key, false);
    fs::remove(file);
    fs::create_directories(file / "in-the-way");
    select(2, 0);
    ASSERT_EQ(m->runEvent("preset-set-default"), nullptr);
    ASSERT_EQ(m->popups.size(), 1u);
    EXPECT_EQ(m->popups[0].rfind("Default preset: ", 0), 0u) << m->popups[0];
    fs::remove_all(file);
    delete localData.setAside(CDualString(CDefaultPreset::key));
}

// --- Files -------------------------------------------------------------------------------------

class PresetFilesTest : public PresetCommandsTest {
protected:
    // Runs a perform command with the dialog's answer.
    void perform(const char* command, const fs::path& folder, const char* filename)
    {
        CAttrMap params;
        std::string path = folder.generic_string();
        if (!path.empty() && path.back() != '/')
            path += "/";
        params.at("path").setFromText(path.c_str());
        params.at("filename").setFromText(filename);
        ASSERT_EQ(m->runEvent(command, params), nullptr);
    }

    TempFolder temp;
};

// The file dialogs' class and remembered folders, made before the blocks in
// use are counted.
class PresetDialogsTest : public PresetFilesTest {
protected:
    static void SetUpTestSuite()
    {
        PresetFilesTest::SetUpTestSuite();
        ASSERT_EQ(message(CFileDialog::init(testClassPrefix())), "<no error>");
        CByteBlock ignored;
        for (const char* key : {"defpath-bank", "defpath-preset"})
            delete localData.readValue(CDualString(key), ignored, CApplicationData::typeData, true);
    }
};

// The load and save commands queue a dialog titled with what it does.
TEST_F(PresetDialogsTest, FileCommandsAskForDialogsTitledWithWhatTheyDo)
{
#if !defined(_WIN32)
    // A chooser on PATH that is never started.
    static FakeProgram chooser("zenity", "exit 1\n");
#endif
    select(2, 1);
    const struct {
        const char* command;
        std::int32_t mode;
        const char* title;
        const char* extension;
        const char* folderKey;
        const char* fileName;
    } cases[] = {
        {"bank-load", FILE_DIALOG_OPEN, "Load Bank File", "cbf", "defpath-bank", ""},
        {"bank-save", FILE_DIALOG_SAVE, "Save Bank File", "cbf", "defpath-bank", "Miravel_A"},
        {"preset-load", FILE_DIALOG_OPEN, "Load Preset File", "cpf", "defpath-preset", ""},
        {"preset-save", FILE_DIALOG_SAVE, "Save Preset File", "cpf", "defpath-preset", "Miravel_a1"},
    };
    std::int32_t probe = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(m->runEvent(c.command), nullptr);
        while (probe < 1000 && CFileDialog::fetchEntry(probe).helperWindow == nullptr)
            ++probe;
        const CFileDialogEntry entry = CFileDialog::fetchEntry(probe);
        ASSERT_NE(entry.helperWindow, nullptr);
        EXPECT_EQ(entry.request.mode, c.mode);
        EXPECT_EQ(str(entry.request.title), c.title);
        EXPECT_EQ(str(entry.request.defaultExtension), c.extension);
        EXPECT_EQ(str(entry.request.folderKey), c.folderKey);
        EXPECT_EQ(str(entry.request.fileName), c.fileName);
        CFileDialog::deliverResult(probe, CDualStringList()); // cancelled
    }
}

#if !defined(_WIN32)
// Without a chooser program the load and save commands queue no dialog and
// run their error commands, which show why.
TEST_F(PresetDialogsTest, WithoutAChooserTheFileCommandsRunTheirErrorCommands)
{
    const std::string path = std::getenv("PATH");
    TempFolder empty;
    setenv("PATH", empty.path().c_str(), 1);
    select(2, 1);
    const struct {
        const char* command;
        const char* errorCommand;
    } cases[] = {
        {"bank-load", "ui.error-bank-load"},
        {"bank-save", "ui.error-bank-save"},
        {"preset-load", "ui.error-preset-load"},
        {"preset-save", "ui.error-preset-save"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        journal().clear();
        EXPECT_EQ(message(m->runEvent(c.command)), "<no error>");
        EXPECT_EQ(errorCommands(), Texts{c.errorCommand});
    }
    setenv("PATH", path.c_str(), 1);
    for (std::int32_t id = 1; id < 1000; ++id)
        EXPECT_EQ(CFileDialog::fetchEntry(id).helperWindow, nullptr) << "a dialog queued";
}

// The dialogs' remembered folders are the test's folder before the blocks in
// use are counted, as a confirmed dialog leaves them.
class PresetSaveDialogTest : public PresetDialogsTest {
protected:
    void SetUp() override
    {
        for (const char* key : {"defpath-bank", "defpath-preset"}) {
            CMemoryWriteBuffer buffer(256);
            CByteBlock bytes;
            const std::string folder = temp.path().generic_string() + "/";
            ASSERT_EQ(buffer.writeString(CDualString(folder.c_str())), nullptr);
            ASSERT_EQ(buffer.takeData(bytes, true), nullptr);
            ASSERT_EQ(message(localData.writeValue(CDualString(key), bytes, nullptr, CApplicationData::typeData)),
                      "<no error>");
        }
        PresetDialogsTest::SetUp();
    }
};

// A chooser that answers a name not ending in the file type's extension
// ("Ours", "Ours.", "Mix 1.5") where the file of the extended name exists,
// declines every question and cancels when it is shown again: the file keeps
// its bytes. Said yes to, the question lets the bank or preset replace it;
// where no such file exists the file of the extended name is written unasked,
// so that the Load dialog's filter shows it.
TEST_F(PresetSaveDialogTest, SavingAsANameNotEndingInItsExtensionReplacesNoFileUnasked)
{
    static FakeProgram chooser("zenity", "dir=$(dirname \"$0\")\n"
                                         "[ \"$1\" = --question ] && exit $(cat \"$dir/reply\")\n"
                                         "[ -f \"$dir/shown\" ] && exit 1\n"
                                         ": > \"$dir/shown\"\n"
                                         "cat \"$dir/answer\"\n");
    const std::string own = "a user's own file.\n";
    const struct {
        const char* command;
        const char* answer;
        const char* file;
        bool exists;
        const char* tag;
    } cases[] = {
        {"bank-save", "Ours", "Ours.cbf", true, "abnk"},
        {"bank-save", "Ours.", "Ours.cbf", true, "abnk"},
        {"preset-save", "Mix 1.5", "Mix 1.5.cpf", true, "aprs"},
        {"preset-save", "Mix 1.6", "Mix 1.6.cpf", false, "aprs"},
    };
    select(2, 1);
    for (const auto& c : cases)
        for (const int reply : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.command << " \"" << c.answer << "\", reply " << reply);
            const fs::path file = temp.path() / c.file;
            fs::remove(file);
            if (c.exists)
                writeFile(file, Bytes(own.begin(), own.end()));
            std::ofstream(chooser / "answer") << (temp.path() / c.answer).string() << "\n";
            std::ofstream(chooser / "reply") << reply;
            fs::remove(chooser / "shown");
            ASSERT_EQ(m->runEvent(c.command), nullptr);
            std::int32_t id = 1;
            while (id < 1000 && CFileDialog::fetchEntry(id).helperWindow == nullptr)
                ++id;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (CFileDialog::fetchEntry(id).helperWindow != nullptr &&
                   std::chrono::steady_clock::now() < deadline) {
                pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ASSERT_EQ(CFileDialog::fetchEntry(id).helperWindow, nullptr);
            ASSERT_TRUE(fs::exists(file));
            const Bytes bytes = readFile(file);
            if (c.exists && reply != 0) {
                EXPECT_EQ(std::string(bytes.begin(), bytes.end()), own);
            } else {
                ASSERT_GE(bytes.size(), 4u);
                EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), c.tag);
            }
            EXPECT_FALSE(fs::exists(temp.path() / c.answer)) << "saved without its extension";
        }
}
#endif

TEST_F(PresetFilesTest, SavedFilesLoadBackByteForByte)
{
    select(2, 1);
    perform("perform-preset-save", temp.path(), "one.cpf");
    const Bytes preset = readFile(temp.path() / "one.cpf");
    ASSERT_GE(preset.size(), 4u);
    EXPECT_EQ(std::string(preset.begin(), preset.begin() + 4), "aprs");

    // Loaded into bank B (no preset selected: it becomes the first), saved again.
    select(3, -1);
    perform("perform-preset-load", temp.path(), "one.cpf");
    pump();
    EXPECT_EQ(names(1), (Texts{"1n62:a1"}));
    select(3, 0);
    perform("perform-preset-save", temp.path(), "again.cpf");
    EXPECT_EQ(readFile(temp.path() / "again.cpf"), preset);

    perform("perform-bank-save", temp.path(), "bank.cbf");
    const Bytes bank = readFile(temp.path() / "bank.cbf");
    ASSERT_GE(bank.size(), 4u);
    EXPECT_EQ(std::string(bank.begin(), bank.begin() + 4), "abnk");
    // With the Factory ROM selected the bank becomes the first user bank.
    select(1, -1);
    perform("perform-bank-load", temp.path(), "bank.cbf");
    pump();
    ASSERT_EQ(m->userBanks.count(), 3);
    EXPECT_EQ(m->bankList->wrapper->selectedParagraph, 2);
    EXPECT_EQ(str(m->userBanks[0]->name), "B");
    perform("perform-bank-save", temp.path(), "again.cbf");
    EXPECT_EQ(readFile(temp.path() / "again.cbf"), bank);
    EXPECT_TRUE(journal().empty());

    // A file named like the embedded factory bank is read from the file.
    fs::copy_file(temp.path() / "bank.cbf", temp.path() / "FactoryROM.cbf");
    select(4, -1);
    perform("perform-bank-load", temp.path(), "FactoryROM.cbf");
    pump();
    ASSERT_EQ(m->userBanks.count(), 4);
    EXPECT_EQ(names(3), (Texts{"1n62:a1"}));

    // Session Bank: written when the answer arrives.
    select(0, -1);
    perform("perform-bank-save", temp.path(), "session.cbf");
    EXPECT_FALSE(fs::exists(temp.path() / "session.cbf"));
    ASSERT_EQ(sent("request-bank").size(), 1u);
    m->onBankData(sent("request-bank")[0][1], *m->userBanks[0]);
    EXPECT_EQ(readFile(temp.path() / "session.cbf"), bank);
}

TEST_F(PresetFilesTest, RefusedFilesChangeNothing)
{
    CByteBlock good;
    {
        CMemoryWriteBuffer buffer(256);
        ASSERT_EQ(captured("1n62:Ok", 1)->save(buffer), nullptr);
        ASSERT_EQ(buffer.takeData(good, false), nullptr);
    }
    const Bytes goodPayload = bytesOf(good);
    Bytes badChecksum = bytesOf(block(goodPayload, CAudioPreset::blockTag));
    badChecksum[8] ^= 0x55;
    Bytes badStream = bytesOf(block(goodPayload, CAudioPreset::blockTag));
    badStream[14] ^= 0xFF;
    badStream[15] ^= 0xFF;
    Bytes cut = bytesOf(block(Bytes(goodPayload.begin(), goodPayload.end() - 3), CAudioPreset::blockTag));
    CByteBlock foreign;
    {
        CMemoryWriteBuffer buffer(256);
        ASSERT_EQ(captured("DRIO:Other", 1)->save(buffer), nullptr);
        ASSERT_EQ(buffer.takeData(foreign, false), nullptr);
    }
    writeFile(temp.path() / "good.cpf", bytesOf(block(goodPayload, CAudioPreset::blockTag)));
    struct Case {
        const char* what;
        Bytes file;
        const char* path;
        const char* filename;
        bool errorShown;
    };
    const std::string folder = temp.path().generic_string() + "/";
    const Case cases[] = {
        {"wrong tag", bytesOf(block(goodPayload, CAudioPresetBank::blockTag)), nullptr, "f.cpf", true},
        {"wrong checksum", badChecksum, nullptr, "f.cpf", true},
        {"damaged zlib stream", badStream, nullptr, "f.cpf", true},
        {"cut short", cut, nullptr, "f.cpf", true},
        {"another registry", bytesOf(block(bytesOf(foreign), CAudioPreset::blockTag)), nullptr, "f.cpf", true},
        {"empty filename", {}, nullptr, "", false},
        {"relative path", {}, "relative/", "good.cpf", false},
        {"filename with a separator", {}, nullptr, "sub/good.cpf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        journal().clear();
        if (!c.file.empty())
            writeFile(temp.path() / "f.cpf", c.file);
        select(2, 0);
        CAttrMap params;
        params.at("path").setFromText(c.path != nullptr ? c.path : folder.c_str());
        params.at("filename").setFromText(c.filename);
        ASSERT_EQ(m->runEvent("perform-preset-load", params), nullptr);
        pump();
        EXPECT_EQ(names(0), (Texts{"1n62:a0", "1n62:a1", "a2"}));
        EXPECT_EQ(errorCommands(), c.errorShown ? Texts{"ui.error-preset-load"} : Texts{});
    }
    // A bank with one preset of another registry is refused whole.
    CAudioPresetBank mixed;
    mixed.addPreset()->name = CDualString("1n62:Mine");
    mixed.addPreset()->name = CDualString("DRIO:Theirs");
    CByteBlock mixedBytes;
    {
        CMemoryWriteBuffer buffer(256);
        ASSERT_EQ(mixed.save(buffer), nullptr);
        ASSERT_EQ(buffer.takeData(mixedBytes, false), nullptr);
    }
    writeFile(temp.path() / "mixed.cbf", bytesOf(block(bytesOf(mixedBytes), CAudioPresetBank::blockTag)));
    journal().clear();
    perform("perform-bank-load", temp.path(), "mixed.cbf");
    pump();
    EXPECT_EQ(m->userBanks.count(), 2);
    EXPECT_EQ(errorCommands(), Texts{"ui.error-bank-load"});
    // The audio side refusing a preset loaded into the Session Bank.
    journal().clear();
    connector->accept = false;
    select(0, 0);
    perform("perform-preset-load", temp.path(), "good.cpf");
    EXPECT_EQ(errorCommands(), Texts{"ui.error-preset-type"});
}

// A failed write keeps the old file whole and leaves no temporary file.
TEST_F(PresetFilesTest, FailedWritesKeepTheOldFile)
{
    writeFile(temp.path() / "keep.cpf", Bytes{1, 2, 3});
    std::string temporary = "keep.cpf.tmp-";
    temporary += std::to_string(CThread::currentId());
    fs::create_directories(temp.path() / temporary / "in-the-way");
    select(2, 0);
    perform("perform-preset-save", temp.path(), "keep.cpf");
    EXPECT_EQ(readFile(temp.path() / "keep.cpf"), (Bytes{1, 2, 3}));
    EXPECT_EQ(errorCommands(), Texts{"ui.error-preset-save"});
    fs::remove_all(temp.path() / temporary);

    journal().clear();
    fs::create_directories(temp.path() / "folder.cbf" / "in-the-way");
    perform("perform-bank-save", temp.path(), "folder.cbf");
    EXPECT_EQ(errorCommands(), Texts{"ui.error-bank-save"});
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp.path()))
        ++files;
    EXPECT_EQ(files, 2); // keep.cpf and the folder: no temporary file left
}

// --- Two instances in two processes -------------------------------------------------------------

// Preset managers of two processes (hosts, or a host that runs plug-ins in
// processes of their own) share the stored bank list: instance A is this
// process, instance B a second process of this program running the test
// "SecondInstance" below, which carries out B's commands. Both use one key.
class PresetManagerTwoProcessesTest : public PresetCommandsTest {
protected:
    std::string storeKeyName() const override { return "banks-two-processes"; }

    // The file goes with the test (no copy is set aside); the second process
    // leaves the file and its cache to the first.
    void forgetStoredValue() override
    {
        if (SecondProcessMailbox::isSecondProcess())
            return;
        std::error_code ignored;
        fs::remove(valueFile(), ignored);
        PresetCommandsTest::forgetStoredValue();
    }

    // Carries out a command as a user gives it in the preset manager m of
    // instance self ('A' or 'B') and answers the popups it opened:
    //   open                     the manager closed and opened again
    //   add-bank NAME            "+" then the new bank named
    //   insert-bank NAME         the same before the first user bank
    //   add-banks N              N banks named self and 0 ... N - 1
    //   rename-bank OLD NEW, delete-bank NAME
    //   add-preset BANK NAME     "+" in the bank, the captured preset named
    //   delete-preset BANK NAME
    //   replace-preset BANK NAME the preset's values replaced by captured ones
    //   activate-preset BANK NAME
    std::string act(char self, const std::string& line)
    {
        std::istringstream words(line);
        std::string verb;
        std::string first;
        std::string second;
        words >> verb >> first >> second;
        if (verb == "open") {
            CObject::destroyTree(m);
            openListening();
        }
        const std::size_t before = m->popups.size();
        if (verb == "add-bank" || verb == "insert-bank") {
            addBank(first, verb == "insert-bank");
        } else if (verb == "add-banks") {
            for (int i = 0; i < std::stoi(first); ++i)
                addBank(std::string(1, self) + std::to_string(i), false);
        } else if (verb == "rename-bank") {
            rename(m->bankList, bankRow(first), second, "bank-rename");
        } else if (verb == "delete-bank") {
            select(bankRow(first), -1);
            EXPECT_EQ(m->runEvent("bank-delete"), nullptr);
        } else if (verb == "add-preset") {
            select(bankRow(first), -1);
            CAttrMap append;
            EXPECT_EQ(m->runEvent("preset-add", append), nullptr);
            m->onPresetData(m->lastRequestId, *captured("x:captured", 1));
            pump();
            if (m->popups.size() == before)
                rename(m->presetList, m->presetList->wrapper->selectedParagraph, second, "preset-rename");
        } else if (verb == "delete-preset" || verb == "replace-preset" || verb == "activate-preset") {
            const int bank = bankRow(first);
            int preset = -1;
            for (int i = 0; i < m->userBanks[bank - 2]->presets.count(); ++i)
                if (str(m->userBanks[bank - 2]->presets[i]->name) == "1n62:" + second)
                    preset = i;
            select(bank, preset);
            if (verb == "delete-preset") {
                EXPECT_EQ(m->runEvent("preset-delete"), nullptr);
            } else if (verb == "activate-preset") {
                EXPECT_EQ(m->runEvent("preset-activate"), nullptr);
            } else {
                EXPECT_EQ(m->runEvent("preset-replace"), nullptr);
                m->onPresetData(m->lastRequestId, *captured("x:captured", 2));
            }
        }
        pump();
        std::string popups;
        for (std::size_t i = before; i < m->popups.size(); ++i)
            popups += m->popups[i] + "\n";
        return popups;
    }

    int bankRow(const std::string& name) const
    {
        for (int i = 0; i < m->userBanks.count(); ++i)
            if (str(m->userBanks[i]->name) == name)
                return i + 2;
        ADD_FAILURE() << "no bank " << name;
        return -1;
    }

    void rename(CTextView* list, int row, const std::string& name, const char* command)
    {
        list->wrapper->setSelectedParagraph(row);
        ASSERT_NE(list->wrapper->getParagraph(row), nullptr);
        list->wrapper->getParagraph(row)->text = CDualString(name.c_str());
        EXPECT_EQ(m->runEvent(command), nullptr);
        pump();
    }

    void addBank(const std::string& name, bool insert)
    {
        select(2, -1);
        CAttrMap params;
        params.at("is-insert").setFromText(insert ? "true" : "false");
        EXPECT_EQ(m->runEvent("bank-add", params), nullptr);
        pump();
        rename(m->bankList, m->bankList->wrapper->selectedParagraph, name, "bank-rename");
    }

    // The stored banks as a third instance, started now, reads them: each
    // bank's name and its presets' shown names.
    Texts thirdInstanceBanks() const
    {
        CLocalData third;
        CUserBankList banks;
        bool found = false;
        CErrorList* errors = CSharedBankList::load(third, CDualString(key.c_str()), true, banks, found);
        EXPECT_EQ(errors, nullptr) << message(errors);
        return described(banks);
    }

    // The items of the preset that A's latest "activate-preset" sent to the
    // audio side (after the listener id and the group).
    Texts activatedItems() const
    {
        const auto messages = sentBytes("activate-preset");
        if (messages.empty())
            return {"(none activated)"};
        const Bytes& last = messages.back();
        CMemoryReader reader(last.data() + 8, static_cast<std::uint64_t>(last.size() - 8));
        CAudioPreset preset;
        CErrorList* errors = preset.load(reader);
        EXPECT_EQ(errors, nullptr) << message(errors);
        Texts out;
        for (auto it = preset.items.begin(); !it.isEnd(); it.next())
            out.push_back(str(it.key()));
        return out;
    }

    static Texts described(const CUserBankList& banks)
    {
        Texts out;
        for (const CAudioPresetBank* bank : banks) {
            std::string text = str(bank->name) + "(";
            for (const CAudioPreset* preset : bank->presets) {
                CDualString id;
                CDualString name;
                splitPresetName(preset->name, id, name);
                text += (text.back() == '(' ? "" : ",") + str(name);
            }
            out.push_back(text + ")");
        }
        return out;
    }
};

// Run only as instance B, by the test below: carries out the commands that
// come through its mailbox.
TEST_F(PresetManagerTwoProcessesTest, DISABLED_SecondInstance)
{
    if (!SecondProcessMailbox::isSecondProcess())
        GTEST_SKIP() << "the second process of CommandsOfTwoInstancesKeepEachOthersChanges";
    SecondProcessMailbox box;
    std::string command;
    while (box.next(command))
        box.answer(act('B', command));
}

// Each command applies to the stored list as it is when the command runs,
// whatever the other instance stored since this one read it; a delete goes
// ahead only on the bank or preset as its instance showed it. Both open
// before the first command. '&': both instances at the same moment.
TEST_F(PresetManagerTwoProcessesTest, CommandsOfTwoInstancesKeepEachOthersChanges)
{
    struct Step {
        char who;
        const char* command;
    };
    struct Case {
        const char* what;
        std::vector<CAudioPresetBank*> stored;
        std::vector<Step> steps;
        Texts banks;
        const char* popupsOfA;
        Texts activated = {}; // the items of the preset A activated last, when it did
    };
    const char* gone = "Stored banks: Your banks could not be changed: the bank 'Old' was renamed or deleted in "
                       "another instance of the plug-in meanwhile; the preset was not added.\n";
    const char* bankChanged = "Stored banks: Your banks could not be changed: the bank 'Old' was changed in another "
                              "instance of the plug-in meanwhile; the bank was not deleted.\n";
    const char* presetChanged = "Stored banks: Your banks could not be changed: the preset 'o0' was changed in another "
                                "instance of the plug-in meanwhile; the preset was not deleted.\n";
    const Case cases[] = {
        {"A adds a bank, then B adds one",
         {makeBank("Old", {"1n62:o0"})},
         {{'A', "add-bank BankFromA"}, {'B', "add-bank BankFromB"}},
         {"Old(o0)", "BankFromA()", "BankFromB()"},
         ""},
        {"B makes a bank with two presets, then A adds a preset to an old bank",
         {makeBank("Old", {"1n62:o0"})},
         {{'B', "add-bank B_Work"}, {'B', "add-preset B_Work P1"}, {'B', "add-preset B_Work P2"},
          {'A', "add-preset Old FromA"}},
         {"Old(o0,FromA)", "B_Work(P1,P2)"},
         ""},
        {"both add four banks at the same moment",
         {makeBank("Old", {})},
         {{'&', "add-banks 4"}},
         {"A0()", "A1()", "A2()", "A3()", "B0()", "B1()", "B2()", "B3()", "Old()"},
         ""},
        {"B deletes a bank, then A adds one",
         {makeBank("Old", {}), makeBank("Spare", {})},
         {{'B', "delete-bank Spare"}, {'A', "add-bank FromA"}},
         {"Old()", "FromA()"},
         ""},
        {"B inserts a bank first, then A deletes the bank it selected",
         {makeBank("Old", {}), makeBank("Spare", {})},
         {{'B', "insert-bank First"}, {'A', "delete-bank Spare"}},
         {"First()", "Old()"},
         ""},
        {"B deletes a preset, then A deletes a bank",
         {makeBank("Old", {"1n62:o0", "1n62:o1"}), makeBank("Spare", {})},
         {{'B', "delete-preset Old o0"}, {'A', "delete-bank Spare"}},
         {"Old(o1)"},
         ""},
        {"B adds a preset to a bank, then A deletes another preset of it",
         {makeBank("Old", {"1n62:o0", "1n62:o1"})},
         {{'B', "add-preset Old P1"}, {'A', "delete-preset Old o0"}},
         {"Old(o1,P1)"},
         ""},
        {"B renames a bank, then A adds a preset to it under its old name",
         {makeBank("Old", {"1n62:o0"})},
         {{'B', "rename-bank Old Renamed"}, {'A', "add-preset Old FromA"}},
         {"Renamed(o0)"},
         gone},
        {"B adds a preset to a bank, then A deletes the bank as it showed it",
         {makeBank("Old", {"1n62:o0"}), makeBank("Spare", {})},
         {{'B', "add-preset Old P1"}, {'A', "delete-bank Old"}},
         {"Old(o0,P1)", "Spare()"},
         bankChanged},
        {"B replaces a preset's values, then A deletes the preset as it showed it",
         {makeBank("Old", {"1n62:o0", "1n62:o1"})},
         {{'B', "replace-preset Old o0"}, {'A', "delete-preset Old o0"}},
         {"Old(o0,o1)"},
         presetChanged},
        {"B replaces a preset's values, then A activates the preset: B's values are loaded",
         {makeBank("Old", {"1n62:o0", "1n62:o1"})},
         {{'B', "replace-preset Old o0"}, {'A', "activate-preset Old o0"}},
         {"Old(o0,o1)"},
         "",
         {"gain"}},
    };
    SecondProcess b;
    ASSERT_TRUE(b.start("PresetManagerTwoProcessesTest.DISABLED_SecondInstance"));
    b.send("open");
    EXPECT_EQ(b.answer(), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CUserBankList initial;
        for (CAudioPresetBank* bank : c.stored)
            initial.append(bank);
        ASSERT_EQ(CSharedBankList::save(localData, CDualString(key.c_str()), initial, nullptr), nullptr);
        act('A', "open");
        b.send("open");
        EXPECT_EQ(b.answer(), "");
        std::string popupsOfA;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.command);
            if (step.who != 'A')
                b.send(step.command);
            if (step.who != 'B')
                popupsOfA += act('A', step.command);
            if (step.who != 'A') {
                EXPECT_EQ(b.answer(), "");
            }
        }
        EXPECT_EQ(popupsOfA, c.popupsOfA);
        Texts banks = thirdInstanceBanks();
        if (c.steps[0].who == '&') // the two instances' banks interleave
            std::sort(banks.begin(), banks.end());
        EXPECT_EQ(banks, c.banks);
        // A's lists show the stored banks after its command, refused or not.
        if (c.steps.back().who == 'A') {
            EXPECT_EQ(described(m->userBanks), c.banks);
        }
        if (!c.activated.empty()) {
            EXPECT_EQ(activatedItems(), c.activated);
        }
    }
    EXPECT_EQ(b.finish(), 0);
}

// A command waits a short while for an instance that is changing the stored
// list; then it says so and changes nothing.
TEST_F(PresetCommandsTest, ACommandWhileAnotherInstanceChangesTheListSaysSo)
{
    fs::path lockFile = valueFile();
    lockFile += ".lock";
    const std::u16string lockPath = lockFile.u16string();
    CFileLock other;
    ASSERT_EQ(other.lock(lockPath.data(), static_cast<std::int32_t>(lockPath.size()), 0), 0u);
    select(2, -1);
    CAttrMap append;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(m->runEvent("bank-add", append), nullptr);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(CApplicationData::updateLockWaitMs - 20));
    EXPECT_LT(waited, std::chrono::milliseconds(CApplicationData::updateLockWaitMs + 3000));
    pump();
    ASSERT_EQ(m->popups.size(), 1u);
    EXPECT_EQ(m->popups[0], "Stored banks: Your banks could not be changed: another instance of the plug-in is making a "
                            "change at the same time; the bank was not added. Please try again.");
    EXPECT_EQ(m->userBanks.count(), 2);
    EXPECT_FALSE(m->bankList->editBoxPending);

    other.unlock();
    ASSERT_EQ(m->runEvent("bank-add", append), nullptr);
    pump();
    EXPECT_EQ(m->userBanks.count(), 3);
    EXPECT_EQ(m->popups.size(), 1u);
}

// A write that fails is shown, and the banks and lists stay as stored.
TEST_F(PresetCommandsTest, AFailedWriteLeavesTheStoredBanksShown)
{
    std::string temporary = key + ".tmp-";
    temporary += std::to_string(CThread::currentId());
    const fs::path inTheWay = valueFile().parent_path() / temporary / "in-the-way";
    fs::create_directories(inTheWay);
    select(2, 0);
    ASSERT_EQ(m->runEvent("preset-delete"), nullptr);
    pump();
    ASSERT_EQ(m->popups.size(), 1u);
    const std::string told = "Stored banks: Your banks could not be changed: unable to write file '" +
                             shownFile(valueFile()) + "' (error ";
    EXPECT_EQ(m->popups[0].rfind(told, 0), 0u) << m->popups[0];
    const std::string notDone = "); the preset was not deleted.";
    EXPECT_PRED_FORMAT2(endsWith, m->popups[0], notDone);
    EXPECT_EQ(names(0), (Texts{"1n62:a0", "1n62:a1", "a2"}));
    EXPECT_EQ(paragraphs(m->presetList), (Texts{"a0", "a1", "a2"}));
    fs::remove_all(inTheWay.parent_path());
}

// A stored list that is there but cannot be read is no missing list: each
// command fails, its message led by what failed and what it did not do, with
// what was found in the list's place; nothing is written, set aside or
// activated. A folder in the list's place stands for a file that cannot be
// read (it stops root too): Linux opens it and fails the read, Windows
// refuses the open.
TEST_F(PresetCommandsTest, AStoredListThatCannotBeReadFailsEachCommand)
{
    const fs::path file = valueFile();
    fs::remove(file);
    fs::create_directories(file / "kept");
    const std::string found = "in place of the stored file, '" + shownFile(file) + "' is a folder";
    struct Command {
        const char* event;
        int bankRow;
        int presetRow;
        const char* told; // after "Stored banks: "
    };
    const std::string changed = "Your banks could not be changed: " + found + "; ";
    const Command commands[] = {
        {"bank-add", 2, -1, "the bank was not added."},
        {"bank-delete", 3, -1, "the bank was not deleted."},
        {"bank-rename", 2, -1, "the bank was not renamed."},
        {"preset-add", 2, 1, "the preset was not added."},
        {"preset-replace", 2, 1, "the preset was not updated."},
        {"preset-delete", 2, 1, "the preset was not deleted."},
        {"preset-rename", 2, 0, "the preset was not renamed."},
        {"preset-activate", 2, 0, nullptr},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.event);
        m->popups.clear();
        connector->sent.clear();
        select(c.bankRow, c.presetRow);
        CAttrMap params;
        ASSERT_EQ(m->runEvent(c.event, params), nullptr);
        if (!sent("request-preset").empty()) // a capture: the audio side answers
            m->onPresetData(m->lastRequestId, *captured("x:captured", 1));
        pump();
        const std::string told = c.told != nullptr ? changed + c.told
                                                   : "The preset could not be activated: " + found +
                                                         "; the settings were not changed.";
        EXPECT_EQ(m->popups, Texts{"Stored banks: " + told});
        EXPECT_TRUE(sent("activate-preset").empty());
        ASSERT_EQ(m->userBanks.count(), 2);
        EXPECT_EQ(names(0), (Texts{"1n62:a0", "1n62:a1", "a2"}));
        EXPECT_EQ(str(m->userBanks[1]->name), "B");
        EXPECT_FALSE(m->bankList->editBoxPending);
        EXPECT_TRUE(fs::is_directory(file / "kept"));
        fs::path aside = file;
        aside += ".damaged";
        EXPECT_FALSE(fs::exists(aside));
    }
    fs::remove_all(file);
}

} // namespace
} // namespace drl
