#pragma once
// The delay module: delays each channel by a time given in milliseconds,
// metres or feet (of sound travel) plus a number of samples, at most 3 s,
// through a delay line that cross-fades delay changes. An optional
// latency (definition attributes) is reported for the output, and the line
// delays by the latency minus (or plus) the requested time.
#include "Audio/CModUtilDelay.h"
#include "Audio/Processes/CAudioModuleDef.h"
#include "Audio/Processes/CAudioProcessTerminal.h"

namespace drl {

class CModDelayModule : public CAudioModule {
public:
    static constexpr int paramCount = 6;

    ~CModDelayModule() override;
    void setupModule() override;
    void update() override;
    void process() override;
    // The step with every output sample multiplied by factor (a gain that
    // reads this output alone, run in the same pass).
    void processScaled(double factor);
    void place() override { readLatencyAttributes(); }
    void resetState() override;
    void readLatencyAttributes();
    // Reads the time parameters whose flags are set (all of them on rebind).
    void readTimeParams();
    // The longest delay in samples that the host's parameters can set: a
    // time parameter that the host sees (a shared one) at its maximum, a
    // local one as it stands, the line's limit at most.
    std::int32_t longestDelaySamples() const;

    // time, samples, trans-time, block-size, steady-value, time-mode.
    CAudioProcessParam* params[paramCount] = {};
    std::uint8_t paramChanged[paramCount] = {};
    std::int32_t latencyInt = 0;
    double latencySeconds = 0.0;
    bool isLatencySeconds = false;
    bool isLatencyPositive = false;
    std::int32_t latencySamples = 0;
    CModUtilDelay* line = nullptr;
    // The time parameters as update last read them: each is read again only
    // when its changed flag (or rebind) is set, as the terminal sets the flag
    // of every parameter whose value a change, a preset or a new format wrote.
    double timeValue = 0.0;
    double sampleShift = 0.0;
    std::int32_t timeMode = 0;
    // Updates that kept at least one of the time parameters from an earlier read.
    std::int64_t keptTimeReads = 0;
};

using CModDelay = CAudioProcessTerminal<CModDelayModule>;

class CModDelayDef : public CAudioModuleDef<CModDelay> {};

} // namespace drl
