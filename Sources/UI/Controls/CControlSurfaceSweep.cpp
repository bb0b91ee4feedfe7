#include "UI/Controls/CControlSurfaceSweep.h"

namespace drl {

CErrorList* CControlSurfaceSweep::init(CControlSurfaceBase* surface)
{
    owner = surface;
    return nullptr;
}

} // namespace drl
