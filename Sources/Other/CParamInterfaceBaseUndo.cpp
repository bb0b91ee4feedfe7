// The undo exchange of the interface base: the undo data of the clients'
// edit gestures, their host edits, and the history sent to the clients.
#include "Core/CDualStringList.h"
#include "Core/CErrorList.h"
#include "Other/CParamInterface.h"
#include "Other/CParamInterfaceBase.h"

namespace drl {

void CParamInterfaceBase::sendUndoHistory()
{
    // Each history message is laid out as the position, then the count of names, then every name
    // in order. CParamInterfaceClient::onUpdateUndoHistory reads the fields in that same order.
    sendUndoHistoryTo(-1);
}

void CParamInterfaceBase::sendUndoHistoryTo(std::int32_t clientId)
{
    CInterfaceMessage message("update-undo-history");
    CDualStringList names;
    int position = 0;
    getHistoryNames(names, position);
    message.writeInt(position);
    message.writeInt(names.count());
    for (const CDualString* name : names)
        message.writeString(*name);
    sendToClients(clientId, message);
}

CAudioParamUndoEntry* CParamInterfaceBase::findUndoData(std::int32_t id)
{
    // findValue gives a pointer to the stored pointer, or null when the id is absent, so an
    // unknown id yields null here.
    CAudioParamUndoEntry* const* found = pendingUndoData.findValue(id);
    return found != nullptr ? *found : nullptr;
}

void CParamInterfaceBase::endGestureEdits(const CAudioParamUndoEntry& entry)
{
    // Every record of the gesture may hold host edits. Each edit's key packs two values: the low 8
    // bits and the bits above them. For example, key 0x0305 ends the edit with 5 and 3.
    for (auto record = entry.params.begin(); !record.isEnd(); ++record) {
        const CTreeMap<std::int32_t, CAudioParam*>& edits = record.value()->hostEdits;
        for (auto edit = edits.begin(); !edit.isEnd(); ++edit)
            endHostEdit(edit.value(), edit.key() & 0xFF, edit.key() >> 8);
    }
}

// The entry leaves the pending map before its host edits end, and the caller then owns it: it
// either deletes it or hands it to addEntry. Every caller in this file holds undoLock around this
// call.
CAudioParamUndoEntry* CParamInterfaceBase::closeUndoData(std::int32_t id)
{
    CAudioParamUndoEntry* entry = findUndoData(id);
    if (entry == nullptr)
        return nullptr;
    pendingUndoData.erase(id);
    endGestureEdits(*entry);
    return entry;
}

void CParamInterfaceBase::dropClientUndoData(std::int32_t clientId)
{
    CCriticalSectionLock holdUndo(undoLock);
    // The iterator moves on before closeUndoData erases the current key, so the loop never steps
    // from an erased entry.
    for (auto it = pendingUndoData.begin(); !it.isEnd();) {
        auto at = it;
        it.next();
        if (clientOf(at.key()) != clientId)
            continue;
        delete closeUndoData(at.key());
    }
}

CErrorList* CParamInterfaceBase::onCreateUndoData()
{
    std::int32_t id = 0;
    CDualString label;
    std::int32_t isMergeable = 0;
    std::int32_t mergeKey = 0;
    // The fields are read in the order createUndoData writes them. The first failed read skips the
    // later ones.
    CErrorList* errors = readInterfaceInt(*messageReader, id);
    if (errors == nullptr)
        errors = messageReader->readString(label);
    if (errors == nullptr)
        errors = readInterfaceInt(*messageReader, isMergeable);
    if (errors == nullptr)
        errors = readInterfaceInt(*messageReader, mergeKey);
    if (errors != nullptr)
        return readFailed(errors);
    if (id == -1) // stands for no undo data in every change
        return nullptr;

    auto* entry = new CAudioParamUndoEntry(label);
    // Any nonzero flag is stored as 1.
    entry->isMergeable = isMergeable != 0 ? 1 : 0;
    entry->mergeId = mergeKey;
    CCriticalSectionLock holdUndo(undoLock);
    // operator[] creates a null slot for a new id. A reused id finds the older gesture here.
    CAudioParamUndoEntry*& slot = pendingUndoData[id];
    if (slot != nullptr) {
        // The replaced gesture's host edits would otherwise never end.
        endGestureEdits(*slot);
        delete slot;
    }
    slot = entry;
    return nullptr;
}

CErrorList* CParamInterfaceBase::onRemoveUndoData()
{
    std::int32_t id = 0;
    if (CErrorList* errors = readInterfaceInt(*messageReader, id))
        return readFailed(errors);
    CCriticalSectionLock holdUndo(undoLock);
    // For an unknown id closeUndoData returns null, and deleting null does nothing.
    delete closeUndoData(id);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onSubmitUndoData()
{
    std::int32_t id = 0;
    CDualString label;
    CErrorList* errors = readInterfaceInt(*messageReader, id);
    if (errors == nullptr)
        errors = messageReader->readString(label);
    if (errors != nullptr)
        return readFailed(errors);
    CCriticalSectionLock holdUndo(undoLock);
    // Undo data that is unknown or already removed is ignored without an error.
    CAudioParamUndoEntry* entry = closeUndoData(id);
    if (entry == nullptr)
        return nullptr;
    if (!label.isEmpty())
        entry->text = label;
    // A submitted entry is not deleted here but passed on to addEntry.
    addEntry(entry, true);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onRequestUndoHistory()
{
    std::int32_t clientId = 0;
    if (CErrorList* errors = readInterfaceInt(*messageReader, clientId))
        return readFailed(errors);
    // The reply goes only to the client id named in the request.
    sendUndoHistoryTo(clientId);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onSetUndoHistoryPos()
{
    std::int32_t position = 0;
    if (CErrorList* errors = readInterfaceInt(*messageReader, position))
        return readFailed(errors);
    moveTo(position, true);
    return nullptr;
}

} // namespace drl
