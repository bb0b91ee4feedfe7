#pragma once
// The bypass module: port 0 carries the processed signal, port 1 the dry
// signal. "enable" routes the dry signal of each channel to the output;
// "group-solo" silences (with the +/-1e-11 noise floor) every channel group
// that is not soloed while any group is. Switches are cross-faded by the
// module framework.
#include "Audio/Processes/CAudioModuleDef.h"
#include "Audio/Processes/CAudioProcessTerminal.h"

namespace drl {

class CModBypassModule : public CAudioModule {
public:
    ~CModBypassModule() override;
    void setupModule() override;
    void update() override;
    void process() override { step(); }
    // The step, inline where the run list calls it: the processed signal is
    // passed on unless the channel is muted or bypassed.
    void step()
    {
        if (passesInput())
            outputs[0].handle = passInput(0);
        else
            runSwitched();
    }
    // Neither muted nor bypassed: the step hands its input on.
    bool passesInput() const { return !muted && !enabled; }

    CAudioProcessParam* enableParam = nullptr;
    std::uint8_t enableChanged = 0;
    CAudioProcessParam* soloParam = nullptr;
    std::uint8_t soloChanged = 0;
    bool enabled = false;
    bool muted = false;
    std::int32_t noiseState = dcdawNoBuffer;
    CAudioModuleInput dryConnection;

private:
    // The step of a muted (noise) or bypassed (dry signal) channel.
    void runSwitched();
};

using CModBypass = CAudioProcessTerminal<CModBypassModule>;

class CModBypassDef : public CAudioModuleDef<CModBypass> {};

} // namespace drl
