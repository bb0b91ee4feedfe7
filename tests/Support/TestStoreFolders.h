#pragma once
// Points the settings stores of a test executable at disposable folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Core/CApplicationData.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Platform/CFolders.h"
#include "Support/TestFiles.h"

namespace drl::test {

inline bool storesAreDisposable()
{
#if defined(_WIN32)
    return std::getenv("WINEPREFIX") != nullptr;
#else
    return true;
#endif
}

// The settings stores of the process write below the platform's user folder.
// On Linux the test points that folder (and the all-users folder) at a fresh
// temporary folder before any store is used. On Windows the tests run only
// inside the disposable wine prefix of the test script, never against a real
// user's settings; all programs share the prefix's folders there, so each
// process that runs a store test starts by removing the maker's folders below
// them (the store tests never run at the same time), and no process sees the
// values an earlier one left.
// A program has one such environment, which the sources that use the stores
// join (DRL_TEST_STORE_FOLDERS); it sets the folders up only when a test of
// one of those sources is selected to run, so that a process of a program
// shared with other sources that runs none of them leaves the folders alone.
class StoreFolders : public ::testing::Environment {
public:
    // Adds the tests of a source file (its __FILE__) to those that need the
    // folders; the first call registers the program's environment.
    static bool addSourceFile(const char* file)
    {
        static StoreFolders* const environment =
            static_cast<StoreFolders*>(::testing::AddGlobalTestEnvironment(new StoreFolders));
        environment->files.emplace_back(file);
        return true;
    }

    void SetUp() override
    {
        // A second process of a test (Support/TestSecondProcess.h) shares
        // the folders of the first.
        if (!runsTestOfFiles() || std::getenv("DRL_TEST_STORE_SHARED") != nullptr)
            return;
#if !defined(_WIN32)
        folder.emplace();
        std::filesystem::create_directories(*folder / "user");
        std::filesystem::create_directories(*folder / "common");
        setenv("XDG_CONFIG_HOME", (*folder / "user").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (*folder / "common").c_str(), 1);
#else
        if (storesAreDisposable()) {
            removeMakerFolder(&CFolders::userDataFolder);
            removeMakerFolder(&CFolders::commonDataFolder);
        }
#endif
    }
    void TearDown() override { folder.reset(); }

    std::optional<TempFolder> folder;

private:
    // Whether a test selected to run was defined in one of the files.
    bool runsTestOfFiles() const
    {
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        for (int s = 0; s < unit.total_test_suite_count(); ++s) {
            const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
            for (int t = 0; t < suite.total_test_count(); ++t) {
                const ::testing::TestInfo& info = *suite.GetTestInfo(t);
                if (info.should_run() && std::find(files.begin(), files.end(), info.file()) != files.end())
                    return true;
            }
        }
        return false;
    }

    static void removeMakerFolder(int (*query)(char16_t*, int))
    {
        char16_t buffer[CFolders::pathCapacity];
        const int length = query(buffer, CFolders::pathCapacity);
        if (length <= 0)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(
            std::filesystem::path(std::u16string(buffer, static_cast<std::size_t>(length))) / "Tarvelo", ignored);
    }

    std::vector<std::string> files;
};

#define DRL_TEST_STORE_FOLDERS_JOIN2(a, b) a##b
#define DRL_TEST_STORE_FOLDERS_JOIN(a, b) DRL_TEST_STORE_FOLDERS_JOIN2(a, b)
// The tests of this source file use the settings stores: they run with the
// disposable folders above.
#define DRL_TEST_STORE_FOLDERS()                                                                  \
    [[maybe_unused]] static const bool DRL_TEST_STORE_FOLDERS_JOIN(drlTestStoreFolders, __COUNTER__) = \
        ::drl::test::StoreFolders::addSourceFile(__FILE__)

// The file of a key of the product store (local) or the maker-wide store.
inline std::filesystem::path valueFile(const char* key, bool global)
{
    char16_t buffer[CFolders::pathCapacity];
    const int length = CFolders::userDataFolder(buffer, CFolders::pathCapacity);
    std::filesystem::path folder = std::filesystem::path(std::u16string(buffer, static_cast<std::size_t>(length))) / "Tarvelo" / "Audio Plug-Ins";
    if (!global)
        folder /= "Miravel";
    return folder / key;
}

// Writes text as the string value of a key of a store.
inline CErrorList* writeStoreText(CApplicationData& store, const char* key, const char* text)
{
    CMemoryWriteBuffer buffer(256);
    CByteBlock bytes;
    CErrorList* errors = buffer.writeString(text);
    if (errors == nullptr)
        errors = buffer.takeData(bytes, false);
    return errors != nullptr ? errors : store.writeValue(key, bytes, nullptr, CApplicationData::typeString);
}

// Forgets the value of a key of a store: its file removed, its cached value
// dropped.
inline void forgetStoreValue(CApplicationData& store, const char* key, bool global)
{
    std::error_code ignored;
    std::filesystem::remove(valueFile(key, global), ignored);
    delete store.setAside(CDualString(key));
}

// Keeps the value of a key of a settings store and puts it back when it goes
// out of scope: the value it held (file and cache), or none (file removed,
// cache forgotten). Windows test programs share one prefix's stores, so a
// test that writes a key another program reads leaves it as it found it.
class KeptStoreValue {
public:
    KeptStoreValue(CApplicationData& store, const char* key, bool global, std::uint32_t typeTag)
        : store(store), key(key), global(global), typeTag(typeTag)
    {
        existed = std::filesystem::exists(valueFile(key, global));
        if (existed)
            delete store.readValue(CDualString(key), bytes, typeTag, true);
    }
    ~KeptStoreValue()
    {
        if (existed)
            delete store.writeValue(CDualString(key), bytes, nullptr, typeTag);
        else
            forgetStoreValue(store, key, global);
    }
    KeptStoreValue(const KeptStoreValue&) = delete;
    KeptStoreValue& operator=(const KeptStoreValue&) = delete;

private:
    CApplicationData& store;
    const char* key;
    bool global;
    std::uint32_t typeTag;
    bool existed = false;
    CByteBlock bytes;
};

// Makes the user folders of both settings stores unwritable while it lives,
// for every user (root included, whom no permission stops) and under wine
// alike: the maker's folder ("Tarvelo/Audio Plug-Ins", which holds the
// product's folder) is moved aside and a regular file takes its place, so
// that nothing can be made below it. Both stores write a value first (and
// drop it again), so that they have settled on their folders: a store that
// found no folder at its first write would keep refusing writes for the rest
// of the process. Values the stores hold in memory stay readable.
class UnwritableStoreFolders {
public:
    UnwritableStoreFolders()
    {
        for (const bool global : {true, false}) {
            CApplicationData& store = global ? static_cast<CApplicationData&>(globalData) : localData;
            const KeptStoreValue kept(store, "test-settle", global, CApplicationData::typeString);
            CErrorList* errors = writeStoreText(store, "test-settle", "1");
            EXPECT_EQ(errors, nullptr);
            delete errors;
        }
        std::error_code error;
        std::filesystem::rename(folder, aside, error);
        EXPECT_FALSE(error) << error.message();
        std::ofstream(folder) << "not a folder";
        EXPECT_TRUE(std::filesystem::is_regular_file(folder));
    }
    ~UnwritableStoreFolders()
    {
        std::error_code error;
        std::filesystem::remove(folder, error);
        std::filesystem::rename(aside, folder, error);
        EXPECT_FALSE(error) << error.message();
    }
    UnwritableStoreFolders(const UnwritableStoreFolders&) = delete;
    UnwritableStoreFolders& operator=(const UnwritableStoreFolders&) = delete;

private:
    std::filesystem::path folder = valueFile("test-settle", true).parent_path();
    std::filesystem::path aside = folder.parent_path() / "Audio Plug-Ins.kept-by-test";
};

} // namespace drl::test
