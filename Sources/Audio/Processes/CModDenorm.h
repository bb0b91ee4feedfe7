#pragma once
// The denormal guard: adds a noise of +/-1e-11 to every sample, so that the
// signal never holds denormal numbers. The graph's bypass state on
// "denorm-enable" leaves the module out while the guard is switched off.
#include "Audio/Processes/CAudioModuleDef.h"
#include "Audio/Processes/CAudioProcessTerminal.h"

namespace drl {

class CModDenormModule : public CAudioModule {
public:
    ~CModDenormModule() override;
    void process() override;
    // A fresh noise state with the next seed, whenever the instance is placed.
    void place() override { takeNoiseState(&noiseState); }

    std::int32_t noiseState = dcdawNoBuffer;
};

using CModDenorm = CAudioProcessTerminal<CModDenormModule>;

class CModDenormDef : public CAudioModuleDef<CModDenorm> {};

} // namespace drl
