/*
 * Forwards the main port's channels. update copies their channel and group numbers to the outputs
 * on a format change, and process hands each prepared step's input buffers to the outputs without
 * copying samples.
 */
#include "Audio/Processes/CModNode.h"

namespace drl {

void CModNode::update()
{
    if (formatChanged == 0)
        return;
    outputRate = sampleRate;
    outputChannelCount = mainPort->channelCount;
    for (int k = 0; k < outputChannelCount; ++k)
        outputChannels[k] = {mainPort->channels[k].channel, mainPort->channels[k].group, latency};
    startOutputSegments();
}

void CModNode::process()
{
    while (beginPreparedStep()) {
        // Both counts bound k, because outputChannelCount follows the port only when the format
        // changes.
        for (int k = 0; k < outputChannelCount && k < mainPort->channelCount; ++k) {
            const std::int32_t buffer = mainPort->inputs[k]->buffer;
            // writeOutput takes one reference over; the input keeps its own.
            engine->addBufferRef(buffer);
            writeOutput(k, buffer, step);
        }
        time += static_cast<double>(step) / sampleRate;
        if (endStep())
            break;
    }
}

} // namespace drl
