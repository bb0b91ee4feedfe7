#pragma once
// An owning list of strings: every string in it was made with the small-block
// allocator and is deleted by the list, from the last to the first. Filled by
// CDualString::split and taken by CDualString::format.
#include "Core/CCheckedObject.h"
#include "Core/CDualString.h"
#include "Core/CInlineArray.h"

namespace drl {

class CDualStringList : public COwningArray<CDualString, 4>, public CCheckedObject {
public:
    CDualStringList() = default;
    CDualStringList(const CDualStringList&) = delete;
    CDualStringList& operator=(const CDualStringList&) = delete;

    // Appends a new copy of text (same width) and returns it.
    CDualString* addCopy(const CDualString& text);
    // Appends a new empty narrow string and returns it.
    CDualString* addEmpty();
    // Replaces the strings by copies of the other list's strings.
    void assign(const CDualStringList& other);
};

} // namespace drl
