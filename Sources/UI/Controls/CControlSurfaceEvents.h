#pragma once
// The control surface's layer of attribute, event and pointer handlers (on
// the model of CControlSurfaceBase); the outermost class CControlSurface
// (CControlSurfaceVisual.h) declares them.
#include "UI/Controls/CControlSurfaceBase.h"

namespace drl {

class CControlSurfaceEvents : public CControlSurfaceBase {};

} // namespace drl
