// The built DLL's editor seen as a Windows host sees it: the test host's
// editor command (its own top-level window, effEditGetRect, effEditOpen,
// effEditIdle with the thread's message loop) run on Miravel.dll in a process
// of its own (under wine on the test script's display). The editor opens,
// draws, takes a click on Settings and closes with a clean log: nothing on
// standard error, where the host puts the text of any error window the
// plug-in shows. The picture has the editor's size and is not blank.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <windows.h>

#include "CPngFile.h"
#include "Support/TestFiles.h"
#include "Support/TestStoreFolders.h"

#ifndef DRL_TESTHOST_PATH
#define DRL_TESTHOST_PATH ""
#endif
#ifndef DRL_PLUGIN_PATH
#define DRL_PLUGIN_PATH ""
#endif

namespace drl {
namespace {

// The plug-in starts from empty settings (its stored scale among them).
DRL_TEST_STORE_FOLDERS();

std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the command line with standard output and error in files; answers
// its exit code, or -1 when it did not start or end within a minute.
int runProcess(const std::wstring& commandLine, const std::filesystem::path& out, const std::filesystem::path& err)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outFile = CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE errFile = CreateFileW(err.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outFile;
    startup.hStdError = errFile;
    PROCESS_INFORMATION process{};
    std::wstring line = commandLine;
    const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                        &process) != FALSE;
    DWORD code = static_cast<DWORD>(-1);
    if (started) {
        if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
        } else {
            GetExitCodeProcess(process.hProcess, &code);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(outFile);
    CloseHandle(errFile);
    return started ? static_cast<int>(code) : -1;
}

std::wstring quoted(const std::filesystem::path& path)
{
    return L"\"" + path.wstring() + L"\"";
}

// The main window's Settings button (446,31, 58 x 24 at scale 1.0): a click
// on its middle opens the settings window above the editor.
TEST(TestHostEditorWin32, MiravelOpensDrawsTakesAClickAndClosesWithACleanLog)
{
    test::TempFolder folder;
    const std::filesystem::path shot = folder.path() / "miravel.png";
    const std::filesystem::path out = folder.path() / "out.txt";
    const std::filesystem::path err = folder.path() / "err.txt";
    const std::wstring command = quoted(DRL_TESTHOST_PATH) + L" editor " + quoted(DRL_PLUGIN_PATH) + L" -o " +
                                 quoted(shot) + L" --click 475,43 --ms 300";
    ASSERT_EQ(runProcess(command, out, err), 0) << readText(err);
    EXPECT_EQ(readText(err), "");
    const std::string printed = readText(out);
    EXPECT_NE(printed.find("param 10 OutGain "), std::string::npos) << printed;
    EXPECT_NE(printed.find("program 0 "), std::string::npos) << printed;
    EXPECT_NE(printed.find("Editor 510 x 215 written to "), std::string::npos) << printed;

    CInlineArray<std::uint8_t, 1> rgb;
    int width = 0;
    int height = 0;
    CDualString path;
    path.assignUtf8(reinterpret_cast<const char*>(shot.u8string().c_str()));
    CErrorList* errors = readPngFile(path, rgb, width, height);
    ASSERT_EQ(errors, nullptr);
    EXPECT_EQ(width, 510);
    EXPECT_EQ(height, 215);
    // A drawn editor has its panels, knobs and texts: many colours.
    std::set<std::uint32_t> colours;
    for (int i = 0; i + 2 < rgb.count(); i += 3)
        colours.insert(std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
    EXPECT_GT(colours.size(), 50u);
}

} // namespace
} // namespace drl
