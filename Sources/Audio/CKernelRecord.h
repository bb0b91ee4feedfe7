#pragma once
// A task record kept by one caller for the kernels it runs in its own steps.
// While the engine has no workers a kernel runs at once on this record: the
// buffer pointers come from the handles, one per position (unrolled, since
// the count is known where the call is written), and no reference count moves,
// because the caller holds a reference of every handle for the call. With
// workers, or a handle count that is not the kernel's, the engine builds and
// issues a task as runKernel does.
#include <cstdint>

#include "Audio/CDCDAWContext.h"

namespace drl {

class CKernelRecord {
public:
    template <class... Handles>
    void run(CDCDAWContext* engine, const CDCDAWTaskDesc& desc, std::int32_t frames, double constant,
             Handles... handles)
    {
        constexpr int count = static_cast<int>(sizeof...(Handles));
        static_assert(count >= 1 && count <= dcdawMaxTaskBuffers);
        if (engine->workerCount != 0 || desc.bufferCount != count) {
            const std::int32_t list[] = {static_cast<std::int32_t>(handles)...};
            runOnEngine(engine, desc, frames, constant, list, count);
            return;
        }
        task.desc = &desc;
        task.frames = frames;
        task.constant = constant;
        int k = 0;
        ((task.ptr[k++] = engine->bufferData(static_cast<std::int32_t>(handles))), ...);
        desc.kernel(&task);
    }

private:
    // The engine's runKernel, out of line so that the direct path above stays small enough to inline.
    static void runOnEngine(CDCDAWContext* engine, const CDCDAWTaskDesc& desc, std::int32_t frames, double constant,
                            const std::int32_t* handles, int count);

    CDCDAWTask task;
};

} // namespace drl
