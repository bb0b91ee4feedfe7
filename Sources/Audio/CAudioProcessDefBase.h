#pragma once
// The base of every process definition of the shared document (containers
// and modules): reads the common attributes once, sorts its parameter
// allocations, parameters and remappings, defines the global parameters of
// a new process, and creates processes from itself. Read only after the
// document is loaded.
#include <cstdint>

#include "Core/CInlineArray.h"
#include "Core/CObject.h"
#include "Core/CTreeMap.h"

namespace drl {

class CAudioParamAllocDef;
class CAudioParamCollector;
class CAudioParamDef;
class CAudioParamRemapDef;
class CAudioProcessBase;
struct CAudioProcessContext;

// A parameter the definition declares, with its name relative to the process (".delay1").
struct CAudioProcessDefParam {
    CAudioParamDef* def = nullptr;
    CDualString name;
};

class CAudioProcessDefBase : public CObject {
public:
    ~CAudioProcessDefBase() override;
    CErrorList* init() override;
    CErrorList* initChilds() override;
    // A new, not yet initialised process of the definition's own kind.
    virtual CAudioProcessBase* createProcessObject() = 0;

    // Makes and initialises a process from this definition into out (see the
    // creators' arguments in the container, stack and multiband classes).
    CErrorList* createProcess(CAudioProcessBase** out, const CDualString& processName, CAudioProcessContext* context,
                              double time, std::int32_t groupIndex, std::int32_t elementShift, bool isStackElement,
                              bool bindGroup, bool isBandElement);
    // Defines the declared global parameters for the process of that full name.
    void defineParams(const CDualString& processName, CAudioParamCollector* collector, double time);
    // The name an object was given in its document: the last segment of its
    // full name without the "#n" the object model adds to a repeated name.
    static CDualString documentName(const CObject* object);
    // The full name that name, relative to the process named base, designates.
    static void resolveParamName(CDualString& out, const CDualString& name, const CDualString& base);

    std::uint8_t isStacked = 0;
    std::uint8_t isSmoothUpdate = 0;
    CDualString multibandFreqParam;
    CDualString multibandCountParam;
    CDualString stackParam;
    std::int32_t stackIndexShift = 0;
    std::uint8_t isMultiband = 0;
    std::uint8_t isChannelStack = 0;
    std::uint8_t isTerminalWhole = 0;
    std::uint8_t isPrototype = 0;
    std::uint8_t isOutOfOrder = 0;
    std::uint8_t isGroup0 = 0;
    std::uint8_t isElement0 = 0;
    std::int32_t bypassStateId = 0;
    std::uint8_t useAllParamGroups = 0;
    std::uint8_t useAllParamElements = 0;
    std::uint8_t useTimeShift = 0;
    std::uint8_t isWeightedInput = 0;

    CTreeMap<std::int32_t, CAudioParamAllocDef*> allocs;
    CInlineArray<CAudioParamRemapDef*, 4> remaps;
    CInlineArray<std::int32_t, 4> smoothUpdateIndexes;
    COwningArray<CAudioProcessDefParam, 4> params;

private:
    void addParamRecord(CAudioParamDef* paramDef, const CDualString& prefix);
    void registerRemaps(CAudioProcessBase* process, CAudioParamCollector* collector);
};

} // namespace drl
