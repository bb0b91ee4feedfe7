#pragma once
// Storage for a number of elements whose first N live inside the owning
// object; more elements move to a block of the small-block allocator.
//
// Elements are moved by copying their bytes, without running constructors or
// destructors, and the buffer never destroys them: element types must be
// trivially relocatable and trivially destructible (numbers, pointers, plain
// records). A buffer points at its own inline elements, so it cannot itself be
// moved by copying its bytes.
#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Core/Allocator.h"

namespace drl {

template <typename T, int N>
class CInlineBuffer {
    static_assert(N > 0, "a buffer needs at least one inline element");
    static_assert(std::is_trivially_destructible_v<T>, "elements are never destroyed");
    static_assert(alignof(T) <= 16, "allocator blocks are 16-byte aligned");

public:
    CInlineBuffer() = default;

    // Copies the elements the other buffer's capacity covers.
    CInlineBuffer(const CInlineBuffer& other)
        requires std::is_trivially_copyable_v<T>
    {
        copyFrom(other);
    }

    CInlineBuffer& operator=(const CInlineBuffer& other)
        requires std::is_trivially_copyable_v<T>
    {
        if (this != &other)
            copyFrom(other);
        return *this;
    }

    ~CInlineBuffer()
    {
        if (isHeap())
            freeBlock(mData);
    }

    // Changes the storage to hold n elements. Inline storage serves up to N
    // elements; a heap block that shrinks to N or fewer moves back inline.
    void setCapacity(int n)
    {
        assert(n >= 0);
        if (n == mCapacity)
            return;
        if (mData == nullptr) {
            mData = n <= N ? inlineElements() : allocElements(n);
        } else if (!isHeap()) {
            if (n > N) {
                T* block = allocElements(n);
                copyElements(block, mData, mCapacity);
                mData = block;
            }
        } else if (n > N) {
            mData = static_cast<T*>(reallocBlock(mData, byteCount(n)));
        } else {
            T* block = mData;
            copyElements(inlineElements(), block, n);
            freeBlock(block);
            mData = inlineElements();
        }
        mCapacity = n;
    }

    T* data() { return mData; }
    const T* data() const { return mData; }
    int capacity() const { return mCapacity; }
    bool isInline() const { return mData != nullptr && !isHeap(); }
    bool isHeap() const { return mData != nullptr && mData != inlineElements(); }

protected:
    // Takes over a block from allocBlock holding n elements; up to N of them
    // are copied inline and the block is freed at once.
    void adoptBlock(void* block, int n)
    {
        if (isHeap())
            freeBlock(mData);
        mData = nullptr;
        mCapacity = 0;
        if (n <= N) {
            setCapacity(n);
            copyElements(mData, static_cast<T*>(block), n);
            freeBlock(block);
            return;
        }
        mData = static_cast<T*>(block);
        mCapacity = n;
    }

    // Hands the heap block to the caller, who frees it; the buffer is left
    // with no storage. Null when the elements are not on the heap.
    void* detachBlock()
    {
        if (!isHeap())
            return nullptr;
        void* block = mData;
        mData = nullptr;
        mCapacity = 0;
        return block;
    }

private:
    static std::uint64_t byteCount(int n) { return static_cast<std::uint64_t>(n) * sizeof(T); }
    static T* allocElements(int n) { return static_cast<T*>(allocBlock(byteCount(n))); }

    static void copyElements(T* to, const T* from, int n)
    {
        if (n > 0)
            std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), byteCount(n));
    }

    T* inlineElements() { return reinterpret_cast<T*>(mInline); }
    const T* inlineElements() const { return reinterpret_cast<const T*>(mInline); }

    void copyFrom(const CInlineBuffer& other)
    {
        setCapacity(other.mCapacity);
        copyElements(mData, other.mData, other.mCapacity);
    }

    alignas(T) unsigned char mInline[N * sizeof(T)];
    T* mData = nullptr;
    std::int32_t mCapacity = 0;
};

// A block of bytes: 32 bytes inline, more on the heap. Its byte count is the
// buffer's capacity, so resizing reallocates exactly and a block of 32 bytes or
// fewer costs no heap block.
class CByteBlock : public CInlineBuffer<std::uint8_t, 32> {
public:
    CByteBlock() = default;
    CByteBlock(const void* bytes, int n) { assign(bytes, n); }

    int size() const { return capacity(); }
    bool isEmpty() const { return capacity() == 0; }

    // Sets the byte count; the first min(old, new) bytes survive, new bytes are unset.
    void resize(int n) { setCapacity(n); }
    void clear() { setCapacity(0); }

    // Replaces the content with n bytes; bytes must not point into this block.
    void assign(const void* bytes, int n)
    {
        setCapacity(n);
        if (n > 0)
            std::memcpy(data(), bytes, static_cast<std::size_t>(n));
    }

    // Takes over an allocBlock block holding n bytes (used to hand a buffer's
    // storage over without copying).
    void adopt(void* block, int n) { adoptBlock(block, n); }

    // Gives the heap block to the caller (who must freeBlock it) and leaves this
    // block with no data and size 0; null when the bytes are inline.
    void* detach() { return detachBlock(); }
};

} // namespace drl
