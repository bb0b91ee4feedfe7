#pragma once
// The container process made from a container definition: one record per
// child definition, the runtime bypass states, a plan of which children
// take part and how they connect, and the run order of the children's
// processes. A child has a process only while it takes part in the plan;
// the plan is rebuilt in the step in which a bypass state's parameter
// changes, before the children run. Audio thread only.
#include <cstdint>

#include "Audio/CAudioProcessBase.h"

namespace drl {

class CAudioProcessBypassState;
class CAudioProcessBypassStateDef;
class CAudioProcessDef;
class CAudioProcessLinkDef;
struct CAudioProcessChild;

// One planned input of a child (or of the container's output).
struct CAudioProcessChildInput {
    CAudioProcessChild* source = nullptr; // null = the container's input
    std::int32_t sourceNumber = 0;
    std::int32_t destPort = 0;
    std::int32_t count = 0;
    std::int32_t previousCount = 0;
};

using CAudioProcessChildInputs = CInlineArray<CAudioProcessChildInput, 2>;

struct CAudioProcessChild : CCheckedObject {
    CAudioProcessChild() = default;
    CAudioProcessChild(const CAudioProcessChild&) = delete;
    CAudioProcessChild& operator=(const CAudioProcessChild&) = delete;
    ~CAudioProcessChild();

    CDualString fullName;
    CDualString shortName;
    std::uint8_t isNode = 0;
    CAudioProcessDefBase* def = nullptr;
    CAudioProcessBase* process = nullptr;
    CAudioProcessChildInputs inputs;
    std::int32_t scratch = 0;
};

class CAudioProcess : public CAudioProcessBase {
public:
    CAudioProcess();
    ~CAudioProcess() override;
    CErrorList* init() override;
    void reset() override;
    void update() override;
    void process() override;
    void disconnectAll() override;

    CErrorList* addBypassState(CAudioProcessBypassStateDef* stateDef);
    void rebuildSequence();
    void planSequence();

    CAudioProcessChildInputs outputInputs;
    CTreeMap<CDualString, CAudioProcessChild*> childMap;
    CInlineArray<CAudioProcessChild*, 4> childList;
    CInlineArray<CAudioProcessBypassState*, 4> bypassStates;
    CTreeMap<std::int32_t, CAudioProcessBypassState*> bypassById;
    std::uint8_t rebuild = 0;
    CTreeMap<CAudioProcessChild*, std::int32_t> active;
    CInlineArray<CAudioProcessBase*, 4> sequence;

private:
    CErrorList* addProcess(CAudioProcessDefBase* childDef);
    // Sizes the plan's lists for every child and link of the definition (at init).
    void reservePlanLists();
    CAudioProcessDef* containerDef() const;
    CAudioProcessChildInputs& inputsOf(CAudioProcessChild* child) { return child != nullptr ? child->inputs : outputInputs; }
    void addPlannedInput(CAudioProcessChild* source, std::int32_t sourceNumber, CAudioProcessChild* child,
                         std::int32_t port);
    void addNodeInputs(CAudioProcessChild* node, CAudioProcessChild* child, std::int32_t port, int depth);
    CAudioProcessChild* findPlannableChild(const CDualString& shortName) const;
    bool isStateActive(std::int32_t id) const;
    bool isChildBypassed(const CAudioProcessDefBase* childDef) const;
    bool isLinkBypassed(const CAudioProcessLinkDef* link) const;
    bool reachesContainerInput(CAudioProcessChild* child) const;
    void planAutoChain();
    void planLink(const CAudioProcessLinkDef* link, int pass);
    // Dissolves a node source into the destination's inputs.
    void addThroughNode(CAudioProcessChild* node, CAudioProcessChild* dest, std::int32_t port, bool fromInput);
    void realizeInputs(CAudioProcessChild* child, CAudioProcessChildInputs& list);
    void takeDown(CAudioProcessChild* child, const CAudioProcessChildInput& input);
    void bringUp(CAudioProcessChild* child, const CAudioProcessChildInput& input);
    void activate(CAudioProcessChild* child);
    void deactivate(CAudioProcessChild* child);
    void orderSequence();
};

} // namespace drl
