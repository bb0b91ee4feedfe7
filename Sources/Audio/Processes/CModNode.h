#pragma once
// The node module: a junction that passes each input channel unchanged to
// every outgoing connection, adding one reference per consumer instead of
// copying samples.
#include "Audio/CAudioProcessBase.h"
#include "Audio/Processes/CAudioModuleDef.h"

namespace drl {

class CModNode : public CAudioProcessBase {
public:
    void update() override;
    void process() override;
};

class CModNodeDef : public CAudioModuleDef<CModNode> {};

} // namespace drl
