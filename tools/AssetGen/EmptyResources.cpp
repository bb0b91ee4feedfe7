// The generator embeds nothing: an empty table for the resource directory.
#include "Core/CResourceDirectory.h"

namespace drl {

extern const CEmbeddedResource embeddedResources[];
const CEmbeddedResource embeddedResources[] = {{nullptr, nullptr}};

} // namespace drl
