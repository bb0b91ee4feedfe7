#include "Core/CApplicationData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Core/CDualStringList.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CResourceDirectory.h"
#include "Core/StreamTestSupport.h"
#include "Platform/CFolders.h"
#include "Platform/CThread.h"
#include "Support/TestStrings.h"
#include "Support/TestThreads.h"

using namespace drl;
namespace fs = std::filesystem;

namespace {

using test::Bytes;
using test::compressedBlock;
using test::firstMessage;
using test::readFile;
using test::runWithDeadline;
using test::str;
using test::writeFile;

// The folders the test stores use; set by the fixture for each test.
struct CTestRoots {
    std::string user;   // empty: the platform gives no user folder
    std::string common; // empty: no all-users folder
    std::string module; // ends in "/" when set
};
CTestRoots roots;

bool testUserFolder(CDualString& out)
{
    if (roots.user.empty())
        return false;
    out.assignUtf8(roots.user.c_str());
    return true;
}

bool testCommonFolder(CDualString& out)
{
    if (roots.common.empty())
        return false;
    out.assignUtf8(roots.common.c_str());
    return true;
}

void testModuleFolder(CDualString& out)
{
    out.assignUtf8(roots.module.c_str());
}

const CAppDataFolders testFolders = {&testUserFolder, &testCommonFolder, &testModuleFolder};

constexpr const char* productFolder = "Tarvelo/Audio Plug-Ins/Miravel/";

// A product store over the test folders.
class CTestStore : public CApplicationData {
public:
    CTestStore() : CApplicationData(productFolder, "Miravel/", "AppDataLocal_", testFolders) {}
};

// A 32-bit little-endian byte count, then the bytes.
Bytes withSizePrefix(const Bytes& content)
{
    Bytes bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(content.size() >> shift));
    for (std::uint8_t byte : content)
        bytes.push_back(byte);
    return bytes;
}

// A "dstr" value: the wire-format string.
Bytes stringValue(const char* text)
{
    const std::string s(text);
    return withSizePrefix(Bytes(s.begin(), s.end()));
}

// Counts notifications and remembers the last message and thread.
class CCountingBridge : public CBridge {
public:
    ~CCountingBridge() override { connect(nullptr, 0); }
    void onNotify(const CBridgeMessage* message) override
    {
        ++calls;
        sender = message ? message->sender : nullptr;
        key = message ? message->key : -1;
        thread = std::this_thread::get_id();
        if (then)
            then();
    }
    int calls = 0;
    const void* sender = nullptr;
    std::int64_t key = -1;
    std::thread::id thread;
    std::function<void()> then;
};

class CSettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = temp.path();
        fs::create_directories(base / "module");
        roots.user = (base / "user").generic_string();
        roots.common = (base / "common").generic_string();
        roots.module = (base / "module").generic_string() + "/";
    }

    fs::path userFile(const char* key) const { return base / "user" / productFolder / key; }
    fs::path commonFile(const char* key) const { return base / "common" / productFolder / key; }

    Bytes read(CApplicationData& store, const char* key, std::uint32_t tag, bool reload = false,
               std::string* message = nullptr)
    {
        CByteBlock out;
        out.assign("junk", 4);
        const std::string text = firstMessage(store.readValue(key, out, tag, reload));
        if (message)
            *message = text;
        else
            EXPECT_EQ(text, "");
        return test::blockBytes(out);
    }

    std::string write(CApplicationData& store, const char* key, const Bytes& value, std::uint32_t tag,
                      const void* sender = nullptr)
    {
        return firstMessage(store.writeValue(key, test::byteBlock(value), sender, tag));
    }

    test::TempFolder temp;
    fs::path base;
};

constexpr std::uint32_t dstr = CApplicationData::typeString;
constexpr std::uint32_t adat = CApplicationData::typeData;

} // namespace

TEST_F(CSettingsStoreTest, StoredFileHoldsExactlyOneBlock)
{
    CTestStore store;
    ASSERT_EQ(write(store, "ui-scale", stringValue("1.0"), dstr), "");

    const Bytes expected = {0x64, 0x73, 0x74, 0x72, 0x07, 0x00, 0x00, 0x00, 0x08, 0x00, 0x20, 0x00, 0x78, 0x9C,
                            0x63, 0x66, 0x60, 0x60, 0x30, 0xD4, 0x33, 0x00, 0x00, 0x01, 0x3B, 0x00, 0x93};
    EXPECT_EQ(readFile(userFile("ui-scale")), expected);
    // The temporary file of the write is gone.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(base / "user" / productFolder))
        ++files;
    EXPECT_EQ(files, 1);

    CTestStore other; // reads the file, not a cache
    EXPECT_EQ(other.readString("ui-scale", "x").narrowData(), std::string("1.0"));
}

TEST_F(CSettingsStoreTest, MissingKeyGivesEmptyOrDefaultAndAnId)
{
    CTestStore store;
    EXPECT_EQ(read(store, "never-written", dstr), Bytes());
    EXPECT_EQ(store.readString("also-never", "fallback").narrowData(), std::string("fallback"));
    const CDualString first("never-written"), second("also-never"), third("brand-new");
    EXPECT_EQ(store.getKeyId(reinterpret_cast<std::intptr_t>(&first)), 1);
    EXPECT_EQ(store.getKeyId(reinterpret_cast<std::intptr_t>(&second)), 2);
    EXPECT_EQ(store.getKeyId(reinterpret_cast<std::intptr_t>(&third)), 3);
    EXPECT_EQ(store.getKeyId(reinterpret_cast<std::intptr_t>(&first)), 1);
    CTestStore separate; // each store counts on its own
    EXPECT_EQ(separate.getKeyId(reinterpret_cast<std::intptr_t>(&third)), 1);
}

TEST_F(CSettingsStoreTest, CacheServesReadsAndChecksTheType)
{
    CTestStore store;
    const Bytes value = {1, 2, 3};
    ASSERT_EQ(write(store, "blob", value, adat), "");
    fs::remove(userFile("blob"));
    EXPECT_EQ(read(store, "blob", adat), value);     // from the cache
    EXPECT_EQ(read(store, "blob", dstr), Bytes());   // another type: empty
    EXPECT_EQ(read(store, "blob", adat, true), value); // reload finds nothing: the cache stands
    EXPECT_EQ(read(store, "blob", dstr, true), Bytes()); // ... for its own type only
}

TEST_F(CSettingsStoreTest, ReloadSeesAnotherInstancesWrite)
{
    CTestStore writer, reader;
    ASSERT_EQ(write(writer, "bank-list", {1}, adat), "");
    EXPECT_EQ(read(reader, "bank-list", adat), Bytes({1}));
    ASSERT_EQ(write(writer, "bank-list", {2, 2}, adat), "");
    EXPECT_EQ(read(reader, "bank-list", adat), Bytes({1}));
    EXPECT_EQ(read(reader, "bank-list", adat, true), Bytes({2, 2}));
    EXPECT_EQ(read(reader, "bank-list", adat), Bytes({2, 2}));
}

TEST_F(CSettingsStoreTest, SourcesAreTriedInOrder)
{
    writeFile(commonFile("common-only"), compressedBlock({7}, adat));
    writeFile(base / "module" / "Miravel" / "module-only", compressedBlock({8}, adat));
    writeFile(base / "module" / "global-default", compressedBlock({9}, adat));
    writeFile(commonFile("both"), compressedBlock({1}, adat));
    writeFile(userFile("both"), compressedBlock({2}, adat));

    // An embedded resource: the content's size, then the content.
    const Bytes resourceBlob = withSizePrefix(compressedBlock({1}, adat));
    const CEmbeddedResource table[] = {{resourceBlob.data(), "AppDataLocal_resource-only"}, {nullptr, nullptr}};
    addResources(resourceDirectory, table);

    CTestStore store;
    EXPECT_EQ(read(store, "common-only", adat), Bytes({7}));
    EXPECT_EQ(read(store, "module-only", adat), Bytes({8}));
    EXPECT_EQ(read(store, "both", adat), Bytes({2}));
    EXPECT_EQ(read(store, "resource-only", adat), Bytes({1}));
    resourceDirectory.erase(CDualString("AppDataLocal_resource-only"));

    CApplicationData global("Tarvelo/Audio Plug-Ins/", "", "AppDataGlobal_", testFolders);
    EXPECT_EQ(read(global, "global-default", adat), Bytes({9}));
    EXPECT_EQ(read(global, "module-only", adat), Bytes()); // not in the maker-wide place
}

// A damaged, mistyped or unreadable file in the user's folder hides a good one
// in the all-users folder, is reported, and costs no value already known.
TEST_F(CSettingsStoreTest, DamagedFilesGiveErrorsAndFallBacks)
{
    Bytes goodBlock = compressedBlock({5, 5}, adat);
    Bytes badCheck = goodBlock;
    badCheck[4] ^= 1;
    const Bytes cut(goodBlock.begin(), goodBlock.end() - 6);
    const struct {
        const char* name;
        Bytes content;
        const char* message;
    } cases[] = {
        {"wrong-tag", compressedBlock({5, 5}, dstr), "Invalid ID encountered"},
        {"bad-check", badCheck, "Invalid CRC encountered"},
        {"cut-short", cut, "Premature end of file."},
        {"garbage", {1, 2, 3}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(commonFile(c.name), goodBlock);
        writeFile(userFile(c.name), c.content);
        CTestStore store;
        std::string message;
        EXPECT_EQ(read(store, c.name, adat, false, &message), Bytes());
        EXPECT_NE(message.find(c.message), std::string::npos) << message;

        // Known value, then the file goes bad: a reload keeps the known value.
        CTestStore keeper;
        writeFile(userFile(c.name), goodBlock);
        EXPECT_EQ(read(keeper, c.name, adat), Bytes({5, 5}));
        writeFile(userFile(c.name), c.content);
        EXPECT_EQ(read(keeper, c.name, adat, true, &message), Bytes({5, 5}));
        EXPECT_NE(message, "");
        // A good write repairs the file.
        EXPECT_EQ(write(keeper, c.name, {6}, adat), "");
        EXPECT_EQ(readFile(userFile(c.name)), compressedBlock({6}, adat));
    }

    // A folder where the value's file should be: it cannot be read as a
    // file. Where the platform opens folders for reading (POSIX) the read
    // fails and is reported; elsewhere the folder does not open and the
    // next source answers.
    writeFile(commonFile("folder"), goodBlock);
    fs::create_directories(userFile("folder"));
    CTestStore store;
    std::string message;
    const Bytes got = read(store, "folder", adat, false, &message);
#if defined(_WIN32)
    EXPECT_EQ(got, Bytes({5, 5}));
#else
    EXPECT_EQ(got, Bytes());
    EXPECT_NE(message, "");
#endif
}

TEST_F(CSettingsStoreTest, StringThatCannotBeReadGivesEmptyText)
{
    writeFile(userFile("broken-text"), compressedBlock({0xFF, 0xFF, 0xFF, 0x7F}, dstr));
    CTestStore store;
    EXPECT_TRUE(store.readString("broken-text", "default").isEmpty());
}

TEST_F(CSettingsStoreTest, FailedWriteKeepsTheOldValueEverywhere)
{
    CTestStore store;
    CCountingBridge bridge;
    const CDualString key("locked");
    bridge.connect(&store, reinterpret_cast<std::intptr_t>(&key));

    // The value's file cannot be replaced: a folder of that name is in the way.
    ASSERT_EQ(write(store, "stays", {1}, adat), "");
    ASSERT_EQ(write(store, "locked", {1}, adat), "");
    EXPECT_EQ(bridge.calls, 1);
    fs::remove(userFile("locked"));
    fs::create_directories(userFile("locked") / "inside");

    const std::string message = write(store, "locked", {2}, adat);
    EXPECT_NE(message.find("Unable to replace file"), std::string::npos) << message;
    EXPECT_EQ(bridge.calls, 1); // nobody told
    EXPECT_EQ(read(store, "locked", adat), Bytes({1}));
    EXPECT_EQ(readFile(userFile("stays")), compressedBlock({1}, adat));
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(base / "user" / productFolder))
        ++files;
    EXPECT_EQ(files, 2); // "stays" and the folder: no temporary file left behind
}

TEST_F(CSettingsStoreTest, UnusableUserFolderDisablesOnlyTheUserSource)
{
    writeFile(commonFile("shared"), compressedBlock({3}, adat));
    writeFile(base / "module" / "Miravel" / "shipped", compressedBlock({4}, adat));

    // A file where the user's folder should be created.
    writeFile(base / "user", {0});
    CTestStore blocked;
    std::string message = write(blocked, "anything", {1}, adat);
    EXPECT_NE(message.find("is not available"), std::string::npos) << message;
    EXPECT_EQ(read(blocked, "anything", adat), Bytes());
    EXPECT_EQ(read(blocked, "shared", adat), Bytes({3}));
    EXPECT_EQ(read(blocked, "shipped", adat), Bytes({4}));
    EXPECT_NE(write(blocked, "anything", {1}, adat), ""); // decided once for the process

    // The platform gives no user folder at all.
    roots.user.clear();
    CTestStore homeless;
    EXPECT_EQ(read(homeless, "shared", adat), Bytes({3}));
    EXPECT_NE(write(homeless, "anything", {1}, adat), "");
    EXPECT_EQ(read(homeless, "shipped", adat), Bytes({4}));
}

TEST_F(CSettingsStoreTest, KeysMustBePlainFileNames)
{
    CDualString withZero("a0b");
    withZero.narrowData()[1] = 0;
    const CDualString invalid[] = {"", ".", "..", "../escape", "sub/key", "sub\\key", "..\\escape", withZero};
    CTestStore store;
    for (const CDualString& key : invalid) {
        SCOPED_TRACE(key.narrowData());
        EXPECT_FALSE(CApplicationData::isValidKey(key));
        const std::string writeMessage = firstMessage(store.writeValue(key, test::byteBlock({1}), nullptr, adat));
        EXPECT_NE(writeMessage.find("Invalid settings key"), std::string::npos) << writeMessage;
        CByteBlock out;
        out.assign("x", 1);
        const std::string readMessage = firstMessage(store.readValue(key, out, adat, false));
        EXPECT_NE(readMessage.find("Invalid settings key"), std::string::npos) << readMessage;
        EXPECT_TRUE(out.isEmpty());
    }
    EXPECT_FALSE(fs::exists(base / "user" / "Tarvelo/Audio Plug-Ins/escape"));
    EXPECT_TRUE(CApplicationData::isValidKey("winpos-main.window"));
    EXPECT_TRUE(CApplicationData::isValidKey("..."));
}

TEST_F(CSettingsStoreTest, WriteNotifiesTheKeysBridgesOnTheWritingThread)
{
    CTestStore store;
    const CDualString key("ui-color-scheme"), otherKey("ui-scale");
    CCountingBridge first, second, other;
    first.connect(&store, reinterpret_cast<std::intptr_t>(&key));
    second.connect(&store, reinterpret_cast<std::intptr_t>(&key));
    other.connect(&store, reinterpret_cast<std::intptr_t>(&otherKey));
    EXPECT_EQ(first.getKey(), store.getKeyId(reinterpret_cast<std::intptr_t>(&key)));

    // The store's lock is free while bridges run: another thread can read
    // the key, and the new value is already there.
    Bytes seen;
    first.then = [&] {
        std::thread([&] { seen = read(store, "ui-color-scheme", dstr); }).join();
    };
    int writer = 0;
    runWithDeadline(std::chrono::seconds(30),
                    [&] { ASSERT_EQ(write(store, "ui-color-scheme", stringValue("Military"), dstr, &writer), ""); });

    for (const CCountingBridge* bridge : {&first, &second}) {
        EXPECT_EQ(bridge->calls, 1);
        EXPECT_EQ(bridge->sender, &writer);
        EXPECT_EQ(bridge->key, first.getKey());
        EXPECT_EQ(bridge->thread, std::this_thread::get_id());
    }
    EXPECT_EQ(other.calls, 0);
    EXPECT_EQ(seen, stringValue("Military"));

    // Writers on several threads: each write is whole, each is announced.
    first.then = nullptr;
    runWithDeadline(std::chrono::seconds(60), [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 25; ++i) {
                    EXPECT_EQ(write(store, "ui-color-scheme", stringValue(t % 2 ? "Ocean" : "Desert"), dstr), "");
                    read(store, "ui-color-scheme", dstr, true);
                }
            });
        for (auto& thread : threads)
            thread.join();
    });
    EXPECT_EQ(first.calls, 101);
    const Bytes last = readFile(userFile("ui-color-scheme"));
    EXPECT_TRUE(last == compressedBlock(stringValue("Ocean"), dstr) || last == compressedBlock(stringValue("Desert"), dstr));
}

TEST(CSettingsStoreStatics, TheTwoStoresOfTheProcess)
{
    EXPECT_TRUE(globalData.getFolder().equals("Tarvelo/Audio Plug-Ins/"));
    EXPECT_TRUE(globalData.getModuleSubfolder().isEmpty());
    EXPECT_TRUE(globalData.getResourcePrefix().equals("AppDataGlobal_"));
    EXPECT_TRUE(localData.getFolder().equals("Tarvelo/Audio Plug-Ins/Miravel/"));
    EXPECT_TRUE(localData.getModuleSubfolder().equals("Miravel/"));
    EXPECT_TRUE(localData.getResourcePrefix().equals("AppDataLocal_"));
    EXPECT_TRUE(CBridgeBase::isLive(&globalData));
    EXPECT_TRUE(CBridgeBase::isLive(&localData));
}

#if !defined(_WIN32)
namespace {

std::string folderText(int (*query)(char16_t*, int))
{
    char16_t buffer[CFolders::pathCapacity];
    const int length = query(buffer, CFolders::pathCapacity);
    std::string text;
    for (int i = 0; i < length; ++i)
        text += static_cast<char>(buffer[i]);
    return text;
}

// Sets or clears an environment variable for the scope.
class CEnvironment {
public:
    CEnvironment(const char* name, const char* value) : name(name)
    {
        if (const char* old = std::getenv(name))
            saved = old, hadValue = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~CEnvironment()
    {
        if (hadValue)
            setenv(name, saved.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::string saved;
    bool hadValue = false;
};

} // namespace

TEST(CFoldersTest, XdgFoldersWithFallbacks)
{
    {
        CEnvironment config("XDG_CONFIG_HOME", "/tmp/cfg-home/");
        EXPECT_EQ(folderText(&CFolders::userDataFolder), "/tmp/cfg-home");
    }
    {
        CEnvironment config("XDG_CONFIG_HOME", "relative/ignored");
        CEnvironment home("HOME", "/home/someone");
        EXPECT_EQ(folderText(&CFolders::userDataFolder), "/home/someone/.config");
    }
    {
        CEnvironment config("XDG_CONFIG_HOME", nullptr);
        CEnvironment home("HOME", nullptr);
        EXPECT_EQ(folderText(&CFolders::userDataFolder), "");
    }
    {
        CEnvironment dirs("XDG_CONFIG_DIRS", "rel:/etc/first:/etc/second");
        EXPECT_EQ(folderText(&CFolders::commonDataFolder), "/etc/first");
    }
    {
        CEnvironment dirs("XDG_CONFIG_DIRS", nullptr);
        EXPECT_EQ(folderText(&CFolders::commonDataFolder), "/etc/xdg");
    }
}
#endif

#if defined(_WIN32)
TEST(CFoldersTest, ShellFoldersWithoutTrailingSeparator)
{
    char16_t buffer[CFolders::pathCapacity];
    for (auto query : {&CFolders::userDataFolder, &CFolders::commonDataFolder}) {
        const int length = query(buffer, CFolders::pathCapacity);
        ASSERT_GT(length, 0);
        EXPECT_NE(buffer[length - 1], u'\\');
        EXPECT_NE(buffer[length - 1], u'/');
        EXPECT_EQ(query(buffer, 2), 0); // a path that does not fit is refused
    }
}
#endif

// A value its reader found damaged is moved aside under a new name, never
// over an earlier copy, and forgotten by the cache; a value that is not in
// the user's folder, or a folder in its place, stays where it is.
TEST_F(CSettingsStoreTest, SetAsideKeepsEveryDamagedCopy)
{
    CTestStore store;
    ASSERT_EQ(write(store, "list", {1}, adat), "");
    const Bytes first = readFile(userFile("list"));
    ASSERT_EQ(firstMessage(store.setAside("list")), "");
    EXPECT_FALSE(fs::exists(userFile("list")));
    EXPECT_EQ(readFile(userFile("list.damaged")), first);
    EXPECT_EQ(read(store, "list", adat), Bytes()); // the cache forgot it

    ASSERT_EQ(write(store, "list", {2}, adat), "");
    const Bytes second = readFile(userFile("list"));
    writeFile(userFile("list.damaged-2"), {9}); // taken: the next free name is used
    CDualString movedTo("before");
    ASSERT_EQ(firstMessage(store.setAside("list", &movedTo)), "");
    EXPECT_EQ(str(movedTo), userFile("list.damaged-3").generic_string());
    EXPECT_EQ(readFile(userFile("list.damaged")), first);
    EXPECT_EQ(readFile(userFile("list.damaged-2")), Bytes({9}));
    EXPECT_EQ(readFile(userFile("list.damaged-3")), second);

    // Nothing in the user's folder: the all-users copy is not touched.
    writeFile(commonFile("shared"), compressedBlock({3}, adat));
    ASSERT_EQ(firstMessage(store.setAside("shared", &movedTo)), "");
    EXPECT_EQ(str(movedTo), "");
    EXPECT_TRUE(fs::exists(commonFile("shared")));
    EXPECT_FALSE(fs::exists(commonFile("shared.damaged")));
    EXPECT_NE(firstMessage(store.setAside("../x")), "");

    // A folder in the file's place is no damaged value: it stays, and is named.
    fs::create_directories(userFile("folder") / "inside");
    CDualString folder;
    ASSERT_EQ(firstMessage(store.setAside("folder", &movedTo, &folder)), "");
    EXPECT_EQ(str(movedTo), "");
    EXPECT_EQ(str(folder), userFile("folder").generic_string());
    EXPECT_TRUE(fs::is_directory(userFile("folder") / "inside"));
}

// Values that could not be read are listed once each, by the file they came
// from: a damaged file (read again: still one note), a string that does not
// decode, a key whose reader could not parse its bytes (here from the
// all-users folder). A good write or a set-aside forgets the note, so that a
// later failure is listed again.
TEST_F(CSettingsStoreTest, UnreadValuesAreListedOnceByTheirFiles)
{
    writeFile(userFile("damaged"), {1, 2, 3});
    writeFile(userFile("text"), compressedBlock({0xFF, 0xFF, 0xFF, 0x7F}, dstr));
    writeFile(commonFile("parsed"), compressedBlock({7}, adat));
    CTestStore store;
    std::string message;
    read(store, "damaged", adat, false, &message);
    read(store, "damaged", adat, true, &message);
    store.readString("text", "default");
    EXPECT_EQ(read(store, "parsed", adat), Bytes({7}));
    store.noteUnread("parsed");
    store.noteUnread("../x"); // no key: nothing
    const auto taken = [&store] {
        CDualStringList files;
        store.takeUnread(files);
        std::vector<std::string> out;
        for (const CDualString* file : files)
            out.push_back(str(*file));
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::string damaged = userFile("damaged").generic_string();
    EXPECT_EQ(taken(), (std::vector<std::string>{commonFile("parsed").generic_string(), damaged,
                                                 userFile("text").generic_string()}));
    read(store, "damaged", adat, true, &message);
    EXPECT_EQ(taken(), std::vector<std::string>()); // told before

    EXPECT_EQ(write(store, "damaged", {4}, adat), "");
    writeFile(userFile("damaged"), {1, 2, 3});
    read(store, "damaged", adat, true, &message);
    ASSERT_EQ(firstMessage(store.setAside("parsed")), "");
    store.noteUnread("parsed");
    EXPECT_EQ(taken(), (std::vector<std::string>{commonFile("parsed").generic_string(), damaged}));
}

// A value that cannot be stored is told by the name the user knows it by
// (the caption its owner gave the key), then the file the store writes, with
// the system's words: never the temporary file the write goes through. A key
// nobody names is quoted; the name goes with the last owner that gave it.
TEST_F(CSettingsStoreTest, FailuresNameTheSettingAndTheRealFile)
{
    CTestStore store;
    ASSERT_EQ(write(store, "ui-color-scheme", stringValue("Blue"), dstr), "");
    ASSERT_EQ(write(store, "plain", {1}, adat), "");
    CValueNaming scheme;
    scheme.name(store, CDualString("ui-color-scheme"), CDualString("Color scheme"));
    CValueNaming banks;
    banks.name(store, CDualString("shared-banks"), CDualString("Your banks"));
    const std::string temporarySuffix = ".tmp-" + std::to_string(CThread::currentId());
    const auto path = [this](const char* key) { return test::shownFile(userFile(key)); };
    const auto lockChange = [&store](const char* key) {
        CApplicationData::CUpdateLock hold;
        return firstMessage(store.lockForUpdate(CDualString(key), hold));
    };
    const struct {
        const char* what;
        fs::path inTheWay; // a folder that makes the step fail
        std::function<std::string()> act;
        std::string head; // what the message begins with
    } cases[] = {
        {"the temporary file cannot be written", userFile("ui-color-scheme").string() + temporarySuffix,
         [&] { return write(store, "ui-color-scheme", stringValue("Red"), dstr); },
         "Color scheme could not be stored. Unable to write file '" + path("ui-color-scheme") + "' (error "},
        {"the file cannot be replaced", userFile("ui-color-scheme"),
         [&] { return write(store, "ui-color-scheme", stringValue("Red"), dstr); },
         "Color scheme could not be stored. Unable to replace file '" + path("ui-color-scheme") + "' (error "},
        {"a key nobody names", userFile("plain"), [&] { return write(store, "plain", {2}, adat); },
         "'plain' could not be stored. Unable to replace file '" + path("plain") + "' (error "},
        {"the lock file cannot be made (the changer names the value)", userFile("shared-banks.lock"),
         [&] { return lockChange("shared-banks"); }, "Unable to lock the file '" + path("shared-banks.lock") + "' (error "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove(c.inTheWay, ignored);
        fs::create_directories(c.inTheWay / "in-the-way");
        const std::string message = c.act();
        EXPECT_EQ(message.rfind(c.head, 0), 0u) << message;
        EXPECT_EQ(message.find(".tmp-"), std::string::npos) << message;
        const std::size_t code = message.find("(error ");
        EXPECT_NE(code == std::string::npos ? code : message.find(": ", code), std::string::npos)
            << "the system's words: " << message;
        fs::remove_all(c.inTheWay);
    }

    // Unread values are listed with their names.
    writeFile(userFile("ui-color-scheme"), {1, 2, 3});
    std::string message;
    read(store, "ui-color-scheme", dstr, true, &message);
    CDualStringList files;
    CDualStringList names;
    store.takeUnread(files, &names);
    ASSERT_EQ(names.count(), 1);
    EXPECT_EQ(str(*names[0]), "Color scheme");
    EXPECT_EQ(str(*files[0]), userFile("ui-color-scheme").generic_string());

    // Two owners name a key; it keeps its name until the last one goes.
    {
        CValueNaming second;
        second.name(store, CDualString("ui-color-scheme"), CDualString("Color scheme"));
        scheme.end();
        EXPECT_EQ(str(store.valueName(CDualString("ui-color-scheme"))), "Color scheme");
    }
    EXPECT_EQ(str(store.valueName(CDualString("ui-color-scheme"))), "'ui-color-scheme'");

    // No settings folder: a file where the user's folder should be made.
    writeFile(base / "no-folder", {0});
    roots.user = (base / "no-folder").generic_string();
    CTestStore blocked;
    CValueNaming blockedName;
    blockedName.name(blocked, CDualString("cs-crosshair"), CDualString("Slider crosshair"));
    message = write(blocked, "cs-crosshair", stringValue("true"), dstr);
    EXPECT_EQ(message.rfind("Slider crosshair could not be stored: the settings folder '", 0), 0u) << message;
    EXPECT_NE(message.find("' is not available (error "), std::string::npos) << "the system's words: " << message;
}
