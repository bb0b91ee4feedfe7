#pragma once
// The plug-in control (registry tag "ui:plugin-control", found at
// "ui.plugin-control"): the editor's handle on the plug-in's A/B states.
// "on-ab" asks for the exchange of the two states. This level holds only the
// event the A/B switch relies on; the requests to the audio side build on it.
// User-interface thread only.
#include "Core/CObject.h"

namespace drl {

class CPluginControl : public CObject {
public:
    // "on-ab": the A/B exchange; nothing to send at this level.
    virtual CErrorList* onAb();

    DRL_EVENT_HANDLER_NO_PARAMS(CPluginControl, onAb)
    static void registerMembers(CClassDescriptor* descriptor);
};

} // namespace drl
