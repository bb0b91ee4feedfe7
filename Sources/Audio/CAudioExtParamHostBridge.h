#pragma once
// The interface through which host parameters reach the host (the plug-in
// wrapper implements it). A host parameter never calls it under a parameter
// lock: it defers the report into the setter's lock scope, which calls
// automate after leaving the lock.

namespace drl {

class CAudioExtParamHostBridge {
public:
    virtual ~CAudioExtParamHostBridge() = default;
    // Reports the new normalised value of the host parameter at index.
    virtual void automate(int index, double normalized) = 0;
};

} // namespace drl
