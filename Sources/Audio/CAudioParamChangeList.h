#pragma once
// A FIFO of references to change records, with nodes from a pool of its own:
// pool block k holds 2^k nodes, blocks are added one at a time when the free
// nodes run out and are freed only with the list, so a list that lives as
// long as its owner stops allocating after warm-up. Lists have no lock.
//
// The lists that the audio thread fills (a parameter's delivery list, a
// process's change list) and the collector's pending lists reserve their
// room when they are made (reserveRoom: blocks of the small-block
// allocator, so a list dropped on the audio thread frees nothing to the
// heap), and a list out of nodes makes room by coalescing before it would
// grow: a change takes the node of an earlier one that it wholly overwrites.
#include <cstdint>

#include "Audio/CAudioParamChange.h"

namespace drl {

class CAudioParamChangeList : public CCheckedObject {
public:
    struct CNode {
        CAudioParamChange* change;
        CNode* next;
    };

    static constexpr int maxBlocks = 24;
    // The room reserveRoom makes: blocks 0..5, 63 nodes of 16 bytes, each
    // block a pooled one (below 4080 bytes).
    static constexpr int roomBlocks = 6;
    static constexpr int room = (1 << roomBlocks) - 1;

    CAudioParamChangeList() = default;
    CAudioParamChangeList(const CAudioParamChangeList&) = delete;
    CAudioParamChangeList& operator=(const CAudioParamChangeList&) = delete;
    // Releases every change in list order, then frees the pool blocks.
    ~CAudioParamChangeList();

    // A new change from block, appended; the list holds its first reference.
    // Null (nothing added) only when the pool cannot grow any more.
    CAudioParamChange* add(CAudioParam* param, const CAudioParamValueBlock& block, double time);
    // Appends a new reference to an existing change.
    void append(CAudioParamChange* change);
    // Appends change without counting the reference (the caller adds the
    // references of several lists at once); false when the pool is full.
    // Out of free nodes, change first takes the node of the change it
    // supersedes (see supersede), releasing that one.
    bool appendUncounted(CAudioParamChange* change)
    {
        if (freeNodes == nullptr && supersede(change))
            return true;
        CNode* node = takeNode();
        if (node == nullptr)
            return false;
        node->change = change;
        appendNode(node);
        return true;
    }
    // Folds block into the last change of the same parameter, group and time
    // (within 2^-52 s) unless an all-groups change of that parameter follows
    // it; false when there is none or it does not merge. Blocks for all
    // groups never merge.
    bool merge(CAudioParam* param, const CAudioParamValueBlock& block, double time);
    // merge at any time: block folds into the last change of its parameter
    // and group, which keeps its time (changes pending between two blocks
    // all take effect at the next block's start).
    bool coalesce(CAudioParam* param, const CAudioParamValueBlock& block);
    // Folds every change into an earlier one of its parameter and group as
    // coalesce does, releasing it and freeing its node.
    void compact();
    // Grows the pool to room nodes (off the audio thread).
    void reserveRoom();
    // Releases every change and keeps the nodes for reuse.
    void clear();

    bool isEmpty() const { return head == nullptr; }
    int count() const;

    std::int32_t nodeCount = 0;
    std::int32_t blockCount = 0;
    CNode* blocks[maxBlocks] = {};
    CNode* freeNodes = nullptr;
    CNode* head = nullptr;
    CNode* tail = nullptr;

private:
    // Inline: every queued, delivered and listened change passes here.
    void appendNode(CNode* node)
    {
        node->next = nullptr;
        if (head == nullptr)
            head = node;
        else
            tail->next = node;
        tail = node;
    }
    CNode* takeNode()
    {
        if (freeNodes == nullptr && !growPool())
            return nullptr;
        CNode* node = freeNodes;
        freeNodes = node->next;
        return node;
    }
    bool growPool();
    // Gives change the node of the last change of its parameter and group
    // whose elements change's block wholly writes again, when no change of
    // that parameter between them could be reordered by it (an all-groups
    // one, or one of that group whose elements meet change's); the
    // superseded change is released. False when there is none.
    bool supersede(CAudioParamChange* change);
    CAudioParamChange* mergeCandidate(CAudioParam* param, const CAudioParamValueBlock& block, const double* time) const;
};

} // namespace drl
