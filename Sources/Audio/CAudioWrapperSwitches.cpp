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
//   each delay line's blocks at the longest delay its parameters reach are
//   counted;
// - the graph is planned with no switched link (every state on): the
//   children that a switch brings in are dropped, their blocks kept in
//   switchReserve, which keeps that many of each size from then on;
// - the graph is planned as the switches stand, taking from the reserve;
// - the reserve is filled to twice its counts: blocks that a rebuild's step
//   takes and a later step gives back (to the pools) are not among the ones
//   counted as the children were dropped, and draw on it too; and the
//   engine's arena is given room for the delay lines at their longest and
//   every slot in use growing to a whole slice.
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
    processContext.reserve = &switchReserve;
    planSwitches(CAudioProcessContext::everyLink);
    runPlan.reserveRoom();
    std::int64_t lineBytes = 0;
    const auto measure = [&lineBytes](CAudioProcessBase* process) {
        auto* terminal = dynamic_cast<CModDelay*>(process);
        if (terminal == nullptr)
            return;
        for (CAudioModule* instance : terminal->runList) {
            const auto* delay = static_cast<const CModDelayModule*>(instance);
            if (delay->line != nullptr)
                lineBytes += delay->line->blockBytes(delay->longestDelaySamples());
        }
    };
    visitProcesses(mainProcess, measure);
    visitProcesses(outputProcess, measure);
    // What the last resume kept goes back first: the counts are this graph's.
    switchReserve.release();
    switchReserve.keepFreed(true);
    planSwitches(CAudioProcessContext::noSwitched);
    switchReserve.keepFreed(false);
    planSwitches(CAudioProcessContext::asSwitched);
    // Twice that: what a rebuild's step takes and a later step gives back draws on it too.
    switchReserve.keepMultipleOfCounted(2);
    // The sample blocks: every line at its longest delay, and each slot in
    // use growing to a whole slice, then once more (a block grows by doubling).
    engine->reserveArena(lineBytes + std::int64_t{engine->usedSlotCount()} * 4 * maxSliceFrames *
                                         static_cast<std::int64_t>(sizeof(double)));
}

} // namespace drl
