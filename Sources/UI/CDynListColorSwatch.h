#pragma once
// The type that a value list's "group-color-swatch" object must have: a
// dynamic list whose list 0 gives one colour text per colour index. No class
// of the system implements it yet, so a document that asks for group colours
// gets the lookup's type error.
#include "Core/CDualStringList.h"

namespace drl {

class CDynListColorSwatch {
public:
    virtual ~CDynListColorSwatch() = default;
    // Clears out and fills it with the item texts of list listId.
    virtual void getItems(int listId, CDualStringList& out) = 0;
};

} // namespace drl
