#pragma once
// A parameter registry (tag "audio:param-registry"): gathers the runtime
// parameters whose full names begin with one hierarchy prefix and stores
// their values as presets. A master registry owns the factory bank and the
// session bank, whose presets are the host's programs, with an undo history
// kept per program; an enumerated registry owns a list of presets that a
// selector parameter picks from; every registry can keep one stored A/B
// state. Observers attached to the registry (as a bridge base) hear of
// program changes with the sender that caused them.
//
// Lock order, outermost first; no path takes two of them the other way:
//   programLock -> the undo owner's lock -> boundLock -> the collector lock
//   -> pendingLock -> a parameter's dependentsLock -> a parameter's lock ->
//   the collector's bridge-base lock -> the audio-environment lock.
// The interface base of the link is the undo owner: it never calls a
// registry while it holds its undo lock, so programLock always comes first.
// Where the parameter code reverses a pair it is kept apart here:
// - the collector leaves its lock before it applies the start programs, so
//   the collector lock is never held while registry locks are taken;
// - the name bridge hears preset-name changes under that parameter's lock:
//   it defers the rename until the lock is left, and then only tries
//   programLock; when another thread holds it the rename is parked and the
//   holder applies it as it leaves programLock (leaveProgramLock);
// - masterReset resets the preset-name parameter after leaving boundLock.
#include <cstdint>

#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CBridge.h"
#include "Core/CDualStringPair.h"
#include "Core/CObject.h"

namespace drl {

class CAudioParamCollector;
class CAudioParamRegistry;
class CDualStringList;

// Follows the registry's preset-name parameter: an edit of the name by
// anyone but the registry renames the current program.
class CAudioParamRegistryNameBridge : public CBridge, public CAudioExtParamHostBridge {
public:
    void onNotify(const CBridgeMessage* message) override;
    // Runs after the parameter's lock is left: carries the rename out.
    void automate(int index, double normalized) override;

    CAudioParamRegistry* owner = nullptr;
};

class CAudioParamRegistry : public CObject, public CBridgeBase {
public:
    using CObject::operator new;
    using CObject::operator delete;

    struct CPendingParam {
        CAudioParam* param;
        const CDualString* fullName;
    };

    ~CAudioParamRegistry() override;
    CErrorList* init() override;
    CErrorList* initChilds() override;
    void release() override;

    // Binding (the collector, under its lock).
    bool bindParam(const CDualString& fullName, CAudioParam* param);
    void applyStartProgram();
    // Moves the pending parameters into boundParams; boundLock held.
    void mergeBoundParams();

    // Programs (master registries).
    int getProgramCount() const;
    int getProgram();
    void setProgram(int index, const void* sender);
    CDualString getProgramName();
    CDualString getProgramNameIndexed(int index);
    void getProgramNames(bool fromFactoryRom, CDualStringList& out, int& current);
    // The caller holds programLock.
    void setProgramName(const CDualString& fullProgramName, bool withUndo, bool renameProgram, bool setParam,
                        const void* sender, CAudioParamUndoEntry* entry, int group);
    void renameProgram(int index, const CDualString& presetName, const void* sender);

    // Presets and banks.
    CErrorList* applyPreset(const CAudioPreset& preset, bool asDefaults, bool withPersistent,
                            const CAudioParamSetContext& context, int group, int element, bool toEnd);
    void capturePreset(CAudioPreset& preset, bool withProgramName, int group);
    void captureBank(CAudioPreset& currentPreset, bool withProgramName);
    void activateRomPreset(int index);
    CErrorList* activatePreset(CInputStream& in, bool withPersistent, int group);
    CErrorList* activateBank(CInputStream& in, bool withPersistent);
    CErrorList* acquirePreset(bool fromFactoryRom, int index, int group, COutputStream& out);
    CErrorList* acquireBank(bool fromFactoryRom, COutputStream& out);
    void applyPresetStream(CInputStream& in);
    void masterReset();

    // A/B states and selectors.
    void copyABState();
    void switchABState();
    void onSelectorChanged(const CAudioParamValueBlock& block, const CAudioParamSetContext& context);
    CErrorList* resetSelection(const CAudioParamSetContext& context, int group, int element, bool toEnd);

    // Leaves programLock after applying a rename the name bridge parked
    // while the lock was taken.
    void leaveProgramLock();

    CDualString prefix;
    CDualString defNamePrefix;
    COwningArray<CDualStringPair, 4> defNameRemaps;
    bool isEnumerated = false;
    bool isElementEnum = false;
    bool isMaster = false;
    CDualString id;
    CAudioParamCollector* collector = nullptr;
    CDualString presetNaming;
    CAudioParamUndo* paramUndo = nullptr;
    CAudioPresetBank* factoryRom = nullptr;
    CCriticalSection programLock;
    CAudioPresetBank* sessionBank = nullptr;
    CAudioPreset* abPreset = nullptr;
    CAudioParamUndoHistory* abUndoHistory = nullptr;
    std::int32_t currentProgram = 0;
    CAudioParam* presetNameParam = nullptr;
    CAudioParam* groupNamesParam = nullptr;
    CAudioParamRegistryNameBridge nameBridge;
    CCriticalSection boundLock;
    CTreeMap<CDualString, CAudioParam*> boundParams;
    COwningArray<CAudioParamUndoHistory, 4> programUndoHistories;
    CCriticalSection pendingLock;
    CInlineArray<CPendingParam, 3> pendingParams;
    CAudioPresetBank* enumList = nullptr;
    // A rename the name bridge could not carry out (guarded by renameLock,
    // innermost of all).
    CCriticalSection renameLock;
    CDualString parkedName;
    bool hasParkedName = false;

private:
    friend class CAudioParamRegistryNameBridge;

    CErrorList* readRemaps();
    void loadBanks();
    CErrorList* loadEnumList(const CDualString& storeName);
    void notifyProgramChange(const void* sender);
    void setPresetNameParam(const CDualString& fullProgramName, CAudioParamUndoEntry* entry, int group);
    // The program history slots follow the session bank's length.
    void storeProgramHistory(int index);
    // Whether an apply writes this parameter (its description found first).
    bool takesItem(CAudioParam* param, CAudioParamLockScope& scope, bool withPersistent,
                   const CAudioParamSetContext& context);
    // Checks every item the preset would load before anything is written.
    // Unknown items are logged and skipped. boundLock held.
    CErrorList* checkPreset(const CAudioPreset& preset, bool withPersistent);
    // Whether the item names a bound parameter or a parameter definition. boundLock held.
    bool isKnownItem(const CDualString& itemName);
    // Removes the items that name no parameter.
    void dropUnknownItems(CAudioPreset& preset);
    // The ids and items of the first count presets of a bank.
    CErrorList* checkBank(const CAudioPresetBank& bank, int count);
    // The bound parameter of the item, made from its definition when absent.
    CAudioParam* findItemParam(const CDualString& itemName);
    void captureInto(CAudioPreset& preset, int group, bool persistentToAllPrograms);
    CAudioParamUndoEntry* newEntry(const CDualString& text) const;
    void addEntry(CAudioParamUndoEntry* entry);
    void logApply(CErrorList* errors);
    CErrorList* here(CErrorList* errors, int line) const;
    // Gives copy a change list of its own when the caller asked neither for
    // a list nor for an immediate set; the list to finish with, or null.
    static CAudioParamChangeList* ownChangeList(CAudioParamSetContext& copy);
    // Queues and frees the list ownChangeList made, then merges the bound
    // parameters again. boundLock held.
    void finishChanges(CAudioParamChangeList* own);
};

// The definition remaps of a registry lead the parameter to its description.
bool findParamDefinition(const COwningArray<CDualStringPair, 4>& remaps, const CDualString& fullName,
                         const CAudioParamInfo** out);

} // namespace drl
