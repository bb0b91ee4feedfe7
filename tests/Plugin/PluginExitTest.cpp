// A host that exits with the built plug-in still loaded, as many hosts do at
// quit and as plug-in scanners and crash handlers do. At a process exit the
// library frees, destroys and closes nothing, so that what the host still
// does while it exits finds the plug-in whole: its exit code closes the
// instance and unloads the library, its audio thread is still processing, a
// forked child exits while the parent goes on. Each case runs in a second
// process of this program, which loads the library, uses an instance and
// then exits as the case says.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "CBlockBuffers.h"
#include "Platform/CDynamicLibrary.h"
#include "CHostWindow.h"
#include "CVstHost.h"
#include "Support/TestFiles.h"
#include "Support/TestSecondProcess.h"
#include "Support/TestStoreFolders.h"

#ifndef DRL_PLUGIN_PATH
#define DRL_PLUGIN_PATH ""
#endif

namespace drl {
namespace {

using namespace vst;

// The second process shares the first's settings folders.
DRL_TEST_STORE_FOLDERS();

// A case that found no display skips with this exit code.
constexpr int skipCode = 77;

// The second process's host and its window, left to the process's exit (no
// destructor of this program unloads the library) and still reachable there.
CVstHost* keptHost = nullptr;
CHostWindow* keptWindow = nullptr;

// The host's idle loop with the editor open: effEditIdle and the host
// window's events, every 10 ms.
void idleEditor(CVstHost& host, CHostWindow& window, int times)
{
    for (int idle = 0; idle < times; ++idle) {
        host.dispatch(effEditIdle);
        window.handleEvents();
        hostSleep(10);
    }
}

// Opens the editor in a host window of its own and idles it a while; null
// without a display.
CHostWindow* openEditor(CVstHost& host)
{
    ERect* rect = nullptr;
    host.dispatch(effEditGetRect, 0, 0, &rect);
    auto* window = new CHostWindow;
    if (CErrorList* errors = window->open(rect ? rect->right - rect->left : 600, rect ? rect->bottom - rect->top : 400)) {
        delete errors;
        delete window;
        return nullptr;
    }
    EXPECT_NE(host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window->systemHandle())), 0);
    idleEditor(host, *window, 20);
    return window;
}

void closeEditor()
{
    keptHost->dispatch(effEditClose);
    delete keptWindow;
    keptWindow = nullptr;
}

// Loads the plug-in into keptHost: an instance that processes and gives its
// state, with its editor open when asked (false without a display).
bool startHost(bool withEditor)
{
    CVstHost* host = keptHost = new CVstHost;
    CErrorList* errors = host->load(DRL_PLUGIN_PATH);
    EXPECT_EQ(errors, nullptr) << DRL_PLUGIN_PATH;
    if (errors != nullptr)
        return false;
    host->dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    host->dispatch(effSetBlockSize, 0, 512);
    host->dispatch(effMainsChanged, 0, 1);
    CBlockBuffers buffers;
    buffers.setup(host->inputChannels(), host->outputChannels(), 512);
    for (int block = 0; block < 8; ++block)
        buffers.process(*host, 512, false);
    EXPECT_TRUE(buffers.outputsFinite(512));
    void* chunk = nullptr;
    EXPECT_GT(host->dispatch(effGetChunk, 0, 0, &chunk), 0);
    if (withEditor)
        keptWindow = openEditor(*host);
    return !withEditor || keptWindow != nullptr;
}

// What a host's exit code does: the editor closed if open, the instance
// suspended and closed, the library unloaded.
void closeAndUnload()
{
    if (keptHost == nullptr)
        return;
    if (keptWindow != nullptr)
        closeEditor();
    keptHost->dispatch(effMainsChanged, 0, 0);
    keptHost->unload();
}

// A host object constructed before the plug-in is loaded (a plug-in
// manager, a wrapper's library holder): the runtime destroys it after
// everything the library registered for the exit.
struct CHostClosingAtExit {
    ~CHostClosingAtExit() { closeAndUnload(); }
};

// The host's audio thread: plays automation and processes blocks until the
// process ends. Its buffers are never freed; the host answers none of its
// calls, so that nothing of this program's own takes part.
std::atomic<long> blocksProcessed{0};

void processUntilTheEnd(AEffect* effect)
{
    static float samples[16][512];
    float* inputs[8];
    float* outputs[8];
    for (int c = 0; c < 8; ++c) {
        inputs[c] = samples[c];
        outputs[c] = samples[8 + c];
    }
    for (int i = 0; i < 512; ++i)
        samples[0][i] = samples[1][i] = static_cast<float>(i % 64) / 64.0f - 0.5f;
    for (long block = 0;; ++block) {
        // Automation played on the audio thread, as hosts do.
        effect->setParameter(effect, static_cast<int>(block % effect->numParams), static_cast<float>(block % 7) / 7.0f);
        effect->processReplacing(effect, inputs, outputs, 512);
        blocksProcessed.fetch_add(1);
    }
}

// Exits from main while the audio thread is inside processReplacing.
void exitWhileProcessing(bool withEditor)
{
    if (!startHost(withEditor))
        GTEST_SKIP() << "no display for the editor";
    AEffect* effect = keptHost->effect();
    effect->resvd1 = 0; // the host's callback answers nothing from now on
    std::thread(processUntilTheEnd, effect).detach();
    while (blocksProcessed.load() < 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::fflush(stdout);
    std::exit(0);
}

// The second process's cases; run only by the first process.
TEST(PluginExitHost, DISABLED_InstanceClosed)
{
    ASSERT_TRUE(startHost(false));
    keptHost->dispatch(effMainsChanged, 0, 0);
    keptHost->dispatch(effClose);
}

TEST(PluginExitHost, DISABLED_EditorClosed)
{
    if (!startHost(true))
        GTEST_SKIP() << "no display for the editor";
    closeEditor();
    keptHost->dispatch(effMainsChanged, 0, 0);
    keptHost->dispatch(effClose);
}

TEST(PluginExitHost, DISABLED_EditorOpen)
{
    if (!startHost(true))
        GTEST_SKIP() << "no display for the editor";
}

TEST(PluginExitHost, DISABLED_LibraryUnloaded)
{
    ASSERT_TRUE(startHost(false));
    closeAndUnload();
}

// A host whose UI thread, not the main one, shows and closes the editor
// and ends; the library is then unloaded and leaves nothing behind (the
// leak checker of the sanitizer build sees what the unload forgot).
TEST(PluginExitHost, DISABLED_EditorOnItsOwnThreadThenUnloaded)
{
    bool shown = false;
    std::thread([&shown] {
        shown = startHost(true);
        if (shown)
            closeEditor();
    }).join();
    if (!shown)
        GTEST_SKIP() << "no display for the editor";
    closeAndUnload();
}

TEST(PluginExitHost, DISABLED_StaticHostClosesAtExit)
{
    static CHostClosingAtExit host;
    ASSERT_TRUE(startHost(false));
}

TEST(PluginExitHost, DISABLED_StaticHostClosesEditorAndInstanceAtExit)
{
    static CHostClosingAtExit host;
    if (!startHost(true))
        GTEST_SKIP() << "no display for the editor";
}

// A host made of two process-wide objects, as C++ hosts often are: the
// application, made first, whose destructor ends its UI thread and joins it,
// and the plug-in host, made second, whose destructor closes the instance
// and unloads the library. The UI thread loads the plug-in, shows the editor
// and closes it. At the exit the plug-in host goes first and unloads
// properly; the UI thread ends after it, and nothing of the library may be
// called then.
class CApplicationWithUiThread {
public:
    ~CApplicationWithUiThread()
    {
        if (!thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            isQuitting = true;
        }
        changed.notify_all();
        thread.join();
    }

    // Runs work on the UI thread, which then waits for the application's end.
    void run(std::function<void()> work)
    {
        thread = std::thread([this, work] {
            work();
            std::unique_lock<std::mutex> lock(mutex);
            isWorkDone = true;
            changed.notify_all();
            changed.wait(lock, [this] { return isQuitting; });
        });
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return isWorkDone; });
    }

private:
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    bool isWorkDone = false;
    bool isQuitting = false;
};

TEST(PluginExitHost, DISABLED_StaticHostUnloadsBeforeTheUiThreadEnds)
{
    static CApplicationWithUiThread application;
    static CHostClosingAtExit host;
    bool shown = false;
    application.run([&shown] {
        shown = startHost(true);
        if (shown)
            closeEditor();
    });
    if (!shown)
        GTEST_SKIP() << "no display for the editor";
}

TEST(PluginExitHost, DISABLED_ExitHandlerClosesAtExit)
{
    std::atexit(closeAndUnload);
    ASSERT_TRUE(startHost(false));
}

// An exit handler registered before loading that lets the editor finish
// (effEditIdle on the thread that exits, as a host's exit code may do) and
// then closes it: the thread's message queue must still be there.
void idleAndCloseAtExit()
{
    if (keptWindow != nullptr)
        idleEditor(*keptHost, *keptWindow, 30);
    closeAndUnload();
}

TEST(PluginExitHost, DISABLED_ExitHandlerIdlesAndClosesEditor)
{
    std::atexit(idleAndCloseAtExit);
    if (!startHost(true))
        GTEST_SKIP() << "no display for the editor";
}

// A host that quits from one thread while another loads the plug-in (an
// in-process scan): the exit comes at a time drawn anew in each run within
// the span that a load, open and close took just before. Once the exit has
// finalised the library, its entry makes no instance. The library stays
// loaded: a host's dlclose that races the exit list is glibc's own matter.
intptr answerVersionOnly(AEffect*, int32 opcode, int32, intptr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

void loadAndClose(CDynamicLibrary& library)
{
    if (!library.load(DRL_PLUGIN_PATH))
        std::_Exit(3);
    const auto entry = reinterpret_cast<PluginEntry>(library.symbol("VSTPluginMain"));
    if (entry == nullptr)
        std::_Exit(4);
    if (AEffect* effect = entry(answerVersionOnly)) {
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
}

TEST(PluginExitHost, DISABLED_ExitDuringLoad)
{
    const auto started = std::chrono::steady_clock::now();
    {
        CDynamicLibrary timed;
        loadAndClose(timed);
    }
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const auto drawn = static_cast<long>(started.time_since_epoch().count() % 1000);
    const auto delay = span * drawn / 1000;
    std::fflush(stdout);
    std::thread([delay] {
        std::this_thread::sleep_for(delay);
        std::exit(0);
    }).detach();
    // Only the plug-in's code and the loader's run here, none of this
    // program's objects that the exit destroys.
    loadAndClose(*new CDynamicLibrary);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

// A host's call, straight to the plug-in's record.
intptr dispatchTo(AEffect* effect, int32 opcode, intptr value = 0, void* ptr = nullptr)
{
    return effect->dispatcher(effect, opcode, 0, value, ptr, 0.0f);
}

// The host's idle loop with the editor of the instance open in its window:
// effEditIdle and the window's events, every 10 ms.
void idleEditorOf(AEffect* effect, CHostWindow& window, int times)
{
    for (int idle = 0; idle < times; ++idle) {
        dispatchTo(effect, effEditIdle);
        window.handleEvents();
        hostSleep(10);
    }
}

// Shows the editor of the instance in a host window of its own and idles
// it; null without a display.
CHostWindow* showEditorOf(AEffect* effect)
{
    ERect* rect = nullptr;
    dispatchTo(effect, effEditGetRect, 0, &rect);
    auto* window = new CHostWindow;
    if (CErrorList* errors = window->open(rect ? rect->right - rect->left : 600, rect ? rect->bottom - rect->top : 400)) {
        delete errors;
        delete window;
        return nullptr;
    }
    EXPECT_NE(dispatchTo(effect, effEditOpen, 0, reinterpret_cast<void*>(window->systemHandle())), 0);
    idleEditorOf(effect, *window, 20);
    return window;
}

// Loads the plug-in through its entry: its record, or null.
AEffect* loadThroughTheEntry(CDynamicLibrary& library)
{
    if (!library.load(DRL_PLUGIN_PATH))
        return nullptr;
    const auto entry = reinterpret_cast<PluginEntry>(library.symbol("VSTPluginMain"));
    return entry != nullptr ? entry(answerVersionOnly) : nullptr;
}

#if !defined(_WIN32)
// The library the unload race below loads: DRL_TEST_PLUGIN_PATH when set
// (another build of the plug-in, run by hand), else the built one.
const char* racedPluginPath()
{
    const char* path = std::getenv("DRL_TEST_PLUGIN_PATH");
    return path != nullptr ? path : DRL_PLUGIN_PATH;
}

// The moment the main thread begins to unload, in the cycle the exit aims
// at: the steady clock's count, 0 before. Plain data, which no exit destroys.
std::atomic<long long> unloadBegins{0};

// One cycle of a host that scans plug-ins: load, open, process a few
// blocks, close and unload; false when no instance was made (a load during
// the exit may find the settings folders gone). Its buffers are never freed.
// aimed: the exit aims at its unload.
bool loadProcessCloseAndUnload(bool aimed)
{
    static float samples[16][256];
    float* inputs[8];
    float* outputs[8];
    for (int c = 0; c < 8; ++c) {
        inputs[c] = samples[c];
        outputs[c] = samples[8 + c];
    }
    auto* library = new CDynamicLibrary;
    if (!library->load(racedPluginPath()))
        return false;
    const auto entry = reinterpret_cast<PluginEntry>(library->symbol("VSTPluginMain"));
    AEffect* effect = entry != nullptr ? entry(answerVersionOnly) : nullptr;
    if (effect == nullptr)
        return false;
    dispatchTo(effect, effOpen);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatchTo(effect, effSetBlockSize, 256);
    dispatchTo(effect, effMainsChanged, 1);
    for (int block = 0; block < 4; ++block)
        effect->processReplacing(effect, inputs, outputs, 256);
    dispatchTo(effect, effMainsChanged, 0);
    dispatchTo(effect, effClose);
    if (aimed)
        unloadBegins.store(std::chrono::steady_clock::now().time_since_epoch().count());
    library->unload();
    return true;
}

// A host that scans plug-ins while the user quits: its main thread loads the
// plug-in, processes, closes and unloads it in a loop while another thread
// calls exit(0). The exit comes at a time drawn anew in each run, from just
// before to just after the moment the main thread begins an unload (within
// the span that an unload took just before), so that the exit list runs
// while the dlclose unmaps the library: no entry of the list may run the
// library's code then.
TEST(PluginExitHost, DISABLED_ExitDuringUnloadsInALoop)
{
    if (!loadProcessCloseAndUnload(false))
        std::_Exit(3);
    auto* timed = new CDynamicLibrary;
    if (!timed->load(racedPluginPath()))
        std::_Exit(3);
    const auto started = std::chrono::steady_clock::now();
    timed->unload();
    const auto span = std::chrono::steady_clock::now() - started;
    const auto drawn = started.time_since_epoch().count() % 1000;
    const auto offset = span * drawn / 500 - span;
    std::fflush(stdout);
    std::thread([offset] {
        long long begins = 0;
        while ((begins = unloadBegins.load()) == 0) {
        }
        const auto at = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(begins)) + offset;
        while (std::chrono::steady_clock::now() < at) {
        }
        std::exit(0);
    }).detach();
    // The exit aims at the second unload; the first may overtake it.
    for (long cycle = 0; loadProcessCloseAndUnload(cycle == 1); ++cycle) {
    }
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
#endif

// The host loads the plug-in again and shows the editor of a new instance
// in its window, closes both and unloads it: true when the editor followed
// a change of the host there (its picture changed).
bool editorFollowsTheHostAgain(CHostWindow& window)
{
    CDynamicLibrary library;
    AEffect* effect = loadThroughTheEntry(library);
    if (effect == nullptr)
        return false;
    dispatchTo(effect, effOpen);
    bool follows = false;
    if (dispatchTo(effect, effEditOpen, 0, reinterpret_cast<void*>(window.systemHandle())) != 0) {
        idleEditorOf(effect, window, 20);
        CInlineArray<std::uint8_t, 1> before;
        CInlineArray<std::uint8_t, 1> after;
        CErrorList* errors = window.capture(before);
        // The output level, a knob of the editor, from one end to the other.
        constexpr int32 outGain = 10;
        effect->setParameter(effect, outGain, effect->getParameter(effect, outGain) < 0.5f ? 1.0f : 0.0f);
        idleEditorOf(effect, window, 20);
        if (errors == nullptr)
            errors = window.capture(after);
        bool changed = false;
        for (int i = 0; i < before.count() && i < after.count() && !changed; ++i)
            changed = before[i] != after[i];
        follows = errors == nullptr && changed;
        delete errors;
        dispatchTo(effect, effEditClose);
    }
    dispatchTo(effect, effClose);
    return follows;
}

// What the host's UI thread has done with the editor when the instance is
// dropped: closed it, left it open, left it open while the instance's name
// is being typed (the editor takes the thread's keys then), or left it open
// with a knob held in a drag (the pointer hidden), where the UI thread
// itself then unloads the library.
enum class CEditorAtTheDrop { closed, open, typing, dragging };

// Presses the first button on the delay 1 time knob at the editor's left and
// moves up with it held: the knob's drag hides the pointer until the release.
void holdKnobInADrag(AEffect* effect, CHostWindow& window)
{
    window.moveTo(45, 125);
    idleEditorOf(effect, window, 5);
    window.press();
    idleEditorOf(effect, window, 10);
    for (int y = 120; y >= 100; y -= 5) {
        window.moveTo(45, y);
        idleEditorOf(effect, window, 3);
    }
}

// The calling thread's pointer display count (shown while 0 or more), read
// by a show and a hide that cancel out; 0 where the system keeps none.
int cursorDisplayCount()
{
#if defined(_WIN32)
    const int shown = ShowCursor(TRUE);
    ShowCursor(FALSE);
    return shown - 1;
#else
    return 0;
#endif
}

// A host that drops an instance it no longer trusts, or a careless scanner:
// its UI thread, not the main one, loads the plug-in through the entry, opens
// an instance, shows and idles the editor and leaves it as asked; the main
// thread then unloads the library without effClose (in a drag, the UI thread
// itself, and the pointer it hid shows again). The host's window goes
// on (keys typed into it, its messages, a new size, its end) before the UI
// thread ends. Nothing that the library left registered may be called then,
// nor may it load the library again. The host loads the plug-in again in
// between, and its editor works: after the window went on, or, while the
// name was typed, at once (as a host that replaces the instance does).
void unloadWithoutClose(CEditorAtTheDrop editor)
{
    CDynamicLibrary library;
    std::mutex mutex;
    std::condition_variable changed;
    enum { starting, used, noDisplay, failed, unloaded } stage = starting;
    bool followsAgain = false;
    bool hasWindowsLeft = false;
    // The UI thread's pointer display count before the drag, in it and after
    // the unload.
    int cursorCounts[3] = {};
    const auto moveTo = [&](auto next) {
        std::lock_guard<std::mutex> lock(mutex);
        stage = next;
        changed.notify_all();
    };
    std::thread ui([&] {
        AEffect* const effect = loadThroughTheEntry(library);
        if (effect == nullptr) {
            moveTo(failed);
            return;
        }
        dispatchTo(effect, effOpen);
        CHostWindow* window = showEditorOf(effect);
        if (window == nullptr) {
            moveTo(noDisplay);
            return;
        }
        if (editor == CEditorAtTheDrop::closed)
            dispatchTo(effect, effEditClose);
        if (editor == CEditorAtTheDrop::typing) {
            // A click on the instance's name at the editor's top left.
            window->moveTo(160, 12);
            idleEditorOf(effect, *window, 5);
            window->press();
            idleEditorOf(effect, *window, 10);
            window->release();
            idleEditorOf(effect, *window, 20);
        }
        if (editor == CEditorAtTheDrop::dragging) {
            cursorCounts[0] = cursorDisplayCount();
            holdKnobInADrag(effect, *window);
            cursorCounts[1] = cursorDisplayCount();
            library.unload();
            cursorCounts[2] = cursorDisplayCount();
            window->release();
        }
        moveTo(used);
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stage == unloaded; });
        lock.unlock();
        const bool reloadsAtOnce = editor == CEditorAtTheDrop::typing;
        if (reloadsAtOnce)
            followsAgain = editorFollowsTheHostAgain(*window);
        window->key("a", true);
        window->key("a", false);
        for (int idle = 0; idle < 30; ++idle) {
            window->handleEvents();
            hostSleep(10);
            if (idle == 10)
                window->resize(window->width() + 40, window->height() + 30);
        }
        if (!reloadsAtOnce)
            followsAgain = editorFollowsTheHostAgain(*window);
#if defined(_WIN32)
        hasWindowsLeft = GetWindow(reinterpret_cast<HWND>(window->systemHandle()), GW_CHILD) != nullptr;
#endif
        delete window;
    });
    bool wasUsed = false;
    bool hadDisplay = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stage != starting; });
        wasUsed = stage == used;
        hadDisplay = stage != noDisplay;
    }
    library.unload();
    moveTo(unloaded);
    ui.join();
    if (!hadDisplay)
        GTEST_SKIP() << "no display for the editor";
    EXPECT_TRUE(wasUsed) << DRL_PLUGIN_PATH;
    EXPECT_TRUE(followsAgain) << "the editor loaded again does not draw";
#if defined(_WIN32)
    EXPECT_FALSE(hasWindowsLeft) << "the editor's windows stayed in the host's";
    if (editor == CEditorAtTheDrop::dragging) {
        EXPECT_EQ(cursorCounts[1], cursorCounts[0] - 1) << "the drag did not hide the pointer";
        EXPECT_EQ(cursorCounts[2], cursorCounts[0]) << "the pointer stayed hidden after the unload";
    }
    // wine loads a hook's library again for a key that meets its hook.
    EXPECT_EQ(GetModuleHandleA(DRL_PLUGIN_PATH), nullptr) << "loaded again";
#else
    (void)hasWindowsLeft;
    (void)cursorCounts;
#endif
}

TEST(PluginExitHost, DISABLED_UnloadedWithoutCloseAfterTheEditor) { unloadWithoutClose(CEditorAtTheDrop::closed); }
TEST(PluginExitHost, DISABLED_UnloadedWithoutCloseWithTheEditorOpen) { unloadWithoutClose(CEditorAtTheDrop::open); }
TEST(PluginExitHost, DISABLED_UnloadedWithoutCloseWhileTyping) { unloadWithoutClose(CEditorAtTheDrop::typing); }
TEST(PluginExitHost, DISABLED_UnloadedWithoutCloseWhileDragging) { unloadWithoutClose(CEditorAtTheDrop::dragging); }

TEST(PluginExitHost, DISABLED_ExitWhileProcessing) { exitWhileProcessing(false); }
TEST(PluginExitHost, DISABLED_ExitWhileProcessingWithEditorOpen) { exitWhileProcessing(true); }

#if !defined(_WIN32)
// A host that forks with the editor open (to run a helper program, say)
// whose child closes the editor and the instance, as its copy of the host
// does, and exits without exec: the child must leave the connection to the
// display that it shares with the parent alone.
TEST(PluginExitHost, DISABLED_ForkedChildExits)
{
    if (!startHost(true))
        GTEST_SKIP() << "no display for the editor";
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The host window's connection is the parent's too: left alone.
        keptHost->dispatch(effEditClose);
        keptHost->dispatch(effClose);
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    idleEditor(*keptHost, *keptWindow, 30);
    closeAndUnload();
}
#endif

#if !defined(_WIN32)
// A host whose UI thread still idles the editor while its main thread
// exits. The exit finalises the library, then the libraries it depends on:
// libX11 frees its global lock there, which every change of the X error
// handler takes, so an idle of the editor that came then crashed. A library
// finalised after those has the UI thread idle and close the editor and ask
// for its size: the library, finalised, answers none of it.
std::atomic<int> uiThreadStage{0}; // 1 idling, 2 no editor, 3 asked, 4 answered
std::atomic<bool> isExitUnderWay{false};
std::atomic<long long> rectAnswer{-1};

void askTheUiThreadAtTheFinalisation()
{
    uiThreadStage.store(3);
    for (int wait = 0; wait < 2000 && uiThreadStage.load() != 4; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (uiThreadStage.load() != 4 || rectAnswer.load() != 0)
        std::_Exit(4);
}

TEST(PluginExitHost, DISABLED_ExitWhileTheUiThreadIdles)
{
    std::thread([] {
        if (!startHost(true)) {
            uiThreadStage.store(2);
            return;
        }
        uiThreadStage.store(1);
        // Once the exit is under way only the plug-in is idled: the host
        // window's own requests would meet the finalised libX11 as well.
        while (uiThreadStage.load() == 1) {
            if (!isExitUnderWay.load())
                idleEditor(*keptHost, *keptWindow, 1);
            else
                keptHost->dispatch(effEditIdle);
        }
        keptHost->dispatch(effEditIdle);
        keptHost->dispatch(effEditClose);
        ERect* rect = nullptr;
        rectAnswer.store(keptHost->dispatch(effEditGetRect, 0, 0, &rect));
        uiThreadStage.store(4);
        // Nothing of the windows' libraries is called from now on.
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }).detach();
    while (uiThreadStage.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (uiThreadStage.load() == 2)
        std::_Exit(skipCode);
    // Loaded after the plug-in, it is finalised after it and after the
    // libraries it depends on.
    void* probe = dlopen(DRL_FINALISATION_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(probe, nullptr) << dlerror();
    auto* hook = reinterpret_cast<void (**)()>(dlsym(probe, "atFinalisation"));
    ASSERT_NE(hook, nullptr);
    *hook = &askTheUiThreadAtTheFinalisation;
    isExitUnderWay.store(true);
    std::fflush(stdout);
    std::exit(0);
}
#endif

#if !defined(_WIN32)
// The folder of the stand-in chooser program that the second processes
// find first on PATH: it notes its process id in "pid" and then waits,
// never answering.
constexpr const char* chooserFolderVariable = "DRL_TEST_CHOOSER_FOLDER";

std::filesystem::path standInChooserFolder()
{
    static test::TempFolder folder;
    static const bool made = [] {
        const auto file = folder.path() / "zenity";
        std::ofstream(file) << "#!/bin/sh\ndir=$(dirname \"$0\")\n"
                               "echo $$ > \"$dir/pid.new\" && mv \"$dir/pid.new\" \"$dir/pid\"\n"
                               "while :; do sleep 0.05; done\n";
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        setenv("PATH", (folder.path().string() + ":" + std::getenv("PATH")).c_str(), 1);
        setenv(chooserFolderVariable, folder.path().c_str(), 1);
        return true;
    }();
    (void)made;
    return folder.path();
}

// A click of the first button at a point of the window, with the editor of
// the instance idled meanwhile.
void clickEditorOf(AEffect* effect, CHostWindow& window, int x, int y)
{
    window.moveTo(x, y);
    idleEditorOf(effect, window, 5);
    window.press();
    idleEditorOf(effect, window, 10);
    window.release();
    idleEditorOf(effect, window, 10);
}

// Opens the bank list's save chooser of the instance's editor as a hand
// does: the editor's Presets button, then Save below the banks of the
// preset manager, which shows over the editor (at the screen's top-left,
// with no window manager). True once the chooser runs.
bool showSaveChooserOf(AEffect* effect, CHostWindow& window)
{
    const char* folder = std::getenv(chooserFolderVariable);
    if (folder == nullptr)
        return false;
    const std::filesystem::path pidFile = std::filesystem::path(folder) / "pid";
    clickEditorOf(effect, window, 35, 43);
    idleEditorOf(effect, window, 30);
    clickEditorOf(effect, window, 180, 308);
    for (int idle = 0; idle < 500 && !std::filesystem::exists(pidFile); ++idle)
        idleEditorOf(effect, window, 1);
    return std::filesystem::exists(pidFile);
}

TEST(PluginExitHost, DISABLED_ReturnsWhileTheSaveChooserShows)
{
    if (!startHost(true))
        GTEST_SKIP() << "no display for the editor";
    ASSERT_TRUE(showSaveChooserOf(keptHost->effect(), *keptWindow));
}

TEST(PluginExitHost, DISABLED_KilledWhileTheSaveChooserShows)
{
    if (!startHost(true))
        GTEST_SKIP() << "no display for the editor";
    ASSERT_TRUE(showSaveChooserOf(keptHost->effect(), *keptWindow));
    std::fflush(stdout);
    raise(SIGKILL);
}

// How many descriptors of this process lead to the file that link names
// ("pipe:[…]", as /proc shows a descriptor).
int descriptorsTo(const std::string& link)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string() == link)
            ++count;
    }
    return count;
}

// A host that drops an instance without effClose while the bank list's save
// chooser of its editor shows: its UI thread loads the plug-in through the
// entry and opens the chooser as a hand does, then its main thread unloads
// the library. The chooser is gone with the unload, reaped (no zombie left),
// and its pipe is closed in the host.
TEST(PluginExitHost, DISABLED_UnloadedWithoutCloseWhileTheSaveChooserShows)
{
    const char* folder = std::getenv(chooserFolderVariable);
    ASSERT_NE(folder, nullptr);
    const std::filesystem::path pidFile = std::filesystem::path(folder) / "pid";
    CDynamicLibrary library;
    std::mutex mutex;
    std::condition_variable changed;
    enum { starting, shown, noDisplay, failed, unloaded } stage = starting;
    const auto moveTo = [&](auto next) {
        std::lock_guard<std::mutex> lock(mutex);
        stage = next;
        changed.notify_all();
    };
    std::thread ui([&] {
        AEffect* const effect = loadThroughTheEntry(library);
        if (effect == nullptr) {
            moveTo(failed);
            return;
        }
        dispatchTo(effect, effOpen);
        CHostWindow* window = showEditorOf(effect);
        if (window == nullptr) {
            moveTo(noDisplay);
            return;
        }
        moveTo(showSaveChooserOf(effect, *window) ? shown : failed);
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stage == unloaded; });
        lock.unlock();
        delete window;
    });
    bool wasShown = false;
    bool hadDisplay = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stage != starting; });
        wasShown = stage == shown;
        hadDisplay = stage != noDisplay;
    }
    pid_t pid = 0;
    std::string pipe;
    if (wasShown) {
        std::ifstream(pidFile) >> pid;
        std::error_code error;
        pipe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/1", error).string();
    }
    library.unload();
    // The chooser's end is seen while the thread that started it still runs
    // (its end would kill the chooser too).
    const bool chooserLeft = pid > 0 && std::filesystem::exists("/proc/" + std::to_string(pid));
    const int pipesLeft = pipe.empty() ? 0 : descriptorsTo(pipe);
    moveTo(unloaded);
    ui.join();
    if (!hadDisplay)
        GTEST_SKIP() << "no display for the editor";
    ASSERT_TRUE(wasShown) << "the chooser did not show";
    EXPECT_EQ(pipe.rfind("pipe:", 0), 0u) << pipe;
    EXPECT_FALSE(chooserLeft) << "the chooser runs, or was not reaped";
    EXPECT_EQ(pipesLeft, 0) << "the chooser's pipe is open in the host";
}

// True when the process is gone or only waits to be reaped.
bool processGone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && line.compare(end, 3, ") Z") == 0;
}
#endif

// While it lives, the second processes started run without the leak
// checker of a sanitizer build.
class CLeakCheckOff {
public:
    explicit CLeakCheckOff(bool off)
    {
#if !defined(_WIN32)
        const char* options = std::getenv("ASAN_OPTIONS");
        if (off && options != nullptr) {
            saved = options;
            setenv("ASAN_OPTIONS", (saved + ":detect_leaks=0").c_str(), 1);
            changed = true;
        }
#else
        (void)off;
#endif
    }
    ~CLeakCheckOff()
    {
#if !defined(_WIN32)
        if (changed)
            setenv("ASAN_OPTIONS", saved.c_str(), 1);
#endif
    }
    CLeakCheckOff(const CLeakCheckOff&) = delete;
    CLeakCheckOff& operator=(const CLeakCheckOff&) = delete;

private:
    std::string saved;
    bool changed = false;
};

struct CExitCase {
    const char* name;
    int runs;
    // The library frees nothing when it is unloaded at the exit, when a load
    // or unload is under way there, or when it is unloaded with an instance
    // still open: its memory is no longer reachable then, which a leak
    // checker would report.
    bool leavesMemory;
};

// A case stops repeating once it has run this long.
constexpr auto caseTimeBound = std::chrono::seconds(60);

TEST(PluginExit, HostExitsWithTheLibraryLoaded)
{
    const CExitCase cases[] = {
        {"InstanceClosed", 1, false},
        {"EditorClosed", 1, false},
        {"EditorOpen", 1, false},
        {"LibraryUnloaded", 1, false},
        {"EditorOnItsOwnThreadThenUnloaded", 1, false},
        {"StaticHostClosesAtExit", 1, true},
        {"StaticHostClosesEditorAndInstanceAtExit", 1, true},
        {"ExitHandlerClosesAtExit", 1, true},
        {"ExitHandlerIdlesAndClosesEditor", 1, true},
        {"StaticHostUnloadsBeforeTheUiThreadEnds", 3, true},
#if !defined(_WIN32)
        {"ExitDuringLoad", 30, true},
#endif
        {"UnloadedWithoutCloseAfterTheEditor", 1, true},
        {"UnloadedWithoutCloseWithTheEditorOpen", 1, true},
        {"UnloadedWithoutCloseWhileTyping", 1, true},
        {"UnloadedWithoutCloseWhileDragging", 1, true},
        {"ExitWhileProcessing", 4, false},
        {"ExitWhileProcessingWithEditorOpen", 2, false},
#if !defined(_WIN32)
        {"ForkedChildExits", 1, false},
        {"ExitWhileTheUiThreadIdles", 1, true},
#endif
    };
    int ran = 0;
    for (const CExitCase& exitCase : cases) {
        const auto end = std::chrono::steady_clock::now() + caseTimeBound;
        for (int run = 0; run < exitCase.runs && std::chrono::steady_clock::now() < end; ++run) {
            SCOPED_TRACE(std::string(exitCase.name) + ", run " + std::to_string(run + 1));
            test::SecondProcess process;
            {
                CLeakCheckOff leakCheckOff(exitCase.leavesMemory);
                ASSERT_TRUE(process.start(std::string("PluginExitHost.DISABLED_") + exitCase.name));
            }
            const int code = process.finish();
            if (code == skipCode)
                continue;
            ++ran;
            // -1: ended by a signal (a crash, the allocator's abort) or killed.
            EXPECT_EQ(code, 0);
        }
    }
    EXPECT_GE(ran, 8);
}

#if !defined(_WIN32)
// The host above, run many times, a few at once: no run may crash. While
// the library had entries of its own on the exit list, about a third of the
// runs crashed: in an entry that the exit ran while the dlclose unmapped the
// library, or in glibc's __cxa_finalize of the dlclose, which ran the
// library's entries while the exit freed the part of the list it read.
TEST(PluginExit, ExitWhileTheHostUnloadsInALoop)
{
    constexpr int runs = 120;
    constexpr int atOnce = 6;
    CLeakCheckOff leakCheckOff(true);
    int crashed = 0;
    int failed = 0;
    int run = 0;
    // A sanitizer build stops early, as the other cases do.
    for (const auto end = std::chrono::steady_clock::now() + caseTimeBound;
         run < runs && std::chrono::steady_clock::now() < end; run += atOnce) {
        test::SecondProcess processes[atOnce];
        for (test::SecondProcess& process : processes)
            ASSERT_TRUE(process.start("PluginExitHost.DISABLED_ExitDuringUnloadsInALoop"));
        for (test::SecondProcess& process : processes) {
            const int code = process.finish();
            crashed += code == -1 ? 1 : 0;
            failed += code != -1 && code != 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(crashed, 0) << "runs ended by a signal, of " << run;
    EXPECT_EQ(failed, 0) << "runs that could not load the plug-in before the exit, of " << run;
}
#endif

// A host that ends while a save chooser of the editor shows (a separate
// program on Linux): it returns from main, or is killed. The chooser ends
// with it, as its answer could reach no one; it would stay on the screen.
TEST(PluginExit, TheSaveChooserEndsWithTheHost)
{
#if defined(_WIN32)
    GTEST_SKIP() << "the dialogs of Windows run in the host's process";
#else
    const std::filesystem::path folder = standInChooserFolder();
    const struct {
        const char* name;
        int code;
    } cases[] = {
        {"ReturnsWhileTheSaveChooserShows", 0},
        {"KilledWhileTheSaveChooserShows", -1},
    };
    int ran = 0;
    for (const auto& exitCase : cases) {
        SCOPED_TRACE(exitCase.name);
        std::filesystem::remove(folder / "pid");
        test::SecondProcess process;
        ASSERT_TRUE(process.start(std::string("PluginExitHost.DISABLED_") + exitCase.name));
        const int code = process.finish();
        if (code == skipCode)
            continue;
        ++ran;
        EXPECT_EQ(code, exitCase.code);
        pid_t pid = 0;
        std::ifstream(folder / "pid") >> pid;
        ASSERT_GT(pid, 0) << "the chooser did not show";
        bool gone = false;
        for (int wait = 0; wait < 500 && !(gone = processGone(pid)); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(gone) << "the chooser outlived the host";
        if (!gone)
            kill(pid, SIGKILL);
    }
    if (ran == 0)
        GTEST_SKIP() << "no display for the editor";
#endif
}

// The case above, in a second process of its own.
TEST(PluginExit, AnUnloadWithoutCloseEndsTheSaveChooser)
{
#if defined(_WIN32)
    GTEST_SKIP() << "the dialogs of Windows run in the host's process";
#else
    const std::filesystem::path folder = standInChooserFolder();
    std::filesystem::remove(folder / "pid");
    test::SecondProcess process;
    {
        CLeakCheckOff leakCheckOff(true);
        ASSERT_TRUE(process.start("PluginExitHost.DISABLED_UnloadedWithoutCloseWhileTheSaveChooserShows"));
    }
    const int code = process.finish();
    if (code == skipCode)
        GTEST_SKIP() << "no display for the editor";
    EXPECT_EQ(code, 0);
    pid_t pid = 0;
    std::ifstream(folder / "pid") >> pid;
    if (pid > 0 && !processGone(pid))
        kill(pid, SIGKILL);
#endif
}

} // namespace
} // namespace drl
