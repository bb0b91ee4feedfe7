/*
 * Tests the system helpers: splitting a module's file path into a slash-normalised path and its
 * folder, finding the running test module's own file, round-tripping clipboard text without
 * leaking allocator blocks, and one processor feature query. The module path globals modulePath
 * and moduleFolder are read only after CSystem::initModulePath has run in the same test.
 */
#include "Core/CSystem.h"

#include <gtest/gtest.h>

#include <string>

#include "Core/Allocator.h"
#include "Platform/CClipboard.h"
#include "Platform/CCpu.h"
#include "Support/TestStrings.h"

using namespace drl;
using drl::test::unitsOf;

TEST(CSystemTest, ModulePathUsesForwardSlashesAndFolderEndsWithSlash)
{
    // Each case gives an input of either width and the path and folder expected once backslashes
    // become forward slashes. The folder keeps everything up to and including the last slash, so a
    // bare file name gives an empty folder and a path ending in a slash is its own folder.
    struct Case {
        CDualString filePath;
        std::u16string path;
        std::u16string folder;
    };
    const Case cases[] = {
        {"C:\\Program Files\\Vst\\Miravel.dll", u"C:/Program Files/Vst/Miravel.dll", u"C:/Program Files/Vst/"},
        {u"D:\\Plug-ins/\u00C9t\u00E9\\Miravel.dll", u"D:/Plug-ins/\u00C9t\u00E9/Miravel.dll", u"D:/Plug-ins/\u00C9t\u00E9/"},
        {"/usr/lib/vst/Miravel.so", u"/usr/lib/vst/Miravel.so", u"/usr/lib/vst/"},
        {"\\\\server\\share\\", u"//server/share/", u"//server/share/"},
        {"Miravel.dll", u"Miravel.dll", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        // The outputs start as "stale" so each expectation shows that splitModulePath overwrote
        // them, including with the empty folder.
        CDualString path("stale");
        CDualString folder("stale");
        CSystem::splitModulePath(c.filePath, path, folder);
        // A narrow input still gives a wide path, as the first case shows.
        EXPECT_TRUE(path.isWide());
        EXPECT_EQ(unitsOf(path), c.path);
        EXPECT_EQ(unitsOf(folder), c.folder);
    }
}

TEST(CSystemTest, InitModulePathFindsThisModulesFile)
{
    CSystem::initModulePath();
    const std::u16string path = unitsOf(modulePath);
    const std::u16string folder = unitsOf(moduleFolder);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(modulePath.isWide());
    EXPECT_EQ(path.find(u'\\'), std::u16string::npos);
    EXPECT_NE(path.find(u"" DRL_TEST_PROGRAM_NAME), std::u16string::npos);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), u'/');
    // The folder is a prefix of the path and no slash follows it, so it is exactly the directory
    // holding the file.
    EXPECT_EQ(path.compare(0, folder.size(), folder), 0);
    EXPECT_EQ(path.find(u'/', folder.size()), std::u16string::npos);
}

// One test for every clipboard case: the clipboard is shared by every process
// of the desktop, so parallel test processes must not each write to it.
TEST(CSystemTest, ClipboardRoundTrips)
{
    // The probe write also tests whether the clipboard can be opened at all; when it cannot, the
    // test is skipped rather than failed.
    if (!CClipboard::setText(u"probe", 5))
        GTEST_SKIP() << "the clipboard cannot be opened";
    struct Case {
        CDualString text;
        std::u16string expected;
    };
    const Case cases[] = {
        {"caf\xE9[BR]line two", u"caf\u00E9[BR]line two"},
        {u"\u20AC 5 and a text long enough to live on the heap", u"\u20AC 5 and a text long enough to live on the heap"},
        {"", u""},
    };
    // The block count is taken after the cases are built, so their heap strings are not counted;
    // an equal count after the loop shows that setting and getting text leave no allocator block
    // behind.
    const std::int64_t blocksBefore = totalBlocksInUse();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expected.begin(), c.expected.end()));
        clipboardSetText(c.text);
        CDualString out("stale");
        clipboardGetText(out);
        EXPECT_TRUE(out.isWide());
        EXPECT_EQ(unitsOf(out), c.expected);
    }
    EXPECT_EQ(totalBlocksInUse(), blocksBefore);
}

TEST(CSystemTest, ProcessorReportsSse2)
{
    // Every x86-64 processor has SSE2.
    EXPECT_TRUE(CCpu::hasSse2());
}
