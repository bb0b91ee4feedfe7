// The stored A/B state of a registry and the preset selectors of an
// enumerated registry.
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Core/CErrorList.h"

namespace drl {

// Replaces the stored A/B state with the current values, program name included and all groups,
// creating the stored preset on first use. The old stored undo history is deleted before a copy of
// the live one takes its place, so only one stored history is owned.
void CAudioParamRegistry::copyABState()
{
    programLock.enter();
    if (abPreset == nullptr)
        abPreset = new CAudioPreset();
    capturePreset(*abPreset, true, -1);
    if (paramUndo != nullptr) {
        delete abUndoHistory;
        abUndoHistory = paramUndo->copyHistory();
    }
    leaveProgramLock();
}

void CAudioParamRegistry::switchABState()
{
    programLock.enter();
    // With nothing stored yet, the current state is stored first, so the first switch reapplies
    // the current values.
    if (abPreset == nullptr)
        copyABState();
    // The current state is captured before applying, so it can become the stored state that the
    // next switch returns to.
    auto* current = new CAudioPreset();
    capturePreset(*current, true, -1);
    // A stored state that cannot be applied whole leaves everything as it
    // was: values, program name, undo history and the stored state.
    if (CErrorList* errors = applyPreset(*abPreset, false, false, CAudioParamSetContext(), -1, -1, false)) {
        delete current;
        leaveProgramLock();
        logApply(errors);
        return;
    }
    setProgramName(abPreset->name, false, true, true, this, nullptr, 0);
    // Swapping the histories lets each of the two states keep its own undo steps.
    if (paramUndo != nullptr)
        abUndoHistory = paramUndo->exchangeHistory(abUndoHistory);
    delete abPreset;
    abPreset = current;
    leaveProgramLock();
}

// Block values are preset indexes rounded to integers: with 3 presets, 1.6 selects preset 2, while
// 3.0 or -1 resets to defaults. The undo entry is cleared from the context, so a selection records
// no undo. An element enum selects a preset per element; a plain one reads only element 0 and
// ignores blocks that start later.
void CAudioParamRegistry::onSelectorChanged(const CAudioParamValueBlock& block, const CAudioParamSetContext& context)
{
    if (enumList == nullptr)
        return;
    CAudioParamSetContext noUndo = context;
    noUndo.undoEntry = nullptr;
    const int presets = enumList->presets.count();
    if (isElementEnum) {
        // A toEnd block with no elements from element 0 means the group was emptied, so its whole
        // selection resets.
        if (block.toEnd != 0 && block.firstElement == 0 && block.count == 0) {
            delete resetSelection(noUndo, block.group, -1, false);
            return;
        }
        for (int i = 0; i < block.count; ++i) {
            // Each element's index is its first value, one stride apart; only the last element of
            // a toEnd block passes toEnd on.
            const int index = roundToInt32(block.values[i * block.layout.stride()]);
            const bool last = i == block.count - 1 && block.toEnd != 0;
            if (index >= 0 && index < presets)
                logApply(applyPreset(*enumList->presets[index], false, false, noUndo, block.group, block.firstElement + i, last));
            else
                delete resetSelection(noUndo, block.group, block.firstElement + i, last);
        }
        return;
    }
    if (block.firstElement > 0)
        return;
    const int index = block.count != 0 ? roundToInt32(block.values[0]) : -1;
    if (index >= 0 && index < presets)
        logApply(applyPreset(*enumList->presets[index], false, false, noUndo, block.group, -1, false));
    else
        delete resetSelection(noUndo, block.group, -1, false);
}

// A non-null result is a list this call created, which the caller must hand to finishChanges. A
// caller that gave its own list, or an immediate audio-thread setter, gets none.
CAudioParamChangeList* CAudioParamRegistry::ownChangeList(CAudioParamSetContext& copy)
{
    if (copy.changeList != nullptr || copy.immediate != 0)
        return nullptr;
    copy.changeList = new CAudioParamChangeList();
    return copy.changeList;
}

void CAudioParamRegistry::finishChanges(CAudioParamChangeList* own)
{
    if (own != nullptr)
        collector->queueChanges(own);
    delete own;
    mergeBoundParams();
}

// Loads the defaults of every storable bound parameter for the group and element, and always
// returns null.
CErrorList* CAudioParamRegistry::resetSelection(const CAudioParamSetContext& context, int group, int element, bool toEnd)
{
    CCriticalSectionLock held(boundLock);
    mergeBoundParams();
    CAudioParamSetContext copy = context;
    CAudioParamChangeList* own = ownChangeList(copy);
    for (auto at = boundParams.begin(); !at.isEnd(); ++at) {
        CAudioParam* param = at.value();
        CAudioParamLockScope scope(param->lock, nullptr);
        if (param->ensureInfo(defNameRemaps, &scope, copy) && param->info.isStorable)
            param->loadDefaults(group, element, toEnd, &scope, copy);
    }
    finishChanges(own);
    return nullptr;
}

} // namespace drl
