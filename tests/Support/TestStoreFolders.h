#pragma once
// Points the settings stores of a test executable at disposable folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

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
// program starts by removing the maker's folders below them (the programs
// that use the stores never run at the same time), and no program sees the
// values an earlier one left.
class StoreFolders : public ::testing::Environment {
public:
    void SetUp() override
    {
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
};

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

// Keeps the value of a key of a settings store and puts it back when it goes
// out of scope: the value it held (file and cache), or none (file removed,
// cache forgotten). Windows test programs share one prefix's stores, so a
// test that writes a key another program reads leaves it as it found it.
class KeptStoreValue {
public:
    KeptStoreValue(CApplicationData& store, const char* key, bool global, std::uint32_t typeTag)
        : store(store), key(key), file(valueFile(key, global)), typeTag(typeTag)
    {
        existed = std::filesystem::exists(file);
        if (existed)
            delete store.readValue(CDualString(key), bytes, typeTag, true);
    }
    ~KeptStoreValue()
    {
        if (existed) {
            delete store.writeValue(CDualString(key), bytes, nullptr, typeTag);
            return;
        }
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        delete store.setAside(CDualString(key)); // no file left: only forgets the cached value
    }
    KeptStoreValue(const KeptStoreValue&) = delete;
    KeptStoreValue& operator=(const KeptStoreValue&) = delete;

private:
    CApplicationData& store;
    const char* key;
    std::filesystem::path file;
    std::uint32_t typeTag;
    bool existed = false;
    CByteBlock bytes;
};

} // namespace drl::test
