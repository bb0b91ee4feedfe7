#pragma once
// Test tooling for the DSP engine: a fixture with one engine, task issuing
// by handles, and access to the samples behind a handle.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Audio/CDCDAWContext.h"
#include "Audio/Kernels/DCDAWKernels.h"
#include "Support/TestSupport.h"

namespace drl::test {

// Number of slots on the engine's free list.
// Free slots: with a slice block, with a block of a larger class, without a block.
inline int freeSlotCount(const CDCDAWContext& engine)
{
    int count = 0;
    const auto walk = [&](std::int32_t head) {
        for (std::int32_t i = head; i >= 0; i = engine.slots[i].refs)
            ++count;
    };
    walk(engine.freeHead);
    walk(engine.blankHead);
    for (int c = 0; c < engine.classCount; ++c)
        walk(engine.classHead[c]);
    return count;
}

class DspTest : public BlockCountTest {
protected:
    void SetUp() override
    {
        BlockCountTest::SetUp();
        engine = new CDCDAWContext;
    }
    void TearDown() override
    {
        delete engine;
        dcdawVectorise = true;
        dcdawWide = true;
        BlockCountTest::TearDown();
    }

    // Builds and issues one task with the handles at positions 0, 1, ...
    void run(const CDCDAWTaskDesc& desc, std::int32_t frames, double constant, std::initializer_list<std::int32_t> handles)
    {
        CDCDAWTask* task = engine->newTask();
        task->desc = &desc;
        task->frames = frames;
        task->constant = constant;
        int k = 0;
        for (std::int32_t handle : handles)
            engine->bindBuffer(task, k++, handle);
        ASSERT_EQ(k, desc.bufferCount) << desc.name;
        engine->issueTask(task);
    }

    // A buffer of n samples holding the values.
    std::int32_t buffer(const std::vector<double>& values)
    {
        const std::int32_t handle = engine->acquireBuffer(static_cast<std::int32_t>(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i)
            engine->bufferData(handle)[i] = values[i];
        return handle;
    }

    std::vector<double> samples(std::int32_t handle, int n) const
    {
        const double* data = engine->bufferData(handle);
        return std::vector<double>(data, data + n);
    }

    CDCDAWContext* engine = nullptr;
};

} // namespace drl::test
