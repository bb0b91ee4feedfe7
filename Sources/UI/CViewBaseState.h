#pragma once
// The state level of every view, above its placement: the view's named
// states, its own look and the looks shown and faded in, the view's own
// values of the attributes its states change, the timed changes of opacity
// and size, and the commands bound to its events. The state machinery that
// switches and merges them builds on these members; until then the three
// events of this level succeed without changing anything.
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/CInlineArray.h"
#include "Core/CTreeMap.h"
#include "UI/CViewBasePlacement.h"

namespace drl {

class CViewCommand;
class CViewState;

class CViewBaseState : public CViewBasePlacement {
public:
    // A look: the combined state name, its colour state and image-set range.
    struct CVisualState {
        CDualString name;
        CDualString colorState;
        CDualString imageSetRange;
    };

    // One timed change of "opacity", "width" or "height".
    struct CAttrMorph {
        CDualString attrName;
        double current = 0.0;
        bool isFinished = true;
        bool isRelative = false;
        bool isTargetRelative = false;
        double from = 0.0;
        double to = 0.0;
        double startTime = 0.0;
        double endTime = 0.0;
    };

    CViewBaseState();
    ~CViewBaseState() override;

    // The placement's init, then the own look from "color-state" and
    // "image-set-range", copied into the shown, target and latest looks.
    CErrorList* init() override;
    CErrorList* initChilds() override;

    // Handlers of "set-state", "timer" and "unset-state".
    virtual CErrorList* onSetState(CAttrMap& params);
    virtual CErrorList* onTimer();
    virtual CErrorList* onUnsetState(CAttrMap& params);

    DRL_EVENT_HANDLER(CViewBaseState, onSetState)
    DRL_EVENT_HANDLER_NO_PARAMS(CViewBaseState, onTimer)
    DRL_EVENT_HANDLER(CViewBaseState, onUnsetState)

    // The placement's names, then "set-state", "timer" and "unset-state".
    static void registerMembers(CClassDescriptor* descriptor);

    CTreeMap<CDualString, CInlineArray<CViewCommand*, 4>> commands;
    CTreeMap<CDualString, bool> activeStates;
    CVisualState baseVisual;
    CAttrMap baseValues;
    bool isStateMorphing = false;
    bool isAttrMorphing = false;
    CVisualState shownVisual;
    double morphProgress = 0.0;
    CVisualState targetVisual;
    CVisualState latestVisual;
    double morphDuration = 0.0;
    double morphStart = 0.0;
    double morphEnd = 0.0;
    CAttrMorph opacityMorph;
    CAttrMorph widthMorph;
    CAttrMorph heightMorph;
    CTreeMap<CDualString, CViewState*> viewStates;
};

} // namespace drl
