#include "Other/CParamInterfaceBase.h"

#include "Core/CClassDescriptor.h"
#include "Core/CErrorList.h"
#include "Core/StreamErrors.h"
#include "Other/CParamInterface.h"

namespace drl {

namespace {

// The passes of a listen that queue their answers with the parameter's lock
// left; when a change came during each of them, the next pass queues its
// answers with the lock held, so that a listen ends however often the
// parameter changes.
constexpr int listenPassesOutsideLock = 3;

// A listener's first answers, copied with the parameter's lock held: the
// definition with the defaults, then every group's values (the definition
// alone while the parameter has none).
void copyFirstAnswers(CParamAnswerCopy& copy, const void* source, const CAudioParam& param)
{
    if (!param.info.isDefined) {
        copy.addInfo(param.info, nullptr);
        return;
    }
    const CAudioParamStorage& values = param.values;
    const CAudioParamValueBlock defaults =
        makeBlock(CAudioParamValueBlock::allGroups, 0, values.defaultElementCount(), true, source, values.layout,
                  values.defaultValues.data(), &param.info.data);
    copy.addInfo(param.info, &defaults);
    for (int group = 0; group < values.groupCount(); ++group)
        copy.addValues(values.groupBlock(group, source));
}

} // namespace

CParamInterfaceBase::~CParamInterfaceBase()
{
    // Detached at release: nothing notifies them any more.
    for (auto it = paramListeners.begin(); !it.isEnd(); it.next())
        delete it.value();
    for (auto it = pendingUndoData.begin(); !it.isEnd(); it.next())
        delete it.value();
    for (auto it = registryListeners.begin(); !it.isEnd(); it.next())
        delete it.value();
}

CErrorList* CParamInterfaceBase::init()
{
    CErrorList* errors = CAudioParamUndo::init();
    if (errors == nullptr)
        errors = findObjectByAttr(baseConnector, "base-connector", true);
    if (errors == nullptr)
        errors = findObjectByAttr(paramCollector, "param-collector", true);
    if (errors != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    collector = paramCollector;
    return nullptr;
}

void CParamInterfaceBase::release()
{
    // No command runs from here on.
    if (baseConnector != nullptr)
        baseConnector->setBase(nullptr);
    {
        // Undo data left open still holds host edits: the host must see them end.
        CCriticalSectionLock holdUndo(undoLock);
        while (!pendingUndoData.isEmpty())
            delete closeUndoData(pendingUndoData.begin().key());
        for (auto it = paramListeners.begin(); !it.isEnd(); it.next())
            it.value()->connect(nullptr, 0);
    }
    // A registry notifies under its programLock: detach outside undoLock.
    for (auto it = registryListeners.begin(); !it.isEnd(); it.next())
        it.value()->connect(nullptr, 0);
    CAudioParamUndo::release();
}

void CParamInterfaceBase::registerMembers(CClassDescriptor* descriptor)
{
    CAudioParamUndo::registerMembers(descriptor);
    descriptor->setEventHandler("create-undo-data", &onCreateUndoDataHandler);
    descriptor->setEventHandler("remove-undo-data", &onRemoveUndoDataHandler);
    descriptor->setEventHandler("submit-undo-data", &onSubmitUndoDataHandler);
    descriptor->setEventHandler("request-undo-history", &onRequestUndoHistoryHandler);
    descriptor->setEventHandler("set-undo-history-pos", &onSetUndoHistoryPosHandler);
    descriptor->setEventHandler("listen-param", &onListenParamHandler);
    descriptor->setEventHandler("unlisten-param", &onUnlistenParamHandler);
    descriptor->setEventHandler("change-param", &onChangeParamHandler);
    descriptor->setEventHandler("reset-param", &onResetParamHandler);
    descriptor->setEventHandler("listen-registry", &onListenRegistryHandler);
    descriptor->setEventHandler("unlisten-registry", &onUnlistenRegistryHandler);
    descriptor->setEventHandler("set-current-program", &onSetCurrentProgramHandler);
    descriptor->setEventHandler("rename-preset", &onRenamePresetHandler);
    descriptor->setEventHandler("activate-factory-preset", &onActivateFactoryPresetHandler);
    descriptor->setEventHandler("activate-preset", &onActivatePresetHandler);
    descriptor->setEventHandler("request-preset", &onRequestPresetHandler);
    descriptor->setEventHandler("request-bank", &onRequestBankHandler);
    descriptor->setEventHandler("set-default-preset", &onSetDefaultPresetHandler);
    descriptor->setEventHandler("activate-default-preset", &onActivateDefaultPresetHandler);
    descriptor->setEventHandler("exchange-shadow-preset", &onExchangeShadowPresetHandler);
    descriptor->setEventHandler("update-shadow-preset", &onUpdateShadowPresetHandler);
}

void CParamInterfaceBase::beginHostEdit(CAudioParam*, std::int32_t, std::int32_t) {}

void CParamInterfaceBase::endHostEdit(CAudioParam*, std::int32_t, std::int32_t) {}

CErrorList* CParamInterfaceBase::readFailed(CErrorList* errors)
{
    return addError(errors, DRL_HERE, fullName, emptyString);
}

void CParamInterfaceBase::sendToClients(std::int32_t clientId, CInterfaceMessage& message)
{
    if (baseConnector != nullptr)
        baseConnector->sendCopyToClients(clientId, message.buffer.data(), message.buffer.size());
}

void CParamInterfaceBase::sendParamInfo(std::int32_t listenerId, const CAudioParamInfo& info,
                                        const CAudioParamValueBlock* values)
{
    CInterfaceMessage message("update-param-info");
    message.writeInt(listenerId);
    CInterfaceMessage::logged(info.save(message.buffer));
    message.writeInt(values != nullptr ? 1 : 0);
    if (values != nullptr)
        CInterfaceMessage::logged(values->save(message.buffer));
    sendToClients(clientOf(listenerId), message);
}

void CParamInterfaceBase::sendParamValues(std::int32_t listenerId, const CAudioParamValueBlock& values)
{
    CInterfaceMessage message("update-param");
    message.writeInt(listenerId);
    CInterfaceMessage::logged(values.save(message.buffer));
    sendToClients(clientOf(listenerId), message);
}

// --- Listening -----------------------------------------------------------------

CErrorList* CParamInterfaceBase::readNameAndId(CDualString& name, std::int32_t& id)
{
    CErrorList* errors = messageReader->readString(name);
    if (errors == nullptr)
        errors = readInterfaceInt(*messageReader, id);
    return errors != nullptr ? readFailed(errors) : nullptr;
}

CErrorList* CParamInterfaceBase::onListenParam()
{
    CDualString name;
    std::int32_t id = 0;
    if (CErrorList* errors = readNameAndId(name, id))
        return errors;

    CCriticalSectionLock holdUndo(undoLock);
    if (paramListeners.contains(id))
        return nullptr;
    auto* listener = new CParamListener();
    paramListeners[id] = listener;
    listener->base = this;
    listener->param = paramCollector->acquireParam(name);
    listener->listenerId = id;
    answerListen(*listener);
    return nullptr;
}

// Attaches the bridge, then answers with the definition, the defaults and
// every group. The bridge attaches first (attaching takes the collector's
// locks) and passes on only the changes that follow the answers. What the
// answers carry is copied under the parameter's lock, which every change
// notifies under, into room made before it; the answers are written from the
// copy and queued after the lock is left (queueing takes the client's locks,
// which the host's thread takes too), so the lock only moves data. A change
// meanwhile is noted by the bridge, and the answers are copied, written and
// queued again, until a pass finds no change since its copy. Those hold the
// current values, so every later change follows them.
void CParamInterfaceBase::answerListen(CParamListener& listener)
{
    listener.connect(paramCollector, reinterpret_cast<std::int64_t>(listener.param));
    answerPasses(listener, listenCopy, 0);
}

bool CParamInterfaceBase::answerPasses(CParamListener& listener, CParamAnswerCopy& copy, int passes)
{
    CAudioParam* param = listener.param;
    const auto answered = [&] {
        listener.isAnswered = true;
        listener.isDraining = false;
        return listener.isDropped;
    };
    for (;;) {
        {
            CCriticalSectionLock holdParam(param->lock);
            if (listener.isDropped || (passes > 0 && !listener.hasMissedChange))
                return answered();
            copy.clear();
            copyFirstAnswers(copy, this, *param);
            if (copy.fits()) {
                listener.hasMissedChange = false;
                if (passes == listenPassesOutsideLock) {
                    copy.send(*this, listener.listenerId);
                    return answered();
                }
            }
        }
        if (!copy.fits()) {
            if (copy.makeRoom())
                continue;
            CCriticalSectionLock holdParam(param->lock);
            return answered();
        }
        copy.send(*this, listener.listenerId);
        ++passes;
    }
}

// The deferred answers go out first; a change of another hold that came
// before they did is in first answers written afresh, as a listen's pass
// writes them.
void CParamInterfaceBase::sendDeferredAnswers(CParamListener& listener)
{
    bool isDropped = false;
    {
        CCriticalSectionLock holdParam(listener.param->lock);
        listener.deferringScope = nullptr;
        listener.isDraining = true;
        listener.isAnswered = false;
        if (!listener.deferred.fits())
            listener.hasMissedChange = true;
        isDropped = listener.isDropped;
    }
    if (!isDropped)
        listener.deferred.send(*this, listener.listenerId);
    // Nothing copies into it until the listener is answered again: room for
    // what did not fit is made here, for the next change of the definition.
    listener.deferred.makeRoom();
    CParamAnswerCopy copy;
    if (answerPasses(listener, copy, 1))
        delete &listener;
}

void CParamInterfaceBase::dropListener(CParamListener* listener)
{
    // Once detached, nothing notifies the listener (detaching takes the
    // collector's bridge lock, which notifying holds); deferred answers may
    // still be pending.
    listener->connect(nullptr, 0);
    {
        CCriticalSectionLock holdParam(listener->param->lock);
        if (listener->deferringScope != nullptr || listener->isDraining) {
            listener->isDropped = true;
            return;
        }
    }
    delete listener;
}

void CParamInterfaceBase::CParamListener::onNotify(const CBridgeMessage* message)
{
    const auto* change = static_cast<const CAudioParamChangeMessage*>(message);
    if (change == nullptr || change->block == nullptr)
        return;
    const bool isWholeSet = change->block->group == CAudioParamValueBlock::allGroups;
    if (deferringScope != nullptr) {
        if (change->scope == nullptr || change->scope->owner() != deferringScope) {
            hasMissedChange = true;
        } else if (isWholeSet) {
            deferred.addInfo(param->info, change->block);
        } else {
            deferred.addValues(*change->block);
        }
        return;
    }
    if (!isAnswered) {
        hasMissedChange = true;
        return;
    }
    if (!isWholeSet) {
        base->sendParamValues(listenerId, *change->block);
        return;
    }
    // The answer carries the whole definition: copied here, into room made
    // before the lock, and written once the hold's owning scope has left the
    // lock. A change without a scope (none is made so) is answered at once.
    if (change->scope == nullptr) {
        CCriticalSectionLock holdParam(param->lock);
        base->sendParamInfo(listenerId, param->info, change->block);
        return;
    }
    deferred.clear();
    deferred.addInfo(param->info, change->block);
    deferringScope = change->scope->owner();
    deferringScope->deferWrite(this, emptyString);
}

void CParamInterfaceBase::CParamListener::writeDeferred(const CDualString&)
{
    base->sendDeferredAnswers(*this);
}

CErrorList* CParamInterfaceBase::onUnlistenParam()
{
    std::int32_t id = 0;
    if (CErrorList* errors = readInterfaceInt(*messageReader, id))
        return readFailed(errors);
    CCriticalSectionLock holdUndo(undoLock);
    auto it = paramListeners.find(id);
    if (it.isEnd())
        return nullptr;
    CParamListener* listener = it.value();
    paramListeners.erase(it);
    dropListener(listener);
    return nullptr;
}

// --- Changes -------------------------------------------------------------------

bool CParamInterfaceBase::fitsParam(const CAudioParamValueBlock& block, const CAudioParam& param)
{
    // Groups and elements beyond what a host-edit key holds are refused
    // before the setter could grow the storage to them.
    const bool inRange = block.group >= 0 && block.group <= maxEditGroup && block.firstElement >= 0 &&
                         block.count >= 0 && block.firstElement <= maxEditElement - block.count;
    return inRange && param.info.isDefined && block.layout == param.info.layout();
}

void CParamInterfaceBase::beginEdits(CAudioParamUndoEntry& entry, CAudioParam* param, const CAudioParamValueBlock& block)
{
    CAudioParamUndoEntry::CParamRecord*& record = entry.params[*param->name];
    if (record == nullptr)
        record = new CAudioParamUndoEntry::CParamRecord();
    for (std::int32_t i = 0; i < block.count; ++i) {
        const std::int32_t element = block.firstElement + i;
        const std::int32_t key = element << 8 | block.group;
        if (record->hostEdits.contains(key))
            continue;
        beginHostEdit(param, block.group, element);
        record->hostEdits[key] = param;
    }
}

CErrorList* CParamInterfaceBase::onChangeParam()
{
    std::int32_t id = 0;
    std::int32_t undoId = 0;
    CAudioParamValueBuffer storage;
    CAudioParamValueBlock block;
    if (CErrorList* errors = readInterfaceInt(*messageReader, id))
        return readFailed(errors);
    if (CErrorList* errors = readInterfaceInt(*messageReader, undoId))
        return readFailed(errors);
    if (CErrorList* errors = block.load(*messageReader, storage))
        return readFailed(errors);
    // The base names itself as the change's source: never a bridge's owner,
    // so that the host learns of editor changes as automation.
    block.source = this;

    CCriticalSectionLock holdUndo(undoLock);
    CParamListener* const* listener = paramListeners.findValue(id);
    if (listener == nullptr)
        return nullptr;
    CAudioParam* param = (*listener)->param;
    CAudioParamLockScope scope(param->lock, nullptr);
    if (!fitsParam(block, *param))
        return nullptr;
    CAudioParamUndoEntry* entry = findUndoData(undoId);
    if (entry != nullptr)
        beginEdits(*entry, param, block);
    if (param->info.isStorable)
        param->markPresetNamesUser(block.group, entry);
    CAudioParamSetContext context;
    context.undoEntry = entry;
    param->setValues(block, &scope, context);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onResetParam()
{
    std::int32_t fields[5] = {}; // listener id, group, element, undo-data id, use-first-element
    for (std::int32_t& field : fields) {
        if (CErrorList* errors = readInterfaceInt(*messageReader, field))
            return readFailed(errors);
    }
    CCriticalSectionLock holdUndo(undoLock);
    CParamListener* const* listener = paramListeners.findValue(fields[0]);
    if (listener == nullptr)
        return nullptr;
    CAudioParam* param = (*listener)->param;
    CAudioParamLockScope scope(param->lock, nullptr);
    if (!param->info.isDefined)
        return nullptr;
    CAudioParamSetContext context;
    context.undoEntry = findUndoData(fields[3]);
    param->resetToDefault(fields[1], fields[2], &scope, context, fields[4] != 0);
    return nullptr;
}

} // namespace drl
