#pragma once
// The invisible view ("ui:ui-param-controller") through which knobs and
// read-outs change one UI parameter ("ui-param"): drags, wheel steps,
// element resets and the named events "scale", "start-scale",
// "advance-scale" and "finish-scale". It edits a range of elements at once,
// carries every change over to the active groups (the value list named by
// "active-audio-groups", items "<label>;<one-based group>") while its owner
// switches useActiveGroups on, snaps direct drag writes of discrete
// parameters to whole plain values, and wraps each gesture into one edit of
// the UI parameter (one undo step). With "update-fps" of 1 or more a timer
// child ("update-timer", made from "timer-tag") writes gathered drag values
// at its rate.
//
// Controllers that move together in one gesture (linked knobs) make one
// undo step: a follower whose owner names the gesture's leader (editLeader)
// writes under the undo data of the leader's open edit instead of opening
// an edit of its own; a wheel notch holds the leader's edit open while the
// followers step; a reset takes the undo data its owner opened for it.
//
// Drags run on the vertical axis of the parent view's drag state; the drag
// distance is its total within the limits, positive downwards. Modes: 0
// scales about the centre, 1 offsets from the start values, 2 takes absolute
// values from setValue. The pointer is hidden and wrapped in modes 0 and 1,
// and put back at the end unless a peer's drag leads.
//
// The UI parameters are looked up lazily and kept; without "ui-param" every
// operation does nothing. A running drag is ended (its edit closed) when a
// new one starts and when the controller is released. User-interface thread
// only; no lock.
#include <cstdint>

#include "UI/CDragInfo.h"
#include "UI/CTarget.h"
#include "UI/CView.h"

namespace drl {

class CControlSurfaceBase;
class CGlobalSettings;
class CUIParam;

class CUIParamController : public CView {
public:
    static constexpr int modeScale = 0;
    static constexpr int modeOffset = 1;
    static constexpr int modeAbsolute = 2;

    CUIParamController();
    ~CUIParamController() override;

    CErrorList* init() override;
    // Ends a running drag while the UI parameter is still in the tree.
    void release() override;

    virtual CErrorList* attrUpdateFps(CAttrValue& value);
    virtual CErrorList* onAdvanceScale(CAttrMap& params);
    virtual CErrorList* onFinishScale();
    virtual CErrorList* onScale(CAttrMap& params);
    virtual CErrorList* onStartScale(CAttrMap& params);
    virtual CErrorList* onUpdateTimer();

    DRL_ATTR_HANDLER(CUIParamController, attrUpdateFps)
    DRL_EVENT_HANDLER(CUIParamController, onAdvanceScale)
    DRL_EVENT_HANDLER_NO_PARAMS(CUIParamController, onFinishScale)
    DRL_EVENT_HANDLER(CUIParamController, onScale)
    DRL_EVENT_HANDLER(CUIParamController, onStartScale)
    DRL_EVENT_HANDLER_NO_PARAMS(CUIParamController, onUpdateTimer)
    static void registerMembers(CClassDescriptor* descriptor);

    // --- What owners call -----------------------------------------------------------------
    // One wheel step (delta +1 or -1) on count elements from first.
    void applyWheel(double delta, int first, int count, bool isFine);
    // Resets count elements from first to their defaults; -1 in either means
    // all. Under undoId when given (a step opened with openReset), else each
    // element's reset is an undo step of its own.
    void resetElements(int first, int count, std::int32_t undoId = -1);
    // Undo data named after a reset of the UI parameter, which every reset
    // of one gesture (linked knobs' included) joins; -1 without a client.
    // closeReset submits it.
    std::int32_t openReset();
    void closeReset(std::int32_t undoId);
    // Opens (hold) or closes the UI parameter's edit around several steps, so
    // that a wheel notch of linked knobs is one undo step.
    void holdEdit(bool hold, std::int32_t mergeKey);
    // Starts a drag on count elements from first (-1: all); peer may be null.
    void beginDrag(int mode, int first, int count, CUIParamController* newPeer);
    // One drag step in modes 0 and 1 after the pointer moved.
    void drag(bool isFine, bool invert, bool limitAtRange);
    // Mode 2: every dragged element takes the value (clamped to 0 .. 1).
    void setValue(double normValue);
    // Writes what is pending, closes the edit and stops the drag state.
    void endDrag();

    // --- Rules shared with the owners' tests ----------------------------------------------------
    // Elements edited when all are asked for: from "ui-param-count" or the parameter.
    std::int32_t elementCount();
    // Centre of scale drags: 0.5, or the middle of the current values.
    double centre();
    // Rebuilds activeGroups from the value list (empty unless useActiveGroups).
    void getActiveGroups();

    double dragScale = 0.0;
    double scaleAxis = 0.0;
    std::int32_t dragMode = 0;
    // "control-surface": scale drags move only its selected points (all without one).
    CControlSurfaceBase* controlSurface = nullptr;
    CTreeMap<std::int32_t, double> pendingValues;
    CDragInfo dragInfo;
    CInlineArray<double, 4> startValues;
    std::int32_t firstElement = 0;
    CTarget<CGlobalSettings*> globalSettings;
    bool isAxisZero = false;
    bool isEditOpen = false;
    bool isDragging = false;
    bool isCursorWrapped = false;
    bool useActiveGroups = false;
    bool isSecondComponent = false;
    bool useFirstElementReset = false;
    CUIParamController* peer = nullptr;
    // The leader of the gesture this controller follows, set by the owner
    // for the gesture (endDrag clears it), and whether the open edit joined
    // the leader's undo data.
    CUIParamController* editLeader = nullptr;
    bool isEditJoined = false;
    CInlineArray<std::int32_t, 8> activeGroups;
    double sensitivity = 1.0;
    CUIParam* uiParam = nullptr;
    CUIParam* uiParamCount = nullptr;
    CObject* updateTimer = nullptr;

private:
    void findUIParams();
    CUIParam* findParam(const char* attrName, std::uint64_t& serial);
    // Whether the UI parameter found earlier is still the object its path names.
    bool isUIParamAlive();
    bool isPointSelected(std::int32_t element);
    bool isDiscrete();
    void ensureEditOpen();
    // Opens the edit of a step or drag, or joins the leader's open undo data;
    // closeEdit ends it or leaves the leader's.
    void openEdit(bool merge, std::int32_t mergeKey);
    void closeEdit();
    // The undo data of the leader's open edit on another bridge, or -1.
    std::int32_t leaderUndoId() const;
    void writeElement(std::int32_t element, double value);
    // Component c of the element in the current group.
    double normValueOf(std::int32_t element);
    // The factors of the global settings, or of their document defaults when they are missing.
    double dragFactor();
    double wheelFactor();
    double fineFactor();
    int component() const { return isSecondComponent ? 1 : 0; }
    static double clampNorm(double v);
    // An event parameter as a whole number in the attribute syntax; -1 when
    // it is absent or no integer.
    static std::int32_t intParam(CAttrMap& params, const char* name);

    std::uint64_t uiParamSerial = 0;
    std::uint64_t uiParamCountSerial = 0;
};

} // namespace drl
