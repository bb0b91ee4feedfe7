#pragma once
// The file handling that the graphics resource objects share. The attribute
// "file" names a data set resource; a read-only object or an empty text
// changes nothing; otherwise the name is kept and the set is decoded when it
// is first asked for (the first editor that draws from it), so that a host's
// scan and a session without an editor never decode graphics. A decode that
// fails deletes the new set, keeps the old one and is not tried again; its
// error goes to whoever asked first.
//
// Objects stay writable after the shared tree is built, so "file" may be
// applied again while views hold the current set: a replaced set is kept in
// retired until the object dies instead of being deleted at once.
//
// The shared tree serves every plug-in instance of the process, whose
// editors may open on different threads: decoding, and recording a name,
// happen under one lock (see dataSetDecodeLock).
#include "Core/CAttrValue.h"
#include "Core/CInlineArray.h"
#include "Core/CObject.h"
#include "Platform/CCriticalSection.h"

namespace drl {

// The lock under which pending graphics files are recorded and decoded.
CCriticalSection& dataSetDecodeLock();

// Decodes the pending file, if any, into a new set that replaces current;
// pending is empty afterwards. Call under dataSetDecodeLock.
template <class Set>
CErrorList* decodePendingDataSet(Set*& current, COwningArray<Set, 1>& retired, CDualString& pending)
{
    if (pending.isEmpty())
        return nullptr;
    const CDualString name(pending);
    pending = CDualString();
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

// The "file" handler: records the name for a decode on first use. A name
// still pending from an earlier "file" is decoded first, so that a later
// file that fails keeps the set the earlier one gives; its error comes back.
template <class Set>
CErrorList* recordDataSetFile(CObject* object, CAttrValue& value, Set*& current, COwningArray<Set, 1>& retired,
                              CDualString& pending)
{
    if (object->isReadOnly)
        return nullptr;
    const CDualString name(value.toString());
    if (name.isEmpty())
        return nullptr;
    CCriticalSectionLock hold(dataSetDecodeLock());
    CErrorList* error = decodePendingDataSet(current, retired, pending);
    pending = name;
    return error;
}

// The set, decoded first when a file is pending; out is the current set
// (the old one, or null, after a failed decode).
template <class Set>
CErrorList* currentDataSet(Set*& current, COwningArray<Set, 1>& retired, CDualString& pending, Set*& out)
{
    CCriticalSectionLock hold(dataSetDecodeLock());
    CErrorList* error = decodePendingDataSet(current, retired, pending);
    out = current;
    return error;
}

} // namespace drl
