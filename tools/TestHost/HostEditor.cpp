#include "HostEditor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CHostWindow.h"
#include "CPngFile.h"
#include "CVstHost.h"
#include "Core/CApplicationData.h"
#include "Core/CMemoryWriteBuffer.h"

namespace drl {

using namespace vst;

namespace {

constexpr int idlePeriod = 33; // milliseconds: 30 idle calls a second
constexpr int settleTime = 200; // before the first step
constexpr int clickHold = 100;  // between press and release, and after the release of --click
constexpr int wheelGap = 100;   // after each notch of the wheel
constexpr int keyHold = 50;     // between a key's press and release, and after the release

CErrorList* editorError(const char* message)
{
    return addError(nullptr, DRL_HERE, emptyString, message);
}

CErrorList* storeScale(const char* scale)
{
    CMemoryWriteBuffer buffer(64);
    CByteBlock bytes;
    CErrorList* errors = buffer.writeString(scale);
    if (!errors)
        errors = buffer.takeData(bytes, false);
    if (!errors)
        errors = localData.writeValue(CDualString("ui-scale"), bytes, nullptr, CApplicationData::typeString);
    return errors ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
}

// A bank list that claims one bank and holds none: the quick preset list
// finds it damaged as the editor opens, and the editor shows the error window.
CErrorList* storeDamagedBankList()
{
    const std::uint8_t oneBankMissing[4] = {1, 0, 0, 0};
    const CByteBlock bytes(oneBankMissing, sizeof oneBankMissing);
    CErrorList* errors = localData.writeValue(CDualString("shared-banks"), bytes, nullptr, CApplicationData::typeList);
    return errors ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
}

CErrorList* prepareSettings(const CEditorSettings& settings, CDualString& folder)
{
    if (!settings.scale && !settings.isBankListDamaged)
        return nullptr;
    CErrorList* errors = useTemporarySettingsFolder(folder);
    if (!errors && settings.scale)
        errors = storeScale(settings.scale);
    if (!errors && settings.isBankListDamaged)
        errors = storeDamagedBankList();
    return errors;
}

// "X,Y": two whole numbers, 0 to 32767.
bool readPoint(const char* text, int& x, int& y)
{
    char* end = nullptr;
    const long first = std::strtol(text, &end, 10);
    if (end == text || *end != ',' || first < 0 || first > 32767)
        return false;
    const char* second = end + 1;
    const long last = std::strtol(second, &end, 10);
    if (end == second || *end != 0 || last < 0 || last > 32767)
        return false;
    x = static_cast<int>(first);
    y = static_cast<int>(last);
    return true;
}

bool matchStepWord(const char* word, std::size_t length, CEditorSettings::CStep::Kind& kind)
{
    using Kind = CEditorSettings::CStep::Kind;
    static const struct {
        const char* word;
        Kind kind;
    } words[] = {{"move", Kind::move},   {"wait", Kind::wait},   {"press", Kind::press}, {"release", Kind::release},
                 {"click", Kind::click}, {"wheel", Kind::wheel}, {"key", Kind::key},     {"type", Kind::type}};
    for (const auto& w : words)
        if (std::strlen(w.word) == length && std::strncmp(w.word, word, length) == 0) {
            kind = w.kind;
            return true;
        }
    return false;
}

bool editorRect(CVstHost& host, int& width, int& height)
{
    ERect* rect = nullptr;
    if (host.dispatch(effEditGetRect, 0, 0, &rect) == 0 || !rect)
        return false;
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    return width > 0 && height > 0;
}

// What the host does while the editor is open: effEditIdle on every tick of
// its own clock (30 a second, whatever the steps do in between), its own
// window's events, and the sizes the plug-in asks for. A dialog that the
// plug-in runs in a message loop of its own (Windows) holds the host's
// thread: the idle calls and the steps wait until it closes, and once the
// run's planned time is up the host cancels it, so that the run ends.
class CIdleLoop {
public:
    CIdleLoop(CVstHost& host, CHostWindow& window, std::uint64_t plannedTime) : mHost(host), mWindow(window)
    {
        mPlannedEnd = hostMilliseconds() + plannedTime;
        mWindow.watchInsideDialogs(&CIdleLoop::watchDialog, this, idlePeriod);
    }
    ~CIdleLoop() { mWindow.watchInsideDialogs(nullptr, nullptr, 0); }

    // Runs the clock's ticks that fall within the next milliseconds, or
    // until the user closes the window.
    void run(int milliseconds)
    {
        const std::uint64_t end = hostMilliseconds() + static_cast<std::uint64_t>(milliseconds);
        for (std::uint64_t now = hostMilliseconds(); now < end && !mWindow.isClosed(); now = hostMilliseconds()) {
            if (now >= mNextTick) {
                tick();
                // A late tick does not bring a burst of ticks after it.
                mNextTick = mNextTick + idlePeriod > now ? mNextTick + idlePeriod : now + idlePeriod;
                continue;
            }
            hostSleep(static_cast<int>((mNextTick < end ? mNextTick : end) - now));
        }
    }

private:
    void tick()
    {
        mHost.dispatch(effEditIdle);
        mWindow.handleEvents();
        if (mHost.requestedWidth > 0 && mHost.requestedHeight > 0)
            mWindow.resize(mHost.requestedWidth, mHost.requestedHeight);
    }

    static void watchDialog(void* context)
    {
        auto* loop = static_cast<CIdleLoop*>(context);
        if (hostMilliseconds() >= loop->mPlannedEnd)
            loop->mWindow.cancelDialogs();
    }

    CVstHost& mHost;
    CHostWindow& mWindow;
    std::uint64_t mNextTick = 0;
    std::uint64_t mPlannedEnd = 0;
};

// The time a step takes when nothing holds the host.
std::uint64_t stepTime(const CEditorSettings::CStep& step)
{
    using Kind = CEditorSettings::CStep::Kind;
    switch (step.kind) {
    case Kind::wait:
        return static_cast<std::uint64_t>(step.amount);
    case Kind::click:
        return clickHold;
    case Kind::wheel:
        return static_cast<std::uint64_t>(step.amount < 0 ? -step.amount : step.amount) * wheelGap;
    case Kind::key:
        return 2 * keyHold;
    case Kind::type:
        return std::strlen(step.text) * 2 * keyHold;
    default:
        return 0;
    }
}

// Plays one step with the idle loop going.
void playStep(const CEditorSettings::CStep& step, CHostWindow& window, CIdleLoop& loop)
{
    using Kind = CEditorSettings::CStep::Kind;
    switch (step.kind) {
    case Kind::move:
        window.moveTo(step.x, step.y);
        break;
    case Kind::wait:
        loop.run(step.amount);
        break;
    case Kind::press:
        window.press();
        break;
    case Kind::release:
        window.release();
        break;
    case Kind::click:
        window.press();
        loop.run(clickHold);
        window.release();
        break;
    case Kind::wheel:
        for (int i = 0; i < (step.amount < 0 ? -step.amount : step.amount); ++i) {
            window.wheel(step.amount > 0);
            loop.run(wheelGap);
        }
        break;
    case Kind::key:
        window.key(step.text, true);
        loop.run(keyHold);
        window.key(step.text, false);
        loop.run(keyHold);
        break;
    case Kind::type:
        for (const char* c = step.text; *c; ++c) {
            window.character(*c, true);
            loop.run(keyHold);
            window.character(*c, false);
            loop.run(keyHold);
        }
        break;
    }
}

CErrorList* showEditor(CVstHost& host, const CEditorSettings& settings, CInlineArray<std::uint8_t, 1>& rgb,
                       CEditorOutcome& outcome)
{
    int& width = outcome.width;
    int& height = outcome.height;
    if (!host.hasFlag(effFlagsHasEditor))
        return editorError("@drlstr_HostEditor_show_NoEditor The plug-in has no editor.");
    if (!editorRect(host, width, height))
        return editorError("@drlstr_HostEditor_show_NoRect effEditGetRect gave no editor size.");
    CHostWindow window;
    if (CErrorList* errors = window.open(width, height))
        return errors;
    if (host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window.systemHandle())) == 0)
        return editorError("@drlstr_HostEditor_show_OpenFailed effEditOpen failed: the plug-in opened no editor.");
    // The size may change once the editor is up.
    if (editorRect(host, width, height))
        window.resize(width, height);
    std::uint64_t plannedTime = settleTime + static_cast<std::uint64_t>(settings.milliseconds);
    for (const CEditorSettings::CStep& step : settings.steps)
        plannedTime += stepTime(step);
    CIdleLoop loop(host, window, plannedTime);
    loop.run(settleTime);
    // A close ends the steps: those after it are not played, nor are the
    // moves and the wait after them.
    for (const CEditorSettings::CStep& step : settings.steps) {
        if (window.isClosed())
            break;
        playStep(step, window, loop);
    }
    if (!settings.moves.params.isEmpty() && !window.isClosed()) {
        if (CErrorList* errors = applyRenderSettings(host, settings.moves)) {
            host.dispatch(effEditClose);
            return errors;
        }
    }
    loop.run(settings.milliseconds);
    outcome.isClosed = window.isClosed();
    // A window that another program destroyed gives no picture: the screen
    // would show what lies where it was.
    const bool wasGone = window.isGone();
    CErrorList* errors = nullptr;
    if (wasGone) {
        // Nothing to read.
    } else if (settings.isWholeScreen) {
        // The editor's own windows stay above the host's window.
        errors = window.captureScreen(rgb, width, height);
    } else {
        // A window that another program put over ours hides what the editor
        // drew there: on top again, the editor repaints before the picture.
        window.raise();
        loop.run(clickHold);
        width = window.width();
        height = window.height();
        errors = window.capture(rgb);
    }
    // Destroyed while it was read, it was closed as well.
    window.handleEvents();
    outcome.isGone = window.isGone();
    outcome.isClosed = outcome.isClosed || outcome.isGone;
    host.dispatch(effEditClose);
    outcome.isPictureTaken = errors == nullptr && !wasGone;
    // A window the user closed may be gone from the screen already: then
    // there is no picture, which is no failure of the run.
    if (errors && outcome.isClosed) {
        delete errors;
        errors = nullptr;
    }
    return errors;
}

// The text answers of the host's lists are one word or more up to the end
// of the line: line breaks and tabs become blanks.
void printLine(const char* head, int index, CDualString text, const char* values)
{
    text.narrow();
    char line[128];
    std::snprintf(line, sizeof line, "%s", text.narrowData());
    for (char* c = line; *c; ++c)
        if (*c == '\n' || *c == '\r' || *c == '\t')
            *c = ' ';
    std::printf("%s %d %s%s\n", head, index, line, values);
}

// Each parameter and the current program, one a line (scripts parse them).
void printPluginState(CVstHost& host)
{
    AEffect* effect = host.effect();
    for (int32 i = 0; i < effect->numParams; ++i) {
        CDualString display = host.text(effGetParamDisplay, i, 64);
        CDualString label = host.text(effGetParamLabel, i, 64);
        display.narrow();
        label.narrow();
        char values[160];
        std::snprintf(values, sizeof values, " %.6f %s%s%s", static_cast<double>(effect->getParameter(effect, i)),
                      display.narrowData(), label.isEmpty() ? "" : " ", label.narrowData());
        printLine("param", static_cast<int>(i), host.text(effGetParamName, i, 64), values);
    }
    const int32 program = static_cast<int32>(host.dispatch(effGetProgram));
    char name[kVstMaxProgNameLen * 4] = {};
    if (host.dispatch(effGetProgramNameIndexed, program, -1, name) == 0 || !name[0])
        host.dispatch(effGetProgramName, 0, 0, name);
    name[sizeof name - 1] = 0;
    printLine("program", static_cast<int>(program), CDualString(name), "");
    std::fflush(stdout);
}

} // namespace

bool CEditorSettings::addClick(const char* text)
{
    CStep move{CStep::Kind::move};
    if (!readPoint(text, move.x, move.y))
        return false;
    steps.append(move);
    steps.append(CStep{CStep::Kind::click});
    CStep rest{CStep::Kind::wait};
    rest.amount = clickHold;
    steps.append(rest);
    return true;
}

const char* CEditorSettings::addStep(const char* text)
{
    const char* space = std::strchr(text, ' ');
    const std::size_t length = space ? static_cast<std::size_t>(space - text) : std::strlen(text);
    const char* argument = space ? space + 1 : nullptr;
    CStep step;
    if (!matchStepWord(text, length, step.kind))
        return "unknown step (move X,Y, wait MS, press, release, click, wheel N, key NAME or type TEXT)";
    using Kind = CStep::Kind;
    const bool needsArgument = step.kind == Kind::move || step.kind == Kind::wait || step.kind == Kind::wheel ||
                               step.kind == Kind::key || step.kind == Kind::type;
    if (needsArgument != (argument != nullptr))
        return needsArgument ? "the step needs a value after a blank" : "the step takes no value";
    switch (step.kind) {
    case Kind::move:
        if (!readPoint(argument, step.x, step.y))
            return "move takes X,Y: two whole numbers of window pixels, 0 to 32767";
        break;
    case Kind::wait:
        if (!readWholeNumber(argument, 0, 600000, step.amount))
            return "wait takes milliseconds, 0 to 600000";
        break;
    case Kind::wheel:
        if (!readWholeNumber(argument, -100, 100, step.amount) || step.amount == 0)
            return "wheel takes notches, -100 to 100 and not 0 (negative: down)";
        break;
    case Kind::key:
        if (!CHostWindow::isKeyName(argument))
            return "key takes a key name (Return, Escape, Down, End, Tab, BackSpace, a, F1...)";
        step.text = argument;
        break;
    case Kind::type:
        step.text = argument;
        for (const char* c = argument; *c; ++c)
            if (!CHostWindow::isTypedCharacter(*c))
                return "type takes printable ASCII characters";
        if (!*argument)
            return "type takes printable ASCII characters";
        break;
    default:
        break;
    }
    steps.append(step);
    return nullptr;
}

CErrorList* runEditor(const char* plugin, const CEditorSettings& settings, CEditorOutcome& outcome)
{
    outcome = CEditorOutcome();
    CDualString folder;
    CErrorList* errors = prepareSettings(settings, folder);
    CInlineArray<std::uint8_t, 1> rgb;
    watchErrorWindows(true);
    if (!errors) {
        CVstHost host;
        errors = host.load(plugin);
        if (!errors) {
            host.dispatch(effOpen);
            host.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(host.timeInfo.sampleRate));
            host.dispatch(effSetBlockSize, 0, 512);
            host.dispatch(effMainsChanged, 0, 1);
            errors = applyRenderSettings(host, settings.params);
            if (!errors)
                errors = showEditor(host, settings, rgb, outcome);
            if (!errors)
                printPluginState(host);
            host.dispatch(effMainsChanged, 0, 0);
        }
        host.unload();
    }
    watchErrorWindows(false);
    removeSettingsFolder(folder);
    if (!errors && outcome.isPictureTaken)
        errors = writePngFile(settings.output, rgb.data(), outcome.width, outcome.height);
    return errors;
}

} // namespace drl
