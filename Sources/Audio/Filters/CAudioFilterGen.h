#pragma once
// Filter generators: objects of the shared document that turn named values
// (a corner frequency) into first-order sections for the DSP engine. They
// are built once and only read afterwards, so the audio threads of several
// plug-in instances use them without locks; the per-engine kernel records
// live in the engine's filter workspace.
#include <cstdint>

#include "Audio/CDCDAWContext.h"
#include "Core/CInlineArray.h"
#include "Core/CObject.h"
#include "Core/CTreeMap.h"

namespace drl {

// The kernels of one filter kind on one engine.
struct CDCDAWFilterKernels {
    const CDCDAWTaskDesc* init = nullptr;
    const CDCDAWTaskDesc* update = nullptr;
    const CDCDAWTaskDesc* process = nullptr;
    std::int32_t stateSize = 0;
};

// One generated section H(z) = (b0 + b1 z^-1) / (1 + a1 z^-1); owned by the caller's stage list.
class CAudioFilterStage : public CCheckedObject {
public:
    // Null when no engine was given: the consumer then runs no filter.
    const CDCDAWFilterKernels* kernels = nullptr;
    CInlineArray<double, 4> b;
    CInlineArray<double, 4> a;
};

using CAudioFilterStageList = COwningArray<CAudioFilterStage, 4>;
using CAudioFilterValueIndex = CTreeMap<CDualString, std::int32_t>;

// The engine's filter workspace (key 0xffff): the kernel records by filter kind.
class CDCDAWFilterWorkspace : public CDCDAWContextWorkspace {
public:
    // The engine's workspace, made on first use and owned by the engine.
    static CDCDAWFilterWorkspace* acquire(CDCDAWContext* engine);
    // The record of a kind key (9 low-pass, 10 high-pass, 16 gain-normalised high-pass), made on first use.
    const CDCDAWFilterKernels* kernelsOf(std::int32_t kind);

    CTreeMap<std::int32_t, CDCDAWFilterKernels> kernelsByKind;
    CDCDAWContext* engine = nullptr;
};

class CAudioFilterGen : public CObject {
public:
    // Appends the sections for the values (valueIndexByName gives each
    // name's position in values) at the sample rate; reports no errors.
    virtual void generateTasks(CAudioFilterStageList& stages, double sampleRate, const double* values,
                               std::int32_t valueCount, const CAudioFilterValueIndex& valueIndexByName,
                               CDCDAWContext* engine) const = 0;
};

// Generates no section: the filter passes its input.
class CAudioFilterBypassGen : public CAudioFilterGen {
public:
    void generateTasks(CAudioFilterStageList&, double, const double*, std::int32_t, const CAudioFilterValueIndex&,
                       CDCDAWContext*) const override
    {
    }
};

} // namespace drl
