#pragma once
// The denormal guard: adds a noise of +/-1e-11 to every sample, so that the
// signal never holds denormal numbers. The graph's bypass state on
// "denorm-enable" leaves the module out while the guard is switched off.
#include "Audio/Processes/CAudioModuleDef.h"
#include "Audio/Processes/CAudioProcessTerminal.h"

namespace drl {

class CAudioHostInput;

class CModDenormModule : public CAudioModule {
public:
    ~CModDenormModule() override;
    void process() override;
    // A fresh noise state with the next seed, whenever the instance is placed.
    void place() override { takeNoiseState(&noiseState); }

    std::int32_t noiseState = dcdawNoBuffer;

private:
    // The step's input is a host block not yet written: read with the noise
    // added in one pass (true, the output is set), or written in place where
    // that cannot be (another instance fades, a shorter step).
    bool guardHostBlock(CAudioHostInput* host, std::int32_t input);
};

class CModDenorm : public CAudioProcessTerminal<CModDenormModule> {
public:
    // The host's input while this guard alone reads it (set by the plug-in
    // adapter for each slice it feeds with deferred float blocks).
    CAudioHostInput* hostInput = nullptr;
};

class CModDenormDef : public CAudioModuleDef<CModDenorm> {};

} // namespace drl
