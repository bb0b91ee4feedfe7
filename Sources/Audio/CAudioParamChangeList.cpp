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
    if (node == nullptr)
        return nullptr;
    node->change = new CAudioParamChange(param, block, time);
    appendNode(node);
    return node->change;
}

void CAudioParamChangeList::append(CAudioParamChange* change)
{
    if (appendUncounted(change))
        change->addReference();
}

bool CAudioParamChangeList::merge(CAudioParam* param, const CAudioParamValueBlock& block, double time)
{
    if (block.group == CAudioParamValueBlock::allGroups)
        return false;
    CAudioParamChange* candidate = nullptr;
    for (CNode* node = head; node != nullptr; node = node->next) {
        CAudioParamChange* change = node->change;
        if (change->param != param)
            continue;
        if (change->block.group == CAudioParamValueBlock::allGroups) {
            if (candidate != nullptr && !(candidate->time > change->time))
                candidate = nullptr;
        } else if (change->block.group == block.group && std::fabs(change->time - time) <= sameTime) {
            candidate = change;
        }
    }
    return candidate != nullptr && candidate->merge(block);
}

void CAudioParamChangeList::clear()
{
    if (head == nullptr)
        return;
    for (CNode* node = head; node != nullptr; node = node->next) {
        node->change->release();
        node->change = nullptr;
    }
    tail->next = freeNodes;
    freeNodes = head;
    head = nullptr;
    tail = nullptr;
}

} // namespace drl
