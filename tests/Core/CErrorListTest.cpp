/*
 * Tests how addError builds a list of message and location entries, how errorsToText joins them,
 * and how logging and showErrorWindow write them out. The fixture replaces the presenter with a
 * hook that records shown texts. It also resets the shared logging globals logFilePath,
 * logFileFresh and showErrors after each test. Logging happens only while logFilePath is set, so
 * tests that read the log call logToFile first. errorsToText and showErrorWindow take the list and
 * are expected to delete it; the other tests delete theirs.
 */
#include "Core/CErrorList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Core/Log.h"
#include "Platform/CErrorPresenter.h"
#include "Support/DisplayRequired.h"
#include "Support/TestFiles.h"
#include "Support/TestStrings.h"
#include "Support/TestSupport.h"

using namespace drl;

namespace {

using test::readText;
using test::unitsOf;

// Widens an ASCII expectation one unit at a time.
std::u16string u16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::vector<std::u16string> entriesOf(const CErrorList* list)
{
    std::vector<std::u16string> entries;
    for (int i = 0; i < list->count(); ++i)
        entries.push_back(unitsOf(list->entry(i)));
    return entries;
}

// What the presenter was handed while the capturing hook was set.
std::vector<std::u16string> shownTexts;

// Records each shown text; SetUp clears the record.
void captureShown(const char16_t* text, std::size_t length)
{
    shownTexts.emplace_back(text, length);
}

// Restores the process-wide logging state and allocator balance after each test.
class ErrorListTest : public test::BlockCountTest {
protected:
    void SetUp() override
    {
        shownTexts.clear();
        CErrorPresenter::setHook(captureShown);
        // One log file per test name, removed before and after the test so no test reads another's
        // output.
        logFile = std::filesystem::temp_directory_path() /
                  ("miravel-log-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".txt");
        std::filesystem::remove(logFile);
        // A long path moves logFilePath to a heap block that it keeps when emptied.
        logToFile();
        logFilePath.assign(emptyString);
        // The base starts counting only after the path block exists, so the block that logFilePath
        // keeps is not reported.
        BlockCountTest::SetUp();
    }

    void TearDown() override
    {
        // Emptying keeps the block, so the count at TearDown matches the one taken at SetUp.
        logFilePath.assign(emptyString);
        logFileFresh = true;
        showErrors = true;
        CErrorPresenter::setHook(nullptr);
        std::filesystem::remove(logFile);
        BlockCountTest::TearDown();
    }

    void logToFile() { logFilePath.assign(logFile.string().c_str()); }

    std::filesystem::path logFile;
};

const CDualString source("Sources/Core/CSample.cpp");

} // namespace

TEST_F(ErrorListTest, AddErrorFormatsMessagesAndLocationLines)
{
    struct Case {
        const char* message;
        const char* context;
        int line;
        std::vector<std::string> entries;
    };
    // Each list holds the message entry, then the location. A message starting with "@drlstr_"
    // loses everything up to its first blank, and with no blank it stays whole. An empty message
    // adds only the location, "path( line )", plus " // context" when a context is given. Only
    // five arguments are passed, so %6 to %9 insert nothing.
    const Case cases[] = {
        {"", "", 12, {"Sources/Core/CSample.cpp( 12 )"}},
        {"@drlstr_CSample_run_Bad Value %1 of %2.", "", 7, {"Value a of b.", "Sources/Core/CSample.cpp( 7 )"}},
        {"@drlstr_CSample_run_Bad Value %1 of %2.", "plugin.modMain", 7,
         {"Value a of b.", "Sources/Core/CSample.cpp( 7 ) // plugin.modMain"}},
        {"@drlstr_CSample_run_Empty ", "", 1, {"", "Sources/Core/CSample.cpp( 1 )"}},
        {"@drlstr_CSample_NoBlank", "", 1, {"@drlstr_CSample_NoBlank", "Sources/Core/CSample.cpp( 1 )"}},
        {"Plain %1 text", "", 1, {"Plain a text", "Sources/Core/CSample.cpp( 1 )"}},
        {"@drlstr_CSample_run All %1%2%3%4%5 none %6%7%8%9.", "", 2,
         {"All abcde none .", "Sources/Core/CSample.cpp( 2 )"}},
        {"", "", -40, {"Sources/Core/CSample.cpp( -40 )"}},
        {"", "", 1000000, {"Sources/Core/CSample.cpp( 1000000 )"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // nullptr starts a new list.
        CErrorList* list = addError(nullptr, source, c.line, c.context, c.message, "a", "b", "c", "d", "e");
        ASSERT_NE(list, nullptr);
        std::vector<std::u16string> expected;
        for (const std::string& entry : c.entries)
            expected.push_back(u16(entry));
        EXPECT_EQ(entriesOf(list), expected);
        delete list;
    }
}

TEST_F(ErrorListTest, AddErrorDefaultsMissingArgumentsToEmptyText)
{
    // DRL_HERE supplies this file and line; format arguments that are not passed insert empty
    // text.
    CErrorList* list = addError(nullptr, DRL_HERE, emptyString, "@drlstr_CSample_run [%1|%2]");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(unitsOf(list->entry(0)), u"[|]");
    // The build records source paths below the source root.
    EXPECT_EQ(unitsOf(list->entry(1)).rfind(u"tests/Core/CErrorListTest.cpp( ", 0), 0u);
    delete list;
}

TEST_F(ErrorListTest, WidePiecesMakeWideEntries)
{
    const CDualString wideContext(u"ui.knob\u20AC");
    CErrorList* list = addError(nullptr, source, 3, wideContext, "@drlstr_CSample_run Name %1.", CDualString(u"\u00E9t\u00E9"));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(unitsOf(list->entry(0)), u"Name \u00E9t\u00E9.");
    // A wide context makes the location entry wide.
    EXPECT_TRUE(list->entry(1).isWide());
    EXPECT_EQ(unitsOf(list->entry(1)), u"Sources/Core/CSample.cpp( 3 ) // ui.knob\u20AC");
    delete list;
}

TEST_F(ErrorListTest, CallersAppendToTheSameListInnermostFirst)
{
    CErrorList* list = addError(nullptr, source, 10, emptyString, "@drlstr_CSample_open_Failed Open failed %1.", "5");
    // Passing an existing list appends to it and returns it unchanged. An empty message adds only
    // the location, and paths keep their own separators.
    CErrorList* again = addError(list, "Sources/Core/CCaller.cpp", 20, "shared.doc", emptyString);
    EXPECT_EQ(again, list);
    again = addError(list, "Sources\\Core\\COuter.cpp", 30, emptyString, emptyString);
    EXPECT_EQ(again, list);
    const std::vector<std::u16string> expected = {
        u"Open failed 5.", u"Sources/Core/CSample.cpp( 10 )", u"Sources/Core/CCaller.cpp( 20 ) // shared.doc",
        u"Sources\\Core\\COuter.cpp( 30 )"};
    EXPECT_EQ(entriesOf(list), expected);
    delete list;
}

TEST_F(ErrorListTest, ErrorsToTextTakesFirstOrAllEntriesAndDeletesTheList)
{
    auto makeList = [] {
        CErrorList* list = addError(nullptr, source, 1, emptyString, "@drlstr_CSample_a First.");
        return addError(list, source, 2, emptyString, emptyString);
    };
    CDualString out("stale");
    // false gives only the first entry and true gives all of them; each entry ends with CR LF, and
    // out's old text is replaced.
    EXPECT_TRUE(errorsToText(makeList(), out, false));
    EXPECT_EQ(unitsOf(out), u"First.\r\n");
    EXPECT_TRUE(errorsToText(makeList(), out, true));
    EXPECT_EQ(unitsOf(out), u"First.\r\nSources/Core/CSample.cpp( 1 )\r\nSources/Core/CSample.cpp( 2 )\r\n");
    // A null list fails and still leaves out empty.
    EXPECT_FALSE(errorsToText(nullptr, out, true));
    EXPECT_TRUE(out.isEmpty());
}

TEST_F(ErrorListTest, NothingIsLoggedWithoutALogPath)
{
    CErrorList* list = addError(nullptr, source, 1, emptyString, "@drlstr_CSample_a First.");
    logMessage("ctx", "Initializing application...");
    logLine("line");
    logErrors(list);
    delete list;
    // No file was touched: the first real write would still delete an old file.
    EXPECT_TRUE(logFileFresh);
    EXPECT_FALSE(std::filesystem::exists(logFile));
}

TEST_F(ErrorListTest, LogWritesCrLfLinesAndReplacesTheOldFile)
{
    // The first write replaces this earlier file.
    std::ofstream(logFile) << "old content\n";
    logToFile();
    logMessage(emptyString, "Initializing application...");
    // logMessage takes a printf-style format, and a non-empty context is added as " // context".
    logMessage("plugin.modMain", "Creating CObject \"%s\" (tag \"%s\") %d", "gain", "audio:param", 42);
    CErrorList* list = addError(nullptr, source, 5, CDualString(u"wide\u0141"), "@drlstr_CSample_a Entry %1.", "x");
    logErrors(list);
    EXPECT_EQ(list->count(), 2);
    delete list;
    // Wide units are written as their low byte, so U+0141 becomes 0x41 and U+00E9 becomes 0xE9.
    logLine(CDualString(u"\u0141\u00E9"));
    EXPECT_FALSE(logFileFresh);
    EXPECT_EQ(readText(logFile), "Initializing application...\r\n"
                                 "Creating CObject \"gain\" (tag \"audio:param\") 42 // plugin.modMain\r\n"
                                 "Entry x.\r\n"
                                 "Sources/Core/CSample.cpp( 5 ) // wide\x41\r\n"
                                 "\x41\xE9\r\n");
}

TEST_F(ErrorListTest, LongLogLinesAreCutShort)
{
    logToFile();
    const std::string longText(3000, 'x');
    logMessage(emptyString, "%s", longText.c_str());
    logMessage(std::string(3000, 'c').c_str(), "%s", longText.c_str());
    CErrorList* list = addError(nullptr, source, 1, emptyString, longText.c_str());
    logErrors(list);
    delete list;
    std::istringstream lines(readText(logFile));
    std::string line;
    std::vector<std::size_t> lengths;
    // getline drops the LF, leaving the CR at the end of each line.
    while (std::getline(lines, line))
        lengths.push_back(line.size() - 1); // without the carriage return
    // A message alone is cut to logLineLimit, message and context together to logCombinedLimit,
    // and the long error message to logLineLimit. The location line is short enough to stay whole.
    const std::vector<std::size_t> expected = {logLineLimit, logCombinedLimit, logLineLimit,
                                               std::string("Sources/Core/CSample.cpp( 1 )").size()};
    EXPECT_EQ(lengths, expected);
}

TEST_F(ErrorListTest, ConcurrentLoggersWriteWholeLines)
{
    logToFile();
    constexpr int linesPerThread = 200;
    // Each thread writes 200 lines of one letter, 10 to 59 letters long.
    auto writer = [](char letter) {
        for (int i = 0; i < linesPerThread; ++i)
            logMessage(emptyString, "%s", std::string(10 + i % 50, letter).c_str());
    };
    std::thread first(writer, 'a');
    std::thread second(writer, 'b');
    first.join();
    second.join();
    std::istringstream lines(readText(logFile));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        ASSERT_GE(line.size(), 11u);
        EXPECT_EQ(line.back(), '\r');
        // Each line must be a single letter repeated, then the CR, so no line mixes the two
        // writers; 10 letters plus the CR give the minimum of 11.
        EXPECT_EQ(line.find_first_not_of(line[0]), line.size() - 1) << line;
    }
    EXPECT_EQ(count, 2 * linesPerThread);
}

TEST_F(ErrorListTest, ShowErrorWindowShowsLogsAndDeletesTheList)
{
    logToFile();
    CErrorList* list = addError(nullptr, source, 9, emptyString, "@drlstr_AppInit_NoSSE2 SSE2 is required.");
    showErrorWindow(list);
    // A null list shows a placeholder and adds nothing to the log.
    showErrorWindow(nullptr);
    const std::vector<std::u16string> expected = {u"SSE2 is required.\r\nSources/Core/CSample.cpp( 9 )\r\n",
                                                  u"<no details>"};
    EXPECT_EQ(shownTexts, expected);
    EXPECT_EQ(readText(logFile), "SSE2 is required.\r\nSources/Core/CSample.cpp( 9 )\r\n");
}

TEST_F(ErrorListTest, ShowErrorWindowOnlyLogsWhenShowingIsOff)
{
    logToFile();
    // With showing off the hook sees nothing, but the list is still logged, and the block count
    // shows that it was still deleted.
    showErrors = false;
    showErrorWindow(addError(nullptr, source, 4, emptyString, emptyString));
    showErrorWindow(nullptr);
    EXPECT_TRUE(shownTexts.empty());
    EXPECT_EQ(readText(logFile), "Sources/Core/CSample.cpp( 4 )\r\n");
}

#ifdef _WIN32
// The real window: it shows the details and stays up until it is closed.
TEST_F(ErrorListTest, ErrorWindowShowsTheDetailsUntilClosed)
{
    // Removes the capturing hook so that the real window is used.
    CErrorPresenter::setHook(nullptr);
    std::atomic<bool> returned{false};
    std::u16string details;
    // Polls every 20 ms for up to 20 seconds, closing the window and reading its text. The
    // returned flag ends the polling once showErrorWindow comes back without having shown a
    // window.
    std::thread closer([&] {
        char16_t text[256] = {};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!returned && std::chrono::steady_clock::now() < deadline) {
            if (CErrorPresenter::closeOpenWindow(text, 256)) {
                details = text;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    showErrorWindow(nullptr);
    returned = true;
    closer.join();
    // No text means no window could be shown, so the test is skipped rather than failed.
    if (details.empty())
        DRL_SKIP_WITHOUT_DISPLAY("no window could be shown (no display)");
    EXPECT_EQ(details, u"<no details>");
}
#else
// Without windows the details go to standard error as UTF-8.
TEST_F(ErrorListTest, ErrorWindowShowsTheDetailsOnStandardError)
{
    CErrorPresenter::setHook(nullptr);
    ::testing::internal::CaptureStderr();
    showErrorWindow(addError(nullptr, source, 3, CDualString(u"ui.\u00E9\u20AC"), emptyString));
    // A fixed title line comes first, then the details as UTF-8, so U+00E9 and U+20AC appear in
    // their multi-byte forms.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Tarvelo Application Message\nSources/Core/CSample.cpp( 3 ) // ui.\xC3\xA9\xE2\x82\xAC\r\n");
}
#endif
