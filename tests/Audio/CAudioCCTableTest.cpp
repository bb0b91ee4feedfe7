// The controller table: loaded once from the product store's "ccmap" value
// (temporary folders), never failing the tree; damaged values are logged and
// controller numbers outside the table are skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "Audio/CAudioCCTable.h"
#include "Core/CApplicationData.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/Log.h"
#include "Core/ObjectTestSupport.h"
#include "Support/TestFiles.h"
#include "Support/TestStoreFolders.h"

namespace drl {
namespace {

using namespace test;

DRL_TEST_STORE_FOLDERS();

class CCTable : public TreeTest<> {
protected:
    void SetUp() override
    {
        if (!storesAreDisposable())
            GTEST_SKIP() << "the settings stores would write to the real user folder";
        std::error_code ignored;
        std::filesystem::remove(valueFile("ccmap", false), ignored);
        CByteBlock nothing;
        delete localData.readValue("ccmap", nothing, CApplicationData::typeData, false);
        // The log path's text outlives the blocks the test counts.
        logFilePath.assign(log.string().c_str());
        logFileFresh = true;
        TreeTest<>::SetUp();
        root = newRoot<CObject>();
    }

    void TearDown() override
    {
        TreeTest<>::TearDown();
        logFilePath.assign(emptyString);
    }

    // A table built into the tree; its entries must all be null, since no
    // runtime parameter is an object of the tree.
    void buildTable(const char* name)
    {
        auto* table = buildFromDocument<CAudioCCTable>(root, "audio:cctable", name, {});
        for (CAudioParam* entry : table->entries)
            EXPECT_EQ(entry, nullptr);
        EXPECT_EQ(table->getBase(), &localData);
    }

    TempFolder folder;
    const std::filesystem::path log = folder / "cctable.log";
};

TEST_F(CCTable, LoadsWhatItCanAndLogsTheRest)
{
    buildTable("empty");
    EXPECT_EQ(readText(log), "") << "no stored value: an empty table, nothing logged";

    // Count 4: two numbers outside 0..127, one good entry, then the data ends.
    CMemoryWriteBuffer buffer(2048);
    EXPECT_EQ(buffer.writeInt32(4), nullptr);
    for (const std::uint32_t number : {200u, 0xFFFFFFFFu, 5u}) {
        EXPECT_EQ(buffer.writeInt32(number), nullptr);
        EXPECT_EQ(buffer.writeString("param-collector"), nullptr);
    }
    CByteBlock bytes;
    EXPECT_EQ(buffer.takeData(bytes, false), nullptr);
    const std::int64_t before = totalBlocksInUse();
    CErrorList* errors = localData.writeValue("ccmap", bytes, nullptr, CApplicationData::typeData);
    ASSERT_EQ(errors, nullptr) << message(errors);
    blocksBefore += totalBlocksInUse() - before; // the store's cache keeps the value

    buildTable("loaded");
    const std::string logged = readText(log);
    EXPECT_NE(logged.find("Controller number 200 outside 0 to 127 skipped. // loaded"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Controller number -1 outside 0 to 127 skipped. // loaded"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Sources/Audio/CAudioCCTable.cpp"), std::string::npos) << "the read error: " << logged;
}

} // namespace
} // namespace drl
