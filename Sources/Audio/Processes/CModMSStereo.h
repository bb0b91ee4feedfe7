#pragma once
// The mid/side module: port 0 carries the mid signal, port 1 the side
// signal of the same channel; the outputs are channel 0 = mid + side and
// channel 1 = mid - side. Without a side input the mid passes on one output.
#include "Audio/Processes/CAudioModuleDef.h"
#include "Audio/Processes/CAudioProcessTerminal.h"

namespace drl {

class CModMSStereoModule : public CAudioModule {
public:
    void update() override;
    void process() override;

    CAudioModuleInput sideConnection;
};

using CModMSStereo = CAudioProcessTerminal<CModMSStereoModule>;

class CModMSStereoDef : public CAudioModuleDef<CModMSStereo> {};

} // namespace drl
