/*
 * Keeps an ordered, singly linked list of shared change records, and each node holds one reference
 * to its record. Nodes come from blocks that double in size (1, 2, 4, … nodes) and are recycled
 * through a free chain rather than freed one by one. A write can be folded into an earlier change
 * of the same parameter and group (merge, coalesce). It can also replace an earlier change that it
 * fully covers (supersede). compact folds an existing list in the same way.
 */
#include "Audio/CAudioParamChangeList.h"

#include <cmath>

#include "Core/Allocator.h"

namespace drl {

namespace {

// Changes of one parameter and group whose times differ by at most this merge.
constexpr double sameTime = 2.220446049250313e-16;

} // namespace

CAudioParamChangeList::~CAudioParamChangeList()
{
    clear();
    // clear releases the changes first; only then are the node blocks, which the free chain points
    // into, returned to the allocator.
    for (int k = blockCount - 1; k >= 0; --k)
        freeBlock(blocks[k]);
}

int CAudioParamChangeList::count() const
{
    int n = 0;
    for (const CNode* node = head; node != nullptr; node = node->next)
        ++n;
    return n;
}

bool CAudioParamChangeList::growPool()
{
    if (blockCount == maxBlocks)
        return false;
    // Block k holds 2^k nodes, so k blocks give 2^k − 1 nodes in all: three blocks give 1 + 2 + 4
    // = 7.
    const std::int32_t size = std::int32_t{1} << blockCount;
    auto* block = static_cast<CNode*>(allocBlock(sizeof(CNode) * static_cast<std::size_t>(size)));
    blocks[blockCount++] = block;
    nodeCount += size;
    for (std::int32_t i = 0; i < size; ++i) {
        block[i].change = nullptr;
        block[i].next = freeNodes;
        freeNodes = &block[i];
    }
    return true;
}

CAudioParamChange* CAudioParamChangeList::add(CAudioParam* param, const CAudioParamValueBlock& block, double time)
{
    CNode* node = takeNode();
    // With no node left, no change is created and null is returned.
    if (node == nullptr)
        return nullptr;
    // The new change's single reference belongs to this node.
    node->change = new CAudioParamChange(param, block, time);
    appendNode(node);
    return node->change;
}

void CAudioParamChangeList::append(CAudioParamChange* change)
{
    // The list takes its own reference only when the node was actually appended.
    if (appendUncounted(change))
        change->addReference();
}

CAudioParamChange* CAudioParamChangeList::mergeCandidate(CAudioParam* param, const CAudioParamValueBlock& block,
                                                         const double* time) const
{
    // An all-groups write is never folded into an earlier change.
    if (block.group == CAudioParamValueBlock::allGroups)
        return nullptr;
    CAudioParamChange* candidate = nullptr;
    for (CNode* node = head; node != nullptr; node = node->next) {
        CAudioParamChange* change = node->change;
        if (change->param != param)
            continue;
        if (change->block.group == CAudioParamValueBlock::allGroups) {
            // A later all-groups change of the parameter blocks folding into the candidate, unless
            // times are given and the candidate is later: a candidate at 0.5 s survives an
            // all-groups change at 0.1 s, but equal times drop it.
            if (candidate != nullptr && (time == nullptr || !(candidate->time > change->time)))
                candidate = nullptr;
        } else if (change->block.group == block.group &&
                   (time == nullptr || std::fabs(change->time - *time) <= sameTime)) {
            // The last match wins, so a write folds into the newest fitting change.
            candidate = change;
        }
    }
    return candidate;
}

bool CAudioParamChangeList::merge(CAudioParam* param, const CAudioParamValueBlock& block, double time)
{
    CAudioParamChange* candidate = mergeCandidate(param, block, &time);
    return candidate != nullptr && candidate->merge(block);
}

// Times are ignored here, so changes at different times fold together and the result keeps the
// existing change's time.
bool CAudioParamChangeList::coalesce(CAudioParam* param, const CAudioParamValueBlock& block)
{
    CAudioParamChange* candidate = mergeCandidate(param, block, nullptr);
    return candidate != nullptr && candidate->merge(block);
}

void CAudioParamChangeList::compact()
{
    CNode* node = head;
    head = nullptr;
    tail = nullptr;
    while (node != nullptr) {
        CNode* next = node->next;
        CAudioParamChange* change = node->change;
        // Each node is folded into the list rebuilt so far, which keeps the order; a folded change
        // loses this list's reference, and its node returns to the free chain.
        if (coalesce(change->param, change->block)) {
            change->release();
            node->change = nullptr;
            node->next = freeNodes;
            freeNodes = node;
        } else {
            appendNode(node);
        }
        node = next;
    }
}

void CAudioParamChangeList::reserveRoom()
{
    // Stops at roomBlocks or when the pool reaches maxBlocks.
    while (blockCount < roomBlocks && growPool()) {
    }
}

bool CAudioParamChangeList::supersede(CAudioParamChange* change)
{
    const CAudioParamValueBlock& block = change->block;
    const int first = block.firstElement;
    const int end = first + (block.count > 0 ? block.count : 0);
    CNode* candidate = nullptr;
    // A later change that overlaps or touches the range, or that spans all groups, cancels the
    // candidate, since the replacement would otherwise land before it.
    for (CNode* node = head; node != nullptr; node = node->next) {
        const CAudioParamChange* earlier = node->change;
        if (earlier->param != change->param)
            continue;
        const CAudioParamValueBlock& old = earlier->block;
        const int oldFirst = old.firstElement;
        const int oldEnd = oldFirst + (old.count > 0 ? old.count : 0);
        // Old elements [2, 4) of group 1 fit inside new elements [0, 5); an old change running to
        // the end needs the new one to run to the end as well.
        if (old.group == block.group && old.layout == block.layout && first <= oldFirst && oldEnd <= end &&
            (old.toEnd == 0 || block.toEnd != 0))
            candidate = node;
        else if (old.group == CAudioParamValueBlock::allGroups || block.group == CAudioParamValueBlock::allGroups ||
                 (old.group == block.group && oldFirst <= end && first <= oldEnd))
            candidate = nullptr;
    }
    if (candidate == nullptr)
        return false;
    // The replacement keeps the old node's place, the list takes over the caller's reference, and
    // the old record is released.
    candidate->change->release();
    candidate->change = change;
    return true;
}

void CAudioParamChangeList::clear()
{
    // An empty list has no tail to splice from.
    if (head == nullptr)
        return;
    for (CNode* node = head; node != nullptr; node = node->next) {
        node->change->release();
        node->change = nullptr;
    }
    // The whole chain joins the free chain in one splice.
    tail->next = freeNodes;
    freeNodes = head;
    head = nullptr;
    tail = nullptr;
}

} // namespace drl
