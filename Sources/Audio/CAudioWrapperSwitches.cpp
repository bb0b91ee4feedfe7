// What the switches can bring into the graph, made ready off the audio
// thread at resume. A switch (a bypass state's parameter) makes its
// container plan again on the audio thread, in the step in which it changed:
// children come into the plan with their processes, connections, instances
// (with a spare each for their fades) and delay lines, made in that step and
// the children's first, and leave it again; the run list is planned anew
// once the wiring holds still. All that memory is taken here, once:
// - the graph is planned with every link (every bypass state off): each
//   child that a switch can bring in is made and runs its first step;
// - the run list's room is sized from that graph (CAudioRunRoom.cpp), and
//   the engine's sample blocks that it can hold at once are counted (slice
//   blocks, every delay line at the longest delay its parameters reach,
//   fade tables: reserveEngineBlocks); the engine carves those it lacks;
// - the graph is planned with no switched link (every state on): the
//   children that a switch brings in are dropped, their blocks kept in
//   switchReserve, which keeps that many of each size from then on;
// - the graph is planned as the switches stand, taking from the reserve;
// - the reserve is filled to twice its counts: blocks that a rebuild's step
//   takes and a later step gives back (to the pools) are not among the ones
//   counted as the children were dropped, and draw on it too; and the
//   engine's arena is sealed until the next suspend: on the audio thread a
//   block that is not there is not made (the request gets -1).
// The processes' context names the reserve: a container attaches it to the
// audio thread for the step in which it plans again (CAudioProcess::process),
// so what a switch makes comes from it and what a switch drops goes back.
// Each plan runs the graph on one frame of silence, as rebuildGraph does.
#include <typeinfo>

#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessStack.h"
#include "Audio/CAudioWrapper.h"
#include "Audio/CDCDAWContext.h"
#include "Audio/Processes/CAudioProcessTerminal.h"
#include "Audio/Processes/CModDelay.h"

namespace drl {

namespace {

template <class Visit>
void visitProcesses(CAudioProcessBase* process, const Visit& visit)
{
    if (process == nullptr)
        return;
    visit(process);
    const std::type_info& type = typeid(*process);
    if (type == typeid(CAudioProcess)) {
        for (CAudioProcessChild* child : static_cast<CAudioProcess*>(process)->childList)
            visitProcesses(child->process, visit);
    } else if (type == typeid(CAudioProcessStack)) {
        for (CAudioProcessBase* instance : static_cast<CAudioProcessStack*>(process)->runList)
            visitProcesses(instance, visit);
    }
}

} // namespace

void CAudioWrapper::planSwitches(CAudioProcessContext::PlanMode mode)
{
    processContext.planMode = mode;
    const auto rebuild = [](CAudioProcessBase* process) {
        if (typeid(*process) == typeid(CAudioProcess)) {
            static_cast<CAudioProcess*>(process)->rebuild = 1;
            process->markDue();
        }
    };
    visitProcesses(mainProcess, rebuild);
    visitProcesses(outputProcess, rebuild);
    runSlice(nullptr, nullptr, 0, 1);
    engine->runPending();
}

void CAudioWrapper::prepareSwitches()
{
    engine->sealArena(false);
    processContext.reserve = &switchReserve;
    planSwitches(CAudioProcessContext::everyLink);
    runPlan.reserveRoom();
    reserveEngineBlocks();
    // What the last resume kept goes back first: the counts are this graph's.
    switchReserve.release();
    switchReserve.keepFreed(true);
    planSwitches(CAudioProcessContext::noSwitched);
    switchReserve.keepFreed(false);
    planSwitches(CAudioProcessContext::asSwitched);
    // Twice that: what a rebuild's step takes and a later step gives back draws on it too.
    switchReserve.keepMultipleOfCounted(2);
    engine->sealArena(true);
}

// The engine's blocks, from the graph planned with every link: the slice
// blocks of the run list's counts and of the host's channels (a block per
// channel and slice, and a deferred one), every delay line at its longest
// delay (a terminal that has fewer instances than slots counts its first
// instance's line for each slot), and every terminal's fade table.
void CAudioWrapper::reserveEngineBlocks()
{
    static_assert(maxSliceFrames == dcdawSliceFrames);
    CDCDAWContext::Room room;
    room.add(maxSliceFrames, runPlan.sliceBlockRoom() + 2 * std::int64_t{inputChannelCount + outputChannelCount});
    const auto count = [&room](CAudioProcessBase* process) {
        auto* terminal = dynamic_cast<CAudioModuleTerminal*>(process);
        if (terminal == nullptr)
            return;
        room.add(terminal->xfadeSamples, 1);
        if (dynamic_cast<CModDelay*>(process) == nullptr || terminal->runList.isEmpty())
            return;
        for (CAudioModule* instance : terminal->runList) {
            const auto* delay = static_cast<const CModDelayModule*>(instance);
            if (delay->line != nullptr)
                delay->line->countBlocks(delay->longestDelaySamples(), room);
        }
        const auto* first = static_cast<const CModDelayModule*>(terminal->runList[0]);
        for (int k = terminal->runList.count(); k < terminal->slots.count() && first->line != nullptr; ++k)
            first->line->countBlocks(first->longestDelaySamples(), room);
    };
    visitProcesses(mainProcess, count);
    visitProcesses(outputProcess, count);
    engine->reserveBlocks(room);
}

} // namespace drl
