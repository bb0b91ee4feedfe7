// A host that exits with the built plug-in still loaded, as many hosts do at
// quit and as plug-in scanners and crash handlers do: the library's shutdown
// must run before its static objects are destroyed, so that it frees nothing
// into the allocator's destroyed pools (which the allocator reports with an
// abort). Each case runs in a second process of this program, which loads
// the library, uses an instance and then leaves its main.
#include <gtest/gtest.h>

#include <string>

#include "CBlockBuffers.h"
#include "CHostWindow.h"
#include "CVstHost.h"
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

// What the second process does before its main returns.
enum class CEnd { instanceClosed, editorClosed, editorOpen, libraryUnloaded };

// The second process's host and its window, left to the process's exit (no
// destructor unloads the library) and still reachable there.
CVstHost* keptHost = nullptr;
CHostWindow* keptWindow = nullptr;

// Opens the editor in a host window of its own and idles it a while; null
// (and the case skipped) without a display.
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
    for (int idle = 0; idle < 20; ++idle) {
        host.dispatch(effEditIdle);
        window->handleEvents();
        hostSleep(10);
    }
    return window;
}

// The host: an instance that processes and gives its state, then ends as
// the case says.
void runHost(CEnd end)
{
    CVstHost* host = keptHost = new CVstHost;
    CErrorList* errors = host->load(DRL_PLUGIN_PATH);
    ASSERT_EQ(errors, nullptr) << DRL_PLUGIN_PATH;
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
    if (end == CEnd::editorClosed || end == CEnd::editorOpen) {
        CHostWindow* window = keptWindow = openEditor(*host);
        if (window == nullptr)
            GTEST_SKIP() << "no display for the editor";
        if (end == CEnd::editorOpen)
            return;
        host->dispatch(effEditClose);
        delete window;
        keptWindow = nullptr;
    }
    host->dispatch(effMainsChanged, 0, 0);
    if (end == CEnd::libraryUnloaded) {
        host->unload();
        return;
    }
    host->dispatch(effClose);
}

// The second process's cases; run only by the first process.
TEST(PluginExitHost, DISABLED_InstanceClosed) { runHost(CEnd::instanceClosed); }
TEST(PluginExitHost, DISABLED_EditorClosed) { runHost(CEnd::editorClosed); }
TEST(PluginExitHost, DISABLED_EditorOpen) { runHost(CEnd::editorOpen); }
TEST(PluginExitHost, DISABLED_LibraryUnloaded) { runHost(CEnd::libraryUnloaded); }

TEST(PluginExit, HostExitsWithTheLibraryLoaded)
{
    constexpr int skipCode = 77; // a case that found no display
    int ran = 0;
    for (const char* name : {"InstanceClosed", "EditorClosed", "EditorOpen", "LibraryUnloaded"}) {
        SCOPED_TRACE(name);
        test::SecondProcess process;
        ASSERT_TRUE(process.start(std::string("PluginExitHost.DISABLED_") + name));
        const int code = process.finish();
        if (code == skipCode)
            continue;
        ++ran;
        // -1: ended by a signal (the allocator's abort) or killed.
        EXPECT_EQ(code, 0);
    }
    EXPECT_GE(ran, 2);
}

} // namespace
} // namespace drl
