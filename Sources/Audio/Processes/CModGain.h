#pragma once
// The gain module: multiplies each channel by a gain factor, mutes it (an
// anti-denormal noise floor of +/-1e-11 instead of silence) or inverts its
// phase. Changes are cross-faded by the module framework; a factor of
// exactly 1 passes the input buffer on without a copy.
#include "Audio/Processes/CAudioModuleDef.h"
#include "Audio/Processes/CAudioProcessTerminal.h"

namespace drl {

class CModGainModule : public CAudioModule {
public:
    ~CModGainModule() override;
    void setupModule() override;
    void update() override;
    void process() override { step(); }
    // The step, inline where the run list calls it: a factor of 1 passes the
    // input on, any other runs the product (or noise while muted).
    void step()
    {
        if (active == 0)
            outputs[0].handle = passInput(0);
        else
            runActive();
    }
    bool keepsOutputLayout() const override { return true; }
    bool refitFrom(const CAudioModule* from, std::uint32_t keys) override;
    bool processCrossFade(CAudioModule* old, const double* weights, std::int32_t fadeSamples) override;

    CAudioProcessParam* gainParam = nullptr;
    std::uint8_t gainChanged = 0;
    CAudioProcessParam* muteParam = nullptr;
    std::uint8_t muteChanged = 0;
    CAudioProcessParam* phaseParam = nullptr;
    std::uint8_t phaseChanged = 0;
    std::uint8_t muted = 0;
    std::uint8_t active = 0;
    double gain = 1.0;
    // The parameter values the last update read (gain, mute, phase).
    double read[3] = {1.0, 0.0, 0.0};
    std::int32_t noiseState = dcdawNoBuffer;
    // A block that holds this step's cross-fade already, with a reference of
    // its own (the run list's paired decodes faded the gain's input sum in
    // their loop): the next processCrossFade hands it on as the output
    // instead of mixing. Cleared by that call.
    std::int32_t fadedOutput = dcdawNoBuffer;

    // The factor the step applies: 1 where the input is passed on.
    double factor() const { return active != 0 ? gain : 1.0; }

private:
    // The step of a gain other than 1: the product, or noise while muted.
    void runActive();
    // The gain, mute and noise state from the values in read.
    void applyRead();
};

using CModGain = CAudioProcessTerminal<CModGainModule>;

class CModGainDef : public CAudioModuleDef<CModGain> {};

} // namespace drl
