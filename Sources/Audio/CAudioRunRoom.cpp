// The run list's room: every list that planning fills is sized once, off the
// audio thread, from the graph below the top, so that planning on the audio
// thread, after any switch or knob change, fills lists that never grow (a
// list that would have to grow leaves the plan unused instead: put).
//
// The counts are those of the whole graph: the wrapper sizes the room while
// the graph is planned with every link that a switch can bring in
// (CAudioWrapper::prepareSwitches), so every child that any setting of the
// switches plans has its process then. A child that has none even so counts
// as the largest of its container's processes, count by count. A terminal
// counts twice its slots (a fade runs two instances in a slot). A setting
// joins the same children with fewer links; where a node passes a block on,
// it may join a child to a reader the whole graph reaches through the node
// (one more connection): the connections, their channels and the
// destinations count twice. Each list's room then follows from how planning
// fills it:
// - processes, advances, time groups and their followers: one per process;
// - entries, reordered entries and fusions: one per process, one more per
//   stack (its end);
// - due flags, their terminals, entries and the set found: one per process,
//   one more per container (its rebuild flag);
// - inner and top connections: every connection;
// - cleared queues, inner queues and their nodes: every channel of every
//   connection (its widest segment);
// - bound inputs and sums: every port channel;
// - fans: every output channel, every channel of a port with forwards,
//   every stack route;
// - destinations: per output channel its targets, per forwarded channel its
//   forwards, per route one; shortening the hops lists a destination also in
//   the fan of each container or stack that passed it on, at most once per
//   level of nesting;
// - operations: per entry at most its sums twice (the sum and its release),
//   its instances, its fans, its cleared queues and two more.
//
// The engine's slice blocks that the graph can hold at once follow from the
// same counts (sliceBlockRoom): one block in flight per output channel and
// per forward or stack route (fans; a block a step passes on is released by
// its last reader before that output's next step), one sum or bound input
// per port channel, and one state block per instance (a filter section, a
// noise state, a fade's ramp; a terminal's slots count twice, as a fade
// runs its old and new instance). A delay line's own blocks are counted by
// the line (CModUtilDelay::countBlocks), the host's channels by the wrapper.
#include <algorithm>
#include <typeinfo>

#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessStack.h"
#include "Audio/CAudioRunPlan.h"
#include "Audio/Processes/CAudioProcessTerminal.h"

namespace drl {

namespace {

struct CRoomCounts {
    int processes = 0;
    int containers = 0;
    int stacks = 0;
    int connections = 0;
    int queueChannels = 0;
    int portChannels = 0;
    int fans = 0;
    int dests = 0;
    int modules = 0;

    void add(const CRoomCounts& other)
    {
        processes += other.processes;
        containers += other.containers;
        stacks += other.stacks;
        connections += other.connections;
        queueChannels += other.queueChannels;
        portChannels += other.portChannels;
        fans += other.fans;
        dests += other.dests;
        modules += other.modules;
    }

    void takeLargest(const CRoomCounts& other)
    {
        processes = std::max(processes, other.processes);
        connections = std::max(connections, other.connections);
        queueChannels = std::max(queueChannels, other.queueChannels);
        portChannels = std::max(portChannels, other.portChannels);
        fans = std::max(fans, other.fans);
        dests = std::max(dests, other.dests);
        modules = std::max(modules, other.modules);
    }
};

// What one process adds to the lists itself (its children apart).
CRoomCounts ownRoomCounts(const CAudioProcessBase* process)
{
    CRoomCounts counts;
    counts.processes = 1;
    for (const CAudioProcessPort* port : process->ports) {
        counts.portChannels += port->channelCount;
        counts.connections += port->connections.count();
        for (const CAudioProcessConnection* connection : port->connections) {
            int widest = 0;
            for (const CAudioBufferQueue* segment : connection->queue.segments)
                widest = std::max(widest, segment->channelCount);
            counts.queueChannels += widest;
        }
        if (port->forwardCount > 0) {
            counts.fans += port->channelCount;
            counts.dests += port->forwardCount * port->channelCount;
        }
    }
    counts.fans += process->outputChannelCount;
    counts.dests += process->targets.count() * process->outputChannelCount;
    if (const auto* terminal = dynamic_cast<const CAudioModuleTerminal*>(process))
        counts.modules += std::max(2 * terminal->slots.count(), terminal->runList.count());
    return counts;
}

// Adds the process and everything below it to total; returns its own counts.
CRoomCounts countRoom(const CAudioProcessBase* process, int depth, CRoomCounts& total, int& deepest)
{
    const CRoomCounts own = ownRoomCounts(process);
    total.add(own);
    deepest = std::max(deepest, depth);
    const std::type_info& type = typeid(*process);
    if (type == typeid(CAudioProcess)) {
        const auto* container = static_cast<const CAudioProcess*>(process);
        total.containers += 1;
        CRoomCounts largest;
        int unmade = 0;
        for (const CAudioProcessChild* child : container->childList) {
            if (child->process != nullptr)
                largest.takeLargest(countRoom(child->process, depth + 1, total, deepest));
            else
                ++unmade;
        }
        for (int i = 0; i < unmade; ++i)
            total.add(largest);
    } else if (type == typeid(CAudioProcessStack)) {
        const auto* stack = static_cast<const CAudioProcessStack*>(process);
        total.stacks += 1;
        total.fans += stack->routes.count();
        total.dests += stack->routes.count();
        for (const CAudioProcessBase* instance : stack->runList)
            countRoom(instance, depth + 1, total, deepest);
    }
    return own;
}

} // namespace

std::int64_t CAudioRunPlan::sliceBlockRoom() const
{
    if (top == nullptr)
        return 0;
    CRoomCounts n;
    int deepest = 0;
    countRoom(top, 0, n, deepest);
    return std::int64_t{n.fans} + n.portChannels + n.modules;
}

void CAudioRunPlan::reserveRoom()
{
    if (top == nullptr)
        return;
    CRoomCounts n;
    int deepest = 0;
    countRoom(top, 0, n, deepest);
    const int processRoom = n.processes;
    const int entryRoom = n.processes + n.stacks;
    const int flagRoom = n.processes + n.containers;
    const int connectionRoom = 2 * n.connections;
    const int queueRoom = 2 * n.queueChannels;
    const int channelRoom = n.portChannels;
    const int fanRoom = n.fans;
    const int destRoom = 2 * n.dests * (1 + deepest);
    const int moduleRoom = n.modules;
    const int opRoom = 2 * channelRoom + moduleRoom + 2 * fanRoom + queueRoom + 2 * entryRoom;

    entries.reserve(entryRoom);
    order.reserve(entryRoom);
    fusions.reserve(entryRoom);
    processes.reserve(processRoom);
    advances.reserve(processRoom);
    timeGroups.reserve(processRoom);
    timeFollowers.reserve(processRoom);
    bounds.reserve(processRoom + 1);
    dueFlags.reserve(flagRoom);
    dueTerminals.reserve(flagRoom);
    dueEntries.reserve(flagRoom);
    dueSet.reserve(flagRoom);
    innerConnections.reserve(connectionRoom);
    topConnections.reserve(connectionRoom);
    fans.reserve(fanRoom);
    shortFans.reserve(fanRoom);
    fanMap.reserve(fanRoom);
    dests.reserve(destRoom);
    shortDests.reserve(destRoom);
    hops.reserve(destRoom);
    destNodes.reserve(destRoom);
    clears.reserve(queueRoom);
    shortClears.reserve(queueRoom);
    clearNodes.reserve(queueRoom);
    innerQueues.reserve(queueRoom);
    homes.reserve(queueRoom);
    boundInputs.reserve(channelRoom);
    mixes.reserve(channelRoom);
    modules.reserve(moduleRoom);
    ops.reserve(opRoom);
    compiled.reserve(opRoom);
}

} // namespace drl
