#pragma once
// Two strings, first and second: the element of the parameter remapping lists.
#include "Core/CDualString.h"

namespace drl {

struct CDualStringPair {
    CDualString first;
    CDualString second;
};

} // namespace drl
