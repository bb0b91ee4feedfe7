#pragma once
// The end of the graph: the process whose input the plug-in adapter copies
// to the host's output channels. It holds no buffers of its own; every
// buffer it sees is released by its end of step.
#include <cstdint>

#include "Audio/CAudioProcessBase.h"
#include "Audio/Processes/CAudioModuleDef.h"

namespace drl {

class CModOutput : public CAudioProcessBase {
public:
    // Reports the input latency to the audio environment when the input format changed.
    void update() override;
    // Runs the steps queued at the input and copies them, channel by channel
    // (the node's channel is the host channel index; channels at or above
    // channelCount are dropped), into the host buffers from sample 0 on; at
    // most frames samples. Returns the samples written.
    std::int32_t writeHostOutputs(void* const* hostOutputs, std::int32_t frames);

    std::uint8_t outputDouble = 0;
    std::uint8_t outputInterleaved = 0;
    std::int32_t channelCount = 0;
};

class CModOutputDef : public CAudioModuleDef<CModOutput> {};

} // namespace drl
