/*
 * Keeps the undo history under undoLock. addEntry drops an entry that changes nothing, merges a
 * mergeable continuation into the entry just before the position, or else cuts off the redo tail
 * and appends, dropping the oldest entry once undoCountMax is reached. moveTo walks the position
 * down, writing before-values, or up, writing after-values. Each entry is written back through the
 * parameters' setValues with one change list handed to the collector. Copies re-issue every data
 * key into the copy's own item pool, so a copy and its original never share items.
 */
#include "Audio/CAudioParamUndo.h"

#include "Audio/CAudioParamCollector.h"
#include "Core/CDualStringList.h"

namespace drl {

namespace {

// One side of a snapshot into another snapshot's buffers, keys re-issued in its items.
void copySide(const CInlineArray<double, 16>& from, const CAudioParamUndoSnapshot& source,
              CInlineArray<double, 16>& to, CAudioParamUndoSnapshot& target)
{
    // Clearing first makes a merge replace the former side instead of appending to it.
    to.clear();
    // For a data-typed layout each double is a key into source.items; copyItem puts a copy of that
    // item into target.items and yields the new key, while plain numbers are copied unchanged.
    for (double value : from)
        to.append(source.layout.isDataTyped() ? target.items.copyItem(source.items, roundToInt32(value)) : value);
}

// Frees the items a side's keys refer to before that side is overwritten, so the pool keeps one
// item per stored key; a plain-number side owns no items.
void removeKeys(CAudioParamUndoSnapshot& snapshot, const CInlineArray<double, 16>& side)
{
    if (snapshot.layout.isDataTyped())
        for (double key : side)
            snapshot.items.removeItem(roundToInt32(key));
}

// The record's hostEdits map is not copied; each cloned record starts with it empty.
CAudioParamUndoEntry* cloneEntry(const CAudioParamUndoEntry& entry)
{
    auto* copy = new CAudioParamUndoEntry(entry.text);
    copy->isMergeable = entry.isMergeable;
    copy->mergeId = entry.mergeId;
    for (auto at = entry.params.begin(); !at.isEnd(); ++at) {
        auto* record = new CAudioParamUndoEntry::CParamRecord();
        copy->params[at.key()] = record;
        record->ascending = at.value()->ascending;
        for (const CAudioParamUndoSnapshot* snapshot : at.value()->snapshots) {
            CAudioParamUndoSnapshot* to = record->snapshots.push();
            to->group = snapshot->group;
            to->layout = snapshot->layout;
            to->beforeCount = snapshot->beforeCount;
            to->afterCount = snapshot->afterCount;
            // Both sides get fresh keys in to->items, so deleting either entry frees only its own
            // items.
            copySide(snapshot->beforeValues, *snapshot, to->beforeValues, *to);
            copySide(snapshot->afterValues, *snapshot, to->afterValues, *to);
        }
    }
    return copy;
}

} // namespace

CAudioParamUndoHistory* CAudioParamUndoHistory::clone() const
{
    auto* copy = new CAudioParamUndoHistory();
    for (const CAudioParamUndoEntry* entry : entries)
        copy->entries.append(cloneEntry(*entry));
    // The copy has the same number of entries, so the copied position stays in range.
    copy->position = position;
    return copy;
}

CAudioParamUndo::~CAudioParamUndo()
{
    delete history;
}

CErrorList* CAudioParamUndo::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    undoCountMax = getAttrInt(CDualString("undo-count-max"));
    // Any value below 4, 0 included, is raised to 4.
    if (undoCountMax < 4)
        undoCountMax = 4;
    return nullptr;
}

bool CAudioParamUndo::mergeInto(CAudioParamUndoEntry& earlier, const CAudioParamUndoEntry& later) const
{
    // Entries can merge only if both are flagged mergeable, share a mergeId and record the same
    // number of parameters.
    if (earlier.isMergeable == 0 || later.isMergeable == 0 || earlier.mergeId != later.mergeId ||
        earlier.params.count() != later.params.count())
        return false;
    // The maps are walked side by side, so the names must match pair by pair, along with each
    // snapshot's group, afterCount and layout.
    for (auto a = earlier.params.begin(), b = later.params.begin(); !a.isEnd(); ++a, ++b) {
        if (CDualString::compare(a.key(), b.key()) != 0 || a.value()->snapshots.count() != b.value()->snapshots.count())
            return false;
        for (int i = 0; i < a.value()->snapshots.count(); ++i) {
            const CAudioParamUndoSnapshot& x = *a.value()->snapshots[i];
            const CAudioParamUndoSnapshot& y = *b.value()->snapshots[i];
            if (x.group != y.group || x.afterCount != y.afterCount || !(x.layout == y.layout))
                return false;
        }
    }
    // All checks finish before anything changes, so a refused merge leaves earlier untouched.
    // Earlier keeps its before-state and takes the later after-state, so the merged step spans
    // from the first before to the last after.
    for (auto a = earlier.params.begin(), b = later.params.begin(); !a.isEnd(); ++a, ++b)
        for (int i = 0; i < a.value()->snapshots.count(); ++i) {
            CAudioParamUndoSnapshot& x = *a.value()->snapshots[i];
            const CAudioParamUndoSnapshot& y = *b.value()->snapshots[i];
            removeKeys(x, x.afterValues);
            copySide(y.afterValues, y, x.afterValues, x);
            x.afterCount = y.afterCount;
        }
    return true;
}

void CAudioParamUndo::addEntry(CAudioParamUndoEntry* entry, bool lockHeld)
{
    if (entry == nullptr)
        return;
    if (!lockHeld)
        undoLock.enter();
    // An operation that left every value as it was (a reset of a value at
    // its default) is no step.
    if (!entry->changesValues()) {
        delete entry;
    } else {
        if (history == nullptr)
            history = new CAudioParamUndoHistory();
        CAudioParamUndoHistory& h = *history;
        if (h.position > 0 && mergeInto(*h.entries[h.position - 1], *entry)) {
            delete entry;
            // Merged steps that end where they began (a wheel notch up and
            // one down) are no step either.
            if (!h.entries[h.position - 1]->changesValues()) {
                // The merged entry now changes nothing, so it is removed and the position steps
                // back over it.
                delete h.entries.takeAt(h.position - 1);
                --h.position;
                sendUndoHistory();
            }
        } else {
            // A new step discards every entry after the position, which is the redo tail.
            while (h.entries.count() > h.position)
                delete h.entries.takeAt(h.entries.count() - 1);
            // Example: with undoCountMax 4 and four entries, entry 0 is deleted and the new one
            // appended, leaving four entries with position 4.
            if (h.entries.count() >= undoCountMax)
                delete h.entries.takeAt(0);
            h.entries.append(entry);
            h.position = h.entries.count();
            sendUndoHistory();
        }
    }
    if (!lockHeld)
        undoLock.leave();
}

void CAudioParamUndo::getHistoryNames(CDualStringList& names, int& position)
{
    names.clear();
    // The start line is added even without a history, so names[i] is the state at position i.
    names.addCopy(CDualString("Undo history start"));
    CCriticalSectionLock held(undoLock);
    position = 0;
    if (history == nullptr)
        return;
    for (const CAudioParamUndoEntry* entry : history->entries)
        names.addCopy(entry->text);
    position = history->position;
}

void CAudioParamUndo::moveTo(int target, bool notify)
{
    CCriticalSectionLock held(undoLock);
    if (history == nullptr || target < 0 || target > history->entries.count() || target == history->position)
        return;
    CAudioParamUndoHistory& h = *history;
    // Undo decrements first, so the entry at the new position gets its before-values. Redo applies
    // and then increments. Example: going from position 3 to target 1 writes the before-values of
    // entries 2 and then 1.
    while (target < h.position) {
        --h.position;
        applyEntry(*h.entries[h.position], false);
    }
    while (h.position < target) {
        applyEntry(*h.entries[h.position], true);
        ++h.position;
    }
    if (notify)
        sendUndoHistory();
}

void CAudioParamUndo::applyEntry(const CAudioParamUndoEntry& entry, bool after)
{
    if (collector == nullptr)
        return;
    auto* list = new CAudioParamChangeList();
    CAudioParamSetContext context;
    context.changeList = list;
    for (auto at = entry.params.begin(); !at.isEnd(); ++at) {
        CAudioParam* param = collector->acquireParam(at.key());
        for (const CAudioParamUndoSnapshot* snapshot : at.value()->snapshots) {
            // A parameter described anew since the entry was made has values
            // of another shape: its recorded state no longer fits and is skipped.
            if (!(snapshot->layout == param->values.layout))
                continue;
            // The side matching the direction supplies both the values and their element count.
            const CInlineArray<double, 16>& side = after ? snapshot->afterValues : snapshot->beforeValues;
            const CAudioParamValueBlock block =
                makeBlock(snapshot->group, 0, after ? snapshot->afterCount : snapshot->beforeCount, true, &entry,
                          snapshot->layout, side.data(), &snapshot->items);
            param->setValues(block, nullptr, context);
        }
    }
    // All parameters of one entry share this single change list.
    collector->queueChanges(list);
    delete list;
}

CAudioParamUndoHistory* CAudioParamUndo::exchangeHistory(CAudioParamUndoHistory* replacement)
{
    CCriticalSectionLock held(undoLock);
    // The caller now owns the former history; the replacement becomes owned here.
    CAudioParamUndoHistory* former = history;
    history = replacement;
    sendUndoHistory();
    return former;
}

CAudioParamUndoHistory* CAudioParamUndo::copyHistory()
{
    CCriticalSectionLock held(undoLock);
    // The clone is made under the lock, so it copies a history that no other call is changing.
    return history != nullptr ? history->clone() : nullptr;
}

void CAudioParamUndo::clearHistory()
{
    CCriticalSectionLock held(undoLock);
    delete history;
    history = nullptr;
    sendUndoHistory();
}

} // namespace drl
