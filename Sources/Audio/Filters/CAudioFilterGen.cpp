/*
 * Hands out the engine's filter workspace and its kernel records by filter kind, each made on
 * first request.
 */
#include "Audio/Filters/CAudioFilterGen.h"

#include "Audio/Kernels/DCDAWKernels.h"

namespace drl {

CDCDAWFilterWorkspace* CDCDAWFilterWorkspace::acquire(CDCDAWContext* engine)
{
    // A workspace of another type under the key is not reused; a new one is stored under the key.
    if (auto* found = dynamic_cast<CDCDAWFilterWorkspace*>(engine->findWorkspace(dcdawFilterWorkspaceKey)))
        return found;
    auto* workspace = new CDCDAWFilterWorkspace;
    workspace->engine = engine;
    engine->setWorkspace(dcdawFilterWorkspaceKey, workspace);
    return workspace;
}

const CDCDAWFilterKernels* CDCDAWFilterWorkspace::kernelsOf(std::int32_t kind)
{
    if (const CDCDAWFilterKernels* found = kernelsByKind.findValue(kind))
        return found;
    CDCDAWFilterKernels& record = kernelsByKind[kind];
    record.init = &DCDAW_fltlphp1i;
    record.update = &DCDAW_fltlphp1u;
    // Every kind shares init and update; any kind other than 9 and 10 gets the gain-scaled
    // high-pass.
    record.process = kind == 9 ? &DCDAW_fltlp1 : (kind == 10 ? &DCDAW_flthp1 : &DCDAW_flthp1g);
    record.stateSize = static_cast<std::int32_t>(sizeof(CDCDAWFilterState));
    return &record;
}

} // namespace drl
