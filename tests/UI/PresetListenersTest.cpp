// The registry listeners of the editor that deal in presets: the plug-in
// control (A/B, copy, reset and the stored default preset) and the quick
// preset list. Each editor talks to the audio side through a connector that
// keeps every message it sends; the settings stores use temporary folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

#include "Core/CApplicationData.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Support/TestStoreFolders.h"
#include "UI/CDynListPresets.h"
#include "UI/CDefaultPreset.h"
#include "UI/CPluginControl.h"
#include "UI/CSharedBankList.h"
#include "UI/ParamBridgeTestSupport.h"

namespace drl {
namespace {

using namespace test;

DRL_TEST_STORE_FOLDERS();

// A preset named name with one item whose blob is the given bytes.
void makePreset(CAudioPreset& preset, const char* name, std::initializer_list<std::uint8_t> blob = {1, 2, 3})
{
    preset.clear();
    preset.name = name;
    // Padded past the inline bytes of a block, so that every stored value
    // takes one allocator block in the store's cache.
    CByteBlock& item = preset.insertItem("gain");
    item.resize(static_cast<int>(blob.size()) + 40);
    std::memset(item.data(), 0, static_cast<std::size_t>(item.size()));
    int i = 0;
    for (std::uint8_t byte : blob)
        item.data()[i++] = byte;
}

CByteBlock presetBytes(const CAudioPreset& preset)
{
    CMemoryWriteBuffer buffer(256);
    CByteBlock bytes;
    EXPECT_EQ(preset.save(buffer), nullptr);
    EXPECT_EQ(buffer.takeData(bytes, false), nullptr);
    return bytes;
}

// Gives the preset an "ms-pairs" item: one element per value.
void msPairsItem(CAudioPreset& preset, std::initializer_list<double> values)
{
    CMemoryWriteBuffer buffer(256);
    EXPECT_EQ(buffer.writeString("ms-pairs"), nullptr);
    for (std::int32_t field : {1, 1, 0, 1, static_cast<std::int32_t>(values.size())})
        EXPECT_EQ(buffer.writeInt32(static_cast<std::uint32_t>(field)), nullptr);
    for (double v : values)
        EXPECT_EQ(writeDouble(buffer, v), nullptr);
    EXPECT_EQ(buffer.takeData(preset.insertItem("ms-pairs"), true), nullptr);
}

struct BankText {
    const char* name;
    std::vector<const char*> presets;
};

// A stored bank list (u32 count, then the banks); the first preset of a
// bank named "B" uses mid/side pairs.
CByteBlock bankListBytes(const std::vector<BankText>& banks)
{
    CMemoryWriteBuffer buffer(2048);
    EXPECT_EQ(buffer.writeInt32(static_cast<std::uint32_t>(banks.size())), nullptr);
    for (const BankText& text : banks) {
        CAudioPresetBank bank;
        bank.name = text.name;
        for (const char* presetName : text.presets) {
            CAudioPreset* preset = bank.addPreset();
            makePreset(*preset, presetName);
            if (std::string(text.name) == "B" && preset == bank.presets[0])
                msPairsItem(*preset, {0, 1});
        }
        EXPECT_EQ(bank.save(buffer), nullptr);
    }
    CByteBlock bytes;
    EXPECT_EQ(buffer.takeData(bytes, false), nullptr);
    return bytes;
}

const std::vector<BankText> banksAB{{"A", {"1n62:A1"}}, {"B", {"1n62:Wide", "1n62:B2", "Plain"}}};

// One editor: its connector's messages, its client and its listeners.
struct CPresetEditor {
    CEditor* editor = nullptr;
    CTapConnector* tap = nullptr;
    CAudioInterfaceClient* client = nullptr;
    CPluginControl* control = nullptr;
};

class PresetListeners : public LinkTest {
protected:
    void registerClasses() override
    {
        registerOnce<CTapConnector>("test:tap-connector");
        if (storesAreDisposable()) {
            // The store keeps each key it has seen and the last value of one:
            // give both keys a value now, before the blocks are counted.
            CAudioPreset warm;
            makePreset(warm, "1n62:Warm-up preset of the store's cache");
            EXPECT_EQ(localData.writeValue(CDefaultPreset::key, presetBytes(warm), nullptr,
                                           CApplicationData::typePreset),
                      nullptr);
            storeBanks(banksAB);
        }
    }

    void SetUp() override
    {
        LinkTest::SetUp();
        if (!storesAreDisposable())
            GTEST_SKIP() << "the settings stores are not disposable here";
        attach();
        CMessagePump::pumpUntilIdle();
    }

    // Delivers what the audio side queued for the editors before the trees go.
    void TearDown() override
    {
        pump();
        LinkTest::TearDown();
    }

    // Stores the default preset (null: a damaged value) as the preset
    // manager does.
    static void storeDefault(const CAudioPreset* preset)
    {
        CByteBlock bytes;
        if (preset != nullptr) {
            bytes = presetBytes(*preset);
        } else {
            bytes.resize(40);
            for (int i = 0; i < bytes.size(); ++i)
                bytes.data()[i] = 0xFF;
        }
        EXPECT_EQ(localData.writeValue(CDefaultPreset::key, bytes, nullptr, CApplicationData::typePreset),
                  nullptr);
    }

    static void storeBanks(const std::vector<BankText>& banks)
    {
        EXPECT_EQ(localData.writeValue(bankKey, bankListBytes(banks), nullptr, CApplicationData::typeList), nullptr);
    }

    // A quick preset list "quick" in the editor, as the document makes it,
    // with the attributes given on top.
    CDynListPresets* quickList(const CPresetEditor& e, const AttrTexts& more = {}, const char* name = "quick")
    {
        AttrTexts attrs{{"interface-client", "^interface-client"},
                        {"param-registry", "plugin.param-registry"},
                        {"store-name", bankKey},
                        {"is-show-banks", "true"}};
        attrs.insert(attrs.end(), more.begin(), more.end());
        auto* list = buildFromDocument<CDynListPresets>(e.editor->ui, "ui:dynlist-presets", name, attrs);
        e.tap->sent.clear();
        return list;
    }

    // Journals every "dynamic-list-updated" of the list as "<listener> tap".
    CListener* announcements(const CPresetEditor& e, CDynListPresets* list)
    {
        auto* listener = dynamic_cast<CListener*>(build(e.editor->ui, "test:listener", "heard"));
        listener->listenObject(list->fullName, "dynamic-list-updated", "tap");
        journal().clear();
        return listener;
    }
    static int heard()
    {
        int count = 0;
        for (const std::string& line : journal())
            count += line == "ui.heard tap" ? 1 : 0;
        journal().clear();
        return count;
    }

    static std::vector<std::string> items(CDynList& list, std::int32_t listId)
    {
        CDualStringList out;
        list.getItems(listId, out);
        std::vector<std::string> texts;
        for (const CDualString* text : out)
            texts.push_back(str(*text));
        return texts;
    }

    static void activate(CDynListPresets* list, std::int32_t listId, std::int32_t index)
    {
        CAttrMap params;
        params.at("list-id").setInt(listId);
        params.at("index").setInt(index);
        CErrorList* errors = list->runEvent("activate-preset", params);
        EXPECT_EQ(errors, nullptr) << message(errors);
    }

    static constexpr const char* bankKey = "shared-banks";

    // Opens an editor with its tap connector and interface client; with
    // controlAttrs, a plug-in control "plugin-control" built after the
    // client's own messages were dropped.
    CPresetEditor open(const AttrTexts* controlAttrs)
    {
        CEditor made;
        made.root = newRoot<CObject>();
        CAttrValue address;
        address.setReal(static_cast<double>(reinterpret_cast<std::uintptr_t>(&audioRoot)));
        EXPECT_EQ(made.root->setAttributeValue("BaseConnectorRootPtr", address, true), nullptr);
        made.ui = addBridge(made.root, "ui");
        editors.push_back(made);
        CPresetEditor out;
        out.editor = &editors.back();
        out.tap = buildFromDocument<CTapConnector>(made.ui, "test:tap-connector", "tap",
                                                   {{"base-connector", "plugin.interface-base-connector"}});
        out.client = buildFromDocument<CAudioInterfaceClient>(made.ui, "audio:interface-client", "interface-client",
                                                              {{"client-connector", "^tap"}});
        pump();
        out.tap->sent.clear();
        if (controlAttrs != nullptr)
            out.control =
                buildFromDocument<CPluginControl>(made.ui, "ui:plugin-control", "plugin-control", *controlAttrs);
        return out;
    }
    CPresetEditor openWithControl()
    {
        const AttrTexts attrs{{"interface-client", "^interface-client"}, {"param-registry", "plugin.param-registry"}};
        return open(&attrs);
    }

    // The messages sent since the last call, one line each: the command, then
    // "id" for the listener id given (else the number), the other ints, and
    // for a preset its name.
    static bool readInt(CMemoryReader& reader, std::int32_t& value)
    {
        CErrorList* errors = readInterfaceInt(reader, value);
        delete errors;
        return errors == nullptr;
    }
    static Lines sent(CTapConnector* tap, std::int32_t id)
    {
        Lines lines;
        for (const std::vector<std::uint8_t>& bytes : tap->sent) {
            CMemoryReader reader(bytes.data(), static_cast<std::uint64_t>(bytes.size()));
            CDualString command;
            EXPECT_EQ(reader.readString(command), nullptr);
            std::ostringstream line;
            line << str(command);
            const std::string name = str(command);
            if (name == "listen-registry") {
                CDualString registry;
                EXPECT_EQ(reader.readString(registry), nullptr);
                line << " " << str(registry);
            }
            std::int32_t value = 0;
            if (readInt(reader, value))
                line << " " << (value == id ? std::string("id") : std::to_string(value));
            if (name == "set-default-preset" || name == "activate-preset") {
                if (name == "activate-preset" && readInt(reader, value))
                    line << " g" << value;
                CAudioPreset preset;
                EXPECT_EQ(preset.load(reader), nullptr);
                line << " " << str(preset.name);
            } else {
                while (readInt(reader, value))
                    line << " " << value;
            }
            lines.push_back(line.str());
        }
        tap->sent.clear();
        return lines;
    }
    static Lines sent(const CPresetEditor& e) { return sent(e.tap, e.control->registryListenerId); }

    static void run(CObject* target, const char* event)
    {
        CErrorList* errors = target->runEvent(event);
        EXPECT_EQ(errors, nullptr) << message(errors);
    }
};

TEST_F(PresetListeners, PluginControlRequestsAndDefaultPreset)
{
    // Nothing stored: registration only; the buttons' requests follow.
    ASSERT_EQ(localData.writeValue(CDefaultPreset::key, CByteBlock(), nullptr, CApplicationData::typePreset),
              nullptr);
    CPresetEditor first = openWithControl();
    ASSERT_NE(first.control->registryListenerId, -1);
    EXPECT_FALSE(first.control->hasDefaultPreset);
    EXPECT_EQ(sent(first), (Lines{"listen-registry plugin.param-registry id"}));
    run(first.control, "on-reset");
    run(first.control, "on-ab");
    run(first.control, "on-copy");
    EXPECT_EQ(sent(first), (Lines{"activate-default-preset id", "exchange-shadow-preset id", "update-shadow-preset id"}));

    // A stored preset goes out right after the registration.
    CAudioPreset stored;
    makePreset(stored, "1n62:Mine");
    storeDefault(&stored);
    pump();
    EXPECT_EQ(sent(first), (Lines{"set-default-preset id 1n62:Mine"})) << "the write reaches the open control";
    CPresetEditor second = openWithControl();
    EXPECT_EQ(sent(second), (Lines{"listen-registry plugin.param-registry id", "set-default-preset id 1n62:Mine"}));

    // A rewrite reaches every control once the posted updates are delivered.
    makePreset(stored, "1n62:Newer", {9});
    storeDefault(&stored);
    EXPECT_TRUE(sent(first).empty()) << "the update is posted, not run by the writer";
    pump();
    EXPECT_EQ(sent(first), (Lines{"set-default-preset id 1n62:Newer"}));
    EXPECT_EQ(sent(second), (Lines{"set-default-preset id 1n62:Newer"}));

    // A damaged value keeps the preset read before.
    storeDefault(nullptr);
    pump();
    EXPECT_EQ(sent(first), (Lines{"set-default-preset id 1n62:Newer"}));
    EXPECT_EQ(sent(second), (Lines{"set-default-preset id 1n62:Newer"}));
    EXPECT_EQ(str(second.control->defaultPreset->name), "1n62:Newer");

    // Closing unregisters; the bridge no longer reaches the closed control.
    const std::int32_t id = second.control->registryListenerId;
    CObject::destroyTree(second.control);
    EXPECT_EQ(sent(second.tap, id), (Lines{"unlisten-registry id"}));
    storeDefault(&stored);
    pump();
    EXPECT_TRUE(sent(second.tap, id).empty());
}

TEST_F(PresetListeners, PluginControlWithoutListenerSendsNothing)
{
    CAudioPreset stored;
    makePreset(stored, "1n62:Mine");
    storeDefault(&stored);
    // No registry named, and no client found: never registered.
    const AttrTexts noRegistry{{"interface-client", "^interface-client"}};
    const AttrTexts noClient{{"interface-client", "^nothing"}, {"param-registry", "plugin.param-registry"}};
    for (const AttrTexts* attrs : {&noRegistry, &noClient}) {
        CPresetEditor e = open(attrs);
        EXPECT_EQ(e.control->registryListenerId, -1);
        EXPECT_TRUE(e.control->hasDefaultPreset);
        for (const char* event : {"on-ab", "on-copy", "on-reset", "default-preset-update"})
            run(e.control, event);
        EXPECT_TRUE(sent(e).empty());
        CObject::destroyTree(e.control);
        EXPECT_TRUE(sent(e.tap, -1).empty()) << "nothing to unregister";
    }
}

using Texts = std::vector<std::string>;

TEST_F(PresetListeners, QuickListItems)
{
    CPresetEditor e = open(nullptr);
    CDynListPresets* list = quickList(e);
    ASSERT_NE(list->registryListenerId, -1);

    // Before the first announcement.
    EXPECT_TRUE(items(*list, 1).empty());
    EXPECT_TRUE(items(*list, 2).empty());
    EXPECT_EQ(list->getActiveIndex(1), -1);

    EXPECT_EQ(items(*list, 0), (Texts{"Session Bank", "Factory ROM", "A", "B"}));
    EXPECT_EQ(list->getChildListId(-1, 5), 0);
    EXPECT_EQ(list->getChildListId(0, 3), 4);
    EXPECT_EQ(list->getChildListId(4, 0), -1);
    EXPECT_EQ(items(*list, 4), (Texts{"Wide", "B2", "Plain"}));
    EXPECT_FALSE(list->findItems(4, 0)) << "no routing check";
    EXPECT_EQ(items(*list, 5), (Texts{"Invalid list identifier 5"}));
    EXPECT_TRUE(list->findItems(5, 0));
    EXPECT_TRUE(items(*list, -2).empty());

    // The announced programs.
    CDualStringList session;
    session.addCopy("1n62:Default");
    session.addCopy("1n62:Vocal: Space");
    CDualStringList factory;
    factory.addCopy("1n62:Factory One");
    announcements(e, list);
    list->onUpdateRegistry(false, "1n62", session, 1);
    list->onUpdateRegistry(true, "1n62", factory, -1);
    EXPECT_EQ(heard(), 2);
    EXPECT_EQ(items(*list, 1), (Texts{"Default", "Vocal: Space"}));
    EXPECT_EQ(items(*list, 2), (Texts{"Factory One"}));
    EXPECT_EQ(list->getActiveIndex(1), 1);
    EXPECT_EQ(list->getActiveIndex(2), -1);

    // Routing marks, and the one-level form.
    struct Row {
        AttrTexts attrs;
        Texts list4;
        bool marked;
    };
    const std::vector<Row> rows{
        {{{"is-check-routing-compatibility", "true"}}, {"(n/a) Wide", "B2", "Plain"}, true},
        {{{"is-check-routing-compatibility", "true"}, {"is-mid-side", "true"}}, {"Wide", "B2", "Plain"}, false},
    };
    for (const Row& row : rows) {
        CDynListPresets* checked = quickList(e, row.attrs, "checked");
        EXPECT_EQ(items(*checked, 4), row.list4);
        EXPECT_EQ(checked->findItems(4, 0), row.marked);
        EXPECT_FALSE(checked->findItems(4, 1));
        CObject::destroyTree(checked);
    }
    CDynListPresets* flat = quickList(e, {{"is-show-banks", "false"}}, "flat");
    EXPECT_EQ(items(*flat, 0), (Texts{"A1"}));
    EXPECT_TRUE(items(*flat, 3).empty());
    EXPECT_EQ(flat->getChildListId(0, 0), -1);
    CObject::destroyTree(flat);
}

TEST_F(PresetListeners, QuickListActivation)
{
    CPresetEditor e = open(nullptr);
    CDynListPresets* list = quickList(e);
    const std::int32_t id = list->registryListenerId;
    struct Row {
        std::int32_t listId;
        std::int32_t index;
        Lines expected;
    };
    const std::vector<Row> rows{
        {1, 4, {"set-current-program id 4"}},
        {2, 1, {"activate-factory-preset id 1"}},
        {0, 0, {}},
        {4, 9, {}},
        {4, -1, {}},
        {9, 0, {}},
        {3, 0, {"activate-preset id g-1 1n62:A1"}},
    };
    for (const Row& row : rows) {
        activate(list, row.listId, row.index);
        EXPECT_EQ(sent(e.tap, id), row.expected) << row.listId << "/" << row.index;
    }

    // The whole preset goes out as stored.
    activate(list, 4, 0);
    ASSERT_EQ(e.tap->sent.size(), 1u);
    const CByteBlock expected = presetBytes(*list->userBanks[1]->presets[0]);
    const std::vector<std::uint8_t>& message = e.tap->sent[0];
    ASSERT_GE(message.size(), static_cast<std::size_t>(expected.size()));
    EXPECT_TRUE(std::equal(expected.data(), expected.data() + expected.size(), message.end() - expected.size()));
    EXPECT_EQ(sent(e.tap, id), (Lines{"activate-preset id g-1 1n62:Wide"}));

    // Not listening: nothing is sent.
    CDynListPresets* unregistered = quickList(e, {{"param-registry", ""}}, "unregistered");
    EXPECT_EQ(unregistered->registryListenerId, -1);
    EXPECT_EQ(items(*unregistered, 0), (Texts{"Session Bank", "Factory ROM", "A", "B"}));
    activate(unregistered, 1, 0);
    activate(unregistered, 3, 0);
    EXPECT_TRUE(e.tap->sent.empty());
}

TEST_F(PresetListeners, QuickListFollowsTheStoredBanks)
{
    CPresetEditor e = open(nullptr);
    CDynListPresets* list = quickList(e);
    CDynListPresets* other = quickList(e, {}, "other");
    announcements(e, list);

    struct Row {
        const char* what;
        std::function<void()> write;
        Texts list0;
        int announced;
    };
    const std::vector<Row> rows{
        {"zero banks", [] { EXPECT_EQ(localData.writeValue(bankKey, bankListBytes({}), nullptr, CApplicationData::typeList), nullptr); },
         {"Session Bank", "Factory ROM"}, 1},
        {"one bank", [] { storeBanks({{"C", {"1n62:C1"}}}); }, {"Session Bank", "Factory ROM", "C"}, 1},
        {"value removed", [] { EXPECT_EQ(localData.writeValue(bankKey, CByteBlock(), nullptr, CApplicationData::typeList), nullptr); },
         {"Session Bank", "Factory ROM", "C"}, 0},
        {"cut short", [] {
             CByteBlock bytes = bankListBytes(banksAB);
             bytes.resize(bytes.size() - 3);
             EXPECT_EQ(localData.writeValue(bankKey, bytes, nullptr, CApplicationData::typeList), nullptr);
         },
         {"Session Bank", "Factory ROM", "C"}, 0},
        {"count too large", [] {
             CByteBlock bytes = bankListBytes(banksAB);
             bytes.data()[3] = 0x7F;
             EXPECT_EQ(localData.writeValue(bankKey, bytes, nullptr, CApplicationData::typeList), nullptr);
         },
         {"Session Bank", "Factory ROM", "C"}, 0},
        {"two banks again", [] { storeBanks(banksAB); }, {"Session Bank", "Factory ROM", "A", "B"}, 1},
    };
    for (const Row& row : rows) {
        row.write();
        EXPECT_EQ(heard(), 0) << row.what << ": the reload waits for the posted update";
        pump();
        EXPECT_EQ(heard(), row.announced) << row.what;
        EXPECT_EQ(items(*list, 0), row.list0) << row.what;
        EXPECT_EQ(items(*other, 0), row.list0) << row.what;
    }
    // The damaged lists were set aside; the bank list's message, kept for
    // the next window that opens, tells it once.
    const std::string told = message(CSharedBankList::takeNotice());
    EXPECT_NE(told.find("set aside as '"), std::string::npos) << told;
    EXPECT_TRUE(e.tap->sent.empty()) << "the list never writes or sends on its own";
}

} // namespace
} // namespace drl
