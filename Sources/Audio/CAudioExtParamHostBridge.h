#pragma once
// The bridge through which a host parameter follows its runtime parameter
// and reports changes to the host. Setters hold the parameter's lock while
// they notify, so the bridge does not call the host there: it defers the
// report into the setter's lock scope, which calls automate after leaving
// the lock.
#include "Core/CBridge.h"

namespace drl {

class CAudioExtParamHostBridge : public CBridge {
public:
    // Reports the host parameter's new normalised value to the host.
    virtual void automate(int index, double normalized) = 0;
};

} // namespace drl
