#pragma once
// A FIFO of references to change records, with nodes from a pool of its own:
// pool block k holds 2^k nodes, blocks are added one at a time when the free
// nodes run out and are freed only with the list, so a list that lives as
// long as its owner stops allocating after warm-up. Lists have no lock.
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
    bool appendUncounted(CAudioParamChange* change)
    {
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
};

} // namespace drl
