// A minimal VST 2.x host for the command line: loads the plug-in library,
// calls its entry with a host callback and reports what came back.
#include <cstdint>
#include <cstdio>

#include "Audio/VST/VstAbi.h"
#include "Platform/CDynamicLibrary.h"

namespace {

std::intptr_t hostCallback(drl::vst::AEffect*, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float)
{
    return opcode == drl::vst::audioMasterVersion ? 2400 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: drl-testhost <plug-in library>\n");
        return 2;
    }
    drl::CDynamicLibrary library;
    if (!library.load(argv[1])) {
        std::fprintf(stderr, "drl-testhost: cannot load %s\n", argv[1]);
        return 1;
    }
    using Entry = drl::vst::AEffect* (*)(drl::vst::HostCallback);
    auto entry = reinterpret_cast<Entry>(library.symbol("VSTPluginMain"));
    if (!entry) {
        std::fprintf(stderr, "drl-testhost: %s exports no VSTPluginMain\n", argv[1]);
        return 1;
    }
    drl::vst::AEffect* effect = entry(hostCallback);
    std::printf("Loaded %s; VSTPluginMain returned %s.\n", argv[1],
                effect ? "an effect" : "no effect (the plug-in wrapper is not built yet)");
    library.unload();
    std::printf("Unloaded cleanly.\n");
    return 0;
}
