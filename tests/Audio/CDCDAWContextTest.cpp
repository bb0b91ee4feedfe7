#include "Audio/CDCDAWContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "Audio/CDCDAWContextObject.h"
#include "Audio/DspTestSupport.h"
#include "Core/ObjectTestSupport.h"

namespace drl::test {
namespace {

using EngineTest = DspTest;

TEST_F(EngineTest, SlotsComeFromTheFreeListMostRecentlyReleasedFirst)
{
    EXPECT_EQ(engine->acquireBuffer(16), 0);
    EXPECT_EQ(engine->acquireBuffer(16), 1);
    engine->releaseBuffer(0);
    EXPECT_EQ(engine->acquireBuffer(16), 0);

    engine->addBufferRef(1);
    engine->releaseBuffer(1);
    EXPECT_EQ(engine->slots[1].refs, 1) << "a second reference keeps the slot in use";
    engine->releaseBuffer(1);
    engine->releaseBuffer(0);
    EXPECT_EQ(engine->freeHead, 0);
    EXPECT_EQ(freeSlotCount(*engine), dcdawSlotCount);
}

TEST_F(EngineTest, HandleOffsetsAddressSamplesInsideTheSlot)
{
    for (int i = 0; i < 5; ++i)
        engine->acquireBuffer(1);
    const std::int32_t slot5 = engine->acquireBuffer(32);
    ASSERT_EQ(slot5, 5);
    const std::int32_t tenIn = slot5 + 10 * dcdawSampleStep;
    EXPECT_EQ(handleSlot(tenIn), 5);
    EXPECT_EQ(engine->bufferData(tenIn), engine->bufferData(slot5) + 10);
    EXPECT_EQ(advanceHandle(tenIn, -10), slot5);
    EXPECT_EQ(handleByteOffset(advanceHandle(slot5, -1)), -8) << "offsets are signed";
}

// A slot's block keeps its size class: requests up to a slice share the
// slice blocks, larger ones a class of their size, and a freed slot goes
// back to its own class's list (no block is outgrown and lost).
TEST_F(EngineTest, SlotsKeepTheirSizeClass)
{
    const std::int32_t slice = engine->acquireBuffer(1);
    EXPECT_EQ(engine->slots[slice].capacity, dcdawSliceFrames * 8);
    engine->releaseBuffer(slice);
    const std::int32_t large = engine->acquireBuffer(1024);
    EXPECT_NE(large, slice) << "a larger request does not grow a slice block";
    EXPECT_EQ(engine->slots[large].capacity, 8192);
    engine->releaseBuffer(large);
    EXPECT_EQ(engine->acquireBuffer(dcdawSliceFrames), slice);
    EXPECT_EQ(engine->acquireBuffer(1024), large);
    EXPECT_EQ(engine->slots[slice].capacity, dcdawSliceFrames * 8);
    EXPECT_EQ(engine->slots[large].capacity, 8192);
    engine->releaseBuffer(large);
    engine->releaseBuffer(slice);
    EXPECT_EQ(engine->usedSlotCount(), 2);
}

// The blocks that a room asks for are carved once: a second reserve of the
// same room adds nothing, a larger one adds only what is missing. Sealed
// and out of blocks, an acquisition returns -1 without a heap call, counted
// and logged only once the arena is unsealed.
TEST_F(EngineTest, ReservedRoomIsCarvedOnceAndASealedArenaNeverGrows)
{
    CDCDAWContext::Room room;
    room.add(dcdawSliceFrames, 3);
    room.add(1024, 2);
    engine->reserveBlocks(room);
    const std::int64_t held = engine->arenaBytes();
    EXPECT_EQ(engine->usedSlotCount(), 5);
    engine->reserveBlocks(room);
    EXPECT_EQ(engine->arenaBytes(), held) << "the same room again adds nothing";

    engine->sealArena(true);
    std::vector<std::int32_t> taken;
    for (int i = 0; i < 3; ++i)
        taken.push_back(engine->acquireBuffer(16));
    for (int i = 0; i < 2; ++i)
        taken.push_back(engine->acquireBuffer(1024));
    for (std::int32_t handle : taken)
        EXPECT_NE(handle, dcdawNoBuffer);
    EXPECT_EQ(engine->acquireBuffer(16), dcdawNoBuffer);
    EXPECT_EQ(engine->acquireBuffer(1024), dcdawNoBuffer);
    EXPECT_EQ(engine->acquireBuffer(2048), dcdawNoBuffer) << "a class that holds no block yet";
    EXPECT_EQ(engine->arenaBytes(), held) << "a sealed arena takes nothing from the heap";
    EXPECT_EQ(engine->acquireFailures, 3);
    EXPECT_FALSE(engine->acquireFailureLogged) << "no log while sealed";
    engine->sealArena(false);
    EXPECT_TRUE(engine->acquireFailureLogged);
    for (std::int32_t handle : taken)
        engine->releaseBuffer(handle);

    room.add(1024, 1);
    engine->reserveBlocks(room);
    EXPECT_EQ(engine->usedSlotCount(), 6) << "only the block missing is carved";
}

// Blocks start on cache lines and never overlap, and page-sized blocks
// taken one after another start at the same offset within the page (a loop
// reading one and writing another at the same index would otherwise make its
// loads wait behind stores to the same low address bits).
TEST_F(EngineTest, BlocksAreAlignedDisjointAndPageSizedOnesShareTheirPageOffset)
{
    const std::int32_t frameCounts[] = {1, 3, 64, 512, 512, 512, 600, 1024, 4096, 1};
    std::vector<std::int32_t> held;
    for (std::int32_t frames : frameCounts)
        held.push_back(engine->acquireBuffer(frames));
    for (std::size_t i = 0; i < held.size(); ++i) {
        const auto start = reinterpret_cast<std::uintptr_t>(engine->bufferData(held[i]));
#if !DRL_ALLOC_PASSTHROUGH
        EXPECT_EQ(start % 64, 0u) << "block " << i;
#endif
        EXPECT_GE(engine->slots[held[i]].capacity, frameCounts[i] * 8);
        for (std::size_t j = 0; j < i; ++j) {
            const auto other = reinterpret_cast<std::uintptr_t>(engine->bufferData(held[j]));
            const bool apart = start >= other + static_cast<std::uintptr_t>(engine->slots[held[j]].capacity) ||
                               other >= start + static_cast<std::uintptr_t>(engine->slots[held[i]].capacity);
            EXPECT_TRUE(apart) << "blocks " << j << " and " << i << " overlap";
        }
    }
#if !DRL_ALLOC_PASSTHROUGH // sanitizer builds give every block an allocation of its own
    std::set<std::uintptr_t> pageOffsets;
    for (int i = 3; i < 6; ++i)
        pageOffsets.insert(reinterpret_cast<std::uintptr_t>(engine->bufferData(held[i])) % 4096);
    EXPECT_EQ(pageOffsets.size(), 1u);
#endif
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        engine->releaseBuffer(*it);
}

TEST_F(EngineTest, InlineTaskRunsReleasesItsReferencesAndIsRecycled)
{
    const std::int32_t out = engine->acquireBuffer(4);
    const std::int32_t in = buffer({1, 2, 3, 4});
    run(DCDAW_copy, 4, 0.0, {out, in});
    EXPECT_EQ(samples(out, 4), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(engine->slots[out].refs, 1);
    EXPECT_EQ(engine->slots[in].refs, 1);

    CDCDAWTask* recycled = engine->taskFreeList;
    ASSERT_NE(recycled, nullptr);
    EXPECT_EQ(engine->newTask(), recycled) << "no allocation once a record exists";
    engine->taskFreeList = recycled;

    engine->runPending(); // no workers: nothing to do
    EXPECT_EQ(engine->active, 0);
    EXPECT_EQ(engine->slots[out].refs, 1);
    engine->releaseBuffer(out);
    engine->releaseBuffer(in);
}

// runKernel without workers runs on the engine's scratch record: same
// result as a task, no reference count touched, no task record taken; with a
// worker it goes through the task path.
TEST_F(EngineTest, DirectKernelRunMatchesTheTaskPathWithoutReferenceWork)
{
    const std::int32_t in = buffer({1, 2, 3, 4});
    const std::int32_t out = engine->acquireBuffer(4);
    const std::int32_t handles[] = {out, advanceHandle(in, 1)};
    engine->runKernel(DCDAW_copy, 3, 0.0, handles, 2);
    EXPECT_EQ(samples(out, 3), (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(engine->slots[out].refs, 1);
    EXPECT_EQ(engine->slots[in].refs, 1);
    EXPECT_EQ(engine->taskFreeList, nullptr) << "no task record was taken";

    engine->workerCount = 1;
    engine->runKernel(DCDAW_fillc, 4, 5.0, handles, 1);
    EXPECT_EQ(engine->active, 1) << "submitted as a task";
    EXPECT_EQ(engine->slots[out].refs, 2);
    engine->runPending();
    engine->workerCount = 0;
    EXPECT_EQ(samples(out, 4), (std::vector<double>{5, 5, 5, 5}));
    EXPECT_EQ(engine->slots[out].refs, 1);
    engine->releaseBuffer(out);
    engine->releaseBuffer(in);
}

// Mended fault: an exhausted pool fails the acquisition instead of indexing slot -1.
TEST_F(EngineTest, ExhaustedPoolFailsCleanlyAndRecovers)
{
    for (int i = 0; i < dcdawSlotCount; ++i)
        ASSERT_EQ(engine->acquireBuffer(1), i);
    EXPECT_FALSE(engine->acquireFailureLogged);
    EXPECT_EQ(engine->acquireBuffer(1), dcdawNoBuffer);
    EXPECT_EQ(engine->acquireBuffer(1), dcdawNoBuffer);
    EXPECT_TRUE(engine->acquireFailureLogged);
    EXPECT_EQ(engine->freeHead, -1);

    engine->releaseBuffer(17);
    EXPECT_EQ(engine->acquireBuffer(1), 17);
    EXPECT_EQ(engine->acquireBuffer(0x7fffffff), dcdawNoBuffer) << "a size beyond 32-bit byte counts";
}

// The worker path, driven by the issuing thread alone: tasks wait on the
// write versions of their buffers and run in issue order of their dependencies.
TEST_F(EngineTest, SubmittedTasksRunInDependencyOrderFromRunPending)
{
    const std::int32_t a = engine->acquireBuffer(2);
    const std::int32_t b = engine->acquireBuffer(2);
    engine->workerCount = 1; // no worker record exists: runPending does the work
    run(DCDAW_fillc, 2, 1.0, {a});
    run(DCDAW_copy, 2, 0.0, {b, a});
    run(DCDAW_fillc, 2, 2.0, {a});
    EXPECT_EQ(engine->active, 1) << "the reader and the second writer wait";
    engine->runPending();
    EXPECT_EQ(engine->active, 0);
    EXPECT_EQ(samples(b, 2), (std::vector<double>{1, 1}));
    EXPECT_EQ(samples(a, 2), (std::vector<double>{2, 2}));
    EXPECT_EQ(engine->slots[a].refs, 1);
    EXPECT_EQ(engine->slots[b].refs, 1);
    EXPECT_EQ(engine->slots[a].waiterHead, nullptr);
    engine->workerCount = 0;
    engine->releaseBuffer(a);
    engine->releaseBuffer(b);
}

class CountingWorkspace : public CDCDAWContextWorkspace {
public:
    explicit CountingWorkspace(int& deleted) : deleted_(deleted) {}
    ~CountingWorkspace() override { ++deleted_; }

private:
    int& deleted_;
};

using EngineObjectTest = TreeTest<>;

TEST_F(EngineObjectTest, ObjectOwnsTheEngineAndItsWorkspaces)
{
    root = newRoot<CObject>();
    auto* object = dynamic_cast<CDCDAWContextObject*>(build(root, "audio:dcdaw-context", "dcdaw-context"));
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->engine, nullptr);
    EXPECT_EQ(object->engine->workerCount, 0);

    int deleted = 0;
    object->engine->setWorkspace(dcdawFilterWorkspaceKey, new CountingWorkspace(deleted));
    object->engine->setWorkspace(3, new CountingWorkspace(deleted));
    EXPECT_NE(object->engine->findWorkspace(3), nullptr);
    EXPECT_EQ(object->engine->findWorkspace(4), nullptr);
    object->engine->setWorkspace(3, new CountingWorkspace(deleted));
    EXPECT_EQ(deleted, 1) << "a replaced workspace is deleted";
    CObject::destroyTree(root);
    root = nullptr;
    EXPECT_EQ(deleted, 3);
}

} // namespace
} // namespace drl::test
