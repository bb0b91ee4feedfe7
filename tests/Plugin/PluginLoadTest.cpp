// Loads the built plug-in library as a host would, calls its entry and
// unloads it again.
#include <gtest/gtest.h>

#include <cstdint>

#include "Audio/VST/VstAbi.h"
#include "Platform/CDynamicLibrary.h"

#ifndef DRL_PLUGIN_PATH
#define DRL_PLUGIN_PATH ""
#endif

namespace drl {
namespace {

using Entry = vst::AEffect* (*)(vst::HostCallback);

std::intptr_t hostVersion = 2400;
int versionQueries = 0;

std::intptr_t testHost(vst::AEffect*, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float)
{
    if (opcode == vst::audioMasterVersion) {
        ++versionQueries;
        return hostVersion;
    }
    return 0;
}

TEST(PluginLoad, LoadsCallsEntryAndUnloads)
{
    for (int round = 0; round < 2; ++round) {
        CDynamicLibrary library;
        ASSERT_TRUE(library.load(DRL_PLUGIN_PATH)) << DRL_PLUGIN_PATH;
        auto entry = reinterpret_cast<Entry>(library.symbol("VSTPluginMain"));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(library.symbol("main"), nullptr);

        versionQueries = 0;
        hostVersion = 0; // a host that gives no version gets nothing
        EXPECT_EQ(entry(testHost), nullptr);
        EXPECT_EQ(versionQueries, 1);
        EXPECT_EQ(entry(nullptr), nullptr);

        hostVersion = 2400;
        vst::AEffect* effect = entry(testHost);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->magic, vst::kEffectMagic);
        effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0f);
        library.unload();
    }
}

} // namespace
} // namespace drl
