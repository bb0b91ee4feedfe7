#pragma once
// The registry object (tag "audio:dcdaw-context") that owns one plug-in
// instance's DSP task engine. The "plugin" template instantiates it as
// "dcdaw-context"; the wrapper reads the engine from it and hands it to every
// process. The engine exists from init to detach.
#include "Audio/CDCDAWContext.h"
#include "Core/CObject.h"

namespace drl {

class CDCDAWContextObject : public CObject {
public:
    // Runs the base initialisation, then constructs the engine.
    CErrorList* init() override;
    // Detaches, then destroys the engine.
    void detach() override;

    // Null until init.
    CDCDAWContext* engine = nullptr;
};

} // namespace drl
