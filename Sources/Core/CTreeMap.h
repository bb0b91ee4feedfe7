#pragma once
// Ordered map stored as a red-black tree. The header node lives inside the map
// and doubles as the black sentinel: every missing child link points at it,
// and the root's parent is null. Because nodes point at the header, a map can
// never be moved by copying its bytes.
//
// Key order: CTreeKeyCompare<K>. Keys with a static compare(a, b) (such as
// CDualString) use it, pointers compare as unsigned addresses and everything
// else with <; specialise CTreeKeyCompare for other orders.
// Value copying (map copies): CTreeValueCopy<V>, by default assignment onto a
// freshly constructed value; specialise it where a node copy must differ.
#include <concepts>
#include <cstdint>
#include <new>
#include <type_traits>

#include "Core/Allocator.h"

namespace drl {

// Links and colour shared by the header and every node.
struct CTreeLink {
    CTreeLink* left;
    CTreeLink* right;
    CTreeLink* parent;
    std::int32_t colour;
};

constexpr std::int32_t treeBlack = 0;
constexpr std::int32_t treeRed = 1;

template <typename K>
struct CTreeKeyCompare {
    static int compare(const K& a, const K& b)
    {
        if constexpr (requires { { K::compare(a, b) } -> std::convertible_to<int>; }) {
            return K::compare(a, b);
        } else if constexpr (std::is_pointer_v<K>) {
            const auto x = reinterpret_cast<std::uintptr_t>(a);
            const auto y = reinterpret_cast<std::uintptr_t>(b);
            return x < y ? -1 : (y < x ? 1 : 0);
        } else {
            return a < b ? -1 : (b < a ? 1 : 0);
        }
    }
};

template <typename V>
struct CTreeValueCopy {
    // to was just default-constructed in a new node.
    static void copy(V& to, const V& from) { to = from; }
};

// The part of a map that does not depend on key and value: header, root,
// count, and the red-black linking and rebalancing.
class CTreeMapBase {
public:
    CTreeMapBase();
    CTreeMapBase(const CTreeMapBase&) = delete;
    CTreeMapBase& operator=(const CTreeMapBase&) = delete;

    int count() const { return mCount; }
    bool isEmpty() const { return mRoot == &mHeader; }

    CTreeLink* header() { return &mHeader; }
    const CTreeLink* header() const { return &mHeader; }
    CTreeLink* root() const { return mRoot; }

    // Links node as a red child of parent (the root when parent is null),
    // rebalances and counts it.
    void linkNode(CTreeLink* node, CTreeLink* parent, bool asLeft);
    // Unlinks node from the tree and rebalances; the caller frees it.
    void unlinkNode(CTreeLink* z);

    void insertFixup(CTreeLink* x);
    void eraseFixup(CTreeLink* x);

    // First node in key order, or null; in-order successor, or null after the last.
    CTreeLink* firstNode() const;
    CTreeLink* nextNode(const CTreeLink* node) const;

protected:
    void resetEmpty();

    CTreeLink mHeader;
    CTreeLink* mRoot;
    std::int32_t mCount;
    CTreeLink* mEnd; // always null: the end position of walks

private:
    CTreeLink* leftmostBelow(CTreeLink* node) const;
    void replaceChild(CTreeLink* parent, CTreeLink* oldChild, CTreeLink* newChild);
    void rotateLeft(CTreeLink* x);
    void rotateRight(CTreeLink* x);
    bool isBlack(const CTreeLink* node) const { return node->colour == treeBlack; }
};

template <typename K, typename V>
class CTreeMap : public CTreeMapBase {
public:
    struct CNode : CTreeLink {
        explicit CNode(const K& k) : CTreeLink{}, key(k), value() {}
        K key;
        V value;
    };
    static_assert(alignof(CNode) <= 16, "allocator blocks are 16-byte aligned");

    // A position in the map: the current node (null at the end) and the map's header.
    class CIterator {
    public:
        CIterator(CTreeLink* node, const CTreeMapBase* map) : mNode(node), mMap(map) {}
        bool isEnd() const { return mNode == nullptr; }
        CNode* node() const { return static_cast<CNode*>(mNode); }
        const K& key() const { return node()->key; }
        V& value() const { return node()->value; }
        void next() { mNode = mMap->nextNode(mNode); }

        CIterator& operator++() { next(); return *this; }
        CNode& operator*() const { return *node(); }
        CNode* operator->() const { return node(); }
        bool operator==(const CIterator& other) const { return mNode == other.mNode; }

    private:
        CTreeLink* mNode;
        const CTreeMapBase* mMap;
    };

    CTreeMap() = default;
    CTreeMap(const CTreeMap& other) : CTreeMapBase() { copyFrom(other); }
    CTreeMap& operator=(const CTreeMap& other)
    {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    ~CTreeMap()
    {
        if (mRoot != &mHeader)
            destroySubtree(&mHeader, mRoot);
    }

    CIterator begin() const { return CIterator(firstNode(), this); }
    CIterator end() const { return CIterator(mEnd, this); }

    CIterator find(const K& key) const { return CIterator(findNode(key), this); }

    // Address of the key's value, or null.
    V* findValue(const K& key) const
    {
        CNode* node = findNode(key);
        return node != nullptr ? &node->value : nullptr;
    }

    bool contains(const K& key) const { return findNode(key) != nullptr; }

    // The node with the greatest key not above key, or null when every key is above it.
    CNode* findFloor(const K& key) const
    {
        CTreeLink* best = nullptr;
        for (CTreeLink* at = mRoot; at != &mHeader;) {
            if (CTreeKeyCompare<K>::compare(asNode(at)->key, key) <= 0) {
                best = at;
                at = at->right;
            } else {
                at = at->left;
            }
        }
        return best != nullptr ? asNode(best) : nullptr;
    }

    // The key's node; a node with a copy of the key and a new value is inserted when absent.
    CNode* findOrInsert(const K& key)
    {
        CTreeLink* parent = nullptr;
        bool asLeft = false;
        if (CNode* found = findSlot(key, parent, asLeft))
            return found;
        CNode* node = newNode(key);
        linkNode(node, parent, asLeft);
        return node;
    }

    // A node of no map, for insertNode: the key's copy and a new value. With
    // takeNode and freeNode it lets a map shared between threads be changed
    // under a lock that covers only the linking, the allocation and the
    // release happening outside it.
    static CNode* makeNode(const K& key) { return newNode(key); }
    static void freeNode(CNode* node) { deleteNode(node); }

    // Links a node from makeNode and returns it; when the map has its key
    // already, returns that node instead and leaves node to the caller.
    CNode* insertNode(CNode* node)
    {
        CTreeLink* parent = nullptr;
        bool asLeft = false;
        if (CNode* found = findSlot(node->key, parent, asLeft))
            return found;
        linkNode(node, parent, asLeft);
        return node;
    }

    // Unlinks the node at position without freeing it (freeNode does that).
    CNode* takeNode(CIterator position)
    {
        CNode* node = position.node();
        unlinkNode(node);
        return node;
    }

    V& operator[](const K& key) { return findOrInsert(key)->value; }

    // Removes the node at position and frees it.
    void erase(CIterator position) { eraseNode(position.node()); }

    void eraseNode(CNode* node)
    {
        unlinkNode(node);
        deleteNode(node);
    }

    // Removes the key's node; false when the key is absent.
    bool erase(const K& key)
    {
        CNode* node = findNode(key);
        if (node == nullptr)
            return false;
        eraseNode(node);
        return true;
    }

    void clear()
    {
        if (mRoot != &mHeader)
            destroySubtree(&mHeader, mRoot);
        resetEmpty();
    }

    // Deletes node and everything below it, children first.
    static void destroySubtree(CTreeLink* header, CTreeLink* node)
    {
        if (node->left != header)
            destroySubtree(header, node->left);
        if (node->right != header)
            destroySubtree(header, node->right);
        deleteNode(asNode(node));
    }

    // Copies the subtree at node for the map whose header is newHeader.
    static CTreeLink* cloneSubtree(CTreeLink* newHeader, const CTreeLink* node, CTreeLink* newParent,
                                   const CTreeLink* oldHeader)
    {
        const CNode* source = asNode(node);
        CNode* copy = newNode(source->key);
        CTreeValueCopy<V>::copy(copy->value, source->value);
        copy->colour = source->colour;
        copy->parent = newParent;
        copy->left = source->left == oldHeader ? newHeader
                                               : cloneSubtree(newHeader, source->left, copy, oldHeader);
        copy->right = source->right == oldHeader ? newHeader
                                                 : cloneSubtree(newHeader, source->right, copy, oldHeader);
        return copy;
    }

private:
    static CNode* asNode(CTreeLink* link) { return static_cast<CNode*>(link); }
    static const CNode* asNode(const CTreeLink* link) { return static_cast<const CNode*>(link); }

    static CNode* newNode(const K& key) { return ::new (allocBlock(sizeof(CNode))) CNode(key); }

    static void deleteNode(CNode* node)
    {
        node->~CNode();
        freeBlock(node);
    }

    // The key's node, or null with the parent and side a new node of the key takes.
    CNode* findSlot(const K& key, CTreeLink*& parent, bool& asLeft) const
    {
        for (CTreeLink* at = mRoot; at != &mHeader;) {
            const int order = CTreeKeyCompare<K>::compare(key, asNode(at)->key);
            if (order == 0)
                return asNode(at);
            parent = at;
            asLeft = order < 0;
            at = asLeft ? at->left : at->right;
        }
        return nullptr;
    }

    CNode* findNode(const K& key) const
    {
        for (CTreeLink* at = mRoot; at != &mHeader;) {
            const int order = CTreeKeyCompare<K>::compare(key, asNode(at)->key);
            if (order == 0)
                return asNode(at);
            at = order < 0 ? at->left : at->right;
        }
        return nullptr;
    }

    void copyFrom(const CTreeMap& other)
    {
        mCount = other.mCount;
        if (other.mRoot != &other.mHeader)
            mRoot = cloneSubtree(&mHeader, other.mRoot, nullptr, &other.mHeader);
    }
};

} // namespace drl
