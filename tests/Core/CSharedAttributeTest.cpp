#include "Core/CSharedAttribute.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "EventTestSupport.h"
#include "Support/TestFiles.h"
#include "Support/TestStoreFolders.h"

namespace drl {
namespace {

using namespace test;
namespace fs = std::filesystem;

DRL_TEST_STORE_FOLDERS();

// Every key the tests use; none is shared between tests, since the stores
// keep what they read and wrote for the life of the process.
const char* const testKeys[] = {"test-shared-ui-scale", "test-shared-empty",     "test-shared-scheme",
                                "test-shared-doomed",   "test-shared-garbled",   "test-shared-no-bridge",
                                "test-shared-unstored"};

// Trees of one or two roots, each root > "ui" (event bridge) > objects.
class SharedAttributeTest : public EventTest {
protected:
    void SetUp() override
    {
        if (!storesAreDisposable())
            GTEST_SKIP() << "the settings stores would write to the real user folder";
        EventTest::SetUp();
        std::error_code ignored;
        for (const char* key : testKeys) {
            fs::remove(valueFile(key, false), ignored);
            fs::remove(valueFile(key, true), ignored);
        }
        // The stores keep key ids and the folders they learnt for the life of
        // the process: learn them before the blocks in use are counted.
        for (const char* key : testKeys) {
            CByteBlock nothing;
            delete localData.readValue(key, nothing, CApplicationData::typeString, false);
            delete globalData.readValue(key, nothing, CApplicationData::typeString, false);
        }
        blocksBefore = totalBlocksInUse();
    }

    void TearDown() override
    {
        if (!storesAreDisposable())
            return;
        for (CObject* root : roots)
            CObject::destroyTree(root);
        EventTest::TearDown();
    }

    // A new root > "ui" (event bridge); returns "ui".
    CStdEventBridge* newTree()
    {
        roots.push_back(newRoot<CObject>());
        return addBridge(roots.back(), "ui");
    }

    // A shared attribute read as from a document (attributes queued, then built).
    static CSharedAttribute* makeShared(CObject* parent, const char* name, const AttrTexts& attrs,
                                        CErrorList** initErrors = nullptr)
    {
        return buildFromDocument<CSharedAttribute>(parent, "core:shared-attribute", name, attrs, initErrors);
    }

    // Stores a "dstr" value directly, as another object bound to the key would.
    void storeRaw(CApplicationData& store, const char* key, const Bytes& bytes)
    {
        keepingCache([&] {
            CErrorList* errors = store.writeValue(key, CByteBlock(bytes.data(), static_cast<int>(bytes.size())),
                                                  nullptr, CApplicationData::typeString);
            EXPECT_EQ(errors, nullptr) << message(errors);
        });
    }

    // Runs work that stores a value under a key new to the store's cache,
    // which keeps it for the life of the process: those blocks are no leak.
    // The bridges' kept copies of dispatched updates are freed around the
    // count, which must not take them for the cache.
    template <class Work>
    void keepingCache(const Work& work)
    {
        releaseBridgeCopies();
        const std::int64_t before = totalBlocksInUse();
        work();
        releaseBridgeCopies();
        blocksBefore += totalBlocksInUse() - before;
    }

    void releaseBridgeCopies()
    {
        for (CObject* root : roots)
            if (auto* bridge = dynamic_cast<CStdEventBridge*>(root->findChild(CDualString("ui"))))
                releaseKeptCopies(bridge);
    }

    static int bridgesOn(CApplicationData& store, const char* key)
    {
        const CDualString name(key);
        return store.bridgeCount(store.getKeyId(reinterpret_cast<std::intptr_t>(&name)));
    }

    std::vector<CObject*> roots;
};

TEST_F(SharedAttributeTest, NothingStoredGivesTheDefaultAndTheNameIsTheKey)
{
    CStdEventBridge* ui = newTree();
    CSharedAttribute* scale = makeShared(ui, "test-shared-ui-scale", {{"attribute", "scale"}, {"def-value", "1.0"}});
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(attrText(scale, "scale"), "1.0");
    EXPECT_EQ(scale->store, &localData);
    EXPECT_TRUE(scale->dataName.equals("test-shared-ui-scale"));
    EXPECT_EQ(bridgesOn(localData, "test-shared-ui-scale"), 1);

    CSharedAttribute* empty = makeShared(ui, "blank", {{"attribute", "label"}, {"data-name", "test-shared-empty"}});
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->attributes.contains("label"));
    EXPECT_EQ(attrText(empty, "label"), "");

    // "update" is a parameterless handler that reads the value again.
    ASSERT_EQ(scale->setAttribute("scale", "2.0", true), nullptr);
    ASSERT_EQ(scale->runEvent("update"), nullptr);
    EXPECT_EQ(attrText(scale, "scale"), "1.0");
}

TEST_F(SharedAttributeTest, AStoredValueReachesEveryBoundObjectOnlyAfterThePump)
{
    storeRaw(localData, "test-shared-scheme", {6, 0, 0, 0, 'D', 'e', 's', 'e', 'r', 't'});
    const std::vector<std::pair<const char*, const char*>> local = {
        {"attribute", "palette-name"}, {"data-name", "test-shared-scheme"}, {"def-value", "Military"}};
    CStdEventBridge* uiA = newTree();
    CStdEventBridge* uiB = newTree();
    CSharedAttribute* a = makeShared(uiA, "scheme", local);
    CSharedAttribute* b = makeShared(uiB, "scheme", local);
    CSharedAttribute* global = makeShared(uiA, "global-scheme",
                                          {{"attribute", "palette-name"},
                                           {"data-name", "test-shared-scheme"},
                                           {"def-value", "Military"},
                                           {"is-global", "true"}});
    CObject* view = build(uiA, "core:object", "view");
    ASSERT_TRUE(a && b && global && view);
    ASSERT_EQ(view->setAttribute("palette", "{*/ui.scheme palette-name}", true), nullptr);
    EXPECT_EQ(attrText(a, "palette-name"), "Desert");
    EXPECT_EQ(attrText(b, "palette-name"), "Desert");
    EXPECT_EQ(attrText(global, "palette-name"), "Military") << "the maker-wide store holds nothing under the key";
    EXPECT_EQ(attrText(view, "palette"), "Desert");

    EXPECT_EQ(a->storeValue("1.0"), nullptr);
    EXPECT_EQ(attrText(a, "palette-name"), "Desert") << "not before its own update has run";
    EXPECT_EQ(attrText(b, "palette-name"), "Desert");
    pump();
    EXPECT_EQ(attrText(a, "palette-name"), "1.0");
    EXPECT_EQ(attrText(b, "palette-name"), "1.0");
    EXPECT_EQ(attrText(view, "palette"), "1.0") << "through the live link";
    EXPECT_EQ(attrText(global, "palette-name"), "Military");

    // The file holds one compressed block: tag, length, its Adler-32, zlib stream.
    const Bytes expected = {0x64, 0x73, 0x74, 0x72, 0x07, 0x00, 0x00, 0x00, 0x08, 0x00, 0x20, 0x00, 0x78, 0x9C,
                            0x63, 0x66, 0x60, 0x60, 0x30, 0xD4, 0x33, 0x00, 0x00, 0x01, 0x3B, 0x00, 0x93};
    EXPECT_EQ(readFile(valueFile("test-shared-scheme", false)), expected);

    // The maker-wide store under the same key is another value.
    keepingCache([&] {
        EXPECT_EQ(global->storeValue("Sand"), nullptr);
        pump();
    });
    EXPECT_EQ(attrText(global, "palette-name"), "Sand");
    EXPECT_EQ(attrText(a, "palette-name"), "1.0");
    EXPECT_EQ(attrText(b, "palette-name"), "1.0");
}

TEST_F(SharedAttributeTest, AWriteFromAnotherThreadIsReadOnTheBridgeThread)
{
    storeRaw(localData, "test-shared-doomed", {1, 0, 0, 0, '0'});
    const std::vector<std::pair<const char*, const char*>> attrs = {{"attribute", "level"},
                                                                    {"data-name", "test-shared-doomed"}};
    CSharedAttribute* a = makeShared(newTree(), "level", attrs);
    CSharedAttribute* b = makeShared(newTree(), "level", attrs);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(bridgesOn(localData, "test-shared-doomed"), 2);

    test::runOnOtherThread([a] { EXPECT_EQ(a->storeValue("7"), nullptr); });
    EXPECT_EQ(attrText(a, "level"), "0");
    pump();
    EXPECT_EQ(attrText(a, "level"), "7");
    EXPECT_EQ(attrText(b, "level"), "7");

    // An update already posted to an object destroyed before it arrives is
    // dropped, and a destroyed object's bridge is gone from the store.
    EXPECT_EQ(a->storeValue("8"), nullptr);
    CObject::destroyTree(roots.back());
    roots.pop_back();
    EXPECT_EQ(bridgesOn(localData, "test-shared-doomed"), 1);
    pump();
    EXPECT_EQ(attrText(a, "level"), "8");
}

TEST_F(SharedAttributeTest, WithoutAnEventBridgeUpdatesNeverArrive)
{
    roots.push_back(newRoot<CObject>());
    CSharedAttribute* lone = makeShared(
        roots.back(), "lone", {{"attribute", "value"}, {"data-name", "test-shared-no-bridge"}, {"def-value", "a"}});
    ASSERT_NE(lone, nullptr);
    keepingCache([&] { EXPECT_EQ(lone->storeValue("b"), nullptr); });
    pump();
    EXPECT_EQ(attrText(lone, "value"), "a");
    EXPECT_TRUE(localData.readString("test-shared-no-bridge", "").equals("b")) << "the store has it all the same";
}

TEST_F(SharedAttributeTest, MissingAttributeNameAndUnreadableValues)
{
    CStdEventBridge* ui = newTree();
    CErrorList* initErrors = nullptr;
    CSharedAttribute* nameless = makeShared(ui, "nameless", {{"def-value", "x"}}, &initErrors);
    ASSERT_NE(nameless, nullptr);
    const Strings errors = entries(initErrors);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "No attached attribute name specified.");
    EXPECT_NE(errors[1].find(" ) // ui.nameless"), std::string::npos) << errors[1];
    EXPECT_EQ(nameless->bridge.getBase(), nullptr) << "the bridge stays unattached";

    // A stored value whose string cannot be read gives the text read so far.
    // The store notes it for the user: the note, made here first, lives as
    // long as the store's cache.
    storeRaw(localData, "test-shared-garbled", {0xFF, 0x00, 0x00, 0x00, 'a'});
    keepingCache([] { localData.noteUnread("test-shared-garbled"); });
    CSharedAttribute* garbled =
        makeShared(ui, "garbled", {{"attribute", "value"}, {"data-name", "test-shared-garbled"}, {"def-value", "x"}});
    ASSERT_NE(garbled, nullptr);
    EXPECT_TRUE(garbled->attributes.contains("value"));
    EXPECT_EQ(attrText(garbled, "value"), "");
}

// A value the store cannot write (its folder is unwritable) comes back as the
// store's error; the stored value and the bound object keep the value in force.
TEST_F(SharedAttributeTest, AValueThatCannotBeStoredReturnsTheStoresError)
{
    CStdEventBridge* ui = newTree();
    CSharedAttribute* mode = makeShared(ui, "mode",
                                        {{"attribute", "mode"},
                                         {"data-name", "test-shared-unstored"},
                                         {"def-value", "off"},
                                         {"is-global", "true"}});
    ASSERT_NE(mode, nullptr);
    keepingCache([&] {
        UnwritableStoreFolders unwritable;
        EXPECT_NE(firstMessage(mode->storeValue("on")).find("test-shared-unstored"), std::string::npos);
        pump();
    });
    EXPECT_EQ(attrText(mode, "mode"), "off");
    EXPECT_TRUE(globalData.readString("test-shared-unstored", "off").equals("off"));
}

} // namespace
} // namespace drl
