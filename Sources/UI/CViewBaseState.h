#pragma once
// The state level of every view, above its placement: the view's named
// states ("ui:view-state" children) and the set of active state names, the
// view's own values of the attributes its states change, and the merge that
// recomputes the view from both. "opacity", "width" and "height" move along
// an eased curve; the look (colour state and image-set range) cross-fades.
// Both advance on the "render" event of the view's window, which the view
// listens to (handler "timer") only while something runs. The level also
// holds the commands bound to the view's events ("ui:view-command") and the
// interpreter that runs them. User-interface thread only.
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/CInlineArray.h"
#include "Core/CTreeMap.h"
#include "UI/CViewBasePlacement.h"

namespace drl {

class CSharedAttribute;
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

    // --- States ------------------------------------------------------------

    // Records a state under its name (the last registered wins) and the
    // view's own values of the attributes it names.
    CErrorList* registerState(const CDualString& name, CViewState* state);
    void unregisterState(const CDualString& name);
    // The values a state sets, with its "duration" and "morph-duration".
    CErrorList* addViewState(CViewState* state, CAttrMap& out);
    // Switch states by blank-separated names, then re-apply; immediate
    // makes every duration of the change zero.
    CErrorList* setStates(const CDualString& names, bool immediate);
    CErrorList* unsetStates(const CDualString& names, bool immediate);
    CErrorList* toggleStates(const CDualString& names, bool immediate);
    // Recomputes the view from its own values and the active states.
    CErrorList* applyStates(bool immediate);

    // --- Morphing ------------------------------------------------------------

    CErrorList* startMorph(CAttrMorph& morph, const CDualString& name, const CDualString& text, double duration);
    CErrorList* stepAttrMorphs();
    CErrorList* stepAttrMorph(CAttrMorph& morph);
    CErrorList* scheduleStateChange(const CVisualState& target, double duration);

    // --- Commands ------------------------------------------------------------

    // Runs the commands bound to the event name in binding order; params may be null.
    CErrorList* runCommand(const CDualString& eventName, CAttrMap* params);
    // Runs the commands of a failure's event: their window shows the first
    // entry of errors (what failed, in the user's words) as "title-message";
    // errors are logged and deleted. Only the commands' own errors return.
    CErrorList* runFailureCommand(const CDualString& eventName, CErrorList* errors);
    void bindCommand(const CDualString& eventName, CViewCommand* command);
    void unbindCommand(const CDualString& eventName, CViewCommand* command);
    // A command's store of a setting (a "reset-shared-attr" step): stores
    // text through the shared attribute and returns the failure to the
    // command. A view shows the failure in its window instead (CView) and
    // returns null, so that the commands after the store still run.
    virtual CErrorList* storeCommandSetting(CSharedAttribute* shared, const CDualString& text);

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

private:
    CErrorList* runStepsOf(CViewCommand* command, const CDualString& eventName, CAttrMap* params);
    CErrorList* runEventStep(CViewCommand* command, const CDualString& eventName, CAttrMap* params);
    CErrorList* collectParams(CViewCommand* command, CAttrMap& out);
    CErrorList* runStateSteps(CViewCommand* command);
    CErrorList* runAttrSteps(CViewCommand* command);
    bool conditionsHold(CViewCommand* command);
    CErrorList* mergeState(CViewState* state, CAttrMap& merged, double& duration, double& morphDuration);
    void evaluateCrossFade();
    // Full name of the window object whose "render" drives the morphs.
    CDualString renderSender() const;
    void listenRender();
    void unlistenRender();
};

} // namespace drl
