#pragma once
// What the answers to a parameter listener carry, copied out of the
// parameter while its lock is held and written as messages once the lock is
// left, so that the lock only moves data: descriptions ("update-param-info",
// with a value block when given) and value blocks ("update-param"), in the
// order they were added.
//
// The copy is a run of bytes: numbers as they are, texts as their code
// units, and in place of each key of data-typed values the item it refers
// to (its type and text or bytes). It goes into room made before the lock;
// what goes beyond the room is counted and dropped, so that copying never
// allocates, and the caller makes the room outside the lock and copies
// again.
//
// Writing rebuilds each description and block and writes it with its own
// save, so that the messages are byte for byte those that the parameter's
// own description and values would give.
#include <cstdint>

#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Core/CInlineBuffer.h"

namespace drl {

class CParamInterfaceBase;

class CParamAnswerCopy : public CCheckedObject {
public:
    static constexpr int inlineRoom = 1024;

    CParamAnswerCopy();
    CParamAnswerCopy(const CParamAnswerCopy&) = delete;
    CParamAnswerCopy& operator=(const CParamAnswerCopy&) = delete;

    // Copying, with the parameter's lock held.
    void clear() { used = 0; }
    // An "update-param-info" answer: the description and, when given, values.
    void addInfo(const CAudioParamInfo& info, const CAudioParamValueBlock* values);
    // An "update-param" answer.
    void addValues(const CAudioParamValueBlock& block);

    bool isEmpty() const { return used == 0; }
    // Whether everything copied since clear was kept.
    bool fits() const { return used <= bytes.capacity(); }
    // Room for what the copying since clear wanted (what was kept is
    // dropped); false for more than the room can hold.
    bool makeRoom();

    // Writing, with the lock left: each answer as its message for the
    // listener, handed to the base for the listener's client, in order.
    void send(CParamInterfaceBase& base, std::int32_t listenerId) const;

private:
    void put(const void* data, std::int64_t count);
    void putByte(std::uint8_t value) { put(&value, 1); }
    void putInt(std::int32_t value) { put(&value, sizeof value); }
    void putText(const CDualString& text);
    void putValues(const double* values, std::int32_t count, bool isDataTyped, const CAudioParamData* pool);
    void putBlock(const CAudioParamValueBlock& block);

    CInlineBuffer<std::uint8_t, inlineRoom> bytes;
    std::int64_t used = 0;
};

} // namespace drl
