/*
 * Sets up and tears down the queues of one connection. A channel queue is a fixed ring of 16
 * linked nodes. A segment holds up to 32 of them, its first made in advance, and finds them both
 * by join order and by channel id. The connection keeps a list of segments: the writer appends to
 * the end, and the reader takes from the first through readChannelCount and readChannel.
 */
#include "Audio/CAudioProcessQueue.h"

namespace drl {

// The last node links back to the first, and read and write both start at node 0, which is the
// empty state.
CAudioChannelQueue::CAudioChannelQueue() : read(&nodes[0]), write(&nodes[0])
{
    for (int i = 0; i < ringSize; ++i)
        nodes[i].next = &nodes[(i + 1) % ringSize];
}

void CAudioChannelQueue::setChannel(std::int32_t channelId, std::int32_t group, std::int32_t latency)
{
    // Every node gets the fields, not just the one at write, because read and write move round the
    // whole ring.
    for (CAudioBlockNode& node : nodes) {
        node.channel = channelId;
        node.group = group;
        node.latency = latency;
    }
}

std::int32_t CAudioChannelQueue::queuedSamples() const
{
    std::int32_t total = 0;
    for (const CAudioBlockNode* node = read; node != write; node = node->next)
        total += node->samples;
    return total;
}

void CAudioChannelQueue::drain(CDCDAWContext* engine)
{
    while (read != write) {
        if (read->buffer != dcdawNoBuffer)
            engine->releaseBuffer(read->buffer);
        read->buffer = dcdawNoBuffer;
        read->samples = 0;
        read = read->next;
    }
}

CAudioBufferQueue::CAudioBufferQueue(CDCDAWContext* engine, double sampleRate) : sampleRate(sampleRate), engine(engine)
{
    channels[0] = new CAudioChannelQueue;
}

CAudioBufferQueue::~CAudioBufferQueue()
{
    for (int i = maxChannels - 1; i >= 0; --i) {
        if (channels[i] == nullptr)
            continue;
        channels[i]->drain(engine);
        delete channels[i];
    }
}

CAudioChannelQueue* CAudioBufferQueue::join(std::int32_t channelId, std::int32_t group, std::int32_t latency)
{
    if (channelCount >= maxChannels || channelId < 0 || channelId >= maxChannels)
        return nullptr;
    // Ids below channelId that never joined get null, so queueOf reports them as absent.
    for (; idCount <= channelId; ++idCount)
        byId[idCount] = nullptr;
    // The first join reuses the queue made in the constructor; each later join allocates a queue
    // and links it from the previous queue's next.
    CAudioChannelQueue* queue = channels[0];
    if (channelCount > 0) {
        queue = new CAudioChannelQueue;
        channels[channelCount - 1]->next = queue;
        channels[channelCount] = queue;
    }
    queue->setChannel(channelId, group, latency);
    byId[channelId] = queue;
    ++channelCount;
    return queue;
}

bool CAudioBufferQueue::holdsNothing() const
{
    if (channelCount == 0)
        return true;
    for (int i = 0; i < channelCount; ++i) {
        if (channels[i]->isEmpty())
            return true;
    }
    return false;
}

CAudioProcessQueue::CAudioProcessQueue(CDCDAWContext* engine) : engine(engine)
{
    // A first segment exists before any writeSet, so refreshRead always finds segments[0].
    writeSegment = new CAudioBufferQueue(engine, 44100.0);
    segments.append(writeSegment);
    refreshRead();
}

CAudioProcessQueue::~CAudioProcessQueue()
{
    for (int i = segments.count() - 1; i >= 0; --i)
        delete segments[i];
}

CAudioBufferQueue* CAudioProcessQueue::writeSet(double rate)
{
    // Segments are dropped from the end back to the last one whose every channel holds blocks;
    // when none does, all go, the first included.
    for (int i = segments.count() - 1; i >= 0; --i) {
        if (!segments[i]->holdsNothing())
            break;
        delete segments[i];
        segments.resize(i);
    }
    writeSegment = new CAudioBufferQueue(engine, rate);
    segments.append(writeSegment);
    readOffset = 1;
    readSign = -1;
    refreshRead();
    return writeSegment;
}

void CAudioProcessQueue::dropReadSegment()
{
    delete segments[0];
    segments.removeAt(0);
    readOffset = 1;
    readSign = -1;
    refreshRead();
}

void CAudioProcessQueue::refreshRead()
{
    // A pointer to the count, so the reader sees channels that join later.
    readChannelCount = &segments[0]->channelCount;
    readChannel = segments[0]->channels[0];
}

} // namespace drl
