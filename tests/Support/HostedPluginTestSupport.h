#pragma once
// The plug-in as a host holds it, for test programs that link its entry: the
// library started as its loader starts it (a global test environment the
// program registers, after whatever must come before start-up), the plug-in
// made by its entry and opened as a host opens it, its editor opened in a
// window of the host's and driven by the host's idle calls, and closed again.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "Audio/VST/VstAbi.h"
#include "Platform/CLibraryEntry.h"
#include "Platform/CMessagePump.h"
#include "Platform/CNativeWindow.h"

DRL_VST_ENTRY drl::vst::AEffect* VSTPluginMain(drl::vst::HostCallback host);

namespace drl::test {

// The host's indexes of the plug-in's parameters.
enum HostIndex : vst::int32 {
    bypass = 0,
    delay1 = 1,
    delay1Gain = 2,
    delay2 = 3,
    delay2Gain = 4,
    delay2Enable = 5,
    hpFreq = 6,
    hpEnable = 7,
    lpFreq = 8,
    lpEnable = 9,
    outGain = 10,
    delay2Phase = 11,
};

// Start-up and shutdown as the library's loader runs them.
class LibraryLoaded : public ::testing::Environment {
public:
    void SetUp() override { started = CLibraryEntry::attach(nullptr); }
    void TearDown() override { CLibraryEntry::detach(); }
    static inline bool started = false;
};

// A host that answers only what version it is (2.4).
inline vst::intptr versionOnlyHost(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void*, float)
{
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

// The plug-in made by its entry, opened at 44.1 kHz with 256-frame blocks
// and resumed; null when the entry makes none.
inline vst::AEffect* openPluginAsHost(vst::HostCallback callback)
{
    vst::AEffect* effect = VSTPluginMain(callback);
    if (effect == nullptr)
        return nullptr;
    effect->dispatcher(effect, vst::effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    effect->dispatcher(effect, vst::effSetBlockSize, 0, 256, nullptr, 0.0f);
    effect->dispatcher(effect, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
    return effect;
}

// The host's window at (left, top), sized as the editor asks, made when host
// is null (and shown, unless the caller shows it after effEditOpen as some
// hosts do), and the editor opened in it; false when either fails.
inline bool openEditorInHostWindow(vst::AEffect* effect, CWindowHandle& host, int left, int top,
                                   bool isShownFirst = true)
{
    static const auto hostWindowProc = [](CWindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                          std::intptr_t lParam) {
        return CMessageWindow::defaultProc(window, message, wParam, lParam);
    };
    static const bool registered = CNativeWindow::registerClass(u"Miravel Test Host", hostWindowProc) == 0;
    EXPECT_TRUE(registered);
    vst::ERect* rect = nullptr;
    if (effect->dispatcher(effect, vst::effEditGetRect, 0, 0, &rect, 0.0f) != 1 || rect == nullptr)
        return false;
    if (host == nullptr) {
        CNativeWindowParams params;
        params.className = u"Miravel Test Host";
        params.kind = CNativeWindowKind::popup;
        params.bounds = {left, top, left + rect->right, top + rect->bottom};
        std::uint32_t error = 0;
        host = CNativeWindow::create(params, error);
        if (host == nullptr)
            return false;
        if (isShownFirst)
            CNativeWindow::show(host, CNativeWindow::Show::noActivate);
    }
    void* parent = reinterpret_cast<void*>(CNativeWindow::systemHandle(host));
    return effect->dispatcher(effect, vst::effEditOpen, 0, 0, parent, 0.0f) == 1;
}

// The host's idle calls at 30 a second for a while (on Windows the host's
// message loop runs too: that is where a Windows host's editor gets its
// window messages).
inline void idleAsHost(vst::AEffect* effect, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 33) {
#ifdef _WIN32
        CMessagePump::pumpMessages();
#endif
        effect->dispatcher(effect, vst::effEditIdle, 0, 0, nullptr, 0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
}

// Every parameter's value as the host reads it.
inline std::vector<float> hostValues(vst::AEffect* effect)
{
    std::vector<float> values;
    for (vst::int32 i = 0; i < effect->numParams; ++i)
        values.push_back(effect->getParameter(effect, i));
    return values;
}

// Its editor closed, suspended and closed, as a host ends with it.
inline void closePluginAsHost(vst::AEffect* effect)
{
    effect->dispatcher(effect, vst::effEditClose, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, vst::effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0f);
}

} // namespace drl::test
