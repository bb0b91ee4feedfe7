// The run list's filter pairs: a low-pass filter and the high-pass filter
// that reads its output (through nodes that only pass it on) run as one
// entry, whose two recurrences one kernel overlaps (CModFilterIIRPair). In a
// stack, two channel instances with a pair each run up to their pairs side
// by side, so that one loop overlaps the four recurrences.
#include <typeinfo>

#include "Audio/CAudioProcessStack.h"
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

bool CAudioRunPlan::feedsAny(const CEntry& entry, int first, int end) const
{
    for (int i = 0; i < entry.outCount + entry.passCount; ++i) {
        const CFan& fan = fans[i < entry.outCount ? entry.outFirst + i : entry.passFirst + i - entry.outCount];
        for (int d = fan.first; d < fan.first + fan.count; ++d)
            for (int k = first; k < end && dests[d].inPlace != 0; ++k)
                if (readsQueue(entries[k], dests[d].queue))
                    return true;
    }
    return false;
}

void CAudioRunPlan::pairFilters()
{
    for (int i = 0; i < entries.count(); ++i) {
        const CEntry& first = entries[i];
        if (first.kind != Kind::terminal || typeid(*first.process) != typeid(CModFilterIIR))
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
        for (int k = i + 1; k < last; ++k)
            entries[k].kind = Kind::pairedNode;
        entries[last].kind = Kind::pairedTerminal;
        i = last;
    }
    for (int i = 0; i < entries.count(); ++i)
        if (entries[i].kind == Kind::stackBegin)
            pairInstances(i);
}

int CAudioRunPlan::pairIn(int first, int end) const
{
    int found = -1;
    for (int i = first; i < end; ++i) {
        if (entries[i].kind == Kind::stackBegin || entries[i].kind == Kind::twoFilterPairs)
            return -1;
        if (entries[i].kind == Kind::filterPair) {
            if (found >= 0)
                return -1;
            found = i;
        }
    }
    return found;
}

void CAudioRunPlan::pairInstances(int begin)
{
    auto* stack = static_cast<CAudioProcessStack*>(entries[begin].process);
    // Where each instance's entries start, and the stack's end.
    bounds.clear();
    int at = begin + 1;
    for (const CAudioProcessBase* instance : stack->runList) {
        while (at < entries.count() && entries[at].process != instance)
            ++at;
        if (!put(bounds, at))
            return;
    }
    while (at < entries.count() && !(entries[at].kind == Kind::stackEnd && entries[at].process == stack))
        ++at;
    if (at >= entries.count() || !put(bounds, at))
        return;
    for (int k = 0; k + 2 < bounds.count(); k += 2) {
        const int left = bounds[k];
        const int right = bounds[k + 1];
        const int end = bounds[k + 2];
        const int leftPair = pairIn(left, right);
        const int rightPair = pairIn(right, end);
        if (leftPair < 0 || rightPair < 0)
            continue;
        // The two instances must not hand each other blocks.
        bool apart = true;
        for (int i = left; i < end && apart; ++i)
            apart = i < right ? !feedsAny(entries[i], right, end) : !feedsAny(entries[i], left, right);
        if (!apart)
            continue;
        const int leftLast = static_cast<int>(pairEnd(&entries[leftPair]) - entries.data());
        const int rightLast = static_cast<int>(pairEnd(&entries[rightPair]) - entries.data());
        // Each instance up to its pair, the two pairs, then each instance's rest.
        order.clear();
        const int ranges[6][2] = {{left, leftPair},         {right, rightPair},   {leftPair, leftLast + 1},
                                  {rightPair, rightLast + 1}, {leftLast + 1, right}, {rightLast + 1, end}};
        for (const auto& range : ranges)
            for (int i = range[0]; i < range[1]; ++i)
                put(order, entries[i]);
        // Short of room: the entries stay as they are (the plan is not used).
        if (order.count() != end - left)
            return;
        const int twoPairs = left + (leftPair - left) + (rightPair - right);
        const int secondPair = twoPairs + (leftLast + 1 - leftPair);
        for (int i = 0; i < order.count(); ++i)
            entries[left + i] = order[i];
        entries[twoPairs].kind = Kind::twoFilterPairs;
        entries[secondPair].kind = Kind::pairedTerminal;
    }
}

void CAudioRunPlan::runSpan(const CEntry* first, const CEntry* last, std::int32_t frames)
{
    for (const CEntry* entry = first; entry <= last; ++entry) {
        if (entry->kind == Kind::pairedNode)
            runNode(*entry, frames);
        else
            runTerminal(*entry, frames);
    }
}

bool CAudioRunPlan::takesAsItIs(const CEntry* first, const CEntry* last) const
{
    // Nothing between the two filters may read the low-pass output: the nodes
    // and the high-pass filter must take their single input as it is.
    for (const CEntry* entry = first + 1; entry <= last; ++entry)
        if (entry->process->prepared == 0)
            return false;
    return filterPairs != 0;
}

const CAudioRunPlan::CEntry* CAudioRunPlan::pairEnd(const CEntry* first) const
{
    const CEntry* last = first + 1;
    while (last->kind == Kind::pairedNode)
        ++last;
    return last;
}

void CAudioRunPlan::runFilterPair(const CEntry& entry, std::int32_t frames)
{
    const CEntry* last = pairEnd(&entry);
    CModFilterIIRPair pair;
    const bool armed = takesAsItIs(&entry, last) && pair.arm(entry.process, last->process);
    runSpan(&entry, last, frames);
    if (armed) {
        pair.finish();
        pairedFilterRuns += pair.runs;
    }
}

void CAudioRunPlan::runTwoFilterPairs(const CEntry& entry, std::int32_t frames)
{
    const CEntry* firstLast = pairEnd(&entry);
    const CEntry* second = firstLast + 1;
    const CEntry* secondLast = pairEnd(second);
    CModFilterIIRPair pairs[2];
    const bool armed[2] = {takesAsItIs(&entry, firstLast) && pairs[0].arm(entry.process, firstLast->process),
                           takesAsItIs(second, secondLast) && pairs[1].arm(second->process, secondLast->process)};
    if (armed[0] && armed[1] && filterPairs > 1)
        pairs[0].runWith(pairs[1]);
    runSpan(&entry, firstLast, frames);
    runSpan(second, secondLast, frames);
    // The second pair's kernel ran both, or the first's still waits.
    for (int k : {1, 0}) {
        if (armed[k]) {
            pairs[k].finish();
            pairedFilterRuns += pairs[k].runs;
            jointFilterRuns += pairs[k].joined;
        }
    }
}

} // namespace drl
