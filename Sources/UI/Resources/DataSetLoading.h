#pragma once
// The file handler that the graphics resource objects share: the attribute
// "file" names a data set resource; a read-only object or an empty text
// changes nothing; otherwise a new set is loaded and, on success, takes the
// place of the old one. A failed load deletes the new set and keeps the old.
//
// Objects stay writable after the shared tree is built, so "file" may be
// applied again while views hold the current set: a replaced set is kept in
// retired until the object dies instead of being deleted at once.
#include "Core/CAttrValue.h"
#include "Core/CInlineArray.h"
#include "Core/CObject.h"

namespace drl {

template <class Set>
CErrorList* loadDataSetFile(CObject* object, CAttrValue& value, Set*& current, COwningArray<Set, 1>& retired)
{
    if (object->isReadOnly)
        return nullptr;
    const CDualString name(value.toString());
    if (name.isEmpty())
        return nullptr;
    Set* loaded = new Set();
    if (CErrorList* error = loaded->load(name)) {
        delete loaded;
        return error;
    }
    if (current != nullptr)
        retired.append(current);
    current = loaded;
    return nullptr;
}

} // namespace drl
