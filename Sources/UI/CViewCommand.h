#pragma once
// A command of its parent view (tag "ui:view-command"): bound at init to the
// view's event named by "on-event", it runs events on other objects, switches
// states, sets or toggles attributes or resets a shared attribute when the
// view runs that event's commands. Its attributes are read at every run.
#include "Core/CObject.h"

namespace drl {

class CView;

class CViewCommand : public CObject {
public:
    CErrorList* init() override;
    void detach() override;

    CView* view = nullptr;
};

} // namespace drl
