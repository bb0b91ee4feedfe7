// The built DLL's editor seen as a Windows host sees it: the test host's
// editor command (its own top-level window, effEditGetRect, effEditOpen,
// effEditIdle with the thread's message loop) run on Miravel.dll in a process
// of its own (under wine on the test script's display). The editor opens,
// draws, takes a click on Settings, which opens the settings window (the
// picture of the whole screen shows it), and closes with a clean log: nothing
// on standard error, where the host puts the text of any error window the
// plug-in shows. That window is modal: one shown at any time of the run,
// the end included, holds the run until the host has written and closed it.
// A file dialog open when the run's time is up is cancelled: the run ends.
// A close of the host's window ends the steps, and the run succeeds; so does
// its X window destroyed by another client of the display.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Runs the command line with standard output and error in files, and
// meanwhile (once it started) calls meanwhile when given; answers its exit
// code, or -1 when it did not start or end within a minute.
int runProcess(const std::wstring& commandLine, const std::filesystem::path& out, const std::filesystem::path& err,
               const std::function<void()>& meanwhile = {})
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
        if (meanwhile)
            meanwhile();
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

// The colours of a rectangle of the picture, right and bottom exclusive.
std::size_t coloursIn(const CInlineArray<std::uint8_t, 1>& rgb, int width, int left, int top, int right, int bottom)
{
    std::set<std::uint32_t> colours;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const std::uint8_t* p = rgb.data() + (y * width + x) * 3;
            colours.insert(std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
        }
    return colours.size();
}

// The editor (510 x 215) at the screen's top-left corner; a click on the
// middle of its Settings button (446,31, 58 x 24) opens the settings window,
// 380 x 330 and centred on the editor, so that it reaches below it.
TEST(TestHostEditorWin32, MiravelOpensDrawsOpensSettingsOnAClickAndClosesWithACleanLog)
{
    test::TempFolder folder;
    const std::filesystem::path shot = folder.path() / "miravel.png";
    const std::filesystem::path out = folder.path() / "out.txt";
    const std::filesystem::path err = folder.path() / "err.txt";
    const std::wstring command = quoted(DRL_TESTHOST_PATH) + L" editor " + quoted(DRL_PLUGIN_PATH) + L" -o " +
                                 quoted(shot) + L" --click 475,43 --ms 300 --screen";
    ASSERT_EQ(runProcess(command, out, err), 0) << readText(err);
    EXPECT_EQ(readText(err), "");
    const std::string printed = readText(out);
    EXPECT_NE(printed.find("param 10 OutGain "), std::string::npos) << printed;
    EXPECT_NE(printed.find("program 0 "), std::string::npos) << printed;

    CInlineArray<std::uint8_t, 1> rgb;
    int width = 0;
    int height = 0;
    CDualString path;
    path.assignUtf8(reinterpret_cast<const char*>(shot.u8string().c_str()));
    CErrorList* errors = readPngFile(path, rgb, width, height);
    ASSERT_EQ(errors, nullptr);
    ASSERT_GE(width, 510);
    ASSERT_GE(height, 330);
    // A drawn editor has its panels, knobs and texts: many colours. Below it
    // the bare screen has one colour, the settings window many.
    EXPECT_GT(coloursIn(rgb, width, 0, 0, 510, 215), 50u);
    EXPECT_GT(coloursIn(rgb, width, 65, 225, 445, 320), 20u);
}

// A click on Presets (33,43) opens the preset manager over the editor; a
// rested click on its bank Save button (179,308) opens the save dialog,
// which runs modal in the host's thread. The run's time is up while the
// dialog is open: the host cancels it and the run ends, with no error window
// (wine's own notes about the drives the dialog lists may reach standard
// error).
TEST(TestHostEditorWin32, ARunWhoseTimeIsUpWhileAFileDialogIsOpenEnds)
{
    test::TempFolder folder;
    const std::filesystem::path shot = folder.path() / "dialog.png";
    const std::filesystem::path out = folder.path() / "out.txt";
    const std::filesystem::path err = folder.path() / "err.txt";
    const std::wstring command = quoted(DRL_TESTHOST_PATH) + L" editor " + quoted(DRL_PLUGIN_PATH) + L" -o " +
                                 quoted(shot) +
                                 L" --click 33,43 --step \"wait 1500\" --step \"move 179,308\" --step \"wait 500\""
                                 L" --step click --ms 300";
    ASSERT_EQ(runProcess(command, out, err), 0) << readText(err);
    EXPECT_EQ(readText(err).find("Tarvelo Application Message"), std::string::npos) << readText(err);
    EXPECT_NE(readText(out).find("Editor 510 x 215 written to "), std::string::npos) << readText(out);
}

// wine's note of the X window that shows a top-level window on the display.
const wchar_t x11WindowProperty[] = L"__wine_x11_whole_window";

// Destroys the X window of a window as another client of the X display does
// (xdotool windowclose, a Unix program that wine starts without a process
// to wait for): true once wine noted it gone.
bool destroyX11Window(HWND window)
{
    const auto x11Window = reinterpret_cast<std::uintptr_t>(GetPropW(window, x11WindowProperty));
    if (x11Window == 0)
        return false;
    const wchar_t program[] = L"Z:\\usr\\bin\\xdotool";
    std::wstring line = std::wstring(program) + L" windowclose " + std::to_wstring(x11Window);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    if (process.hThread)
        CloseHandle(process.hThread);
    if (process.hProcess)
        CloseHandle(process.hProcess);
    for (int tries = 0; tries < 250 && GetPropW(window, x11WindowProperty) != nullptr; ++tries)
        Sleep(20);
    return GetPropW(window, x11WindowProperty) == nullptr;
}

// The host's window closed while a wait step plays, as Alt+F4 or a close box
// does (WM_CLOSE), or its X window destroyed by another client of the
// display (which wine notes, keeping the window off the screen): the steps
// after it are not played (the click on Settings), the values are printed
// and the run succeeds; the picture is taken of the closed window, none of
// the destroyed one.
TEST(TestHostEditorWin32, ClosingTheWindowDuringAStepEndsTheSteps)
{
    const struct {
        const char* name;
        bool isDestroyed;
        const char* pictureLine;
    } closes[] = {
        {"WM_CLOSE", false, "\nEditor 510 x 215 written to "},
        {"X window destroyed", true, "\nNo picture written: another program destroyed the window"},
    };
    for (const auto& c : closes) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const std::filesystem::path shot = folder.path() / "closed.png";
        const std::filesystem::path out = folder.path() / "out.txt";
        const std::filesystem::path err = folder.path() / "err.txt";
        const std::wstring command = quoted(DRL_TESTHOST_PATH) + L" editor " + quoted(DRL_PLUGIN_PATH) + L" -o " +
                                     quoted(shot) + L" --step \"wait 20000\" --click 475,43";
        // The host's window may take a while to come under wine on a busy
        // machine: it is looked for during most of the wait step.
        bool isClosed = false;
        const auto close = [&isClosed, &c] {
            HWND window = nullptr;
            for (int tries = 0; tries < 750 && window == nullptr; ++tries) {
                Sleep(20);
                window = FindWindowW(L"Miravel Test Host Window", nullptr);
            }
            // Into the wait step: the editor opens and settles first.
            Sleep(1500);
            if (window != nullptr)
                isClosed = c.isDestroyed ? destroyX11Window(window) : PostMessageW(window, WM_CLOSE, 0, 0) != 0;
        };
        ASSERT_EQ(runProcess(command, out, err, close), 0) << readText(err);
        ASSERT_TRUE(isClosed) << "the host's window was not found or not closed";
        const std::string printed = readText(out);
        for (const char* line : {"param 10 OutGain ", "\nprogram 0 ", "\nWindow closed: ", c.pictureLine})
            EXPECT_NE(printed.find(line), std::string::npos) << line << " in:\n" << printed;
        EXPECT_EQ(std::filesystem::exists(shot), !c.isDestroyed);
    }
}

} // namespace
} // namespace drl
