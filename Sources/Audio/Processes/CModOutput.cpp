#include "Audio/Processes/CModOutput.h"

#include <algorithm>

#include "Audio/CAudioEnv.h"

namespace drl {

void CModOutput::update()
{
    if (formatChanged != 0 && env != nullptr)
        env->latency = latency;
}

std::int32_t CModOutput::writeHostOutputs(void* const* hostOutputs, std::int32_t frames)
{
    std::int32_t written = 0;
    while (written < frames && beginPreparedStep()) {
        // A step never runs past the host block: what is left stays queued.
        const std::int32_t n = std::min(step, frames - written);
        step = n;
        for (int k = 0; k < mainPort->channelCount; ++k) {
            const std::int32_t channel = mainPort->channels[k].channel;
            if (channel < 0 || channel >= channelCount || hostOutputs[channel] == nullptr)
                continue;
            const double* from = engine->bufferData(mainPort->inputs[k]->buffer);
            if (outputDouble != 0)
                std::copy(from, from + n, static_cast<double*>(hostOutputs[channel]) + written);
            else
                std::transform(from, from + n, static_cast<float*>(hostOutputs[channel]) + written,
                               [](double v) { return static_cast<float>(v); });
        }
        written += n;
        time += static_cast<double>(n) / sampleRate;
        if (endStep())
            break;
    }
    return written;
}

} // namespace drl
