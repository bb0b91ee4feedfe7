#pragma once
// Bridges: synchronous observer links inside the process.
//
// A bridge base (CBridgeBase) is a source of notifications; a bridge
// (CBridge) attaches to one base under one 64-bit key, and when the base
// notifies that key, every bridge attached under it has onNotify called at
// once, on the notifying thread, under the base's lock.
//
// Bases and bridges belong to unrelated owners and may die in any order. A
// process-wide table of live bases (64 buckets, each with its own lock) lets
// a bridge check that its base still exists before using it; a dying base
// leaves the table first and then cuts every bridge loose.
//
// Lock order: a bridge's lock, then a bucket lock, then a base's lock. The
// base destructor takes the bucket lock alone, then its own lock and, inside
// it, the locks of its bridges.
//
// Owners detach their bridges (connect with a null base) before their own
// destruction begins, so that no notification reaches a half-destroyed
// owner. onNotify must not attach or detach bridges: that takes a bridge's
// lock while the notifying base's lock is held, against the lock order. (The
// walk still looks each next bridge up afresh rather than keeping a pointer
// into the set across the call.)
#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CTreeMap.h"
#include "Platform/CCriticalSection.h"

namespace drl {

class CBridge;

// The record a base passes to onNotify. A base may pass a longer record that
// begins with these two fields; its bridges know the longer form.
struct CBridgeMessage {
    // What the notifying code passes (the settings stores: the writer).
    const void* sender;
    // The key being notified.
    std::int64_t key;
};

class CBridgeBase : public CCheckedObject {
public:
    // Registers the base in the table of live bases.
    CBridgeBase();
    CBridgeBase(const CBridgeBase&) = delete;
    CBridgeBase& operator=(const CBridgeBase&) = delete;
    // Leaves the table of live bases and detaches every bridge.
    virtual ~CBridgeBase();

    // Turns the key a bridge passes to connect into the key under which it is
    // attached and notified; unchanged here.
    virtual std::int64_t getKeyId(std::int64_t key);

    // Calls onNotify on every bridge attached under the message's key (0 for a
    // null message), in ascending order of the bridges' addresses.
    void notify(const CBridgeMessage* message);

    // Removes the bridge from the key's set; used by CBridge alone.
    void removeBridge(CBridge* bridge, std::int64_t key);

    // Number of bridges attached under the key, and whether the key is listed.
    int bridgeCount(std::int64_t key);
    bool hasKey(std::int64_t key);

    // True while the base is in the table of live bases.
    static bool isLive(const CBridgeBase* base);

protected:
    // Leaves the table and detaches every bridge; runs at most once. A derived
    // class whose getKeyId uses its own members calls it first thing in its
    // destructor, so that no bridge reaches those members once they die.
    void retire();

private:
    friend class CBridge;

    using CBridgeSet = CTreeMap<CBridge*, std::uint8_t>;
    using CBridgeMap = CTreeMap<std::int64_t, CBridgeSet>;

    void addBridge(CBridge* bridge, std::int64_t key);

    CCriticalSection mLock;
    CBridgeMap mBridges;
    // Counts the writes of mBridges: a notification finds its key's set again
    // only after a bridge it called added or removed a bridge.
    std::uint32_t mRevision = 0;
    bool mRetired = false;
};

class CBridge : public CCheckedObject {
public:
    // A detached bridge: no base, key 0.
    CBridge();
    CBridge(const CBridge&) = delete;
    CBridge& operator=(const CBridge&) = delete;
    // Detaches from the base when that base still exists.
    virtual ~CBridge();

    // Called on the notifying thread; message may be null.
    virtual void onNotify(const CBridgeMessage* message) = 0;

    // Detaches from the current base (when it still exists) and attaches to
    // base under base->getKeyId(key). A null base only detaches; a base that
    // is not live leaves the bridge attached to nothing.
    void connect(CBridgeBase* base, std::int64_t key);

    // The base last connected to (null when detached or when that base died)
    // and the key it gave.
    CBridgeBase* getBase();
    std::int64_t getKey();

private:
    friend class CBridgeBase;

    CCriticalSection mLock;
    CBridgeBase* mBase = nullptr;
    std::int64_t mKey = 0;
};

// A bridge that serves one object of class T (not owned); its onNotify
// overrides forward to the owner.
template <typename T>
class COwnedBridge : public CBridge {
public:
    explicit COwnedBridge(T* owner = nullptr) : owner(owner) {}

    T* owner;
};

// Marks bridges that are attached to a settings store.
template <typename T>
class CApplicationDataBridge : public COwnedBridge<T> {
public:
    explicit CApplicationDataBridge(T* owner = nullptr) : COwnedBridge<T>(owner) {}
};

} // namespace drl
