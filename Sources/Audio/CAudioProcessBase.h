#pragma once
// The base of every process of the audio graph: numbered input ports with
// their incoming connections and queues, the records of its own outgoing
// connections, pass-throughs (forwards) from its ports to other processes,
// its copies of bound parameters, and the per-block stepping that every
// process runs around its own work.
//
// Ownership: a process owns its ports, a port its connections, a
// connection its queue segments, time-alignment table and input delays.
// Target records and forwards own nothing; the connection they write lives
// in the target's port, so an owner calls disconnectAll before deleting a
// process. Audio thread only (building happens before audio runs); the
// graph has no lock.
//
// Limits: 16 targets per process, 64 forwards per port, 32 channels per
// segment, 15 queued blocks per channel queue, 256 local parameters. A call
// past a limit makes nothing and logs an error.
#include <cstdint>

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessQueue.h"
#include "Audio/CModUtilDelay.h"
#include "Core/CErrorList.h"
#include "Core/CTreeMap.h"

namespace drl {

class CAudioEnv;
class CAudioParam;
class CAudioParamCollector;
class CAudioProcessBase;
class CAudioProcessDefBase;
struct CAudioParamListenerNode;

// What the plug-in wrapper hands to the top processes; every process passes it on.
struct CAudioProcessContext {
    // What the containers' plans take their bypass states for.
    enum PlanMode : std::uint8_t {
        asSwitched,  // as the states' parameters stand
        everyLink,   // every state off: every link and child that a switch can bring in
        noSwitched   // every state on: only what no switch takes out
    };
    CAudioEnv* env = nullptr;
    CDCDAWContext* engine = nullptr;
    CAudioParamCollector* collector = nullptr;
    PlanMode planMode = asSwitched;
    // The blocks that a container's rebuild takes and gives back (null: the
    // pools): attached for the step in which it plans again.
    CBlockReserve* reserve = nullptr;
};

// Latency compensation of one channel of one connection.
class CAudioInputDelay : public CCheckedObject {
public:
    std::uint8_t used = 0;
    // The connection's nodes entry of the channel (its current read node).
    CAudioBlockNode** source = nullptr;
    CModUtilDelay delay;
};

class CAudioProcessConnection : public CCheckedObject {
public:
    static constexpr int maxChannels = CAudioBufferQueue::maxChannels;

    explicit CAudioProcessConnection(CDCDAWContext* engine) : queue(engine) {}
    CAudioProcessConnection(const CAudioProcessConnection&) = delete;
    CAudioProcessConnection& operator=(const CAudioProcessConnection&) = delete;
    ~CAudioProcessConnection();

    // The read node of every channel queue of the read segment.
    void refreshNodes()
    {
        const CAudioBufferQueue* segment = queue.segments[0];
        nodes[0] = segment->channels[0]->read;
        for (int c = 1; c < segment->channelCount; ++c)
            nodes[c] = segment->channels[c]->read;
    }
    // (samples of the first read node - readOffset) XOR readSign.
    std::int32_t readAvailable() const
    {
        return (queue.readChannel->read->samples - queue.readOffset) ^ queue.readSign;
    }
    void deleteAlignment();

    std::uint8_t alive = 1;
    double timeOffset = 0.0;
    std::int32_t* alignment = nullptr;
    std::int32_t bus = 0;
    CAudioProcessQueue queue;
    CAudioBlockNode* nodes[maxChannels] = {};
    std::int32_t available = 0;
    std::int32_t channelCount = 0;
    double sampleRate = 44100.0;
    std::int32_t* portChanges = nullptr;
    CAudioInputDelay* delays[maxChannels] = {};
};

// The mixing record of one input channel of a port.
struct CAudioPortChannel : CAudioChannelHead {
    std::int32_t sourceCount = 0;
};

struct CAudioProcessForward {
    CAudioProcessBase* target = nullptr;
    std::int32_t targetPort = 0;
    CAudioProcessQueue* queue = nullptr;
    CAudioBufferQueue* writeSegment = nullptr;
};

class CAudioProcessPort : public CCheckedObject {
public:
    static constexpr int maxChannels = 32;
    static constexpr int maxForwards = 64;

    CAudioProcessPort();
    CAudioProcessPort(const CAudioProcessPort&) = delete;
    CAudioProcessPort& operator=(const CAudioProcessPort&) = delete;
    ~CAudioProcessPort();

    // The connection that reads this queue; null when none.
    CAudioProcessConnection* connectionOf(const CAudioProcessQueue* q) const;

    std::int32_t number = 0;
    std::uint8_t used = 0;
    CInlineArray<CAudioProcessConnection*, 4> connections;
    CAudioChannelHead* inputs[maxChannels] = {};
    CAudioPortChannel channels[maxChannels];
    std::int32_t channelCount = 0;
    // Per channel in order, its sourceCount entries (nodes entries of the connections).
    CInlineArray<CAudioBlockNode**, 4> sources;
    CAudioProcessForward forwards[maxForwards];
    std::int32_t forwardCount = 0;
    std::int32_t changeCount = 0;
};

// One outgoing connection kept by its source.
struct CAudioProcessTarget {
    CAudioProcessBase* target = nullptr;
    std::int32_t targetPort = 0;
    std::int32_t bus = 0;
    CAudioProcessQueue* queue = nullptr;
};

struct CAudioProcessOutputChannel {
    std::int32_t channelId = 0;
    std::int32_t group = 0;
    std::int32_t latency = 0;
};

// The process-side copy of one parameter.
struct CAudioProcessParam {
    CAudioParamStorage storage;
    // The runtime parameter, or for a local parameter the address of its slot.
    const void* param = nullptr;
    std::uint8_t isGroup0 = 0;
    std::uint8_t isElement0 = 0;
    std::uint32_t* changed = nullptr;
};

// A module's timed trigger: flag is set to 1 once time is reached.
struct CAudioProcessTrigger {
    double time = 0.0;
    std::uint8_t* flag = nullptr;
    CAudioProcessTrigger* next = nullptr;
};

class CAudioProcessBase : public CCheckedObject {
public:
    static constexpr int maxTargets = 16;
    static constexpr int maxOutputChannels = 32;
    static constexpr int localSlotBlocks = 16;
    static constexpr int localSlotBlockSize = 16;
    static constexpr std::int32_t stepComputing = 99999999;

    CAudioProcessBase();
    CAudioProcessBase(const CAudioProcessBase&) = delete;
    CAudioProcessBase& operator=(const CAudioProcessBase&) = delete;
    // Releases everything it owns; does not disconnect its targets.
    virtual ~CAudioProcessBase();
    virtual CErrorList* init() { return nullptr; }
    // Drops the queued audio of every input and empties the input delays.
    virtual void reset();
    // Called by applyParamChanges once the due changes were applied.
    virtual void update() {}
    // Runs everything available on the inputs.
    virtual void process() {}
    // Undoes every connectTo and every forward of this process.
    virtual void disconnectAll();
    virtual void beforeInit() {}

    // --- Building ---------------------------------------------------------------
    // The first port with that number, made when missing.
    CAudioProcessPort* port(std::int32_t number);
    // The live connection of a port that reads queue; null when there is none.
    CAudioProcessConnection* findConnection(std::int32_t portNumber, const CAudioProcessQueue* queue) const;
    void connectTo(CAudioProcessBase* target, std::int32_t targetPort, std::int32_t bus);
    void disconnect(CAudioProcessBase* target, std::int32_t targetPort, std::int32_t bus);
    void addForward(std::int32_t portNumber, CAudioProcessBase* target, std::int32_t targetPort);
    void removeForward(std::int32_t portNumber, CAudioProcessBase* target, std::int32_t targetPort);
    void addOutputProcess(CAudioProcessBase* child);
    void removeOutputProcess(CAudioProcessBase* child);
    // A new connection on a port of this process, as connectTo makes it for a
    // terminal source at sourceTime; null (and an error logged) past the limits.
    CAudioProcessConnection* addConnection(CAudioProcessPort* p, double sourceTime, std::int32_t bus);
    // Binds a record of the caller to a collector parameter (name already full).
    CErrorList* listenParam(const CDualString& name, CAudioProcessParam& processParam, bool allElements, bool allGroups);
    // Writes a block to every target of this process for output channel k (the
    // buffer's reference is taken over); used by terminal processes.
    void writeOutput(int k, std::int32_t buffer, std::int32_t samples)
    {
        const std::int32_t id = outputChannels[k].channelId;
        // The caller's reference goes to the first queue that takes the block;
        // every further queue gets one of its own.
        bool held = true;
        for (int t = 0; t < targets.count(); ++t) {
            CAudioChannelQueue* queue = writeSegments[t] != nullptr ? writeSegments[t]->queueOf(id) : nullptr;
            if (queue == nullptr)
                continue;
            if (queue->isFull()) {
                logQueueFull(id);
                continue;
            }
            if (!held)
                engine->addBufferRef(buffer);
            queue->push(buffer, samples);
            held = false;
        }
        if (held)
            engine->releaseBuffer(buffer);
    }
    // Starts new write segments for every target with the output channels.
    void startOutputSegments();
    // Tells the planned run list that the wiring changed.
    void markWiringChanged()
    {
        if (engine != nullptr)
            ++engine->wiringChanges;
    }

    // --- Stepping ----------------------------------------------------------------
    bool beginStep();
    // beginStep over the flat lists while prepared (every channel has one
    // source); anything but samples on every input takes the full walk.
    bool beginPreparedStep();
    bool endStep();
    // Each input channel with one source bound to its source's node; with
    // mix the channels with several sources mixed for a step of step
    // samples, else pointed at their mixing records (the planned run list
    // binds them once and mixes per step).
    void bindInputs(bool mix);
    // Releases the step's mixes (of every port, or of one).
    void releaseMixes();
    void releaseMixes(CAudioProcessPort* p);
    // Consumes a step of step samples of every input from its queue.
    void consumeInputs();
    void applyParamChanges();
    bool updateInputFormat();
    void setupInputDelays(bool clear);
    void applyTimeOffsets();
    void processInputDelay(CAudioInputDelay* delay);

    // Makes trigger records until the process owns count of them (off the
    // audio thread, or in a step that draws on the context's reserve).
    void reserveTriggers(int count);
    // Schedules a timed trigger: flag is set once the process time reaches
    // triggerTime. Takes a record reserved by reserveTriggers and allocates
    // nothing: with none left, a trigger pending for flag keeps the later
    // time, and without one the flag is set at once (the next step sees it).
    void addTrigger(double triggerTime, std::uint8_t* flag);
    // Counts a due flag set outside the collector's delivery (its dueMarks).
    void markDue() const;
    // Hands every change due before the change horizon to take, in list
    // order, and drops it from the change list; later changes stay.
    template <class F>
    void takeDueChanges(F&& take)
    {
        CAudioParamChangeList::CNode* prev = nullptr;
        for (CAudioParamChangeList::CNode* node = changes.head; node != nullptr;) {
            if (node->change->time >= changeHorizon) {
                prev = node;
                node = node->next;
                continue;
            }
            take(*node->change);
            node = unlinkChange(changes, prev, node);
        }
    }
    // Unlinks node (after prev, null for the head) from a change list,
    // releasing its change and keeping the node; returns the next node.
    static CAudioParamChangeList::CNode* unlinkChange(CAudioParamChangeList& list, CAudioParamChangeList::CNode* prev,
                                                      CAudioParamChangeList::CNode* node);

    // Reports an error that building or stepping cannot return (limits).
    void logLimit(const char* message, std::int32_t value) const;

    CDCDAWContext* engine = nullptr;
    std::uint8_t isTerminal = 1;
    std::uint8_t useAllParamGroups = 0;
    std::uint8_t bindGroup = 0;
    std::uint8_t useAllParamElements = 0;
    std::uint8_t useTimeShift = 0;
    const CDualString* name = &emptyString;
    CAudioProcessDefBase* def = nullptr;
    CAudioProcessContext* context = nullptr;
    std::int32_t index = 0;
    std::int32_t elementShift = 0;
    CAudioEnv* env = nullptr;
    CAudioParamChangeList changes;
    CInlineArray<CAudioProcessPort*, 4> ports;
    CAudioProcessPort* mainPort = nullptr;
    std::int32_t step = 0;
    double time = 0.0;
    double changeHorizon = 0.0;
    double sampleRate = 44100.0;
    double samplePeriod = 1.0 / 44100.0;
    std::int32_t latency = 0;
    double timeShift = 0.0;
    std::uint8_t formatChanged = 0;
    std::uint8_t prepared = 0;
    CInlineArray<CAudioProcessBase*, 4> outputProcesses;
    CAudioBufferQueue* writeSegments[maxTargets] = {};
    CInlineArray<CAudioProcessTarget, 2> targets;
    double outputRate = 44100.0;
    CAudioProcessOutputChannel outputChannels[maxOutputChannels];
    std::int32_t outputChannelCount = 0;
    std::int32_t timeOffsetChanges = 0;
    std::int32_t formatChanges = 0;
    // One source node slot and the port input slot it feeds.
    struct CInputBinding {
        CAudioBlockNode** source;
        CAudioChannelHead** input;
    };
    // Valid while prepared: every connection of every port, every channel's binding.
    CInlineArray<CAudioProcessConnection*, 4> inputConnections;
    CInlineArray<CInputBinding, 4> inputBindings;
    CInlineArray<CAudioInputDelay*, 4> delayList;
    CAudioParamListenerNode* listeners = nullptr;
    CInlineArray<CDualString*, 4> remapKeys;
    CTreeMap<const void*, CAudioProcessParam> params;
    // The changed masks of params (entries are only ever added), in a flat
    // list for the step start that clears them.
    CInlineArray<std::uint32_t*, 8> changedMasks;
    std::uint8_t paramsChanged = 0;
    std::uint8_t pendingChanges = 0;
    CAudioProcessTrigger* triggers = nullptr;
    CAudioProcessTrigger* freeTriggers = nullptr;
    // Records made by reserveTriggers (pending and free).
    std::int32_t triggerRecords = 0;
    // The collector's dueMarks counted by addTrigger: each set only this
    // process's own pendingChanges.
    std::uint32_t ownMarks = 0;
    std::int32_t* localSlots[localSlotBlocks] = {};
    std::int32_t localSlotCount = 0;
    // Whether a bound parameter's address is one of the local slots (else a shared parameter).
    bool isLocalParam(const void* param) const;

protected:
    // Registers entry as a listener of param; an error when the parameter takes no further listener.
    CErrorList* attachListener(CAudioParam* param, CAudioProcessParam& entry, int group, int element,
                               const CDualString& paramName);
    // A new local parameter slot; null past 256.
    std::int32_t* takeLocalSlot();

private:
    void logQueueFull(std::int32_t id) const;
    void startForwardSegment(CAudioProcessPort* p, CAudioProcessForward& f);
    void markForwardDead(const CAudioProcessForward& f);
    void mixChannel(CAudioProcessPort* p, CAudioPortChannel& channel, CAudioBlockNode** const* sources, int n);
    void passForwards(CAudioProcessPort* p);
    bool dropDeadConnections(CAudioProcessPort* p);
    bool layoutPort(CAudioProcessPort* p, bool& rateSet);
    void buildPreparedLists();
};

} // namespace drl
