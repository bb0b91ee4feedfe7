#pragma once
// The live value of one parameter of a plug-in instance, one object per full
// parameter name, created and owned by the parameter collector. It starts
// undefined and is defined by a description (setInfo). It keeps the current
// values that every setter writes, the defaults of its description, and the
// delivered values that follow what the audio thread has consumed.
//
// Every write goes through setValues under the parameter's lock: undo
// record, storage write, a change queued for the audio thread, then the
// observers (the bridges attached to the collector under this parameter's
// address and the parameter filters). Lock order: the parameter lock before
// the audio-environment lock and the collector's bridge-base lock;
// dependentsLock before a dependent's parameter lock.
//
// Preset item blob: the definition name (u32 byte count, UTF-8) without the
// registry's prefix, then the storage block of the current values.
#include <cstdint>

#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLockScope.h"
#include "Audio/CAudioParamSetContext.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CBridge.h"

namespace drl {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamFilter;
class CAudioParamRegistry;
struct CDualStringPair;

// A listener's registration on a parameter (a process of the graph): the
// changes that pass the filter by group and element are appended to its
// list, and its dirty flag is set.
struct CAudioParamListenerNode {
    CAudioParam* param;
    CAudioParamChangeList* changeList;
    CAudioParamStorage* storage;
    std::uint8_t* dirtyFlag;
    std::int32_t group;   // -1 = all groups
    std::int32_t element; // -1 = all elements
    CAudioParamListenerNode* next;
    CAudioParamListenerNode* ownerNext; // the listener's own chain

    // Whether a change of block reaches this listener.
    bool accepts(const CAudioParamValueBlock& block) const;
};

// The message the collector's bridge base delivers for every write.
struct CAudioParamChangeMessage : CBridgeMessage {
    const CAudioParamValueBlock* block;
    CAudioParamLockScope* scope;
};

class CAudioParam : public CCheckedObject {
public:
    static constexpr int listenerBlockSize = 16;
    static constexpr int maxListenerBlocks = 32;

    CAudioParam() = default;
    CAudioParam(const CAudioParam&) = delete;
    CAudioParam& operator=(const CAudioParam&) = delete;
    ~CAudioParam();

    // The central setter. A write that starts beyond the group's length is
    // widened to start at its end, the gap taking the default values.
    void setValues(const CAudioParamValueBlock& block, CAudioParamLockScope* scope, const CAudioParamSetContext& context);
    // Defines the parameter (a new revision) and writes every default group;
    // nothing happens for the same definition name, element size and type.
    void setInfo(const CAudioParamInfo& newInfo, CAudioParamLockScope* scope, const CAudioParamSetContext& context);
    // Writes defaults back: all groups (group < 0), one group (element -1)
    // or one element (from group 0 element 0 with fromFirstDefault).
    void resetToDefault(int group, int element, CAudioParamLockScope* scope, const CAudioParamSetContext& context,
                        bool fromFirstDefault);
    // Sets one element of a string parameter; other parameters are left alone.
    void setString(int group, int element, const CDualString& text, const void* source, CAudioParamUndoEntry* undoEntry,
                   CAudioParamChangeList* changeList);
    // The text of one element of a string parameter (its default when the
    // element does not exist); empty for other parameters. Takes the lock,
    // as its writers do.
    CDualString getString(int group, int element);
    // Sets the preset-name parameters of the registries holding this one to "User".
    void markPresetNamesUser(int group, CAudioParamUndoEntry* undoEntry);

    // Writes the preset item blob (all groups for group -1); write errors are logged.
    void saveItem(CByteBlock& out, CAudioParamLockScope* scope, int group, int prefixLength);
    // Reads a preset item blob: into the defaults, the whole parameter
    // (group -1) or one group or element.
    CErrorList* loadItem(const CByteBlock& blob, CAudioParamLockScope* scope, bool asDefaults,
                         const CAudioParamSetContext& context, int group, int element, bool toEnd);
    // Writes the definition defaults in the shape loadItem would have used.
    void loadDefaults(int group, int element, bool toEnd, CAudioParamLockScope* scope, const CAudioParamSetContext& context);
    // Gives an undefined parameter its description through the first
    // definition remap that leads to a definition; false when none does.
    bool ensureInfo(const COwningArray<CDualStringPair, 4>& remaps, CAudioParamLockScope* scope,
                    const CAudioParamSetContext& context);
    // Attaches a filter and sends it the current values; no lock of its own.
    void addFilter(CAudioParamFilter* filter, double time);

    // A listener node from the parameter's pool, linked at the head of its
    // list; null when the pool is full. The audio side uses these.
    CAudioParamListenerNode* takeListenerNode();
    // Unlinks a node and returns it to the pool.
    void removeListener(CAudioParamListenerNode* node);

    CCriticalSection lock;
    CAudioParamCollector* collector = nullptr;
    CAudioParamInfo info;
    const CDualString* name = &emptyString;
    CAudioParamStorage values;
    CAudioParamStorage defaults;
    CInlineArray<CAudioParamFilter*, 4> filters;
    std::int32_t listenerCapacity = 0;
    std::int32_t listenerBlockCount = 0;
    CAudioParamListenerNode* listenerBlocks[maxListenerBlocks] = {};
    CAudioParamListenerNode* freeListeners = nullptr;
    CAudioParamListenerNode* listeners = nullptr;
    // Owned by the audio thread (the collector's delivery).
    CAudioParamStorage delivered;
    CAudioParamChangeList changes;
    // Starts unlike any delivery number, so the first change is always listed.
    std::uint32_t deliveryMark = 0xFFFFFFFFu;
    CAudioParamRegistry* selectorRegistry = nullptr;
    CCriticalSection dependentsLock;
    CInlineArray<CAudioParam*, 4> dependents;

private:
    // setValues under a scope that holds the lock.
    void writeValues(const CAudioParamValueBlock& block, CAudioParamLockScope* held, const CAudioParamSetContext& context);
    // The steps after the storage write: queue, observers, filters.
    void publish(const CAudioParamValueBlock& block, CAudioParamLockScope* scope, const CAudioParamSetContext& context);
    void fillGap(const CAudioParamValueBlock& block, std::int32_t length, CAudioParamLockScope* scope,
                 const CAudioParamSetContext& context);
    // getString without the lock.
    const CDualString& readString(int group, int element) const;
    void writeElement(int group, int element, const double* value, const CAudioParamStorage& from,
                      CAudioParamLockScope* scope, const CAudioParamSetContext& context);
    void loadWholeParam(CInputStream& in, CAudioParamLockScope* scope, const CAudioParamSetContext& context,
                        CErrorList*& errors);
    void applyLoadedRow(CAudioParamStorage& loaded, CAudioParamLockScope* scope, const CAudioParamSetContext& context,
                        int group, int element, bool toEnd);
};

// A block over values of a storage-like holder; the fields not given are 0.
CAudioParamValueBlock makeBlock(int group, int first, int count, bool toEnd, const void* source,
                                const CAudioParamLayout& layout, const double* values, const CAudioParamData* data);

} // namespace drl
