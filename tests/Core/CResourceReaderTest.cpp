/*
 * Checks the resource directory built from tables of embedded blobs, and the CResourceReader that
 * opens names from it. Each blob begins with a four-byte length, and the directory entry points
 * just past it. The process-wide directory is filled for each fixture test and emptied afterwards.
 * Names are found only by exact match. A file on disk is opened only for an absolute path. Errors
 * list a location line for each layer they pass through, from the memory reader up to
 * CDataSet.load.
 */
#include "Core/CResourceReader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Core/CDataSet.h"
#include "Core/CResourceDirectory.h"
#include "Core/StreamTestSupport.h"

namespace drl {
namespace {

using test::expectError;

// Blobs are four-byte aligned, like the length that starts each of them.
alignas(4) const std::uint8_t blobAbc[] = {3, 0, 0, 0, 'a', 'b', 'c'};
alignas(4) const std::uint8_t blobEmpty[] = {0, 0, 0, 0};
alignas(4) const std::uint8_t blobReplaced[] = {2, 0, 0, 0, 'x', 'y'};
alignas(4) const std::uint8_t blobPalette[] = {4, 0, 0, 0, 1, 2, 3, 4};

// A name that appears again replaces the earlier row. The null row ends the table, so
// "Behind.the.end" is never added and the directory holds three entries.
const CEmbeddedResource testTable[] = {
    {blobReplaced, "FactoryROM.cbf"},
    {blobEmpty, "Empty.bin"},
    {blobPalette, "../../../Gfx/Palettes/Default.pal"},
    {blobAbc, "FactoryROM.cbf"}, // occurs again: replaces the first row
    {nullptr, nullptr},
    {blobAbc, "Behind.the.end"},
};

// Fills the process-wide directory with the test table and empties it again.
class CResourceReaderFixture : public ::testing::Test {
protected:
    // The directory is emptied before it is filled and again after each test, so no entry leaks
    // between tests.
    void SetUp() override
    {
        clearResourceDirectory();
        addResources(resourceDirectory, testTable);
    }
    void TearDown() override { clearResourceDirectory(); }
};

TEST(CResourceDirectory, FillsFromTableInOrder)
{
    // A local directory shows the fill rules without touching the process-wide one.
    CResourceDirectory directory;
    addResources(directory, testTable);
    EXPECT_EQ(directory.count(), 3);
    const CResourceEntry* entry = directory.findValue("FactoryROM.cbf");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->data, blobAbc + 4);
    EXPECT_EQ(entry->size, 3u);
    ASSERT_NE(directory.findValue("Empty.bin"), nullptr);
    EXPECT_EQ(directory.findValue("Empty.bin")->size, 0u);
    EXPECT_EQ(directory.findValue("Behind.the.end"), nullptr);
}

TEST(CResourceDirectory, EmbeddedTableIsComplete)
{
    clearResourceDirectory();
    fillResourceDirectory();
    int rows = 0;
    // The embedded table ends at its first null blob. Each row must be found pointing past its
    // length prefix. The count matching the row count means no two rows share a name.
    for (const CEmbeddedResource* row = embeddedResources; row->blob; ++row, ++rows) {
        const CResourceEntry* entry = resourceDirectory.findValue(row->name);
        ASSERT_NE(entry, nullptr) << row->name;
        EXPECT_EQ(entry->data, row->blob + 4);
    }
    EXPECT_EQ(resourceDirectory.count(), rows);
    EXPECT_LE(rows, 45);
    clearResourceDirectory();
    EXPECT_EQ(resourceDirectory.count(), 0);
}

TEST_F(CResourceReaderFixture, ReadsResourceInPlace)
{
    CResourceReader reader;
    ASSERT_EQ(reader.open("../../../Gfx/Palettes/Default.pal"), nullptr);
    // The reader hands out a pointer into the blob itself. After all four bytes are read it gives
    // null, and a further read fails with the memory reader's message.
    EXPECT_EQ(reader.getReadPointer(), blobPalette + 4);
    std::uint64_t size = 0;
    EXPECT_EQ(reader.getSize(size), nullptr);
    EXPECT_EQ(size, 4u);
    std::uint8_t out[4] = {};
    EXPECT_EQ(reader.read(out, 4), nullptr);
    EXPECT_EQ(std::memcmp(out, blobPalette + 4, 4), 0);
    EXPECT_EQ(reader.getReadPointer(), nullptr);
    // Errors of the memory reader come back with the resource reader's location line.
    expectError(reader.read(out, 1), "Premature end of memory resource while reading (pos 4, count 1, size 4).",
                {"Sources/Core/CMemoryReader.cpp", "Sources/Core/CResourceReader.cpp"});
}

TEST_F(CResourceReaderFixture, NamesMatchExactlyWhateverTheWidth)
{
    CResourceReader reader;
    // A UTF-16 name finds the entry added under a narrow name. Names that differ in case or drop
    // leading path parts are not found.
    EXPECT_EQ(reader.open(CDualString(u"FactoryROM.cbf")), nullptr);
    std::uint8_t out[3] = {};
    EXPECT_EQ(reader.read(out, 3), nullptr);
    EXPECT_EQ(std::memcmp(out, "abc", 3), 0);
    for (const char* name : {"factoryrom.cbf", "Gfx/Palettes/Default.pal", "Palettes/Default.pal"}) {
        SCOPED_TRACE(name);
        expectError(reader.open(name), std::string("Resource '") + name + "' not found.",
                    {"Sources/Core/CResourceReader.cpp"});
        // The reader is not open: every operation fails, none crashes.
        EXPECT_EQ(reader.getReadPointer(), nullptr);
        // After a failed open the reader holds no resource. Reads report that it is not open.
        expectError(reader.read(out, 1), "Resource not opened.", {"Sources/Core/CResourceReader.cpp"});
    }
}

// A name missing from the directory never opens a file of that name in the
// current folder, whatever that folder holds.
TEST_F(CResourceReaderFixture, MissingNameIsNotOpenedInCurrentFolder)
{
    test::TempFolder folder;
    test::writeFile(folder / "Planted.xml", {1, 2, 3});
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    CResourceReader reader;
    CErrorList* error = reader.open("Planted.xml");
    // The working folder is restored before the temporary folder is removed at the end of the
    // scope.
    std::filesystem::current_path(previous);
    expectError(error, "Resource 'Planted.xml' not found.", {"Sources/Core/CResourceReader.cpp"});
}

TEST_F(CResourceReaderFixture, AbsolutePathOpensAsFile)
{
    test::TempFolder folder;
    test::writeFile(folder / "Data.bin", {7, 8, 9});
    CResourceReader reader;
    // An absolute path is opened as a file. A file reader exposes no in-memory pointer.
    ASSERT_EQ(reader.open(test::pathString(folder / "Data.bin")), nullptr);
    EXPECT_EQ(reader.getReadPointer(), nullptr);
    std::uint8_t out[3] = {};
    EXPECT_EQ(reader.read(out, 3), nullptr);
    EXPECT_EQ(out[2], 9);

    const CDualString missing = test::pathString(folder / "Missing.bin");
    CErrorList* error = reader.open(missing);
    ASSERT_NE(error, nullptr);
    const auto lines = test::entries(error);
    // A missing file gives the open message with the system error and the flags, and the reader's
    // location comes last.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("Unable to open file '" + test::str(missing) + "' for reading (error ", 0), 0u);
    EXPECT_TRUE(lines[0].ends_with(", flags 0).")) << lines[0];
    EXPECT_TRUE(test::isLocationOf(lines[2], "Sources/Core/CResourceReader.cpp"));
}

class CTestDataSet : public CDataSet {
public:
    std::uint32_t getTypeTag() override { return fourCharTag("test"); }
    // Reads and writes exactly three bytes, so loading a shorter resource must fail.
    CErrorList* read(CInputStream& stream) override { return stream.read(bytes, 3); }
    CErrorList* write(COutputStream& stream) override { return stream.write(bytes, 3); }
    std::uint8_t bytes[3] = {};
};

TEST_F(CResourceReaderFixture, DataSetLoadsByName)
{
    CTestDataSet set;
    EXPECT_EQ(set.getTypeTag(), 0x74736574u);
    ASSERT_EQ(set.load("FactoryROM.cbf"), nullptr);
    EXPECT_EQ(set.bytes[1], 'b');
    // Empty.bin holds no bytes, so the three-byte read fails at position 0. The error gains the
    // CDataSet location on top of those of both readers.
    expectError(set.load("Empty.bin"), "Premature end of memory resource while reading (pos 0, count 3, size 0).",
                {"Sources/Core/CMemoryReader.cpp", "Sources/Core/CResourceReader.cpp", "Sources/Core/CDataSet.cpp"});
    expectError(set.load("Nothing"), "Resource 'Nothing' not found.",
                {"Sources/Core/CResourceReader.cpp", "Sources/Core/CDataSet.cpp"});
}

} // namespace
} // namespace drl
