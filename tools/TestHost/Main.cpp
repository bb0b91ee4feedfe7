// The test host for the command line: loads a VST 2.x plug-in library and
//   drl-testhost <plug-in>                 reports what VSTPluginMain answers;
//   drl-testhost check <plug-in>           runs the scripted host session;
//   drl-testhost scan <plug-in>            does what a host's scanner does: loads
//                                          the library, calls VSTPluginMain, opens
//                                          and closes the effect and unloads it
//                                          (scripts/load-cost.sh counts its
//                                          instructions);
//   drl-testhost render <plug-in> -o out.wav [-i in.wav] [-p program]
//                [-b block] [--double] [name=value ...]
// renders a WAV file (or, without -i, two seconds of a stereo test signal at
// 48 kHz) through the plug-in into a 32-bit float WAV file, with the
// plug-in's default program or the given one and normalised parameter values,
// and prints each output channel's RMS and peak level;
//   drl-testhost compare a.wav b.wav tolerance [--level]
// succeeds when both files have the same format and length and no two
// samples differ by more than tolerance; with --level, when the RMS level of
// each channel over the second half differs by no more than tolerance dB
// (for signals whose phase differs between runs);
//   drl-testhost editor <plug-in> -o shot.png [--scale S] [--ms N] [--screen]
//                [--damaged-banks] [--click X,Y]... [--step STEP]...
//                [--move name=value]... [name=value ...]
// opens the plug-in's editor in a top-level window of its own as a Linux or
// Windows host does, with the parameter values set, plays the clicks and
// steps in their order with real timing (the host's idle loop runs all the
// while), sets the --move values, waits N milliseconds (500), writes the
// window's pixels as a PNG file, and prints each parameter and the current
// program, one a line:
//   param INDEX NAME VALUE DISPLAY [LABEL]   (VALUE normalised, six decimals)
//   program INDEX NAME
// The window's close (its window manager's close box, Alt+F4) ends the
// steps: the rest of them, the --move values and the wait are left out, the
// picture is taken as the window is then, the values are printed and the
// line "Window closed: ..." says so; the exit code is 0 (with the line "No
// picture written: ..." when the closed window could no longer be read). A
// window that another program destroyed (xdotool windowclose) ends them as
// well, with no picture.
// Steps (one --step each; X,Y are window pixels):
//   move X,Y    the pointer to that point
//   wait MS     the host idles MS milliseconds
//   press       the left button down where the pointer is
//   release     the left button up
//   click       press, hold 100 ms, release
//   wheel N     N notches up (negative: down), 100 ms after each
//   key NAME    one key (X keysym names: Return, Escape, Down, End, Tab,
//               BackSpace, a, F1...), held 50 ms, 50 ms after
//   type TEXT   the characters (printable ASCII), as keys
// --click X,Y is "move X,Y", "click", "wait 100". A malformed step is a
// usage error (exit code 2) before the plug-in loads, as is any malformed
// command line (an unknown option, a command without its plug-in library or
// an option without its value, a number out of range): one line says what
// is wrong, then the usage follows.
// On Windows a file dialog of the plug-in runs modal in the host's thread;
// one still open when the run's planned time is up is cancelled.
// With --scale, the plug-in reads that "ui-scale" from a temporary settings
// folder instead of the user's settings; with --damaged-banks, that folder
// holds a stored bank list that cannot be read, so that the editor opens
// with the bank list's "Stored banks" error window (the list set aside) and
// the preset manager then opens with the factory lists (both Linux only);
// with --screen, the
// picture is the whole screen, so that windows the steps opened show too
// (the host's window sits at the screen's top-left corner: window pixels are
// screen pixels). On Linux without a display, run it under Xvfb (xvfb-run
// or Xvfb :N with DISPLAY=:N); on Windows the thread's message loop runs
// with the idle calls (under wine, give wine a display).
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CVstHost.h"
#include "Core/Application.h"
#include "Core/CAttrValue.h"
#include "HostSession.h"
#include "HostEditor.h"

namespace {

using drl::CDualString;
using drl::CErrorList;
using drl::readWholeNumber;

// The usage text: on standard output when asked for (--help, -h), on
// standard error after a malformed command line.
void printUsage(std::FILE* to)
{
    std::fprintf(to, "usage: drl-testhost [check|scan] <plug-in library>\n"
                     "       drl-testhost render <plug-in library> -o out.wav [-i in.wav] [-p program]\n"
                     "                    [-b block] [--double] [name=value ...]\n"
                     "       drl-testhost compare a.wav b.wav tolerance [--level]\n"
                     "       drl-testhost editor <plug-in library> -o shot.png [--scale S] [--ms N] [--screen]\n"
                     "                    [--damaged-banks] [--click X,Y]... [--step STEP]...\n"
                     "                    [--move name=value]... [name=value ...]\n"
                     "         STEP: \"move X,Y\" | \"wait MS\" | press | release | click | \"wheel N\" (N < 0: down)\n"
                     "               | \"key NAME\" (Return, Escape, Down, Tab, BackSpace...) | \"type TEXT\"\n"
                     "         prints \"param INDEX NAME VALUE DISPLAY\" lines and \"program INDEX NAME\"\n"
                     "       drl-testhost --help | -h\n");
}

int usage()
{
    printUsage(stderr);
    return 2;
}

// A command line the host cannot run: one line saying what is wrong (the
// format takes the offending text), then the usage.
__attribute__((format(printf, 1, 2))) int refuse(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::fprintf(stderr, "drl-testhost: ");
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
    va_end(args);
    return usage();
}

// A finite number of 0 or more, and nothing after it.
bool readTolerance(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(value) && value >= 0.0;
}

// An interface size to store as "ui-scale": a decimal factor from 0.5 to 4,
// which the plug-in reads as it reads a stored one (Miravel takes the
// nearest of the sizes it is drawn at).
bool isInterfaceSize(const char* text)
{
    bool ok = false;
    const double scale = drl::parseDecimal(CDualString(text), &ok);
    return ok && scale >= 0.5 && scale <= 4.0;
}

// The text of a refused parameter setting or option.
int refuseArgument(const char* text)
{
    if (text[0] == '-')
        return refuse("unknown option \"%s\"", text);
    return refuse("\"%s\" is no parameter setting: name=value with a value from 0 to 1", text);
}

constexpr int longestWait = 600000; // milliseconds, as the wait step takes
constexpr int largestBlock = 1048576;

// A command that failed: its reason alone, as the plug-in's error window
// shows it, without the location lines of the list (which is deleted).
int failWith(CErrorList* errors)
{
    CDualString text;
    drl::errorsToText(errors, text, false);
    text = text.trim();
    text.narrow();
    std::fprintf(stderr, "drl-testhost: %s\n", text.narrowData());
    return 1;
}

int report(const char* path)
{
    drl::CVstHost host;
    if (CErrorList* errors = host.load(path)) {
        if (!host.entryAnsweredNull())
            return failWith(errors);
        drl::logAndDeleteErrors(errors);
        std::printf("Loaded %s; VSTPluginMain returned no effect.\n", path);
        return 0;
    }
    std::printf("Loaded %s; VSTPluginMain returned an effect.\n", path);
    host.unload();
    std::printf("Unloaded cleanly.\n");
    return 0;
}

// Kept out of line under its own name: the load-cost script counts the
// instructions of this call alone.
__attribute__((noinline)) int scanSession(const char* path)
{
    drl::CVstHost host;
    if (CErrorList* errors = host.load(path))
        return failWith(errors);
    host.dispatch(drl::vst::effOpen);
    host.unload();
    return 0;
}

int check(const char* path)
{
    drl::CVstHost host;
    if (CErrorList* errors = host.load(path))
        return failWith(errors);
    return drl::runHostSession(host) == 0 ? 0 : 1;
}

CDualString utf8(const char* text)
{
    CDualString out;
    out.assignUtf8(text);
    return out;
}

// RMS level in dB of one channel from frame first to the end of the file.
double levelFrom(const drl::CWavAudio& audio, int channel, int first)
{
    double sum = 0.0;
    for (int i = first; i < audio.frameCount(); ++i)
        sum += double(audio.sample(i, channel)) * audio.sample(i, channel);
    const double mean = sum / std::max(1, audio.frameCount() - first);
    return 10.0 * std::log10(std::max(mean, 1e-20));
}

double levelOfSecondHalf(const drl::CWavAudio& audio, int channel)
{
    return levelFrom(audio, channel, audio.frameCount() / 2);
}

// Per channel: RMS and peak level in dBFS, and whether any sample is not a
// finite number.
void printLevels(const drl::CWavAudio& audio)
{
    for (int c = 0; c < audio.channelCount; ++c) {
        double peak = 0.0;
        bool finite = true;
        for (int i = 0; i < audio.frameCount(); ++i) {
            const double x = audio.sample(i, c);
            finite = finite && std::isfinite(x);
            peak = std::max(peak, std::fabs(x));
        }
        std::printf("channel %d: RMS %.2f dBFS, peak %.2f dBFS%s\n", c, levelFrom(audio, c, 0),
                    20.0 * std::log10(std::max(peak, 1e-10)), finite ? "" : ", NOT FINITE");
    }
}

int render(int argc, char** argv)
{
    const char* plugin = argv[2];
    const char* in = nullptr;
    const char* out = nullptr;
    drl::CRenderSettings settings;
    for (int i = 3; i < argc; ++i) {
        const bool takesValue = !std::strcmp(argv[i], "-o") || !std::strcmp(argv[i], "-i") ||
                                !std::strcmp(argv[i], "-p") || !std::strcmp(argv[i], "-b");
        if (takesValue && i + 1 == argc)
            return refuse("%s needs a value", argv[i]);
        if (!std::strcmp(argv[i], "-o"))
            out = argv[++i];
        else if (!std::strcmp(argv[i], "-i"))
            in = argv[++i];
        else if (!std::strcmp(argv[i], "-p")) {
            if (!readWholeNumber(argv[++i], 0, 2147483647L, settings.program))
                return refuse("-p takes a program number, 0 or more, not \"%s\"", argv[i]);
        } else if (!std::strcmp(argv[i], "-b")) {
            if (!readWholeNumber(argv[++i], 1, largestBlock, settings.blockSize))
                return refuse("-b takes a block size in frames, 1 to 1048576, not \"%s\"", argv[i]);
        } else if (!std::strcmp(argv[i], "--double"))
            settings.doublePrecision = true;
        else if (!settings.addParam(argv[i]))
            return refuseArgument(argv[i]);
    }
    if (!out)
        return refuse("render needs -o out.wav");
    drl::CWavAudio input;
    if (in) {
        if (CErrorList* errors = drl::readWavFile(utf8(in), input))
            return failWith(errors);
    } else {
        drl::generateTestSignal(input, 48000, 2.0);
    }
    drl::CVstHost host;
    drl::CWavAudio output;
    CErrorList* errors = host.load(plugin);
    if (!errors)
        errors = drl::renderAudio(host, input, settings, output);
    host.unload();
    if (!errors)
        errors = drl::writeWavFile(utf8(out), output);
    if (errors)
        return failWith(errors);
    std::printf("Rendered %d frames, %d channels at %d Hz into %s\n", output.frameCount(), output.channelCount,
                output.sampleRate, out);
    printLevels(output);
    return 0;
}

int editor(int argc, char** argv)
{
    const char* plugin = argv[2];
    drl::CEditorSettings settings;
    for (int i = 3; i < argc; ++i) {
        const bool takesValue = !std::strcmp(argv[i], "-o") || !std::strcmp(argv[i], "--scale") ||
                                !std::strcmp(argv[i], "--ms") || !std::strcmp(argv[i], "--click") ||
                                !std::strcmp(argv[i], "--step") || !std::strcmp(argv[i], "--move");
        if (takesValue && i + 1 == argc)
            return refuse("%s needs a value", argv[i]);
        if (!std::strcmp(argv[i], "-o"))
            settings.output = argv[++i];
        else if (!std::strcmp(argv[i], "--scale")) {
            settings.scale = argv[++i];
            if (!isInterfaceSize(settings.scale))
                return refuse("--scale takes an interface size from 0.5 to 4 (1.25 for 125 %%), not \"%s\"",
                              settings.scale);
        } else if (!std::strcmp(argv[i], "--ms")) {
            if (!readWholeNumber(argv[++i], 0, longestWait, settings.milliseconds))
                return refuse("--ms takes milliseconds, 0 to 600000, not \"%s\"", argv[i]);
        } else if (!std::strcmp(argv[i], "--screen"))
            settings.isWholeScreen = true;
        else if (!std::strcmp(argv[i], "--damaged-banks"))
            settings.isBankListDamaged = true;
        else if (!std::strcmp(argv[i], "--click")) {
            if (!settings.addClick(argv[++i]))
                return refuse("--click takes X,Y: two whole numbers of window pixels, 0 to 32767, not \"%s\"",
                              argv[i]);
        } else if (!std::strcmp(argv[i], "--step")) {
            if (const char* problem = settings.addStep(argv[++i])) {
                std::fprintf(stderr, "drl-testhost: malformed step \"%s\": %s\n", argv[i], problem);
                return usage();
            }
        } else if (!std::strcmp(argv[i], "--move")) {
            if (!settings.moves.addParam(argv[++i]))
                return refuse("--move takes name=value with a value from 0 to 1, not \"%s\"", argv[i]);
        } else if (!settings.params.addParam(argv[i]))
            return refuseArgument(argv[i]);
    }
    if (!settings.output)
        return refuse("editor needs -o shot.png");
    drl::CEditorOutcome outcome;
    if (CErrorList* errors = drl::runEditor(plugin, settings, outcome))
        return failWith(errors);
    if (outcome.isClosed)
        std::printf("Window closed: the rest of the steps and the wait were left out\n");
    if (outcome.isPictureTaken)
        std::printf("Editor %d x %d written to %s\n", outcome.width, outcome.height, settings.output);
    else if (outcome.isGone)
        std::printf("No picture written: another program destroyed the window\n");
    else
        std::printf("No picture written: the window was closed before it could be read\n");
    return 0;
}

int compare(char** argv, bool level)
{
    double tolerance = 0.0;
    if (!readTolerance(argv[4], tolerance))
        return refuse("compare takes a tolerance of 0 or more, not \"%s\"", argv[4]);
    drl::CWavAudio a;
    drl::CWavAudio b;
    CErrorList* errors = drl::readWavFile(utf8(argv[2]), a);
    if (!errors)
        errors = drl::readWavFile(utf8(argv[3]), b);
    if (errors)
        return failWith(errors);
    if (a.channelCount != b.channelCount || a.sampleRate != b.sampleRate || a.frameCount() != b.frameCount()) {
        std::printf("compare: formats differ: %d/%d channels, %d/%d Hz, %d/%d frames\n", a.channelCount,
                    b.channelCount, a.sampleRate, b.sampleRate, a.frameCount(), b.frameCount());
        return 1;
    }
    if (level) {
        double largest = 0.0;
        for (int c = 0; c < a.channelCount; ++c) {
            const double la = levelOfSecondHalf(a, c);
            const double lb = levelOfSecondHalf(b, c);
            std::printf("compare: channel %d: %.3f dB and %.3f dB\n", c, la, lb);
            largest = std::max(largest, std::fabs(la - lb));
        }
        return largest <= tolerance ? 0 : 1;
    }
    double largest = 0.0;
    double peak = 0.0;
    for (int i = 0; i < a.samples.count(); ++i) {
        largest = std::max(largest, std::fabs(double(a.samples[i]) - b.samples[i]));
        peak = std::max(peak, std::fabs(double(a.samples[i])));
    }
    std::printf("compare: %d frames, %d channels, peak %.6f, largest difference %.9f (tolerance %g)\n",
                a.frameCount(), a.channelCount, peak, largest, tolerance);
    return largest <= tolerance ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        printUsage(stdout);
        return 0;
    }
    if (argc < 2)
        return usage();
    const char* command = argv[1];
    const bool takesPlugin = !std::strcmp(command, "check") || !std::strcmp(command, "scan") ||
                             !std::strcmp(command, "render") || !std::strcmp(command, "editor");
    // A library whose name starts with "-" is given as ./-name.
    if (takesPlugin && (argc < 3 || argv[2][0] == '-'))
        return refuse("%s needs a plug-in library", command);
    if (argc == 3 && !std::strcmp(command, "check"))
        return check(argv[2]);
    if (argc == 3 && !std::strcmp(command, "scan"))
        return scanSession(argv[2]);
    if (!std::strcmp(command, "check") || !std::strcmp(command, "scan"))
        return refuse("%s takes one plug-in library and nothing else", command);
    if (!std::strcmp(command, "compare")) {
        if (argc == 5 || (argc == 6 && !std::strcmp(argv[5], "--level")))
            return compare(argv, argc == 6);
        return refuse("compare takes a.wav b.wav TOLERANCE and optionally --level");
    }
    if (!std::strcmp(command, "render"))
        return render(argc, argv);
    if (!std::strcmp(command, "editor"))
        return editor(argc, argv);
    if (command[0] == '-')
        return refuse("unknown option \"%s\"", command);
    if (argc == 2)
        return report(command);
    return refuse("\"%s\" is no command (check, scan, render, compare, editor)", command);
}
