#pragma once
// The queue of one connection between two processes of the graph. Audio
// travels as buffer handles of the DSP engine, never as copies: a writer
// pushes blocks {handle, samples} onto the channel queues of its current
// segment, a reader consumes them from the first segment. A segment holds
// the blocks of one format (sample rate, channel layout, latencies); a
// format change starts a new segment, which the reader takes over once it
// has drained the old one. Every queued block holds one reference of its
// engine buffer.
#include <cstdint>

#include "Audio/CDCDAWContext.h"
#include "Core/CInlineArray.h"

namespace drl {

// What a consumer reads of one input channel: a queued block or a port's
// mixing record, both starting with these fields.
struct CAudioChannelHead {
    std::int32_t channel = -1; // channel id of a block, channel number of a port record
    std::int32_t group = 0;
    std::int32_t latency = 0;
    std::int32_t buffer = dcdawNoBuffer;
};

// One entry of a channel queue ring.
struct CAudioBlockNode : CAudioChannelHead {
    std::int32_t samples = 0;
    CAudioBlockNode* next = nullptr;
};

// The ring of one channel: empty when read equals write, so it holds at most
// ringSize - 1 blocks.
class CAudioChannelQueue : public CCheckedObject {
public:
    static constexpr int ringSize = 16;

    CAudioChannelQueue();
    CAudioChannelQueue(const CAudioChannelQueue&) = delete;
    CAudioChannelQueue& operator=(const CAudioChannelQueue&) = delete;

    bool isEmpty() const { return read == write; }
    bool isFull() const { return write->next == read; }
    // Writes the channel's fixed fields into every node.
    void setChannel(std::int32_t channelId, std::int32_t group, std::int32_t latency);
    // Queues a block (the queue takes the caller's reference); false when full.
    bool push(std::int32_t buffer, std::int32_t samples)
    {
        if (isFull())
            return false;
        write->buffer = buffer;
        write->samples = samples;
        write = write->next;
        return true;
    }
    // Consumes the block at the read position whole, releasing its
    // reference; the queue must not be empty.
    void popBlock(CDCDAWContext* engine)
    {
        if (read->buffer != dcdawNoBuffer)
            engine->releaseBuffer(read->buffer);
        read->buffer = dcdawNoBuffer;
        read->samples = 0;
        read = read->next;
    }
    // Samples of every block between read and write.
    std::int32_t queuedSamples() const;
    // Releases every queued block and empties the queue.
    void drain(CDCDAWContext* engine);

    CAudioBlockNode* read;
    CAudioBlockNode* write;
    CAudioBlockNode nodes[ringSize];
    CAudioChannelQueue* next = nullptr;
};

// One segment of a connection's queue: the blocks of one format.
class CAudioBufferQueue : public CCheckedObject {
public:
    static constexpr int maxChannels = 32;

    CAudioBufferQueue(CDCDAWContext* engine, double sampleRate);
    CAudioBufferQueue(const CAudioBufferQueue&) = delete;
    CAudioBufferQueue& operator=(const CAudioBufferQueue&) = delete;
    // Releases every queued block.
    ~CAudioBufferQueue();

    // A channel joins the segment; null when the segment has no room for it
    // (32 channels) or the id is outside 0 to 31.
    CAudioChannelQueue* join(std::int32_t channelId, std::int32_t group, std::int32_t latency);
    // The channel queue of a channel id; null when the id has none.
    CAudioChannelQueue* queueOf(std::int32_t channelId) const
    {
        return channelId >= 0 && channelId < idCount ? byId[channelId] : nullptr;
    }
    // Some channel queue is empty, or no channel joined.
    bool holdsNothing() const;

    double sampleRate;
    CAudioChannelQueue* channels[maxChannels] = {};
    std::int32_t channelCount = 0;
    CDCDAWContext* engine;
    std::int32_t idCount = 0;
    CAudioChannelQueue* byId[maxChannels] = {};
};

// The queue part of one connection, shared by its writer and its reader.
class CAudioProcessQueue {
public:
    explicit CAudioProcessQueue(CDCDAWContext* engine);
    CAudioProcessQueue(const CAudioProcessQueue&) = delete;
    CAudioProcessQueue& operator=(const CAudioProcessQueue&) = delete;
    ~CAudioProcessQueue();

    // Starts a new segment for the writer: trailing segments that hold
    // nothing for the reader are dropped first; the reader sees a restart.
    CAudioBufferQueue* writeSet(double rate);
    // Drops the read segment (another one must follow) and marks a restart.
    void dropReadSegment();
    // Refreshes readChannelCount and readChannel from segments[0].
    void refreshRead();

    CDCDAWContext* engine;
    CInlineArray<CAudioBufferQueue*, 4> segments;
    std::int32_t* readChannelCount = nullptr;
    CAudioChannelQueue* readChannel = nullptr;
    CAudioBufferQueue* writeSegment = nullptr;
    std::int32_t readOffset = 1;
    std::int32_t readSign = -1;
};

} // namespace drl
