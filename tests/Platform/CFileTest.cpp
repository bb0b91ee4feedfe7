/*
 * Tests the platform file wrapper and the file lock against real files in a temporary folder,
 * where each call returns a 32-bit code with 0 meaning success. Paths go in as UTF-16 pointers
 * with an explicit unit count, so the tests build them from std::filesystem paths and pass their
 * size. The file tests cover writing, replacing one file by another through renameOver, removing,
 * path checks, appending, reading and seeking. The lock test checks that a blocked lock gives up
 * after its wait and that the lock passes to a second holder once the first unlocks.
 */
#include "Platform/CFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "Support/TestFiles.h"

namespace drl {
namespace {

std::uint32_t openFile(CFile& file, const std::u16string& path, CFile::Mode mode)
{
    return file.open(path.data(), static_cast<std::int32_t>(path.size()), mode, false);
}

TEST(CFile, RenameOverReplacesTheTarget)
{
    test::TempFolder dir;
    const std::u16string target = (dir / "Store.dat").u16string();
    const std::u16string fresh = (dir / "Store.dat.new").u16string();
    // The two files get different contents ("old" and "new!"), so the target's content after the
    // rename shows which file survived.
    for (const auto& [path, text] : {std::pair{target, std::string("old")}, std::pair{fresh, std::string("new!")}}) {
        CFile file;
        ASSERT_EQ(openFile(file, path, CFile::Rewrite), 0u);
        std::uint32_t done = 0;
        ASSERT_EQ(file.write(text.data(), static_cast<std::uint32_t>(text.size()), done), 0u);
        EXPECT_EQ(file.flushToDisk(), 0u);
        EXPECT_EQ(file.close(), 0u);
    }
    // On POSIX systems a reader may keep the old file open while it is
    // replaced; Windows (without POSIX rename semantics) refuses that.
    CFile reader;
#ifndef _WIN32
    // On Windows the reader is never opened, so the close expected to succeed further down runs on
    // an unopened file.
    ASSERT_EQ(openFile(reader, target, CFile::Read), 0u);
#endif
    ASSERT_EQ(CFile::renameOver(fresh.data(), static_cast<std::int32_t>(fresh.size()), target.data(),
                                static_cast<std::int32_t>(target.size())),
              0u);
    EXPECT_EQ(test::readText(std::filesystem::path(target)), "new!");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(fresh)));
    EXPECT_EQ(reader.close(), 0u);

    EXPECT_EQ(CFile::remove(target.data(), static_cast<std::int32_t>(target.size())), 0u);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(target)));
    // A second remove of the now missing file must return a nonzero code.
    EXPECT_NE(CFile::remove(target.data(), static_cast<std::int32_t>(target.size())), 0u);
}

TEST(CFile, RefusesPathsWithZeroUnitsOrNoUnits)
{
    test::TempFolder dir;
    std::u16string path = (dir / "Name").u16string();
    // The embedded zero unit must make open fail rather than cut the path short, so no file named
    // "Name" may appear.
    path += u'\0';
    path += u"tail";
    CFile file;
    EXPECT_NE(file.open(path.data(), static_cast<std::int32_t>(path.size()), CFile::Rewrite, false), 0u);
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(std::filesystem::exists(dir / "Name"));
    EXPECT_NE(file.open(u"", 0, CFile::Read, false), 0u);
}

TEST(CFile, AppendKeepsContentAndReadStopsAtTheEnd)
{
    test::TempFolder dir;
    const std::u16string path = (dir / "Log.txt").u16string();
    CFile file;
    std::uint32_t done = 0;
    ASSERT_EQ(openFile(file, path, CFile::Rewrite), 0u);
    ASSERT_EQ(file.write("abc", 3, done), 0u);
    // Reopening on the same object closes the first handle, so the three bytes are on disk when
    // the size is read.
    ASSERT_EQ(openFile(file, path, CFile::Append), 0u); // closes the first handle
    std::uint64_t size = 0;
    ASSERT_EQ(file.getSize(size), 0u);
    EXPECT_EQ(size, 3u);
    ASSERT_EQ(file.setPosition(size), 0u);
    ASSERT_EQ(file.write("de", 2, done), 0u);
    ASSERT_EQ(openFile(file, path, CFile::Read), 0u);
    char buffer[16] = {};
    // The read asks for 16 bytes but reaches the end after 5 and still returns 0.
    ASSERT_EQ(file.read(buffer, sizeof buffer, done), 0u);
    EXPECT_EQ(done, 5u);
    EXPECT_EQ(std::string(buffer, done), "abcde");
    // After reading 5 bytes the position is 5, so moving back 2 gives 3; moving back 10 would go
    // before the start and must fail.
    ASSERT_EQ(file.movePosition(-2), 0u);
    std::uint64_t position = 0;
    ASSERT_EQ(file.getPosition(position), 0u);
    EXPECT_EQ(position, 3u);
    EXPECT_NE(file.movePosition(-10), 0u);
}

TEST(CFile, AbsolutePaths)
{
    struct Case {
        const char16_t* path;
        bool absolute;
    };
#ifdef _WIN32
    // A drive letter followed by a separator, or a UNC prefix, counts as absolute; "C:a.bin"
    // (drive-relative) and "\Data" (rooted without a drive) do not.
    const Case cases[] = {{u"C:\\Data\\a.bin", true}, {u"c:/a", true},           {u"\\\\server\\share", true},
                          {u"//server/share", true},  {u"C:a.bin", false},        {u"\\Data", false},
                          {u"a.bin", false},          {u"../../../Gfx/x", false}, {u"", false}};
#else
    // Here only a leading slash counts, so the Windows drive form is relative.
    const Case cases[] = {{u"/tmp/a.bin", true}, {u"a.bin", false}, {u"../../../Gfx/x", false},
                          {u"C:\\a", false},     {u"", false}};
#endif
    for (const Case& c : cases) {
        const std::u16string path(c.path);
        EXPECT_EQ(CFile::isAbsolutePath(path.data(), static_cast<std::int32_t>(path.size())), c.absolute)
            << std::string(path.begin(), path.end());
    }
}

// A second holder waits for the lock no longer than it was told, gets it once
// the first lets go, and the lock file stays.
TEST(CFileLock, WaitIsBoundedAndTheLockPassesOn)
{
    test::TempFolder dir;
    const std::u16string path = (dir / "value.lock").u16string();
    const auto length = static_cast<std::int32_t>(path.size());
    CFileLock first;
    CFileLock second;
    ASSERT_EQ(first.lock(path.data(), length, 0), 0u);
    EXPECT_TRUE(first.isLocked());
    const auto start = std::chrono::steady_clock::now();
    const std::uint32_t code = second.lock(path.data(), length, 200);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(CFileLock::isTimeout(code)) << code;
    EXPECT_FALSE(second.isLocked());
    // The lower bound is 180 ms rather than 200 ms to allow for the step size of the system
    // clocks.
    EXPECT_GE(waited, std::chrono::milliseconds(180)); // the system clocks' steps
    EXPECT_LT(waited, std::chrono::seconds(5));
    first.unlock();
    EXPECT_EQ(second.lock(path.data(), length, 200), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir / "value.lock"));
    // A missing folder must give a nonzero code that isTimeout rejects, so a failed open is told
    // apart from a lock wait that ran out.
    const std::u16string missing = (dir / "no-such-folder" / "value.lock").u16string();
    const std::uint32_t openCode = first.lock(missing.data(), static_cast<std::int32_t>(missing.size()), 0);
    EXPECT_NE(openCode, 0u);
    EXPECT_FALSE(CFileLock::isTimeout(openCode));
}

} // namespace
} // namespace drl
