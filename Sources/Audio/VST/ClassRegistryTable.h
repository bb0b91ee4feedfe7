#pragma once
// The library's class table: every registry tag of the documents with the
// creator of its class and the class's member registration.
#include "Core/CClassDescriptor.h"

namespace drl {

// The 97 tags of the system, sorted, followed by the end row.
extern const CClassRegistryEntry classRegistryTable[];

} // namespace drl
