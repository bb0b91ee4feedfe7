#pragma once
// The common base of the dynamic lists that live in the object tree: an
// object that is also a CDynList, the type by which other objects refer to a
// list by path. User-interface thread only.
#include "Core/CObject.h"
#include "UI/CDynList.h"

namespace drl {

class CDynListObject : public CObject, public CDynList {
public:
    // Empties the marks of every list, then sends "dynamic-list-updated" to
    // the list's listeners.
    CErrorList* notifyListUpdated();
};

} // namespace drl
