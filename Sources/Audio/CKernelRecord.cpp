/*
 * Forwards CKernelRecord's fallback path to the engine's runKernel, passing the handle list and
 * its count unchanged.
 */
#include "Audio/CKernelRecord.h"

namespace drl {

void CKernelRecord::runOnEngine(CDCDAWContext* engine, const CDCDAWTaskDesc& desc, std::int32_t frames,
                                double constant, const std::int32_t* handles, int count)
{
    engine->runKernel(desc, frames, constant, handles, count);
}

} // namespace drl
