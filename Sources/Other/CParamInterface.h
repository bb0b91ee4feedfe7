#pragma once
// The two ends of the message link between the audio side of a plug-in
// instance and the editors opened on it meet through connectors. The base
// connector (audio side) hands a client's message to the interface base at
// once; a client connector (one per editor) queues the messages of the base
// and hands them to its interface client on the user-interface thread.
//
// A message is a byte block: the command name as a string (u32 byte count,
// UTF-8), then the command's fields. It has no header and no end mark.
//
// A client connector's rooms are made where it is made and refilled by its
// drains, both on the user-interface thread: two queues of room for
// recycledEntryCount messages and as many kept entries, each holding a block
// of recycledEntrySize bytes. The audio thread sends value updates only,
// which coalesce per listener and range, so up to recycledEntryCount ranges
// listened to, every message it queues fits the rooms and nothing is
// allocated or freed on it; the drain's posted event finds its parameters
// made and a copy kept by the event bridge.
//
// Client handlers never run while audio-side locks are held: a message
// queued while the current thread handles a client command is drained once
// that command has left every lock (still before sendToBase returns); one
// queued anywhere else is drained through the user-interface event bridge,
// one posted drain at a time. While a drain waits, a value update replaces
// the waiting update of the same listener and range, so what waits stays
// bounded by the parameters listened to however long the drain waits.
#include <cstdint>

#include "Core/CInlineBuffer.h"
#include "Core/CInlineArray.h"
#include "Core/Streams.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Platform/CCriticalSection.h"

namespace drl {

class CMemoryReader;
class CObjectEventBridge;
class CParamInterfaceBase;
class CParamInterfaceClient;

// The bytes of a message as they are written: the first inlineSize in the
// object itself, more in an allocator block that doubles as it fills, so a
// small message (a value update) costs no allocation until it is taken.
class CInterfaceMessageBytes : public COutputStream {
public:
    static constexpr int inlineSize = 256;

    // Fails for a negative count or a message beyond 2 GB.
    CErrorList* write(const void* data, std::int32_t count) override;
    const std::uint8_t* data() const { return bytes.data(); }
    int size() const { return used; }

private:
    CInlineBuffer<std::uint8_t, inlineSize> bytes;
    int used = 0;
};

// Writes a message's command name, as every message starts.
void writeInterfaceCommand(COutputStream& out, const char* command);

// Builds one message: the command name, then the fields in order. A write
// that fails is logged and building goes on, so the message always goes out.
class CInterfaceMessage {
public:
    explicit CInterfaceMessage(const char* command);
    void writeInt(std::int32_t value);
    void writeString(const CDualString& text);
    void writeDouble(double value);
    // Logs and deletes the errors of a record writer.
    static void logged(CErrorList* errors);
    // A copy of the bytes written so far.
    void take(CByteBlock& out);

    CInterfaceMessageBytes buffer;
};

// Reads one 4-byte field as a signed 32-bit value.
CErrorList* readInterfaceInt(CInputStream& in, std::int32_t& out);

// Reads the command name of a message and runs the receiving end's handler
// of that name, with the end's message reader pointing at the message.
CErrorList* runInterfaceCommand(CObject* end, CInputStream*& endReader, CMemoryReader& message);

class CParamInterfaceBaseConnector : public CObject {
public:
    // Attaches the base (null detaches it); waits for a command in progress.
    void setBase(CParamInterfaceBase* newBase);
    // Queues the message for the client of that connection id, or for every
    // client with -1; the bytes move into a queue when one takes them.
    virtual void sendToClients(std::int32_t clientId, CByteBlock& message) = 0;
    // The same with a copy of the bytes, which the caller keeps; by default
    // through a block of its own.
    virtual void sendCopyToClients(std::int32_t clientId, const std::uint8_t* data, int size);
    // Runs the base's handler of the message's command on this thread.
    virtual CErrorList* processClientData(CMemoryReader& message);

    CCriticalSection connectorLock;
    CParamInterfaceBase* base = nullptr;

private:
    CErrorList* runCommand(CMemoryReader& message);
};

class CParamInterfaceClientConnector : public CObject {
public:
    using CQueue = COwningArray<CByteBlock, 4>;

    // Drained entries of up to recycledEntrySize bytes are kept for the next
    // messages, at least recycledEntryCount of them and one per listened
    // range, each with a block of that size; a queue has room for as many
    // messages. A value update of one range fits a block while it holds at
    // most (256 - 56) / 8 = 25 doubles.
    static constexpr int recycledEntrySize = 256;
    static constexpr int recycledEntryCount = 64;

    CParamInterfaceClientConnector();
    ~CParamInterfaceClientConnector() override;
    // Listens to its own "process-base-data-proxy" with "process-base-data".
    CErrorList* init() override;
    static void registerMembers(CClassDescriptor* descriptor);

    // Has the message handled by the base before it returns; false when the
    // base reported an error (the error itself is dropped).
    virtual bool sendToBase(CByteBlock& message) = 0;
    // Drains the whole queue into the client, in arrival order. The first
    // error ends the batch: the messages after it are dropped.
    virtual CErrorList* onProcessBaseData();

    // Appends the message (its block is left empty) and arranges the drain;
    // an "update-param" takes the place of a waiting one of the same listener
    // and range, which it drops (it moves to the end of the queue).
    void queueBaseData(CByteBlock& message);
    // The same with a copy of the bytes, which the caller keeps.
    void queueBaseDataCopy(const std::uint8_t* data, int size);
    // The editor's thread: makes room for the value updates of ranges more
    // listened ranges (negative: fewer, whose room the next drain gives up).
    void addListenedRanges(int ranges);
    // Value updates queued outside a command that found no room (they are
    // dropped rather than allocate on the audio thread).
    int missedUpdates() const { return missedUpdateCount; }
    // Gives up the drain's kept copy on the event bridge (its thread).
    void release() override;
    // Attaches the client (null detaches it) and gives the connection id.
    std::int32_t setClient(CParamInterfaceClient* newClient);

    // The messages waiting for the next drain, oldest first (null when none
    // wait): for a look while no other thread queues.
    const CQueue* waitingMessages() const { return queue != nullptr && !queue->isEmpty() ? queue : nullptr; }
    // The kept entries and queues that the next messages take, for a look
    // while no other thread queues.
    int keptEntries() const { return spareEntries.count(); }
    int keptQueues() const { return (spareQueues[0] != nullptr) + (spareQueues[1] != nullptr); }

    DRL_EVENT_HANDLER_NO_PARAMS(CParamInterfaceClientConnector, onProcessBaseData)

    std::int32_t connectionId = 0;

private:
    friend class CDeferredDrainScope;

    // What placing a message lacked under the queue's lock, and what is made
    // for it (or given up by it) outside that lock.
    struct CPlacing {
        CQueue* madeQueue = nullptr;     // a queue with room for more entries
        CByteBlock* madeEntry = nullptr; // an entry holding the message's bytes
        CQueue* oldQueue = nullptr;      // a queue given up, empty
        CByteBlock* oldEntry = nullptr;  // an entry given up
        int queueRoom = 0;               // the entries the queue to make must hold
        bool needsQueue = false;
        bool needsEntry = false;
        bool mayAllocate = false;        // queued by a command (the editor's thread)
    };

    // The event bridge's transport when this thread is the bridge's; else null.
    CObjectEventBridge* bridgeTransportHere();
    // Tops the kept entries up to recycledEntryCount and the kept queues up
    // to two (off the audio thread: it allocates).
    void makeRooms();
    // Fires the drain event; post false runs it here on the bridge's thread.
    void fireDrain(bool post);
    CErrorList* deliver(CQueue& taken);
    // Puts the bytes into the queue with what it keeps and what placing
    // made; false, with what is lacking noted, when that is not enough
    // (queueLock held).
    bool place(const std::uint8_t* data, int size, CPlacing& placing);
    // Queues the bytes; the owner's block, when given, may move into the
    // queue and is left empty.
    void queueMessage(const std::uint8_t* data, int size, CByteBlock* owner);
    // Gives the drained queue and its entries back for reuse.
    void recycle(CQueue* taken);

    CCriticalSection connectorLock;
    CParamInterfaceClient* client = nullptr;
    // Guards the queue, the spares and isDrainPosted. The audio thread takes
    // it, so it is held only to move bytes and pointers: whatever the queue
    // lacks is made before it is taken and whatever it gives up is freed
    // after it is left.
    CCriticalSection queueLock;
    CQueue* queue = nullptr;
    // Set when a drain is posted and cleared by the drain before it takes
    // the queue, or when the post reached nobody: while set, queueing posts
    // nothing more.
    bool isDrainPosted = false;
    // Set while a command's end drains the queue on this thread, not a post.
    bool isDrainingInPlace = false;
    // Queues and entries kept for the next messages: the queue that takes
    // them while a drain delivers the other.
    CQueue* spareQueues[2] = {nullptr, nullptr};
    CQueue spareEntries;
    // The kept entries and a queue's room for the audio thread's updates:
    // recycledEntryCount or one per listened range, whichever is more.
    int entryRoom = recycledEntryCount;
    int listenedRanges = 0;
    int missedUpdateCount = 0;
    // The posted drain event's parameters, kept for the next post so that a
    // post makes no new map (postLock; a drain may clear isDrainPosted while
    // its poster still leaves the post).
    CCriticalSection postLock;
    CAttrMap postParams;
    // The drain event's entry in the tree's notification server, found at
    // init: a post goes through it without the lock of the server's map.
    CNotifyServer::CEventEntry* drainEntry = nullptr;
    bool isCopyKept = false; // the event bridge keeps a copy of postParams

    // The thread's list of connectors whose drain waits for its command to end.
    CParamInterfaceClientConnector* nextDeferred = nullptr;
    std::uint8_t isDeferred = 0;
};

// Marks the current thread as handling a client command; the outermost
// scope, when it ends, drains the connectors that got messages meanwhile.
class CDeferredDrainScope {
public:
    CDeferredDrainScope();
    ~CDeferredDrainScope();
    CDeferredDrainScope(const CDeferredDrainScope&) = delete;
    CDeferredDrainScope& operator=(const CDeferredDrainScope&) = delete;

    static bool isActive();
    static void defer(CParamInterfaceClientConnector* connector);
    static void forget(CParamInterfaceClientConnector* connector);
};

} // namespace drl
