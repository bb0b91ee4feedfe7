#pragma once
// Generators selected by an integer index: the filter module's "index"
// parameter picks one of the items.
#include "Audio/Filters/CAudioFilterGen.h"

namespace drl {

class CAudioFilterGenArrayItem : public CObject {
public:
    // The parent must be a generator array; "fltgen" (required) names an
    // earlier generator; "index" is 0 when absent.
    CErrorList* init() override;

    CAudioFilterGen* generator = nullptr;
    std::int32_t index = 0;
};

class CAudioFilterGenArray : public CObject {
public:
    // Places every item with an index >= 0 at its index (a later one replaces an earlier one).
    CErrorList* initChilds() override;
    // The generator at index; null outside the array or where no item is.
    CAudioFilterGen* getGenerator(std::int32_t index) const;

    CInlineArray<CAudioFilterGenArrayItem*, 4> items;
};

} // namespace drl
