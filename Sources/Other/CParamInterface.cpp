#include "Other/CParamInterface.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Core/Allocator.h"
#include "Core/CClassDescriptor.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CObjectEventBridge.h"
#include "Core/EventParams.h"
#include "Core/StreamErrors.h"
#include "Other/CParamInterfaceBase.h"
#include "Other/CParamInterfaceClient.h"
#include "Platform/CThread.h"
#include "Platform/CThreadSlot.h"

namespace drl {

namespace {

// The current thread's command depth and its connectors whose drain waits
// for the outermost command to end (a list linked through the connectors).
struct DrainScopeDepthTag;
struct DeferredHeadTag;
using DrainScopeDepth = CThreadSlot<int, DrainScopeDepthTag>;
using DeferredHead = CThreadSlot<CParamInterfaceClientConnector*, DeferredHeadTag>;

void logAndDelete(CErrorList* errors)
{
    if (errors != nullptr) {
        logErrors(errors);
        delete errors;
    }
}

// "update-param" as a message starts: the name's byte count (u32, little
// endian) and its bytes. Its target follows: the listener id and the block's
// nine fields (group, range, layout), so two updates of one target share
// their first valueUpdateKeySize bytes.
constexpr std::uint8_t valueUpdatePrefix[] = {12, 0, 0, 0, 'u', 'p', 'd', 'a', 't', 'e', '-', 'p', 'a', 'r', 'a', 'm'};
constexpr int valueUpdateKeySize = static_cast<int>(sizeof valueUpdatePrefix) + 4 + 9 * 4;

// The bytes a CByteBlock holds in itself; a message beyond them lives in a
// block, which a kept entry brings.
constexpr int inlineEntryBytes = 32;

// The event a client connector sends itself to have its queue drained, and
// the handler it listens with.
constexpr const char* drainEvent = "process-base-data-proxy";
constexpr const char* drainHandler = "process-base-data";

bool isValueUpdate(const std::uint8_t* data, int size)
{
    return size >= valueUpdateKeySize && std::memcmp(data, valueUpdatePrefix, sizeof valueUpdatePrefix) == 0;
}

// Gives the entry the byte count size within the block it holds, without
// allocating; false when the block is too small or the bytes would be inline.
bool refit(CByteBlock& entry, int size)
{
    if (size <= inlineEntryBytes || !entry.isHeap() || blockUsableSize(entry.data()) < static_cast<std::uint64_t>(size))
        return false;
    entry.adopt(entry.detach(), size);
    return true;
}

// Gives the entry a block of the kept entries' size.
void giveKeptBlock(CByteBlock& entry, int size)
{
    if (entry.isHeap() && blockUsableSize(entry.data()) >= static_cast<std::uint64_t>(size))
        return;
    entry.clear();
    entry.adopt(allocBlock(static_cast<std::uint64_t>(size)), size);
}

} // namespace

CErrorList* readInterfaceInt(CInputStream& in, std::int32_t& out)
{
    std::uint32_t value = 0;
    CErrorList* errors = in.readInt32(value);
    out = static_cast<std::int32_t>(value);
    return errors;
}

CErrorList* runInterfaceCommand(CObject* end, CInputStream*& endReader, CMemoryReader& message)
{
    CInputStream* outer = endReader;
    endReader = &message;
    CDualString command;
    CErrorList* errors = message.readString(command);
    if (errors == nullptr)
        errors = end->runEvent(command);
    endReader = outer;
    return errors;
}

// --- CInterfaceMessageBytes ----------------------------------------------------

CErrorList* CInterfaceMessageBytes::write(const void* data, std::int32_t count)
{
    if (count < 0 || count > 0x7FFFFFFF - used)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CInterfaceMessageBytes_write_BadCount Cannot write %1 bytes after %2.",
                        decimalText(count), decimalText(used));
    const int need = used + count;
    if (need > bytes.capacity()) {
        int grown = bytes.capacity() > 0 ? bytes.capacity() : inlineSize;
        while (grown < need)
            grown = grown > 0x3FFFFFFF ? 0x7FFFFFFF : grown * 2;
        bytes.setCapacity(grown);
    }
    if (count > 0)
        std::memcpy(bytes.data() + used, data, static_cast<std::size_t>(count));
    used = need;
    return nullptr;
}

// --- CInterfaceMessage ---------------------------------------------------------

// A command name of plain ASCII is its own UTF-8 form: it is written as it
// is, without the string encoder's buffers.
void writeInterfaceCommand(COutputStream& out, const char* command)
{
    const std::size_t length = std::strlen(command);
    bool isAscii = length <= 0xFFFF;
    for (std::size_t i = 0; isAscii && i < length; ++i)
        isAscii = static_cast<unsigned char>(command[i]) < 0x80;
    if (!isAscii) {
        logAndDelete(out.writeString(CDualString(command)));
        return;
    }
    logAndDelete(out.writeInt32(static_cast<std::uint32_t>(length)));
    logAndDelete(out.write(command, static_cast<std::int32_t>(length)));
}

CInterfaceMessage::CInterfaceMessage(const char* command)
{
    writeInterfaceCommand(buffer, command);
}

void CInterfaceMessage::writeInt(std::int32_t value)
{
    logAndDelete(buffer.writeInt32(static_cast<std::uint32_t>(value)));
}

void CInterfaceMessage::writeString(const CDualString& text)
{
    logAndDelete(buffer.writeString(text));
}

void CInterfaceMessage::writeDouble(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    logAndDelete(buffer.write(bytes, 8));
}

void CInterfaceMessage::logged(CErrorList* errors)
{
    logAndDelete(errors);
}

void CInterfaceMessage::take(CByteBlock& out)
{
    out.assign(buffer.data(), buffer.size());
}

// --- CParamInterfaceBaseConnector ----------------------------------------------

void CParamInterfaceBaseConnector::setBase(CParamInterfaceBase* newBase)
{
    CCriticalSectionLock hold(connectorLock);
    base = newBase;
}

void CParamInterfaceBaseConnector::sendCopyToClients(std::int32_t clientId, const std::uint8_t* data, int size)
{
    CByteBlock message(data, size);
    sendToClients(clientId, message);
}

CErrorList* CParamInterfaceBaseConnector::processClientData(CMemoryReader& message)
{
    // Answers queued for clients by this command are drained when the scope
    // ends, after the locks below are left.
    CDeferredDrainScope drains;
    return runCommand(message);
}

CErrorList* CParamInterfaceBaseConnector::runCommand(CMemoryReader& message)
{
    CCriticalSectionLock hold(connectorLock);
    if (base == nullptr)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CParamInterfaceBaseConnector_processClientData_NoBaseObject No base object defined.");
    CCriticalSectionLock holdMessage(base->messageLock);
    CErrorList* errors = runInterfaceCommand(base, base->messageReader, message);
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

// --- CParamInterfaceClientConnector --------------------------------------------

CParamInterfaceClientConnector::CParamInterfaceClientConnector()
{
    spareEntries.reserve(recycledEntryCount);
    makeRooms();
}

CParamInterfaceClientConnector::~CParamInterfaceClientConnector()
{
    CDeferredDrainScope::forget(this);
    deleteOwnedObject(queue);
    for (CQueue* spare : spareQueues)
        deleteOwnedObject(spare);
}

// The drain's parameters are written as the notification server writes them
// for this connector, so that a post rewrites them in place; the event
// bridge keeps a copy of them, so that a post queues it without a new one.
CErrorList* CParamInterfaceClientConnector::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    listenObject(fullName, drainEvent, drainHandler);
    if (notifyServer == nullptr)
        return nullptr;
    drainEntry = notifyServer->eventEntry(CDualString(drainEvent));
    CCriticalSectionLock hold(postLock);
    setNameParam(postParams, "sender", fullName);
    setNameParam(postParams, "event-name", CDualString(drainEvent));
    setListenerParams(postParams, fullName, listenerId, CDualString(drainHandler));
    if (CObjectEventBridge* transport = bridgeTransportHere()) {
        transport->keepCopyOf(postParams);
        isCopyKept = true;
    }
    return nullptr;
}

CObjectEventBridge* CParamInterfaceClientConnector::bridgeTransportHere()
{
    std::int32_t bridgeThread = 0;
    CObjectEventBridge* transport = nullptr;
    if (findEventBridge(this, bridgeThread, transport) == nullptr ||
        bridgeThread != static_cast<std::int32_t>(CThread::currentId()))
        return nullptr;
    return transport;
}

// Called on the editor's thread while the tree above still stands, so the
// bridge is found as at init; a drain in flight then frees its copy as an
// ordinary one.
void CParamInterfaceClientConnector::release()
{
    CObjectEventBridge* transport = isCopyKept ? bridgeTransportHere() : nullptr;
    if (transport != nullptr) {
        CCriticalSectionLock hold(postLock);
        transport->releaseCopyOf(postParams);
        isCopyKept = false;
    }
    CObject::release();
}

void CParamInterfaceClientConnector::addListenedRanges(int ranges)
{
    {
        CCriticalSectionLock hold(queueLock);
        listenedRanges = std::max(0, listenedRanges + ranges);
        entryRoom = std::max(recycledEntryCount, listenedRanges);
    }
    makeRooms();
}

void CParamInterfaceClientConnector::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setEventHandler("process-base-data", &onProcessBaseDataHandler);
}

std::int32_t CParamInterfaceClientConnector::setClient(CParamInterfaceClient* newClient)
{
    CCriticalSectionLock hold(connectorLock);
    client = newClient;
    return connectionId;
}

void CParamInterfaceClientConnector::queueBaseData(CByteBlock& message)
{
    queueMessage(message.data(), message.size(), &message);
}

void CParamInterfaceClientConnector::queueBaseDataCopy(const std::uint8_t* data, int size)
{
    queueMessage(data, size, nullptr);
}

void CParamInterfaceClientConnector::queueMessage(const std::uint8_t* data, int size, CByteBlock* owner)
{
    const bool isDeferred = CDeferredDrainScope::isActive();
    bool isToPost = false;
    CPlacing placing;
    // Only a value update comes from the audio thread, outside any command:
    // it takes the rooms made for it or is dropped, never allocates.
    placing.mayAllocate = isDeferred || !isValueUpdate(data, size);
    for (;;) {
        {
            CCriticalSectionLock hold(queueLock);
            const bool isPlaced = place(data, size, placing);
            if (!isPlaced && !placing.mayAllocate) {
                ++missedUpdateCount;
                return;
            }
            if (isPlaced) {
                if (!isDeferred && !isDrainPosted) {
                    isDrainPosted = true;
                    isToPost = true;
                }
                break;
            }
        }
        // What the queue lacked, made outside the lock: a queue with room
        // for more entries, an entry holding the bytes (the owner's block
        // moves into it when it has one).
        if (placing.needsQueue &&
            (placing.madeQueue == nullptr || placing.madeQueue->capacity() < placing.queueRoom)) {
            deleteOwnedObject(placing.madeQueue);
            placing.madeQueue = createOwnedObject<CQueue>();
            placing.madeQueue->reserve(placing.queueRoom);
        }
        if (placing.needsEntry && placing.madeEntry == nullptr) {
            placing.madeEntry = createOwnedObject<CByteBlock>();
            if (void* heap = owner != nullptr ? owner->detach() : nullptr)
                placing.madeEntry->adopt(heap, size);
            else
                placing.madeEntry->assign(data, size);
        }
    }
    if (owner != nullptr)
        owner->clear();
    deleteOwnedObject(placing.madeQueue);
    deleteOwnedObject(placing.oldQueue);
    deleteOwnedObject(placing.oldEntry);
    if (isDeferred)
        CDeferredDrainScope::defer(this);
    else if (isToPost)
        fireDrain(true);
}

bool CParamInterfaceClientConnector::place(const std::uint8_t* data, int size, CPlacing& placing)
{
    placing.needsQueue = false;
    placing.needsEntry = false;
    for (CQueue*& spare : spareQueues)
        if (queue == nullptr)
            queue = std::exchange(spare, nullptr);
    if (queue == nullptr)
        queue = std::exchange(placing.madeQueue, nullptr);
    if (queue == nullptr) {
        placing.needsQueue = true;
        placing.queueRoom = 2 * entryRoom;
        return false;
    }
    // Once made, the entry carries the bytes (the owner's block may have
    // moved into it); else they are copied into an entry of their size.
    const std::uint8_t* bytes = placing.madeEntry != nullptr ? placing.madeEntry->data() : data;
    if (isValueUpdate(bytes, size)) {
        for (int i = queue->count() - 1; i >= 0; --i) {
            CByteBlock& waiting = *(*queue)[i];
            if (waiting.size() < valueUpdateKeySize ||
                std::memcmp(waiting.data(), bytes, static_cast<std::size_t>(valueUpdateKeySize)) != 0)
                continue;
            if (placing.madeEntry == nullptr && waiting.size() != size && !refit(waiting, size)) {
                placing.needsEntry = true;
                return false;
            }
            // Taken out and put back last: the new value keeps its place
            // after every message queued before it.
            CByteBlock* entry = queue->takeAt(i);
            if (placing.madeEntry != nullptr) {
                placing.oldEntry = entry;
                entry = std::exchange(placing.madeEntry, nullptr);
            } else {
                std::memcpy(entry->data(), bytes, static_cast<std::size_t>(size));
            }
            queue->append(entry);
            return true;
        }
    }
    // A command's message leaves the room of the audio thread's updates free.
    const int reserved = placing.mayAllocate ? entryRoom : 0;
    if (queue->count() + reserved >= queue->capacity()) {
        CQueue* larger = placing.madeQueue;
        if (larger == nullptr || larger->capacity() <= queue->count() + reserved) {
            placing.needsQueue = true;
            placing.queueRoom = 2 * queue->count() + 1 + reserved;
            return false;
        }
        placing.madeQueue = nullptr;
        for (CByteBlock* entry : *queue)
            larger->append(entry);
        while (!queue->isEmpty())
            queue->takeAt(queue->count() - 1);
        placing.oldQueue = std::exchange(queue, larger);
    }
    if (placing.madeEntry != nullptr) {
        queue->append(std::exchange(placing.madeEntry, nullptr));
        return true;
    }
    // A kept entry takes a copy of a value update up to its block's size
    // without allocating; the kept entries are the room of the audio thread's
    // updates (copied even from an owner's block), so a message that may
    // allocate takes an entry made for it (an owner's block moves into one).
    if (!placing.mayAllocate && !spareEntries.isEmpty() &&
        refit(*spareEntries[spareEntries.count() - 1], size)) {
        CByteBlock* entry = spareEntries.takeAt(spareEntries.count() - 1);
        std::memcpy(entry->data(), bytes, static_cast<std::size_t>(size));
        queue->append(entry);
        return true;
    }
    placing.needsEntry = true;
    return false;
}

// Keeps the emptied queue and its entries of up to recycledEntrySize bytes
// for the next messages, each with a block of that size (made here, on the
// draining thread), then tops the kept rooms up. What is given up (larger
// entries, entries beyond the count, a third queue) is freed after the lock.
void CParamInterfaceClientConnector::recycle(CQueue* taken)
{
    int room = 0;
    {
        CCriticalSectionLock hold(queueLock);
        room = entryRoom - spareEntries.count();
    }
    for (int i = taken->count() - 1; i >= 0; --i) {
        if ((*taken)[i]->size() > recycledEntrySize || room <= 0) {
            deleteOwnedObject(taken->takeAt(i));
            continue;
        }
        giveKeptBlock(*(*taken)[i], recycledEntrySize);
        --room;
    }
    {
        CCriticalSectionLock hold(queueLock);
        while (!taken->isEmpty() && spareEntries.count() < entryRoom)
            spareEntries.append(taken->takeAt(taken->count() - 1));
    }
    taken->clear();
    if (taken->capacity() < entryRoom)
        deleteOwnedObject(std::exchange(taken, nullptr));
    {
        CCriticalSectionLock hold(queueLock);
        for (CQueue*& spare : spareQueues)
            if (spare == nullptr && taken != nullptr)
                spare = std::exchange(taken, nullptr);
    }
    deleteOwnedObject(taken);
    makeRooms();
}

// Two queues are the most that take messages at once: the one a drain
// delivers and the one that takes the messages meanwhile. A queue with less
// room than entryRoom (the listened ranges grew) is replaced: the waiting
// messages move over under the lock.
void CParamInterfaceClientConnector::makeRooms()
{
    int entries = 0;
    int queues = 0;
    int room = 0;
    {
        CCriticalSectionLock hold(queueLock);
        room = entryRoom;
        entries = room - spareEntries.count();
        queues = 2 - (queue != nullptr ? 1 : 0);
        for (CQueue* spare : spareQueues)
            queues -= spare != nullptr && spare->capacity() >= room ? 1 : 0;
        if (queue != nullptr && queue->capacity() < room + queue->count())
            ++queues;
    }
    if (entries <= 0 && queues <= 0)
        return;
    CQueue made;
    made.reserve(std::max(entries, 0));
    for (int i = 0; i < entries; ++i)
        giveKeptBlock(*made.push(), recycledEntrySize);
    CQueue* madeQueues[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < queues && i < 3; ++i) {
        madeQueues[i] = createOwnedObject<CQueue>();
        madeQueues[i]->reserve(2 * room);
    }
    CQueue* oldQueues[3] = {nullptr, nullptr, nullptr};
    {
        CCriticalSectionLock hold(queueLock);
        while (!made.isEmpty() && spareEntries.count() < entryRoom)
            spareEntries.append(made.takeAt(made.count() - 1));
        int old = 0;
        const auto takeMade = [&]() -> CQueue* {
            for (CQueue*& madeQueue : madeQueues)
                if (madeQueue != nullptr)
                    return std::exchange(madeQueue, nullptr);
            return nullptr;
        };
        for (CQueue*& spare : spareQueues) {
            if (spare != nullptr && spare->capacity() < entryRoom)
                oldQueues[old++] = std::exchange(spare, nullptr);
            if (spare == nullptr)
                spare = takeMade();
        }
        if (queue != nullptr && queue->capacity() < entryRoom + queue->count()) {
            if (CQueue* larger = takeMade()) {
                for (CByteBlock* entry : *queue)
                    larger->append(entry);
                while (!queue->isEmpty())
                    queue->takeAt(queue->count() - 1);
                oldQueues[old++] = std::exchange(queue, larger);
            }
        }
    }
    for (CQueue* madeQueue : madeQueues)
        deleteOwnedObject(madeQueue);
    for (CQueue* oldQueue : oldQueues)
        deleteOwnedObject(oldQueue);
}

void CParamInterfaceClientConnector::fireDrain(bool post)
{
    if (!post) {
        isDrainingInPlace = true;
        logAndDelete(sendEvent(drainEvent, false));
        isDrainingInPlace = false;
        return;
    }
    CErrorList* errors = nullptr;
    std::int32_t posts = 0;
    {
        CCriticalSectionLock hold(postLock);
        if (drainEntry != nullptr)
            errors =
                notifyServer->notifyEntry(*drainEntry, fullName, CDualString(drainEvent), postParams, true, &posts);
    }
    if (posts == 0) {
        // Nothing was posted (no server, no listener, no bridge, or the post
        // failed): the next message posts again.
        CCriticalSectionLock hold(queueLock);
        isDrainPosted = false;
    }
    if (errors != nullptr)
        logAndDelete(addError(errors, DRL_HERE, fullName, emptyString));
}

CErrorList* CParamInterfaceClientConnector::onProcessBaseData()
{
    CQueue* taken = nullptr;
    {
        // Cleared before the queue is taken: a message queued from here on
        // posts a drain of its own. A drain in place leaves a posted one
        // marked: that one still comes and takes what is queued meanwhile,
        // so no second post (and no second copy of its parameters) is made.
        CCriticalSectionLock hold(queueLock);
        if (!isDrainingInPlace)
            isDrainPosted = false;
        taken = std::exchange(queue, nullptr);
    }
    if (taken == nullptr)
        return nullptr;
    if (taken->isEmpty()) {
        recycle(taken);
        return nullptr;
    }
    CErrorList* errors = deliver(*taken);
    recycle(taken);
    return errors;
}

CErrorList* CParamInterfaceClientConnector::deliver(CQueue& taken)
{
    CCriticalSectionLock hold(connectorLock);
    if (client == nullptr)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CParamInterfaceClientConnector_onProcessBaseData_NoClientObject No client object defined.");
    CCriticalSectionLock holdMessage(client->messageLock);
    for (CByteBlock* message : taken) {
        CMemoryReader reader(message->data(), static_cast<std::uint64_t>(message->size()));
        if (CErrorList* errors = runInterfaceCommand(client, client->messageReader, reader))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    return nullptr;
}

// --- CDeferredDrainScope -------------------------------------------------------

CDeferredDrainScope::CDeferredDrainScope()
{
    DrainScopeDepth::set(DrainScopeDepth::get() + 1);
}

CDeferredDrainScope::~CDeferredDrainScope()
{
    const int depth = DrainScopeDepth::get() - 1;
    DrainScopeDepth::set(depth);
    if (depth > 0)
        return;
    // A drain may run client handlers that send commands (and defer again);
    // each pass takes the list as it stands.
    while (CParamInterfaceClientConnector* connector = DeferredHead::get()) {
        DeferredHead::set(connector->nextDeferred);
        connector->nextDeferred = nullptr;
        connector->isDeferred = 0;
        connector->fireDrain(false);
    }
}

bool CDeferredDrainScope::isActive()
{
    return DrainScopeDepth::get() > 0;
}

void CDeferredDrainScope::defer(CParamInterfaceClientConnector* connector)
{
    if (connector->isDeferred != 0)
        return;
    connector->isDeferred = 1;
    // Appended, so connectors drain in the order their first message came.
    CParamInterfaceClientConnector* last = DeferredHead::get();
    if (last == nullptr) {
        DeferredHead::set(connector);
        return;
    }
    while (last->nextDeferred != nullptr)
        last = last->nextDeferred;
    last->nextDeferred = connector;
}

void CDeferredDrainScope::forget(CParamInterfaceClientConnector* connector)
{
    if (connector->isDeferred == 0)
        return;
    CParamInterfaceClientConnector* head = DeferredHead::get();
    if (head == connector) {
        DeferredHead::set(connector->nextDeferred);
    } else {
        for (CParamInterfaceClientConnector* at = head; at != nullptr; at = at->nextDeferred) {
            if (at->nextDeferred == connector) {
                at->nextDeferred = connector->nextDeferred;
                break;
            }
        }
    }
    connector->isDeferred = 0;
}

} // namespace drl
