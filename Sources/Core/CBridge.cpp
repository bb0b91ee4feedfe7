#include "Core/CBridge.h"
#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"

#include <thread>

namespace drl {

namespace {

// Entry values of the live-base table.
constexpr std::uint8_t baseLive = 0;
// The base is being destroyed: bridges may no longer attach to it, but a
// bridge that is still in its set removes itself, so that the dying base
// never touches a bridge that is gone.
constexpr std::uint8_t baseRetiring = 1;

struct CLiveBucket {
    CCriticalSection lock;
    CTreeMap<const CBridgeBase*, std::uint8_t> bases;
};

// The process-wide table of live bases. Built after the allocator and before
// the settings stores (which are bases), destroyed in the reverse order; the
// bucket locks are created in bucket order and deleted in reverse.
struct CLiveBridgeBases {
    static constexpr int bucketCount = 64;
    CLiveBucket buckets[bucketCount];
};

DRL_STATIC_ORDER(staticOrder::bridgeTables) CStaticHolder<CLiveBridgeBases> liveBridgeBases;

CLiveBucket& bucketOf(const CBridgeBase* base)
{
    const auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(base));
    return liveBridgeBases->buckets[((a >> 4) ^ (a >> 12) ^ (a >> 20) ^ (a >> 28)) & 63];
}

// The bridge of the set with the lowest address above after (the lowest of
// all for a null after), or null. Looked up afresh for every step of a walk,
// so a walk survives bridges that come and go meanwhile.
CBridge* firstBridgeAbove(const CTreeMap<CBridge*, std::uint8_t>& set, const CBridge* after)
{
    using CNode = CTreeMap<CBridge*, std::uint8_t>::CNode;
    const auto limit = reinterpret_cast<std::uintptr_t>(after);
    CBridge* best = nullptr;
    for (const CTreeLink* at = set.root(); at != set.header();) {
        CBridge* bridge = static_cast<const CNode*>(at)->key;
        if (reinterpret_cast<std::uintptr_t>(bridge) > limit) {
            best = bridge;
            at = at->left;
        } else {
            at = at->right;
        }
    }
    return best;
}

// Takes the bridge out of the set of its base under key while that base
// exists; a retiring base still lists the bridge and must forget it now.
// Called with the bridge's lock held.
void leaveBase(CBridge* bridge, CBridgeBase* base, std::int64_t key)
{
    if (base == nullptr)
        return;
    CLiveBucket& bucket = bucketOf(base);
    CCriticalSectionLock holdBucket(bucket.lock);
    if (bucket.bases.contains(base))
        base->removeBridge(bridge, key);
}

} // namespace

CBridgeBase::CBridgeBase()
{
    CLiveBucket& bucket = bucketOf(this);
    CCriticalSectionLock hold(bucket.lock);
    bucket.bases[this] = baseLive;
}

CBridgeBase::~CBridgeBase()
{
    retire();
}

void CBridgeBase::retire()
{
    if (mRetired)
        return;
    mRetired = true;
    CLiveBucket& bucket = bucketOf(this);
    {
        CCriticalSectionLock hold(bucket.lock);
        bucket.bases[this] = baseRetiring;
    }
    // A bridge whose lock is busy may be connecting elsewhere or dying; it
    // then removes itself from this base, so the base lets it go first
    // instead of waiting for its lock while holding its own.
    for (;;) {
        mLock.enter();
        auto keys = mBridges.begin();
        if (keys.isEnd()) {
            mLock.leave();
            break;
        }
        auto first = keys.value().begin();
        CBridge* bridge = first.key();
        if (bridge->mLock.tryEnter()) {
            if (bridge->mBase == this)
                bridge->mBase = nullptr;
            bridge->mLock.leave();
            keys.value().erase(first);
            ++mRevision;
            if (keys.value().isEmpty())
                mBridges.erase(keys);
            mLock.leave();
            continue;
        }
        mLock.leave();
        std::this_thread::yield();
    }
    CCriticalSectionLock hold(bucket.lock);
    bucket.bases.erase(this);
}

std::int64_t CBridgeBase::getKeyId(std::int64_t key)
{
    return key;
}

void CBridgeBase::notify(const CBridgeMessage* message)
{
    const std::int64_t key = message != nullptr ? message->key : 0;
    CCriticalSectionLock hold(mLock);
    const CBridge* previous = nullptr;
    const CBridgeSet* set = mBridges.findValue(key);
    std::uint32_t seen = mRevision;
    for (;;) {
        if (seen != mRevision) {
            set = mBridges.findValue(key);
            seen = mRevision;
        }
        if (set == nullptr)
            return;
        CBridge* bridge = firstBridgeAbove(*set, previous);
        if (bridge == nullptr)
            return;
        bridge->onNotify(message);
        previous = bridge;
    }
}

// A notifying thread (the audio thread, for the parameter collector) takes
// the base's lock, so attaching and detaching hold it only to link and
// unlink: the nodes are made before it and the unused or removed ones freed
// after it.
void CBridgeBase::addBridge(CBridge* bridge, std::int64_t key)
{
    CBridgeMap::CNode* keyNode = CBridgeMap::makeNode(key);
    CBridgeSet::CNode* bridgeNode = CBridgeSet::makeNode(bridge);
    {
        CCriticalSectionLock hold(mLock);
        CBridgeMap::CNode* set = mBridges.insertNode(keyNode);
        if (set == keyNode)
            keyNode = nullptr;
        if (set->value.insertNode(bridgeNode) == bridgeNode)
            bridgeNode = nullptr;
        ++mRevision;
    }
    if (keyNode != nullptr)
        CBridgeMap::freeNode(keyNode);
    if (bridgeNode != nullptr)
        CBridgeSet::freeNode(bridgeNode);
}

void CBridgeBase::removeBridge(CBridge* bridge, std::int64_t key)
{
    CBridgeMap::CNode* keyNode = nullptr;
    CBridgeSet::CNode* bridgeNode = nullptr;
    {
        CCriticalSectionLock hold(mLock);
        auto keyPosition = mBridges.find(key);
        if (keyPosition.isEnd())
            return;
        CBridgeSet& set = keyPosition.value();
        auto position = set.find(bridge);
        if (!position.isEnd())
            bridgeNode = set.takeNode(position);
        ++mRevision;
        if (set.isEmpty())
            keyNode = mBridges.takeNode(keyPosition);
    }
    if (bridgeNode != nullptr)
        CBridgeSet::freeNode(bridgeNode);
    if (keyNode != nullptr)
        CBridgeMap::freeNode(keyNode);
}

int CBridgeBase::bridgeCount(std::int64_t key)
{
    CCriticalSectionLock hold(mLock);
    const CBridgeSet* set = mBridges.findValue(key);
    return set != nullptr ? set->count() : 0;
}

bool CBridgeBase::hasKey(std::int64_t key)
{
    CCriticalSectionLock hold(mLock);
    return mBridges.contains(key);
}

bool CBridgeBase::isLive(const CBridgeBase* base)
{
    CLiveBucket& bucket = bucketOf(base);
    CCriticalSectionLock hold(bucket.lock);
    const std::uint8_t* state = bucket.bases.findValue(base);
    return state != nullptr && *state == baseLive;
}

CBridge::CBridge() = default;

CBridge::~CBridge()
{
    CCriticalSectionLock hold(mLock);
    leaveBase(this, mBase, mKey);
}

void CBridge::connect(CBridgeBase* base, std::int64_t key)
{
    CCriticalSectionLock hold(mLock);
    leaveBase(this, mBase, mKey);
    mBase = base;
    if (base == nullptr)
        return;
    CLiveBucket& bucket = bucketOf(base);
    CCriticalSectionLock holdBucket(bucket.lock);
    const std::uint8_t* state = bucket.bases.findValue(base);
    if (state == nullptr || *state != baseLive)
        return;
    mKey = base->getKeyId(key);
    base->addBridge(this, mKey);
}

CBridgeBase* CBridge::getBase()
{
    CCriticalSectionLock hold(mLock);
    return mBase;
}

std::int64_t CBridge::getKey()
{
    CCriticalSectionLock hold(mLock);
    return mKey;
}

} // namespace drl
