#include "Audio/CAudioParamChange.h"

#include <cstring>

namespace drl {

CAudioParamChange::CAudioParamChange(CAudioParam* owner, const CAudioParamValueBlock& source, double when)
    : time(when), param(owner), block(source)
{
    // A host's set is one plain number: it is kept without clearing and copying a row.
    if (block.count == 1 && block.layout.stride() == 1 && !block.layout.isDataTyped() && source.values != nullptr) {
        valueBuffer.append(source.values[0]);
    } else if (block.count > 0) {
        valueBuffer.resize(block.count * block.layout.stride());
        copyElements(valueBuffer, 0, source, block.count);
    }
    updateBlock();
}

void CAudioParamChange::release()
{
    // A holder of the only reference shares the record with no one (a
    // reference is needed to add one), so it deletes it without the atomic
    // decrement; the acquire load orders the other holders' releases before.
    if (refCount.load(std::memory_order_acquire) == 1 || refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void CAudioParamChange::updateBlock()
{
    block.values = block.count > 0 ? valueBuffer.data() : nullptr;
    block.data = &data;
}

void CAudioParamChange::copyElements(CInlineArray<double, 16>& buffer, int at, const CAudioParamValueBlock& source,
                                     int count)
{
    const int stride = source.layout.stride();
    if (count <= 0 || source.values == nullptr)
        return;
    double* to = buffer.data() + at * stride;
    if (!source.layout.isDataTyped()) {
        std::memmove(to, source.values, sizeof(double) * static_cast<std::size_t>(count) * stride);
        return;
    }
    for (int i = 0; i < count; ++i)
        to[i] = source.data != nullptr ? data.copyItem(*source.data, roundToInt32(source.values[i])) : 0;
}

void CAudioParamChange::removeItems(int from, int to)
{
    if (!block.layout.isDataTyped())
        return;
    for (int i = from; i < to && i < block.count; ++i)
        data.removeItem(roundToInt32(valueBuffer[i]));
}

bool CAudioParamChange::merge(const CAudioParamValueBlock& incoming)
{
    if (!(incoming.layout == block.layout))
        return false;
    const int stride = block.layout.stride();
    const int v = block.firstElement;
    const int b = block.count;
    const int u = incoming.firstElement;
    const int n = incoming.count > 0 ? incoming.count : 0;
    if (u > v) {
        if (u > v + b)
            return false;
        const int end = (u - v) + n;
        removeItems(u - v, b < end ? b : end);
        if (b < end) {
            valueBuffer.resize(end * stride);
            block.count = end;
        }
        copyElements(valueBuffer, u - v, incoming, n);
        if (incoming.toEnd != 0) {
            block.count = end;
            block.toEnd = 1;
        }
    } else if (incoming.toEnd != 0) {
        removeItems(0, b);
        valueBuffer.resize(n * stride);
        block.firstElement = u;
        block.count = n;
        block.toEnd = 1;
        copyElements(valueBuffer, 0, incoming, n);
    } else {
        if (u + n < v)
            return false;
        const int end = (v - u) + b;
        if (n < end) {
            // The block's elements, then the change's elements beyond it.
            const int covered = u + n - v;
            CInlineArray<double, 16> merged;
            merged.resize(end * stride);
            copyElements(merged, 0, incoming, n);
            removeItems(0, covered);
            std::memcpy(merged.data() + n * stride, valueBuffer.data() + covered * stride,
                        sizeof(double) * static_cast<std::size_t>(b - covered) * stride);
            valueBuffer = merged;
            block.count = end;
        } else {
            removeItems(0, b);
            valueBuffer.resize(n * stride);
            copyElements(valueBuffer, 0, incoming, n);
            block.count = n;
        }
        block.firstElement = u;
    }
    updateBlock();
    return true;
}

} // namespace drl
