// The preset manager: the refresh of its lists and buttons, the stored bank
// list (saving, loading, damaged values set aside, the broadcast between
// managers) and its set-up and tear-down.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Core/CApplicationData.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Other/CFont.h"
#include "Support/TestFiles.h"
#include "Support/TestStoreFolders.h"
#include "UI/CPresetManager.h"
#include "UI/CSharedBankList.h"
#include "UI/CTextView.h"
#include "UI/CValueList.h"
#include "UI/Resources/CFontObject.h"
#include "UI/ViewTestSupport.h"

namespace drl {
namespace {

using namespace test;
namespace fs = std::filesystem;

const auto* const storeFolders = ::testing::AddGlobalTestEnvironment(new StoreFolders);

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

// The text engine tests' font: solid 6 x 10 glyphs of advance 7.
CImage* glyph(int width, int height, double advance, int extraCellWidth)
{
    auto* image = new CImage();
    const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4), 255);
    image->layers.push()->encode(1.0, 0, pixels.data(), width, height, 32, 0, -height, extraCellWidth, 0, advance,
                                 2, false);
    return image;
}

CFont* testFont()
{
    auto* font = new CFont();
    font->lineHeight = 14;
    font->lineSpacing = 3;
    font->descent = 3;
    font->setImage(32, glyph(1, 1, 4.0, 3));
    for (int code = 33; code < 127; ++code)
        font->setImage(code, glyph(6, 10, 7.0, 1));
    return font;
}

void addTestFont(CObject* parent)
{
    CObject* object = nullptr;
    delete parent->addChild(object, CDualString("font"), CDualString("font"), false);
    auto* fontObject = dynamic_cast<CFontObject*>(object);
    ASSERT_NE(fontObject, nullptr);
    fontObject->styles.append(testFont());
    fontObject->styles.append(nullptr);
    fontObject->styles.append(nullptr);
    fontObject->styles.append(testFont());
    fontObject->styles.append(testFont());
}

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
    }

    void SetUp() override
    {
        if (!haveTestDocuments())
            FAIL() << "the test documents are missing from this build";
        ASSERT_TRUE(storesAreDisposable());
        // Each test has its own key, so the process-wide cache holds nothing
        // of it. The store keeps the key's id and bridge set for the life of
        // the process: make them before the blocks in use are counted.
        key = "banks-";
        key += ::testing::UnitTest::GetInstance()->current_test_info()->name();
        {
            const CDualString storeKey(key.c_str());
            CByteBlock ignored;
            delete localData.readValue(storeKey, ignored, CApplicationData::typeList, false);
            CSharedBankListBridge warm;
            warm.connect(&localData, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&storeKey)));
            warm.connect(nullptr, 0);
        }
        TreeTest::SetUp();
        root = newRoot<CObject>();
        CErrorList* errors = root->loadFromResource("PresetManagerTest.xml", false);
        ASSERT_EQ(errors, nullptr) << message(errors);
        ui = root->findObject("ui");
        addTestFont(ui);
    }

    // The cached value of the key goes with the test (its file is moved aside).
    void TearDown() override
    {
        logAndDeleteErrors(localData.setAside(CDualString(key.c_str())));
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

} // namespace
} // namespace drl
