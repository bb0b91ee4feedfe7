#pragma once
// The plug-in as a host holds it, for test programs that link its entry: the
// library started as its loader starts it (a global test environment the
// program registers, after whatever must come before start-up), the plug-in
// made by its entry and opened as a host opens it, and closed again.
#include <gtest/gtest.h>

#include "Audio/VST/VstAbi.h"
#include "Platform/CLibraryEntry.h"

DRL_VST_ENTRY drl::vst::AEffect* VSTPluginMain(drl::vst::HostCallback host);

namespace drl::test {

// Start-up and shutdown as the library's loader runs them.
class LibraryLoaded : public ::testing::Environment {
public:
    void SetUp() override { started = CLibraryEntry::attach(nullptr); }
    void TearDown() override { CLibraryEntry::detach(); }
    static inline bool started = false;
};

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

// Its editor closed, suspended and closed, as a host ends with it.
inline void closePluginAsHost(vst::AEffect* effect)
{
    effect->dispatcher(effect, vst::effEditClose, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, vst::effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0f);
}

} // namespace drl::test
