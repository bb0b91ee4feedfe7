#pragma once
// Deferred destruction, for a handler that must drop an object it may be
// running inside (a switch replacing the button whose press switched it).
#include "Core/CObject.h"

namespace drl {

// Takes obj out of its tree at once: it is released and detached, so another
// object can take its name and it no longer resolves by its old path. The
// nearest event-bridge object above it adopts it (under a plain holder child
// named "destroy-later") and destroys it from a posted event after the
// current one, or together with itself when that event never runs. Without
// an event bridge obj is destroyed at once.
void destroyTreeLater(CObject* obj);

} // namespace drl
