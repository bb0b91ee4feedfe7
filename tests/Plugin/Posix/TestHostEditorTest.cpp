// The test host's editor command on the test plug-in's small editor, on a
// real display (Xvfb in the test script): the screenshot has the editor's
// size and its pixels, parameter values, clicks and steps reach the editor
// (the printed parameters show what the wheel did), a stored "ui-scale"
// reaches the plug-in, and a refused open or a malformed step is reported.
// Skipped without DISPLAY. The command line's usage, help and refusals need
// no display.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "Support/DisplayRequired.h"
#include "Support/PngPicture.h"
#include "Support/TestFiles.h"

#ifndef DRL_TESTHOST_PATH
#define DRL_TESTHOST_PATH ""
#endif
#ifndef DRL_TEST_PLUGIN_PATH
#define DRL_TEST_PLUGIN_PATH ""
#endif

namespace drl {
namespace {

using test::Picture;
using test::readPng;

constexpr std::uint32_t field = 0x203040;
constexpr std::uint32_t bar = 0x40c060;
constexpr std::uint32_t marker = 0xe03030;

struct Probe {
    int x, y;
    std::uint32_t colour;
};

struct ShotCase {
    const char* name;
    const char* args;
    int width, height;
    std::vector<Probe> probes;
};

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class TestHostEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            DRL_SKIP_WITHOUT_DISPLAY("no DISPLAY");
        // Settings the plug-in reads come from a disposable folder, and the
        // command's own temporary folders go below the test's.
        for (Saved& saved : savedVariables) {
            const char* value = std::getenv(saved.name);
            saved.isSet = value != nullptr;
            saved.value = value != nullptr ? value : "";
        }
        setenv("XDG_CONFIG_HOME", (folder.path() / "user").c_str(), 1);
        std::filesystem::create_directories(folder.path() / "tmp");
        setenv("TMPDIR", (folder.path() / "tmp").c_str(), 1);
    }
    // The next test's folder is made below the process's own temporary folder,
    // not below this test's, which goes with it.
    void TearDown() override
    {
        for (const Saved& saved : savedVariables) {
            if (saved.isSet)
                setenv(saved.name, saved.value.c_str(), 1);
            else
                unsetenv(saved.name);
        }
    }

    // Runs the command; its standard output goes to printed, its standard
    // error to errors.
    int run(const std::string& args)
    {
        const std::string command = std::string("\"") + DRL_TESTHOST_PATH + "\" editor \"" + DRL_TEST_PLUGIN_PATH +
                                    "\" " + args + " > \"" + (folder.path() / "printed.txt").string() + "\" 2> \"" +
                                    (folder.path() / "errors.txt").string() + "\"";
        const int status = std::system(command.c_str());
        printed = readFile(folder.path() / "printed.txt");
        errors = readFile(folder.path() / "errors.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    struct Saved {
        const char* name;
        bool isSet = false;
        std::string value;
    };
    Saved savedVariables[2] = {{"XDG_CONFIG_HOME", false, {}}, {"TMPDIR", false, {}}};
    test::TempFolder folder;
    std::string printed;
    std::string errors;
};

TEST_F(TestHostEditor, ScreenshotsShowTheEditorWithItsSettingsAndClicks)
{
    const ShotCase cases[] = {
        {"defaults", "", 200, 100, {{10, 10, bar}, {90, 10, bar}, {110, 10, field}, {100, 60, field}, {199, 99, field}}},
        {"gain", "Gain=0.25", 200, 100, {{40, 10, bar}, {60, 10, field}}},
        {"click", "--click 150,60 --ms 100", 200, 100,
         {{150, 60, marker}, {146, 56, marker}, {154, 64, marker}, {150, 66, field}, {140, 60, field}}},
        {"last click", "--click 20,80 --click 100,50", 200, 100, {{100, 50, marker}, {20, 80, field}}},
        {"scale", "--scale 1.5", 300, 150, {{10, 10, bar}, {140, 10, bar}, {160, 10, field}, {299, 149, field}}},
    };
    for (const ShotCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path shot = folder.path() / "shot.png";
        std::filesystem::remove(shot);
        ASSERT_EQ(run("-o \"" + shot.string() + "\" " + c.args), 0) << errors;
        Picture picture;
        ASSERT_TRUE(readPng(shot, picture));
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        for (const Probe& p : c.probes)
            EXPECT_EQ(picture.at(p.x, p.y), p.colour) << p.x << "," << p.y;
    }
    // The scale went to a temporary settings folder, which went with the run.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "user" / "Tarvelo" / "Audio Plug-Ins" / "Miravel" / "ui-scale"));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "tmp"));
}

// Steps play with the host idling in between: the wheel's notches one by one
// (the printed gain counts them, up and down, stopped at 0), the marker where
// the button went down, not where it came up.
TEST_F(TestHostEditor, StepsPlayInOrderAndThePrintedValuesShowWhatTheyDid)
{
    const struct {
        const char* name;
        const char* args;
        const char* gainLine;
        std::vector<Probe> probes;
    } cases[] = {
        {"move, rest, click, wheel up", "--step \"move 150,60\" --step \"wait 300\" --step click --step \"wheel 3\"",
         "param 0 Gain 0.875000 1.750 x\n", {{150, 60, marker}, {170, 10, bar}, {180, 10, field}}},
        {"press here, release there, wheel down",
         "--step \"move 20,80\" --step press --step \"wait 150\" --step \"move 100,50\" --step release "
         "--step \"wheel -2\"",
         "param 0 Gain 0.250000 0.500 x\n", {{20, 80, marker}, {100, 50, field}, {40, 10, bar}, {60, 10, field}}},
        {"click and steps in their order, the wheel stops at 0",
         "--click 30,70 --step \"wheel -9\" --step \"move 120,40\" --step \"wait 50\" --step click",
         "param 0 Gain 0.000000 0.000 x\n", {{120, 40, marker}, {30, 70, field}, {2, 10, field}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path shot = folder.path() / "steps.png";
        std::filesystem::remove(shot);
        ASSERT_EQ(run("-o \"" + shot.string() + "\" " + c.args), 0) << errors;
        EXPECT_EQ(errors, "");
        EXPECT_EQ(printed, std::string(c.gainLine) + "param 1 Right 1.000000 2.000 x\nprogram 0 Unity\nEditor 200 x 100 written to " +
                               shot.string() + "\n");
        Picture picture;
        ASSERT_TRUE(readPng(shot, picture));
        for (const Probe& p : c.probes)
            EXPECT_EQ(picture.at(p.x, p.y), p.colour) << p.x << "," << p.y;
    }
}

TEST_F(TestHostEditor, FailuresAreReportedWithoutAPicture)
{
    const std::filesystem::path shot = folder.path() / "refused.png";
    EXPECT_EQ(run("-o \"" + shot.string() + "\" Right=0"), 1);
    EXPECT_NE(errors.find("effEditOpen failed"), std::string::npos) << errors;
    EXPECT_EQ(run("-o \"" + shot.string() + "\" Volume=0.5"), 1);
    EXPECT_NE(errors.find("no parameter Volume"), std::string::npos) << errors;
    EXPECT_EQ(run("-o \"" + shot.string() + "\" --click 5"), 2);
    // A malformed step is a usage error that says what is wrong with it.
    const struct {
        const char* step;
        const char* problem;
    } steps[] = {
        {"jump", "unknown step"},          {"move 5", "move takes X,Y"},     {"move -1,2", "move takes X,Y"},
        {"click now", "takes no value"},   {"wait", "needs a value"},        {"wait -5", "wait takes milliseconds"},
        {"wait 1s", "wait takes"},         {"wheel 0", "not 0"},             {"wheel 101", "wheel takes notches"},
        {"key Nope", "key takes a key name"}, {"type ", "printable ASCII"},  {"type caf\xc3\xa9", "printable ASCII"},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(run("-o \"" + shot.string() + "\" --click 5,5 --step \"" + step.step + "\""), 2) << step.step;
        EXPECT_NE(errors.find(std::string("malformed step \"") + step.step + "\": "), std::string::npos) << errors;
        EXPECT_NE(errors.find(step.problem), std::string::npos) << errors;
        EXPECT_EQ(printed, "") << step.step;
    }
    EXPECT_FALSE(std::filesystem::exists(shot));
}

// Runs the test host with args; its standard output and error go to the
// strings. Answers the exit code.
int runTestHost(const test::TempFolder& folder, const std::string& args, std::string& printed, std::string& errors)
{
    const std::filesystem::path out = folder.path() / "out.txt", err = folder.path() / "err.txt";
    const int status = std::system(
        (std::string("\"") + DRL_TESTHOST_PATH + "\" " + args + " > \"" + out.string() + "\" 2> \"" + err.string() + "\"")
            .c_str());
    printed = readFile(out);
    errors = readFile(err);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// --help and -h print the usage on standard output and succeed; a command
// line without a command is a usage error, told on standard error.
TEST(TestHostCommandLine, HelpPrintsTheUsageAndSucceeds)
{
    test::TempFolder folder;
    const struct {
        const char* args;
        int status;
        bool isOnOutput;
    } cases[] = {{"--help", 0, true}, {"-h", 0, true}, {"", 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string printed, errors;
        EXPECT_EQ(runTestHost(folder, c.args, printed, errors), c.status);
        const std::string& usage = c.isOnOutput ? printed : errors;
        EXPECT_EQ(usage.rfind("usage: drl-testhost [check|scan] <plug-in library>\n", 0), 0u) << usage;
        EXPECT_NE(usage.find("drl-testhost editor <plug-in library>"), std::string::npos) << usage;
        EXPECT_EQ(c.isOnOutput ? errors : printed, "");
    }
}

// A command line the host cannot run is refused before anything loads: one
// line saying what is wrong, then the usage (exit code 2), never an attempt
// to load a command's name or an option as a plug-in.
TEST(TestHostCommandLine, MalformedCommandLinesSayWhatIsWrong)
{
    test::TempFolder folder;
    const std::string plugin = std::string("\"") + DRL_TEST_PLUGIN_PATH + "\"";
    const std::string render = "render " + plugin + " -o out.wav ";
    const std::string editor = "editor " + plugin + " -o shot.png ";
    const struct {
        std::string args;
        const char* line;
    } cases[] = {
        {"--bogus", "unknown option \"--bogus\""},
        {"editor", "editor needs a plug-in library"},
        {"render", "render needs a plug-in library"},
        {"scan -o x", "scan needs a plug-in library"},
        {"check " + plugin + " extra", "check takes one plug-in library and nothing else"},
        {"render " + plugin, "render needs -o out.wav"},
        {render + "-p abc", "-p takes a program number, 0 or more, not \"abc\""},
        {render + "-p -1", "-p takes a program number"},
        {render + "-b 0", "-b takes a block size in frames, 1 to 1048576, not \"0\""},
        {render + "-b 64k", "-b takes a block size"},
        {render + "-b", "-b needs a value"},
        {render + "Gain=2", "\"Gain=2\" is no parameter setting"},
        {render + "--frames 5", "unknown option \"--frames\""},
        {"editor " + plugin, "editor needs -o shot.png"},
        {editor + "--ms abc", "--ms takes milliseconds, 0 to 600000, not \"abc\""},
        {editor + "--ms 600001", "--ms takes milliseconds"},
        {editor + "--scale abc", "--scale takes an interface size from 0.5 to 4 (1.25 for 125 %), not \"abc\""},
        {editor + "--scale 125", "--scale takes an interface size"},
        {editor + "--scale", "--scale needs a value"},
        {editor + "--click 5", "--click takes X,Y"},
        {editor + "--move Gain", "--move takes name=value"},
        {"compare a.wav b.wav abc", "compare takes a tolerance of 0 or more, not \"abc\""},
        {"compare a.wav b.wav -1", "compare takes a tolerance"},
        {"compare a.wav b.wav", "compare takes a.wav b.wav TOLERANCE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string printed, errors;
        EXPECT_EQ(runTestHost(folder, c.args, printed, errors), 2);
        EXPECT_EQ(errors.rfind(std::string("drl-testhost: ") + c.line, 0), 0u) << errors;
        EXPECT_NE(errors.find("\nusage: drl-testhost "), std::string::npos) << errors;
        EXPECT_EQ(printed, "");
    }
}

// A command that fails says why in one line, the reason alone: no location
// lines of the source under it (exit code 1).
TEST(TestHostCommandLine, FailedCommandsSayTheReasonAlone)
{
    test::TempFolder folder;
    const std::string plugin = std::string("\"") + DRL_TEST_PLUGIN_PATH + "\"";
    const std::string render = "render " + plugin + " -o \"" + (folder.path() / "out.wav").string() + "\" ";
    const std::string missing = (folder.path() / "missing.wav").string();
    const struct {
        std::string args;
        std::string reason;
    } cases[] = {
        {render + "-p 999", "The plug-in has no program 999."},
        {render + "Nope=1", "The plug-in has no parameter Nope."},
        {render + "-i \"" + missing + "\"", ""},
        {"render /no/such/plugin.so -o out.wav", "Cannot load /no/such/plugin.so."},
        {"scan /no/such/plugin.so", "Cannot load /no/such/plugin.so."},
        {"check /no/such/plugin.so", "Cannot load /no/such/plugin.so."},
        {"/no/such/plugin.so", "Cannot load /no/such/plugin.so."},
        {"compare \"" + missing + "\" \"" + missing + "\" 0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string printed, errors;
        EXPECT_EQ(runTestHost(folder, c.args, printed, errors), 1);
        EXPECT_EQ(errors.rfind("drl-testhost: " + c.reason, 0), 0u) << errors;
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
        EXPECT_EQ(errors.find(".cpp( "), std::string::npos) << errors;
        if (c.reason.empty()) {
            EXPECT_NE(errors.find(missing), std::string::npos) << "the file: " << errors;
        }
        EXPECT_EQ(printed, "");
    }
}

} // namespace
} // namespace drl
