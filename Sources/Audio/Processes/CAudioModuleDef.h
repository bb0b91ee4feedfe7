#pragma once
// The definition class of a module kind: a process definition whose
// processes are of the kind's process class P (sample rate 44100 preset,
// nothing bound; createProcess sets the rest and calls init).
#include "Audio/CAudioProcessDefBase.h"

namespace drl {

template <class P>
class CAudioModuleDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcessObject() override { return new P; }
};

} // namespace drl
