#include "Other/CParamInterfaceBase.h"

#include <cstring>

#include "Core/CClassDescriptor.h"
#include "Core/CErrorList.h"
#include "Core/CInlineBuffer.h"
#include "Core/StreamErrors.h"
#include "Other/CParamInterface.h"

namespace drl {

namespace {

// The first answers of a listen, written while the parameter's lock is held
// and queued once it is left: whole messages back to back, each after its
// byte count (u32), in room made before the lock. Bytes beyond the room are
// counted and dropped, so that writing never allocates; the caller then
// makes the room outside the lock and writes again.
class CListenAnswers : public COutputStream {
public:
    static constexpr int inlineRoom = 1024;

    CListenAnswers() { bytes.setCapacity(inlineRoom); }

    CErrorList* write(const void* data, std::int32_t count) override
    {
        if (count < 0)
            return addError(nullptr, DRL_HERE, emptyString,
                            "@drlstr_CListenAnswers_write_BadCount Cannot write %1 bytes.", decimalText(count));
        if (used + count <= bytes.capacity() && count > 0)
            std::memcpy(bytes.data() + used, data, static_cast<std::size_t>(count));
        used += count;
        return nullptr;
    }

    void clear() { used = 0; }
    // Whether everything written since clear was kept.
    bool fits() const { return used <= bytes.capacity(); }
    // Room for what the last writing wanted (what was kept is dropped);
    // false for answers beyond what a message may hold.
    bool makeRoom()
    {
        if (used > 0x7FFFFFFF)
            return false;
        bytes.setCapacity(static_cast<int>(used));
        return true;
    }

    // A message starts with room for its byte count, then its command and
    // the listener id; endMessage fills in the count.
    void beginMessage(const char* command, std::int32_t listenerId)
    {
        messageStart = used;
        CInterfaceMessage::logged(writeInt32(0));
        writeInterfaceCommand(*this, command);
        CInterfaceMessage::logged(writeInt32(static_cast<std::uint32_t>(listenerId)));
    }
    void endMessage()
    {
        if (!fits())
            return;
        const auto size = static_cast<std::uint32_t>(used - messageStart - 4);
        for (int i = 0; i < 4; ++i)
            bytes.data()[messageStart + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }

    // Hands each message written to send(data, size), in order.
    template <typename Send>
    void forEachMessage(Send send) const
    {
        for (std::int64_t at = 0; at + 4 <= used;) {
            const std::uint8_t* message = bytes.data() + at;
            const int size = message[0] | message[1] << 8 | message[2] << 16 | message[3] << 24;
            send(message + 4, size);
            at += 4 + size;
        }
    }

private:
    CInlineBuffer<std::uint8_t, inlineRoom> bytes;
    std::int64_t used = 0;
    std::int64_t messageStart = 0;
};

// The passes of a listen that queue their answers with the parameter's lock
// left; when a change came during each of them, the next pass queues its
// answers with the lock held, so that a listen ends however often the
// parameter changes.
constexpr int listenPassesOutsideLock = 3;

// The definition as "update-param-info" carries it after the listener id,
// with the values when given.
void writeParamInfo(COutputStream& out, const CAudioParamInfo& info, const CAudioParamValueBlock* values)
{
    CInterfaceMessage::logged(info.save(out));
    CInterfaceMessage::logged(out.writeInt32(values != nullptr ? 1 : 0));
    if (values != nullptr)
        CInterfaceMessage::logged(values->save(out));
}

// A listener's first answers: the definition with the defaults, then every
// group's values (the definition alone while the parameter has none).
void writeFirstAnswers(CListenAnswers& answers, const void* source, std::int32_t listenerId, const CAudioParam& param)
{
    answers.beginMessage("update-param-info", listenerId);
    if (!param.info.isDefined) {
        writeParamInfo(answers, param.info, nullptr);
        answers.endMessage();
        return;
    }
    const CAudioParamStorage& values = param.values;
    const CAudioParamValueBlock defaults =
        makeBlock(CAudioParamValueBlock::allGroups, 0, values.defaultElementCount(), true, source, values.layout,
                  values.defaultValues.data(), &param.info.data);
    writeParamInfo(answers, param.info, &defaults);
    answers.endMessage();
    for (int group = 0; group < values.groupCount(); ++group) {
        answers.beginMessage("update-param", listenerId);
        CInterfaceMessage::logged(values.groupBlock(group, source).save(answers));
        answers.endMessage();
    }
}

} // namespace

CParamInterfaceBase::~CParamInterfaceBase()
{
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
    writeParamInfo(message.buffer, info, values);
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
// locks) and passes on only the changes that follow the answers. The answers
// are written under the parameter's lock, which every change notifies under,
// and queued after it is left (queueing takes the client's locks, which the
// host's thread takes too): a change meanwhile is noted by the bridge, and
// the answers are written and queued again, until a pass finds no change
// since its answers. Those hold the current values, so every later change
// follows them.
void CParamInterfaceBase::answerListen(CParamListener& listener)
{
    CAudioParam* param = listener.param;
    listener.connect(paramCollector, reinterpret_cast<std::int64_t>(param));
    CListenAnswers answers;
    const auto queue = [&] {
        if (baseConnector == nullptr)
            return;
        answers.forEachMessage([&](const std::uint8_t* data, int size) {
            baseConnector->sendCopyToClients(clientOf(listener.listenerId), data, size);
        });
    };
    for (int passes = 0;;) {
        {
            CCriticalSectionLock holdParam(param->lock);
            if (passes > 0 && !listener.hasMissedChange) {
                listener.isAnswered = true;
                return;
            }
            answers.clear();
            writeFirstAnswers(answers, this, listener.listenerId, *param);
            if (answers.fits()) {
                listener.hasMissedChange = false;
                if (passes == listenPassesOutsideLock) {
                    listener.isAnswered = true;
                    queue();
                    return;
                }
            }
        }
        if (!answers.fits()) {
            if (answers.makeRoom())
                continue;
            CCriticalSectionLock holdParam(param->lock);
            listener.isAnswered = true;
            return;
        }
        queue();
        ++passes;
    }
}

void CParamInterfaceBase::CParamListener::onNotify(const CBridgeMessage* message)
{
    const auto* change = static_cast<const CAudioParamChangeMessage*>(message);
    if (change == nullptr || change->block == nullptr)
        return;
    if (!isAnswered) {
        hasMissedChange = true;
        return;
    }
    if (change->block->group == CAudioParamValueBlock::allGroups) {
        CCriticalSectionLock holdParam(param->lock);
        base->sendParamInfo(listenerId, param->info, change->block);
        return;
    }
    CInterfaceMessage answer("update-param");
    answer.writeInt(listenerId);
    CInterfaceMessage::logged(change->block->save(answer.buffer));
    base->sendToClients(clientOf(listenerId), answer);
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
    listener->connect(nullptr, 0);
    paramListeners.erase(it);
    delete listener;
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
