#pragma once
// The planned run list of the graph below the top container: its processes
// flattened, in the order in which stepping runs them, into one list. A
// slice in which nothing is due but module terminals' changes and triggers
// at its first sample (no format change or plan rebuild pending, nothing due
// inside the slice, every inner queue empty, the host's block the whole
// step of the top) is run from the list: the due terminals apply their
// changes as their step start would, then every process takes one step of
// the whole slice and each block goes from its writer straight into the
// empty read nodes of its final readers (past the containers and stacks
// that only pass it on); no queue moves. A terminal whose instances changed
// (a fade starting or ending) has them read again; while a fade runs it
// takes its own whole step (instances, fade mix, outputs), run in parts
// where its fades end inside the slice when its instances keep their output
// layout (no other process's step splits). Any other slice takes the
// ordinary stepping (a change inside the slice splits the step there); both leave every inner queue empty at the slice's end, so
// the two meet at slice boundaries. The list is planned again after the
// engine's wiring counter moved, once four slices in a row went without a
// wiring change, or after a terminal came to rest in another shape than
// planned. A steady slice runs a flat list of operations compiled
// from the entries, with every pointer that holds still between steady
// slices resolved at the last sync after stepping.
//
// Audio thread only, but reserveRoom. Planning runs on the audio thread
// (after the graph or a planned shape changed) in lists sized beforehand by
// reserveRoom from the whole graph: neither planning nor a steady slice
// allocates; a plan that would not fit the room is not used (its slices take
// the ordinary stepping). With engine workers the list is not used.
#include <cstdint>

#include "Audio/CWiringStamp.h"
#include "Core/CInlineArray.h"

namespace drl {

class CAudioModule;
class CAudioModuleTerminal;
class CModGainModule;
class CModMSStereoModule;
struct CDCDAWPairFade;
struct CAudioModuleOutput;
struct CAudioBlockNode;
struct CAudioPortChannel;
struct CDCDAWTaskDesc;
struct CDCDAWMsdecAdd;
class CAudioProcess;
class CAudioProcessBase;
class CAudioProcessConnection;
class CAudioChannelQueue;
class CAudioBufferQueue;
struct CAudioChannelHead;
class CDCDAWContext;

class CAudioRunPlan {
public:
    // The top process whose graph the list runs; null detaches.
    void attach(CAudioProcessBase* top, CDCDAWContext* engine);
    // Sizes every list that planning fills for the graph below the top as it
    // is now built (host channels, stacks), counting each container's
    // children whether its switches have them in the plan or not: off the
    // audio thread (at resume), while no slice runs (CAudioRunRoom.cpp).
    void reserveRoom();
    // The slice blocks that the graph below the top can hold at once, from
    // the counts that reserveRoom takes (CAudioRunRoom.cpp).
    std::int64_t sliceBlockRoom() const;
    // Runs the slice from the list when it is steady; false when the caller
    // must run the ordinary stepping for it (nothing was run then).
    bool runSteady();

    // The read segment of the top's one input connection when the next
    // slice of frames runs from the list as it is (planned, synced, nothing
    // due, no live terminal moved) or with changes at its first sample
    // (applied here), and the top only moves its input blocks on: the writer
    // may then place one block per channel in the segment's empty read nodes
    // instead of queueing them, and run runPlacedSlice; when it queues them
    // after all, runSteady runs the slice. Null otherwise (nothing changed
    // but a slice's changes applied, which runSteady then hands on).
    const CAudioBufferQueue* placedSliceSegment(std::int32_t frames);
    // The slice of frames from the list with the top's blocks placed in its
    // read nodes, every channel queue of the segment empty besides them:
    // consuming the top's blocks after its passes would pop nothing and is
    // left out. True when the passes moved every placed block on, leaving
    // the read nodes empty (nothing for the writer to release).
    bool runPlacedSlice(std::int32_t frames);

    // Tests: every slice takes the ordinary stepping.
    std::uint8_t forceStepping = 0;
    // Times the plan and top connection were found fit for placing (tests).
    std::int64_t placeableFound = 0;
    // Slices run with the top's blocks placed, not queued (tests).
    std::int64_t placedSlices = 0;
    // Of those, slices with changes at their first sample (tests).
    std::int64_t placedChangedSlices = 0;
    // Of those, slices whose list left out consuming the top's empty queues (tests).
    std::int64_t emptyTopSlices = 0;
    // Slices run from the list (tests).
    std::int64_t steadySlices = 0;
    // Of those, slices whose terminals applied changes or ran fades (tests).
    std::int64_t changedSlices = 0;
    // Live terminal steps run in parts at fades' ends inside the slice (tests).
    std::int64_t splitSteps = 0;
    // Tests and benchmarks: 0 runs paired filters as two ordinary entries, 1
    // each pair in its own kernel, 2 two channels' pairs in one loop.
    std::uint8_t filterPairs = 2;
    // Low-pass and high-pass pairs run in one kernel, and of those the ones
    // run with another channel's pair (tests).
    std::int64_t pairedFilterRuns = 0;
    std::int64_t jointFilterRuns = 0;
    // Tests and benchmarks: 0 runs every module step and port sum on its own;
    // 1 fuses adjacent steps where one pass gives the same samples (a delay
    // and the gain that reads its output alone; a channel instance's mid/side
    // decode and the port sums that add its outputs to another instance's);
    // 2 also runs that other instance's decode in the same loop.
    std::uint8_t fuseSteps = 2;
    // Fused steps run (tests): delays with their gains, decodes with the
    // port sums, and of those the ones with the other decode in their loop.
    std::int64_t fusedDelayGainRuns = 0;
    std::int64_t fusedSumRuns = 0;
    std::int64_t pairedDecodeRuns = 0;
    // Paired loops that wrote the sums over the two side blocks they read.
    std::int64_t inSideSumRuns = 0;
    // Sums of fused decodes that a live terminal's step took as they were (tests).
    std::int64_t liveSumRuns = 0;
    // Gain and bypass steps run inline, and read nodes released in groups (tests).
    std::int64_t inlineStepRuns = 0;
    std::int64_t groupedClearRuns = 0;
    // Paired decodes whose sums took the factors of the gains that read them (tests).
    std::int64_t scaledSumRuns = 0;
    // Plans dropped because a terminal came to rest in another shape than planned (tests).
    std::int64_t restReplans = 0;
    // The top's input blocks moved on instead of shared and released (tests).
    std::int64_t movedTopRuns = 0;
    // Bypass steps that moved their input on (tests).
    std::int64_t movedPassRuns = 0;
    // Deferred decodes that moved their inputs' references into held (tests).
    std::int64_t movedHeldRuns = 0;
    // Gains that found their product in the sums and moved the sum on as their output (tests).
    std::int64_t movedSumRuns = 0;
    // Paired decodes whose sums took the one-pass fade of the live gains that read them (tests).
    std::int64_t fadedSumRuns = 0;
    // Later parts of split steps whose new fade the paired decodes' loop made (tests).
    std::int64_t splitFadedRuns = 0;
    // Operations skipped after the fused paths that left them nothing to do,
    // and of those the gains' entries run whole (tests).
    std::int64_t skippedOps = 0;
    std::int64_t heldGainsRuns = 0;
    // Slices whose due flags were known clear without a scan (tests).
    std::int64_t unscannedDueRuns = 0;
    // Changed slices whose terminals were applied from the flags that the
    // check before found set, without scanning them all again (tests).
    std::int64_t listedDueRuns = 0;
    // Of those, the ones in which applying added a terminal's own trigger (tests).
    std::int64_t ownTriggerDueRuns = 0;
    // Checks of a changed slice that began past the flags its scan found clear (tests).
    std::int64_t laterDueChecks = 0;

    // Plans not used because the room that reserveRoom made could not hold them (tests).
    std::int64_t roomRefusals = 0;

    // Blocks handed on where the plan knows their only reader (tests): a
    // delay's output past its gain at unity, straight into the gain's destination.
    std::int64_t passedGainRuns = 0;

private:
    // filterPair: a filter's terminal that runs the paired entries after it
    // (nodes, then the filter reading its output): a low-pass and a high-pass
    // filter then run in one kernel. twoFilterPairs: two such spans of two
    // channel instances in a row, run in one loop.
    enum class Kind : std::uint8_t {
        container,
        stackBegin,
        stackEnd,
        terminal,
        node,
        filterPair,
        twoFilterPairs,
        pairedNode,
        pairedTerminal
    };
    // One process step of the list and its ranges in fans, clears, instances and mixes.
    struct CEntry {
        Kind kind;
        // A terminal whose output list holds every output of its instances:
        // no output is left over after handing them out.
        std::uint8_t allListed;
        // Channels with several sources are summed by the process's own
        // mixing (bindInputs), not by the list's mixes.
        std::uint8_t genericMix;
        // A terminal with outputs that are not handed out (released after the step).
        std::uint8_t unlisted;
        CAudioProcessBase* process;
        // Module or node outputs, one fan each.
        std::int32_t outFirst;
        std::int32_t outCount;
        // Forwards (at the step's end) or a stack's routes (at its begin).
        std::int32_t passFirst;
        std::int32_t passCount;
        // The channel queues whose read nodes the step consumes.
        std::int32_t clearFirst;
        std::int32_t clearCount;
        // A terminal's instances, in run order.
        std::int32_t moduleFirst;
        std::int32_t moduleCount;
        // The port channels that the step sums from two sources.
        std::int32_t mixFirst;
        std::int32_t mixCount;
        // The entry's operations.
        std::int32_t opFirst;
        std::int32_t opCount;
        // A terminal's instanceChanges when its instances and outputs were read.
        std::uint32_t stamp;
        // A terminal that runs its instances, fades and outputs as they are
        // now (a fade runs, or its instances changed since they were read).
        std::uint8_t live;
        // Whether the terminal's step may split at its fades' ends, as read
        // at its instanceChanges splitStamp (the ports hold still while the
        // list is planned); splitRead: read at all.
        mutable std::uint8_t splits = 0;
        mutable std::uint8_t splitRead = 0;
        mutable std::uint32_t splitStamp = 0;
    };
    // A block handed to several destinations. source: the slot that holds
    // it (a port's input slot for forwards, routes and a node's outputs;
    // null for module outputs, which output names); node: the top's
    // source node slot, read in place of its input slot.
    struct CFan {
        CAudioChannelHead* const* source;
        std::int32_t first;
        std::int32_t count;
        CAudioModuleOutput* output = nullptr;
        CAudioBlockNode* const* node = nullptr;
        // Every destination is written in place (destNodes holds its node).
        std::uint8_t direct = 0;
    };
    // A destination: the empty write node of a queue read on the list, or
    // a queue read off the list (the graph's output), pushed as usual.
    struct CDest {
        CAudioChannelQueue* queue;
        std::uint8_t inPlace;
    };
    // A port channel summed from two sources (the kernel and weight of the
    // process's own mixing); a and b are the sources' nodes while steady.
    struct CMix {
        CAudioPortChannel* channel;
        CAudioBlockNode** sourceA;
        CAudioBlockNode** sourceB;
        const CDCDAWTaskDesc* desc;
        double weight;
        CAudioBlockNode* a;
        CAudioBlockNode* b;
    };
    // One operation of a steady slice, in list order. subject: the module,
    // output, cleared node or mix channel; other: an output's destination
    // node, or the process that hands a fan's block out (its errors).
    enum class Op : std::uint8_t {
        module,     // subject's step
        moduleOutput, // subject's step, then its output slot into node other (dests[index])
        output,     // subject's block into node (one destination, in place)
        outputPush, // subject's block pushed onto the queue other (read off the list); index: the writer's entry
        outputFan,  // subject's block to fans[index]
        nodeOutput, // a node's input to fans[index]
        pass,       // a forward's or a route's block to fans[index]
        clear,      // subject's block released (clears[index] at the last sync)
        mix,        // mixes[index] summed
        releaseMix, // subject's sum released
        consumeTop, // the top's inputs consumed
        entry,      // entries[index] run as a whole (any other kind or shape)
        live,       // entries[index], a live terminal, run; its other operations skipped
        // Fused steps (CAudioRunFuse.cpp), each the moduleOutput or mix
        // operation it replaced when its partner cannot take part.
        delayGain,  // moduleOutput of a delay whose gain (fusions[slot]) runs in its pass
        gainTail,   // moduleOutput of that gain, its step skipped when the delay ran it
        msSum,      // moduleOutput of a mid/side decode added into the sums of fusions[slot]
        msDefer,    // moduleOutput of the decode whose outputs those sums add: it runs in their loop
        fusedMix,   // mix, skipped when its sum is there already (slot: the fusion)
        clears,     // the blocks of clearNodes[index, index + slot) released (one step's read nodes)
        gainStep,   // module of a gain, its step inline (no virtual call)
        bypassStep, // module of a bypass, its step inline
        gainHeld,   // gainStep of a gain reading sum index of fusions[slot]: its input passed on when the sums hold its product
        // A pass of the top's input block that moves the source node's
        // reference on (the node left empty: consumeTop releases nothing).
        passTop,
        // bypassStep of an instance that alone reads its input node, cleared
        // at the step's end (other): passing the input on moves its reference.
        bypassMove
    };
    struct COp {
        Op kind;
        std::uint8_t slot;
        std::int32_t index;
        void* subject;
        void* other;
    };
    // Two steps fused at run time. A delay and its gain: head and tail are
    // their moduleOutput operations. A mid/side decode and two port sums:
    // head is the decode's moduleOutput, mixOps the sums' mix operations,
    // mixes[mixIndex[k]] the sum of output k and otherA whether its other
    // source is a; tail, when the other sources are another decode's two
    // outputs, that decode's moduleOutput: while deferred it holds a
    // reference of its mid and side in held, for the head's loop.
    struct CFusion {
        std::uint8_t kind;
        std::uint8_t otherA[2];
        std::int32_t head;
        std::int32_t tail;
        std::int32_t mixOps[2];
        std::int32_t mixIndex[2];
        std::uint8_t deferred = 0;
        std::int32_t held[2] = {};
        // The gains that read the two sums alone (their gainStep operations
        // and entry; -1 when none), and which of them find their product in
        // the sums this slice (bit k for sum k).
        std::int32_t gainOps[2] = {-1, -1};
        std::int32_t gainEntry = -1;
        std::uint8_t scaled = 0;
        // The first operation of the entry that owns mixOps[k]: while that
        // terminal runs live, its step sums only what the decode left out.
        std::int32_t mixHeads[2] = {-1, -1};
        // The deferred decode's mid and side read nodes when only it reads
        // them and its step clears them: it moves their references into held.
        CAudioBlockNode* heldNodes[2] = {};
        // The output gains' terminal whose step (mixHeads, both) sums the two:
        // while it fades, the loop may make its fade (sumFades).
        CAudioModuleTerminal* fadeTerminal = nullptr;
        // Its slots whose instances read sum k, and their first outputs' places on its output list.
        std::int8_t fadeSlots[2] = {-1, -1};
        std::int8_t fadePlaces[2] = {-1, -1};
        // Operations that a fused path leaves with nothing to do, skipped
        // when it ran (0: none; found by findSkips). headSkip: after head
        // (a delay's: its input's release and its gain's hand-off run in it;
        // a decode's: its second output, never written). tailSkip: after the
        // deferred decode that moved its inputs (its second output and its
        // read nodes, all empty). gainsSkip: the rest of the gains' entry,
        // from its first operation, when both gains move their products on:
        // gainOuts are the operations that hand their outputs to their nodes.
        std::uint8_t headSkip = 0;
        std::uint8_t tailSkip = 0;
        std::uint8_t gainsSkip = 0;
        std::int32_t gainOuts[2] = {-1, -1};
        // As of the last change of the operations (refreshFusion): whether
        // the sums are left to the decode's loop (sumsFused), and whether the
        // gains that read them are held (their operations gainHeld, their
        // entry not live), with those gains' instances.
        std::uint8_t sumsLeft = 0;
        std::uint8_t gainsHeld = 0;
        CModGainModule* gains[2] = {};
        // The steady loop's view of the sums (cacheSums): their port channels
        // and the nodes of their other sources (mixes[mixIndex[k]]'s channel
        // and a or b), read again wherever the mixes' nodes are.
        CAudioPortChannel* sumChannels[2] = {};
        CAudioBlockNode* otherNodes[2] = {};
    };
    // The fade of the two gains that sumFades found: their instances, their
    // first outputs' places on the output list and the samples of the
    // terminal's first part.
    struct CGainFade {
        CAudioModuleTerminal* terminal;
        const CFusion* fusion;
        CModGainModule* gains[2];
        std::int32_t places[2];
        std::int32_t part;
    };
    // A process's time step for the slice's frame count.
    struct CAdvance {
        CAudioProcessBase* process;
        double seconds;
    };
    // Processes whose times were bit-equal, with the same step, when grouped:
    // the group's first time moves on by seconds and the times of
    // timeFollowers [first, first + count) take the sum (the same value each
    // would have added).
    struct CTimeGroup {
        double* time;
        double seconds;
        std::int32_t first;
        std::int32_t count;
    };

    bool plan();
    bool addProcess(CAudioProcessBase* process);
    void addEntry(Kind kind, CAudioProcessBase* process);
    // Appends within the room that reserveRoom made: a list that would have
    // to grow marks the plan too large (roomShort) and drops the value.
    template <class T, int N>
    bool put(CInlineArray<T, N>& list, const T& value)
    {
        if (list.count() < list.capacity()) {
            list.append(value);
            return true;
        }
        roomShort = 1;
        return false;
    }
    // After a step of planning: false (and the plan left unused) when a list ran out of room.
    bool fitsRoom();
    std::uint8_t roomShort = 0;
    bool checkTargets() const;
    bool checkWrites() const;
    bool isPlanned(const CAudioProcessBase* process) const;
    // The first steady slice after ordinary stepping: every inner queue
    // empty and one segment long, the read nodes refreshed, the inputs bound.
    bool syncQueues();
    // The run data at a plan's first sync, in the room that reserveRoom
    // made; false when the plan's writes or the room do not let it run.
    bool resolveRunData();
    // After the first sync of a plan: each inner ring, empty after stepping,
    // is turned back to the node it had then, and the inputs bound then are
    // bound again, so every node the run data holds is valid as it is.
    void rewindQueues();
    void saveHomes();
    // The destinations of every entry (once per plan, on a synced graph).
    void resolve();
    void addFan(CAudioChannelHead* const* source, CAudioProcessBase* writer, std::int32_t channelId);
    void addForwardFans(CEntry& entry);
    static bool listsEveryOutput(CAudioModuleTerminal* terminal);
    // The list's run data: instances, outputs, mixes and every process's
    // time step (once per plan, after the fans are final).
    void compile();
    void addMixes(CEntry& entry);
    // The entry's operations appended to out (ops, or compiled).
    void addOps(int index, CInlineArray<COp, 64>& out);
    // The module operation of an instance: its step inline for the kinds that have one.
    static Op moduleOp(const CAudioModule* instance);
    void addClears(const CEntry& entry, CInlineArray<COp, 64>& out);
    // The top's passes: each moves its block when it alone reads the source node.
    void addTopPasses(const CEntry& entry, CInlineArray<COp, 64>& out);
    // The index in clears of the node that only instance's input 0 reads
    // among the entry's instances, cleared at the step's end; -1 when none.
    int movableInput(const CEntry& entry, const CAudioModule* instance) const;
    void refreshOpNodes(COp& op);
    // A terminal's instances and outputs read again after its instanceChanges
    // moved: its operations compiled anew when its shape is the planned one,
    // else it runs live.
    void refreshTerminal(int index);
    void refreshTerminals();
    // A terminal at rest (no fade, one instance per slot) in another shape
    // than planned (the list was planned while it faded): the list is planned
    // again once the wiring held still for a few slices, as after a wiring
    // change; else the terminal would run live, without its fused steps,
    // until the next one.
    void replanAtRest(int index);
    // At the next steady slice after one in which a live terminal's fade
    // ended (its instances changed): the terminals are read again, so one at
    // rest in its planned shape runs its compiled operations from then on (a
    // slice with changes reads its due terminals again anyway).
    void refreshMoved();
    // Slices in which only terminals have something due, all of it at the
    // slice's first sample: checked without side effects, then applied as
    // each terminal's step start would (false: a step came out shorter).
    // dueAtStart notes the set flags in dueSet, which applyDue then walks.
    // first: the flags before it are known clear (0: none is).
    bool dueAtStart(std::int32_t frames, int first);
    bool runChangedSlice(int first);
    // Syncs the queues after stepping and sets the time step for frames
    // (false: the list cannot run this slice).
    bool prepareSlice(std::int32_t frames);
    void runSlice(std::int32_t frames);
    bool applyDue(std::int32_t frames);
    // Applies every flag set from first on, as the stepping's step start.
    bool applyDueFrom(int first, std::int32_t frames, bool whole);
    // Applies the changes of the terminal of due flag i; whole stays true
    // while every step so far covers the slice or splits on the list.
    void applyDueAt(int i, std::int32_t frames, bool& whole);
    // Whether the terminal of due flag due may hold its fades' ends inside
    // the slice (its live step splits there); splitsLive also counts it.
    bool splitsAtFadeEnds(int due) const;
    bool splitsLive(int due);
    void findDueEntries();
    // The index of out among the instance's outputs; -1 when it is not one of them.
    static int ownOutput(const CAudioModule* instance, const CAudioModuleOutput* out);
    // The nodes that the run data reads and writes directly, after every sync.
    void refreshRunNodes();
    void prepareAdvance(std::int32_t frames);
    // Groups the advances by bit-equal time and step (after any slice not run
    // from the list, or a new step), then moves every time on by the slice.
    void groupTimes();
    void advanceTimes();
    // Lets writers hand blocks past the containers and stacks that only pass them on.
    void shortenHops();
    int findHop(const CAudioChannelQueue* queue) const;
    void expandDests(const CFan& fan, int depth);
    // Marks each filter whose output only the next filter reads, through
    // nodes that pass it on, and runs the pairs of a stack's instances two by
    // two (CAudioRunPairs.cpp).
    void pairFilters();
    void pairInstances(int begin);
    // The one filter pair of entries [first, end), -1 when none or several.
    int pairIn(int first, int end) const;
    bool readsQueue(const CEntry& entry, const CAudioChannelQueue* queue) const;
    // Whether the entry hands a block in place to one of entries [first, end).
    bool feedsAny(const CEntry& entry, int first, int end) const;
    const CEntry* pairEnd(const CEntry* first) const;
    bool takesAsItIs(const CEntry* first, const CEntry* last) const;
    void runSpan(const CEntry* first, const CEntry* last, std::int32_t frames);
    void runFilterPair(const CEntry& entry, std::int32_t frames);
    void runTwoFilterPairs(const CEntry& entry, std::int32_t frames);
    // Finds the steps to fuse (once per plan, on the compiled operations) and
    // turns their operations into the fused kinds where they are still the
    // plain ones (again after a terminal's operations were compiled anew).
    void findFusions();
    void findDelayGain(int head);
    void findSums(int head);
    int writerOp(const CAudioBlockNode* node) const;
    // The operation that runs mixes[mix] after operation from (its mix, or
    // its terminal's live step), and in head that entry's first operation; -1 when none.
    int sumOp(int mix, int from, std::int32_t& head) const;
    // Whether the fusion's sums are left to the decode's loop: their mix
    // operations are the fused ones, or their terminal runs live.
    bool sumsFused(const CFusion& fusion) const;
    // The moduleOutput of a decode whose two outputs are the other sources of the fusion's sums; -1 when none.
    int otherDecode(const CFusion& fusion) const;
    void applyFusions();
    // The gains whose only input is one of the fusion's two sums, one each.
    void findSumGains(CFusion& fusion);
    // The factors of those gains when both multiply this slice (not at unity,
    // not muted, their terminal not live): the sums' loop then applies them.
    bool sumGains(const CFusion& fusion, double factors[2]) const;
    // Turns those gains' operations into gainHeld ones of fusions[index].
    void holdGains(const CFusion& fusion, int index);
    // The paired decodes' loop, with the gains' factors where sumGains allows, or their fade where sumFades does.
    // sums and inputs: the blocks of areas (the two sums; mid, side and the two blocks added).
    void runPairLoop(CFusion& fusion, const CDCDAWMsdecAdd& areas, const std::int32_t sums[2],
                     const std::int32_t inputs[4], std::int32_t frames);
    // Its fade or plain sums, apart so that the gains' path needs no frame for the fade's records.
    [[gnu::noinline]] void runUnscaledPairLoop(const CFusion& fusion, const CDCDAWMsdecAdd& areas,
                                               const std::int32_t sums[2], const std::int32_t inputs[4],
                                               std::int32_t frames);
    // The fade of the gains that read the two sums when their live terminal
    // would cross-fade both in one pass over its step's first part (the
    // whole slice, or a part that the fade covers; a weight-table fade
    // without a pre-delay, the same point of it in both, neither instance
    // muted, each gain's only input its sum); false when the terminal must
    // run its own fade.
    bool sumFades(const CFusion& fusion, std::int32_t frames, CDCDAWPairFade& fade, CGainFade& gains) const;
    // The gains' fade over a part of the terminal's step (rest: the samples
    // from the part's start to the slice's end) and the gains' instances,
    // when the terminal would cross-fade both in one pass over that part.
    bool pairFade(const CFusion& fusion, const CAudioModuleTerminal& terminal, std::int32_t part, std::int32_t rest,
                  CDCDAWPairFade& fade, CModGainModule* gains[2]) const;
    // The pair loop with that fade, into the sums: over the whole slice, or
    // over the first part with the plain sums after it, the sums then being
    // the blocks of the whole step that the terminal's split step takes.
    void runFadedPairLoop(const CDCDAWMsdecAdd& areas, const std::int32_t sums[2], const std::int32_t inputs[4],
                          const CDCDAWPairFade& fade, const CGainFade& gains, std::int32_t frames);
    // The sums after a split step's first part, decoded by the terminal's
    // split step at each later part's start (splitPart) instead of here, so
    // that a fade which starts at a split also runs in the loop: the loop's
    // blocks are held (with references) until the step's last part.
    void leaveSplitDecode(const CGainFade& gains, const std::int32_t sums[2], const std::int32_t inputs[4],
                          std::int32_t frames);
    static void splitPartHook(void* plan, std::int32_t done, std::int32_t part);
    void splitPart(std::int32_t done, std::int32_t part);
    // Decodes plain what no part took and releases the held blocks.
    void endSplitDecode();
    struct CSplitDecode {
        const CFusion* fusion = nullptr;
        CAudioModuleTerminal* terminal = nullptr;
        std::int32_t blocks[6] = {};
        // The first sample not decoded yet, and the slice's frames.
        std::int32_t from = 0;
        std::int32_t frames = 0;
        // The slice that left it (steadySlices then).
        std::int64_t slice = 0;
    };
    CSplitDecode splitDecode;
    void findFadeTerminal(CFusion& fusion) const;
    void runHeldGain(const COp& op, std::int32_t frames);
    // The tail decode's input nodes that deferDecode may move (heldNodes).
    void findHeldNodes(CFusion& fusion) const;
    // A fused step; false when it ran nothing (runDelayGain, for a gain that
    // does not multiply) or the plain module step alone (runMsSum): the
    // caller then runs the plain operation's rest.
    bool runDelayGain(const COp& op, const COp& tail, std::int32_t frames);
    bool runMsSum(const COp& op, std::int32_t frames);
    // The paired loop writing its sums over the two decodes' side blocks when
    // nothing else reads them; false when it ran nothing.
    bool runPairInSides(const CModMSStereoModule& decode, CFusion& fusion, std::int32_t frames);
    // The delay of a fusion whose gain is at unity: the gain would pass the
    // delay's block on and its read node be released, so the block goes
    // straight to the gain's destination. The operations to skip after op
    // (skip), or 0 when the delay's output went to its own node as usual.
    int runDelayPassGain(const COp& op, const COp& tail, std::int32_t frames, int skip);
    // Reads the fusion's sumChannels and otherNodes from the mixes (a decode's fusion only).
    void cacheSums(CFusion& fusion) const;
    // A first decode's step left to its partner's loop: the number of
    // operations after it to skip, -1 when it must run now.
    int deferDecode(const COp& op);
    // What each fusion reads of the operations' kinds and instances, read
    // again whenever those change (applyFusions, a terminal turned live).
    void refreshFusions();
    void refreshFusion(CFusion& fusion);
    // The skips of a fusion (the operations are final).
    void findSkips(CFusion& fusion);
    void findGainsSkip(CFusion& fusion);
    // The gains' entry run whole when both gains find their products in the
    // sums (the rest of it has nothing to do then); false: nothing was run.
    bool runHeldGains(CFusion& fusion);
    // The deferred decode run after all, its outputs handed on as its own step would.
    void runHeldDecode(CFusion& fusion, std::int32_t frames);
    // The host's blocks at the top: one of the same length per connection; 0 when not.
    std::int32_t topFrames() const;
    // The top's operations only move its input blocks on (passTop) and consume its queues.
    bool topOnlyMoves() const;

    // Whether a due flag is set: a scan of them all, skipped while the
    // collector's dueMarks stayed where the last clean scan saw them and
    // every slice since ran from the list (stepping may set flags unmarked).
    // A scan that finds one notes in dueFrom where its group of flags starts
    // (all before are clear until something runs); scanDue returns that place
    // or the count of flags.
    bool anyDue();
    int scanDue() const;
    int dueFrom = 0;
    // Finds dueMarks once the processes are planned.
    void findDueMarks();
    void consumeTop();
    void runEntry(const CEntry& entry, std::int32_t frames);
    // One step of a terminal or a node (runTerminal and runNode for other
    // translation units; the step functions are inline in the list's loop).
    void runTerminal(const CEntry& entry, std::int32_t frames);
    void runNode(const CEntry& entry, std::int32_t frames);
    void stepTerminal(const CEntry& entry, std::int32_t frames);
    void stepLiveTerminal(const CEntry& entry, std::int32_t frames);
    void stepNode(const CEntry& entry, std::int32_t frames);
    void releaseUnlisted(const CEntry& entry);
    void passFans(const CEntry& entry, std::int32_t frames);
    void releaseNode(CAudioBlockNode* read);
    void releaseNodes(std::int32_t first, std::int32_t count);
    void clearInputs(const CEntry& entry);
    // The entry's input sums; with live (a live terminal's step) only those
    // that a fused decode did not write already.
    void mixInputs(const CEntry& entry, std::int32_t frames, bool live = false);
    static void sumPair(CDCDAWContext* dsp, const CMix& mix, std::int32_t frames);
    void runOps(std::int32_t frames);
    // An output's only queue was full: logged as its writer's, the block released.
    void pushFailed(const CAudioProcessBase& writer, const CAudioChannelQueue& queue, std::int32_t buffer);
    void releaseInputMixes(const CEntry& entry);

    // Hands buffer to every destination of fan: with keep the caller keeps its
    // reference (each destination gets one of its own), else the first takes it.
    void handOut(const CFan& fan, CAudioProcessBase* writer, std::int32_t buffer, std::int32_t samples, bool keep);
    void handOutQueued(const CFan& fan, CAudioProcessBase* writer, std::int32_t buffer, std::int32_t samples, bool keep);

    CAudioProcess* top = nullptr;
    CDCDAWContext* engine = nullptr;
    std::uint32_t plannedWiring = 0;
    std::uint32_t quietWiring = 0;
    std::int32_t quietSlices = 0;
    static constexpr std::int32_t quietSlicesToPlan = 4;
    std::uint8_t planned = 0;
    std::uint8_t usable = 0;
    std::uint8_t synced = 0;
    std::uint8_t resolved = 0;
    CInlineArray<CEntry, 32> entries;
    CInlineArray<CAudioProcessBase*, 32> processes;
    // Bytes that are 0 in a steady slice (pending changes, plan rebuilds).
    CInlineArray<const std::uint8_t*, 32> dueFlags;
    // Per due flag: the terminal whose pending changes it is (null for any
    // other flag) and its entry (found again once pairing reordered them).
    CInlineArray<CAudioProcessBase*, 32> dueTerminals;
    CInlineArray<std::int32_t, 32> dueEntries;
    // The due flags that dueAtStart found set, in order (capacity for every flag, set by plan).
    CInlineArray<std::int32_t, 32> dueSet;
    // The dueMarks of the collector that every planned process shares (null:
    // none), their count at the last clean scan, and the steadySlices count
    // that the next slice must have for that scan to hold.
    const std::uint32_t* dueMarks = nullptr;
    std::uint32_t cleanMarks = 0;
    std::int64_t cleanSlice = -1;
    // Every connection read by a process of the list, but the top's.
    CInlineArray<CAudioProcessConnection*, 32> innerConnections;
    CInlineArray<CFan, 32> fans;
    CInlineArray<CDest, 64> dests;
    CInlineArray<CAudioChannelQueue*, 64> clears;
    // Each inner ring's node at the plan's first sync, and every port input
    // slot of the planned processes with what it was bound to then.
    CInlineArray<CAudioChannelQueue*, 64> innerQueues;
    CInlineArray<CAudioBlockNode*, 64> homes;
    struct CBoundInput {
        CAudioChannelHead** slot;
        CAudioChannelHead* value;
    };
    CInlineArray<CBoundInput, 64> boundInputs;
    // Compiled run data; the nodes are those of the last sync.
    CInlineArray<CAudioBlockNode*, 64> destNodes;
    CInlineArray<CAudioBlockNode*, 64> clearNodes;
    CInlineArray<CAudioModule*, 32> modules;
    CInlineArray<CMix, 8> mixes;
    CInlineArray<CAdvance, 32> advances;
    CInlineArray<CTimeGroup, 32> timeGroups;
    CInlineArray<double*, 32> timeFollowers;
    // The steadySlices count up to which every time moved on only from the
    // list since the grouping (-1: group again).
    std::int64_t groupedSlice = -1;
    CInlineArray<COp, 64> ops;
    CInlineArray<CFusion, 8> fusions;
    // Planning's working lists, kept with their room between plans:
    // shortenHops' lists, a terminal's operations compiled anew, and
    // pairInstances' bounds and reordered entries.
    CInlineArray<CDest, 64> shortDests;
    CInlineArray<CFan, 32> shortFans;
    CInlineArray<int, 32> hops;
    CInlineArray<int, 32> fanMap;
    CInlineArray<CAudioChannelQueue*, 64> shortClears;
    CInlineArray<COp, 64> compiled;
    CInlineArray<int, 16> bounds;
    CInlineArray<CEntry, 32> order;
    std::int32_t advanceFrames = 0;
    // A live terminal's instances changed during the slice (refreshMoved).
    std::uint8_t liveMoved = 0;
    // The top's input connections.
    CInlineArray<CAudioProcessConnection*, 4> topConnections;
    // topOnlyMoves() of the operations compiled last.
    std::uint8_t topMoves = 0;
    // Where findPlaceable last held; plans drop it.
    CWiringStamp placeWiring;
    [[gnu::noinline]] bool findPlaceable();
    // A passTop of the top reads each channel's node of c.
    bool passesEmptyEveryNode(const CAudioProcessConnection& c) const;
    // passesEmptyEveryNode of the top's connection when findPlaceable held.
    std::uint8_t placedEmptied = 0;
    // placedSliceSegment found something due (runSteady, which runs the same
    // slice next, takes it as anyDue()).
    std::uint8_t dueFound = 0;
    // A slice with changes at its first sample that placedSliceSegment
    // applied (1), or applied and found the list unable to run (2), for
    // appliedFrames: the slice that runPlacedSlice or runSteady runs next.
    std::uint8_t appliedChange = 0;
    std::int32_t appliedFrames = 0;
    // runChangedSlice's part before running the slice, for a slice whose
    // host blocks are to be placed; false when they are not to be.
    bool applyBeforePlacing(std::int32_t frames);
    // The slice so applied, its host blocks queued (runSteady's answer).
    bool runAppliedChange();
    // Set for a placed slice whose top queues hold nothing: the list's
    // consumeTop has nothing to pop (see runPlacedSlice).
    std::uint8_t topQueuesEmpty = 0;
};

} // namespace drl
