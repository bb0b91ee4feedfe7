#pragma once
// Growable arrays: a count in front of a CInlineBuffer<T, N>. The capacity
// grows as 1, 3, 7, 15, ... (2c + 1), so up to N elements need no heap block
// and appending is amortised constant time. Capacity is never lowered by
// resize.
//
// CInlineArray<T, N> holds values or pointers it does not own: elements are
// copied in and out by value, moved by copying their bytes and never
// destroyed (see CInlineBuffer for the element requirements).
// COwningArray<T, N> holds pointers to objects it owns: it creates them on
// push and resize and deletes them, last first, on resize, clear and
// destruction.
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "Core/CCheckedObject.h"
#include "Core/CInlineBuffer.h"

namespace drl {

template <typename T, int N>
class CInlineArray {
public:
    CInlineArray() = default;

    // The copy holds exactly the other's elements, so up to N stay inline.
    CInlineArray(const CInlineArray& other) { copyFrom(other); }

    CInlineArray& operator=(const CInlineArray& other)
    {
        if (this != &other) {
            mCount = 0;
            copyFrom(other);
        }
        return *this;
    }

    ~CInlineArray() { mCount = 0; }

    int count() const { return mCount; }
    int capacity() const { return mBuffer.capacity(); }
    bool isEmpty() const { return mCount == 0; }
    bool isInline() const { return mBuffer.isInline(); }
    bool isHeap() const { return mBuffer.isHeap(); }

    T* data() { return mBuffer.data(); }
    const T* data() const { return mBuffer.data(); }

    // Address of element i; i lies between 0 and count - 1.
    T* at(int i)
    {
        assert(i >= 0 && i < mCount);
        return mBuffer.data() + i;
    }
    const T* at(int i) const
    {
        assert(i >= 0 && i < mCount);
        return mBuffer.data() + i;
    }
    T& operator[](int i) { return *at(i); }
    const T& operator[](int i) const { return *at(i); }

    T* begin() { return mBuffer.data(); }
    T* end() { return mBuffer.data() + mCount; }
    const T* begin() const { return mBuffer.data(); }
    const T* end() const { return mBuffer.data() + mCount; }

    // Appends a default (value-initialised) element and returns its address.
    T* push()
    {
        growForOneMore();
        T* slot = mBuffer.data() + mCount;
        ::new (static_cast<void*>(slot)) T();
        ++mCount;
        return slot;
    }

    // Appends a copy of value (which may be an element of this array).
    T* append(const T& value)
    {
        if (mCount == capacity()) {
            const T copy(value);
            return appendGrown(copy);
        }
        return appendGrown(value);
    }

    // Sets the count; new elements are value-initialised.
    void resize(int n)
    {
        assert(n >= 0);
        if (n == mCount)
            return;
        reserve(n);
        for (int i = mCount; i < n; ++i)
            ::new (static_cast<void*>(mBuffer.data() + i)) T();
        mCount = n;
    }

    // Grows the capacity in 2c + 1 steps until it holds n elements.
    void reserve(int n)
    {
        int c = capacity();
        if (n <= c)
            return;
        while (c < n)
            c = 2 * c + 1;
        mBuffer.setCapacity(c);
    }

    // Removes element i, moving the later elements down by one.
    void removeAt(int i)
    {
        assert(i >= 0 && i < mCount);
        T* base = mBuffer.data();
        std::memmove(static_cast<void*>(base + i), static_cast<const void*>(base + i + 1),
                     sizeof(T) * static_cast<std::size_t>(mCount - i - 1));
        --mCount;
    }

    // Index of the first element equal to value, or -1.
    int indexOf(const T& value) const
    {
        for (int i = 0; i < mCount; ++i)
            if (mBuffer.data()[i] == value)
                return i;
        return -1;
    }

    void clear() { mCount = 0; }

private:
    void growForOneMore()
    {
        if (mCount == capacity())
            mBuffer.setCapacity(2 * capacity() + 1);
    }

    T* appendGrown(const T& value)
    {
        growForOneMore();
        T* slot = mBuffer.data() + mCount;
        ::new (static_cast<void*>(slot)) T(value);
        ++mCount;
        return slot;
    }

    void copyFrom(const CInlineArray& other)
    {
        if (other.mCount > capacity())
            mBuffer.setCapacity(other.mCount);
        for (int i = 0; i < other.mCount; ++i)
            ::new (static_cast<void*>(mBuffer.data() + i)) T(other.mBuffer.data()[i]);
        mCount = other.mCount;
    }

    std::int32_t mCount = 0;
    CInlineBuffer<T, N> mBuffer;
};

// Creation and deletion of objects owned by containers. Objects derived from
// CCheckedObject use its allocator-backed new/delete (so a virtual destructor
// deletes the right object); any other type is placed in an allocator block.
template <typename T>
T* createOwnedObject()
{
    if constexpr (std::is_base_of_v<CCheckedObject, T>) {
        return new T();
    } else {
        return ::new (allocBlock(sizeof(T))) T();
    }
}

template <typename T>
void deleteOwnedObject(T* object)
{
    if constexpr (std::is_base_of_v<CCheckedObject, T>) {
        delete object;
    } else {
        static_assert(!std::is_polymorphic_v<T>, "polymorphic owned objects must derive from CCheckedObject");
        if (object != nullptr) {
            object->~T();
            freeBlock(object);
        }
    }
}

// An array of pointers to objects that it owns. Every element was made with
// the small-block allocator (createOwnedObject or new on a CCheckedObject
// type); the array deletes removed elements from the last to the first.
template <typename T, int N>
class COwningArray {
public:
    COwningArray() = default;
    COwningArray(const COwningArray&) = delete;
    COwningArray& operator=(const COwningArray&) = delete;
    ~COwningArray() { clear(); }

    int count() const { return mItems.count(); }
    int capacity() const { return mItems.capacity(); }
    bool isEmpty() const { return mItems.isEmpty(); }
    bool isInline() const { return mItems.isInline(); }
    bool isHeap() const { return mItems.isHeap(); }

    // Address of the pointer slot i; i lies between 0 and count - 1.
    T** at(int i) { return mItems.at(i); }
    T* const* at(int i) const { return mItems.at(i); }
    T* operator[](int i) const { return *mItems.at(i); }

    T* const* begin() const { return mItems.begin(); }
    T* const* end() const { return mItems.end(); }

    // Creates a default object, appends it and returns it.
    T* push()
    {
        T* object = createOwnedObject<T>();
        mItems.append(object);
        return object;
    }

    // Appends an object made with the small-block allocator; the array owns it from now on.
    T* append(T* object)
    {
        mItems.append(object);
        return object;
    }

    // Sets the count: creates a default object per new index, or deletes the
    // objects from the last down to index n, lowering the count before each deletion.
    void resize(int n)
    {
        assert(n >= 0);
        if (n == count())
            return;
        mItems.reserve(n);
        while (count() > n)
            deleteLast();
        while (count() < n)
            push();
    }

    void reserve(int n) { mItems.reserve(n); }

    // Deletes every object, last first; the storage stays allocated.
    void clear()
    {
        while (count() > 0)
            deleteLast();
    }

    // Removes element i from the array without deleting it and returns it.
    T* takeAt(int i)
    {
        T* object = *mItems.at(i);
        mItems.removeAt(i);
        return object;
    }

private:
    void deleteLast()
    {
        T* object = *mItems.at(count() - 1);
        mItems.resize(count() - 1);
        deleteOwnedObject(object);
    }

    CInlineArray<T*, N> mItems;
};

} // namespace drl
