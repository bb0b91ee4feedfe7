// The run list's filter pairs: a low-pass filter and the high-pass filter
// that reads its output (through nodes that only pass it on) run as one
// entry, whose two recurrences one kernel overlaps (CModFilterIIRPair).
#include <typeinfo>

#include "Audio/CAudioRunPlan.h"
#include "Audio/Processes/CModFilterIIR.h"

namespace drl {

bool CAudioRunPlan::readsQueue(const CEntry& entry, const CAudioChannelQueue* queue) const
{
    for (int i = entry.clearFirst; i < entry.clearFirst + entry.clearCount; ++i)
        if (clears[i] == queue)
            return true;
    return false;
}

void CAudioRunPlan::pairFilters()
{
    for (int i = 0; i < entries.count(); ++i) {
        if (entries[i].kind != Kind::terminal || typeid(*entries[i].process) != typeid(CModFilterIIR))
            continue;
        // Follow the single output from entry to entry: each must be read by
        // the next entry alone, a node passing it on or the filter at the end.
        int last = i;
        bool found = false;
        while (!found && last + 1 < entries.count()) {
            const CEntry& from = entries[last];
            const CEntry& next = entries[last + 1];
            if (from.outCount != 1 || fans[from.outFirst].count != 1)
                break;
            const CDest& dest = dests[fans[from.outFirst].first];
            if (dest.inPlace == 0 || !readsQueue(next, dest.queue))
                break;
            if (next.kind == Kind::terminal)
                found = typeid(*next.process) == typeid(CModFilterIIR);
            else if (next.kind != Kind::node)
                break;
            ++last;
        }
        if (!found)
            continue;
        entries[i].kind = Kind::filterPair;
        for (int k = i + 1; k <= last; ++k)
            entries[k].kind = Kind::paired;
        i = last;
    }
}

void CAudioRunPlan::runFilterPair(const CEntry& entry, std::int32_t frames)
{
    const CEntry* end = entries.data() + entries.count();
    const CEntry* last = &entry + 1;
    while (last + 1 < end && last[1].kind == Kind::paired)
        ++last;
    // Nothing between the two filters may read the low-pass output: the nodes
    // and the high-pass filter must take their single input as it is.
    bool pass = filterPairs != 0 && last->process->prepared != 0;
    for (const CEntry* node = &entry + 1; node < last; ++node)
        pass = pass && node->process->prepared != 0;
    CModFilterIIRPair pair;
    const bool armed = pass && pair.arm(entry.process, last->process);
    runTerminal(entry, frames);
    for (const CEntry* node = &entry + 1; node < last; ++node)
        runNode(*node, frames);
    runTerminal(*last, frames);
    if (armed) {
        pair.finish();
        pairedFilterRuns += pair.runs;
    }
}

} // namespace drl
