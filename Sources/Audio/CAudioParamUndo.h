#pragma once
// The undo history of a plug-in instance and its owner. An undoable
// operation fills a CAudioParamUndoEntry through the setters and hands it to
// addEntry; moving through the history writes the recorded values back
// through the same setters, one change list per entry. The owner is the base
// of the audio side's parameter interface, which announces a changed history
// through sendUndoHistory.
//
// Lock order: the owner's lock comes after a registry's programLock and
// before the collector lock, the parameter locks and the audio-environment
// lock (moveTo writes parameters while it holds it).
#include <cstdint>

#include "Audio/CAudioParamUndoEntry.h"
#include "Core/CObject.h"
#include "Platform/CCriticalSection.h"

namespace drl {

class CAudioParamCollector;
class CDualStringList;

// The lines of a history, oldest first, and how many of them are in effect.
class CAudioParamUndoHistory : public CCheckedObject {
public:
    CAudioParamUndoHistory() = default;
    CAudioParamUndoHistory(const CAudioParamUndoHistory&) = delete;
    CAudioParamUndoHistory& operator=(const CAudioParamUndoHistory&) = delete;

    // A deep copy: every entry with its text, merge fields, snapshots and items.
    CAudioParamUndoHistory* clone() const;

    COwningArray<CAudioParamUndoEntry, 4> entries;
    std::int32_t position = 0;
};

class CAudioParamUndo : public CObject {
public:
    using CObject::operator new;
    using CObject::operator delete;

    ~CAudioParamUndo() override;
    // Reads "undo-count-max" (at least 4).
    CErrorList* init() override;
    // Announces a changed history; nothing here.
    virtual void sendUndoHistory() {}

    // Takes the entry in every case; an entry that changed no value is
    // dropped, a mergeable continuation merges into the entry before the position.
    void addEntry(CAudioParamUndoEntry* entry, bool lockHeld);
    // "Undo history start" and every entry's text; position 0 without a history.
    void getHistoryNames(CDualStringList& names, int& position);
    // Undoes or redoes up to target; out-of-range or equal targets do nothing.
    void moveTo(int target, bool notify);
    // Installs history (may be null) and hands the former one to the caller.
    CAudioParamUndoHistory* exchangeHistory(CAudioParamUndoHistory* replacement);
    // A deep copy of the current history, or null.
    CAudioParamUndoHistory* copyHistory();
    void clearHistory();

    CCriticalSection undoLock;
    CAudioParamCollector* collector = nullptr;
    std::int32_t undoCountMax = 4;
    CAudioParamUndoHistory* history = nullptr;

private:
    bool mergeInto(CAudioParamUndoEntry& earlier, const CAudioParamUndoEntry& later) const;
    void applyEntry(const CAudioParamUndoEntry& entry, bool after);
};

} // namespace drl
