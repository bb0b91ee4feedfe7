#pragma once
// Stand-in for the value list of the user-interface parameters until that
// class joins the user interface: the ruler reads a list's item texts
// through it (its titles and the routed channel names of its hint). No
// registry row makes one, so in the product such targets never resolve.
// To be replaced by the value-list class itself, whose item texts it names.
#include "Core/CDualStringList.h"
#include "Core/CObject.h"

namespace drl {

class CValueListSeam : public CObject {
public:
    int itemCount() const { return itemTexts.count(); }
    const CDualString& itemText(int index) const { return *itemTexts[index]; }

    CDualStringList itemTexts;
};

} // namespace drl
