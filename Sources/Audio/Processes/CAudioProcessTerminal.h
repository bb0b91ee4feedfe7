#pragma once
// The process of every module kind: one instance per input channel (or one
// for the whole process), the module parameters bound once, parameter
// changes applied at once or by running an old and a new instance side by
// side and cross-fading their outputs with a raised cosine, the instances
// run once per step and their outputs handed to the outgoing connections.
// CAudioProcessTerminal<T> only adds how an instance of the kind is made.
//
// Audio thread only (init runs when the graph is built); no locks. Steady
// state allocates nothing: instances, slots and ramp records are recycled.
#include <cstdint>

#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Processes/CAudioModule.h"
#include "Core/CInlineArray.h"

namespace drl {

// The instances of one channel: the one in use and the one being faded out.
struct CAudioModuleSlot : CCheckedObject {
    CAudioModule* current = nullptr;
    CAudioModule* old = nullptr;
    std::uint8_t inTransition = 0;
    std::uint8_t transitionDone = 0;
    std::uint8_t updateAgain = 0;
    // The step ran the two instances and their mix in one pass.
    std::uint8_t onePass = 0;
    // Samples during which the old output continues unfaded.
    std::int32_t preDelay = 0;
    std::int32_t fadeRemaining = 0;
    // Ramp records of the running fade, one per output.
    CInlineArray<std::int32_t, 2> ramps;
    // Where the lists' last rebuild placed the current instance and its first output.
    std::int32_t runPlace = -1;
    std::int32_t outputPlace = -1;
    // The keys (bit k: key k) changed for the current instance since its
    // last update; changedUnkeyed: a change of a key beyond them.
    std::uint32_t changedKeys = 0;
    std::uint8_t changedUnkeyed = 0;
};

class CAudioModuleTerminal : public CAudioProcessTerminalBase {
public:
    struct CBinding {
        std::int32_t key = 0;
        std::uint32_t changedMask = 0;
        std::uint8_t smooth = 0;
        CAudioProcessParam* param = nullptr;
    };

    CAudioModuleTerminal() = default;
    ~CAudioModuleTerminal() override;
    CErrorList* init() override;
    void reset() override;
    void update() override;
    void process() override;
    // Stores the binding of key in *param; a key without binding logs a line
    // and leaves *param as it was.
    virtual void regModuleParam(std::int32_t key, CAudioProcessParam** param);
    // For each of count inputs the channel record of port portNumber with the
    // same channel and group (with count 1, else the last one of that group);
    // null where none matches or the port does not exist.
    virtual void findPortConnection(CAudioModuleInput* out, const CAudioModuleInput* in, int count,
                                    std::int32_t portNumber);
    // One step's instances (frames = step) and the fades of the slots in transition.
    void runInstances();
    // Releases the outputs of old instances that no fade consumed: only a
    // step that ran an old instance on its own leaves any.
    void releaseOldOutputs()
    {
        if (oldOutputsHeld != 0)
            releaseHeldOldOutputs();
    }
    // Whether a step of the planned run list may hold this terminal's fade
    // ends: its instances' outputs keep their layout through a new fade, and
    // its inputs and outputs are few enough for runSplitStep.
    bool splitsAtFadeEnds() const;
    // One step of frames whose instances run in parts that end where a fade
    // ends (the first part is step long), as consecutive steps would, the
    // transitions advanced between parts; each output on the output list
    // then holds the whole step. Leaves time as it was and step at frames.
    void runSplitStep(std::int32_t frames);
    // The part hook's last call (done: the samples decoded by the step), then cleared; the hook must be set.
    void endPartHook(std::int32_t done);
    // No fade running and one instance per slot.
    bool atRest() const { return transitions.isEmpty() && runList.count() == slots.count(); }

    static constexpr int maxSplitChannels = 8;
    // Blocks that the next runSplitStep takes, with their references, as the
    // whole step's blocks of the outputs on the output list (by place)
    // instead of acquiring them: the run list wrote an instance's output of
    // the first part into them already.
    std::int32_t splitWholes[maxSplitChannels] = {dcdawNoBuffer, dcdawNoBuffer, dcdawNoBuffer, dcdawNoBuffer,
                                                  dcdawNoBuffer, dcdawNoBuffer, dcdawNoBuffer, dcdawNoBuffer};

    // Called at each later part's start of the next runSplitStep (its
    // changes applied, its instances not yet run) with the samples done and
    // the part's length, and once more at the step's end with part 0: the
    // run list decodes the part's inputs there. Cleared at the step's end.
    void (*partHook)(void* owner, std::int32_t done, std::int32_t part) = nullptr;
    void* partHookOwner = nullptr;

    CInlineArray<CAudioModuleOutput*, 4> outputList;
    std::uint8_t rebuildOutputsFlag = 0;
    std::uint8_t outputListDirty = 0;
    std::uint8_t runListDirty = 0;
    // An old instance ran on its own since the last releaseOldOutputs.
    std::uint8_t oldOutputsHeld = 0;
    CInlineArray<CAudioModuleSlot*, 2> slots;
    CInlineArray<CAudioModule*, 4> runList;
    CInlineArray<CAudioModule*, 2> spares;
    CInlineArray<CAudioModuleSlot*, 2> transitions;
    std::int32_t xfadeSamples = 0;
    double xfadeSeconds = 0.0;
    // The weights of a whole fade of fadeWeightSamples, filled once: every
    // fade of this terminal runs the same sequence, so the fades read it
    // instead of stepping a ramp record per output.
    std::int32_t fadeWeights = dcdawNoBuffer;
    std::int32_t fadeWeightSamples = 0;
    COwningArray<CBinding, 4> bindings;
    // The bound keys that can carry a changed flag (0 to maxParams - 1), in binding order.
    CInlineArray<std::int32_t, 8> flagKeys;
    // Moves whenever the run list or the output list is rebuilt without the
    // wiring changing (a fade starting or ending): the planned run list
    // re-reads this terminal's instances and outputs then.
    std::uint32_t instanceChanges = 0;
    // Fades started where the one before them ended that swapped their
    // slot's instances on the lists in place (instanceChanges unchanged).
    std::int64_t swappedFades = 0;
    // Chained fades whose new instance kept the fields it held in the slot
    // and was updated from the old one and the keys changed since.
    std::int64_t refitFades = 0;

protected:
    virtual CAudioModule* newInstance() = 0;

private:
    CAudioModule* takeInstance();
    CAudioModule* makeInstance();
    // A terminal that fades its instances keeps a spare one and a trigger
    // record for each slot, made as its slots are (syncInstances): a slot's
    // fade then takes them instead of making them, and the audio thread's
    // first fade makes nothing.
    void reserveSpares();
    void toSpares(CAudioModule* instance);
    void markAllChanged(CAudioModule* instance);
    void clearChanged(CAudioModule* instance);
    void endTransition(CAudioModuleSlot* slot);
    void endAllTransitions();
    // Drops the triggers and ends every fade at once; a change held back
    // for a fade's end updates the slot's current instance at once.
    void endFadesAtOnce();
    void dropTriggers();
    void releaseRamps(CAudioModuleSlot* slot);
    // The weight table holds a whole fade of the current length.
    bool weightsReady() const { return fadeWeights != dcdawNoBuffer && fadeWeightSamples == xfadeSamples; }
    bool useFadeWeights();
    void syncInstances();
    void placeInputs(CAudioModule* instance, int portIndex);
    bool isConcerned(const CBinding& binding, const CAudioModule* instance) const;
    bool startTransition(CAudioModuleSlot* slot);
    static void copyInputs(CAudioModule* to, const CAudioModule* from);
    // Gives next old's inputs, place and rate, and outputs of the same layout without blocks.
    void fitInstance(CAudioModule* next, const CAudioModule* old) const;
    // next (the instance that just faded out of old's slot) has old's counts and holds no output block.
    static bool keepsFit(const CAudioModule* next, const CAudioModule* old);
    bool swapListed(const CAudioModuleSlot* slot, CAudioModule* from, CAudioModule* to);
    void mixTransition(CAudioModuleSlot* slot);
    // A step with fades running: slots whose instances cross-fade in one pass, the others run and mixed.
    void runFades();
    void releaseHeldOldOutputs();
    bool crossFadeInOnePass(CAudioModuleSlot* slot);
    // Points every port input at its block moved on by offset samples (the
    // heads hold the moved blocks), or back to the saved inputs with restore.
    // Each slot's current instance writes its first output into whole[k] at
    // offset (k: that output's place on the output list); null clears them.
    void setOutputTargets(const std::int32_t* whole, std::int32_t offset);
    void offsetInputs(std::int32_t offset, CAudioChannelHead* heads, CAudioChannelHead** saved, bool restore);
    void advanceTransitions();
    void rebuildRunList();
    void rebuildOutputs();
    void refreshOutputList();
};

template <class T>
class CAudioProcessTerminal : public CAudioModuleTerminal {
protected:
    CAudioModule* newInstance() override { return new T; }
};

} // namespace drl
