// Parameters set on one thread while the audio thread takes the queued
// changes: what the audio side sees ends at the last value written, change
// records shared between threads are released exactly once, and string
// reads see whole writes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Audio/ParamTestSupport.h"
#include "Support/TestThreads.h"

namespace drl {
namespace {

using namespace test;

using ParamThreads = CollectorTest;

// The number of writes per parameter. Values run from 1 to this count, so it is also the final
// value each side must end at.
constexpr int writes = 2000;

TEST_F(ParamThreads, AudioThreadFollowsTheSettersToTheLastValue)
{
    CAudioParam* params[2] = {defined("audio.p", "0"), defined("audio.q", "0")};
    CAudioParamChangeList heard[2];
    CAudioParamStorage storages[2];
    // Per-parameter flags handed to the collector along with each list and storage.
    std::uint8_t dirty[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
        collector->listenParam(params[i], &heard[i], &storages[i], &dirty[i], 0, -1);
    double lastHeard[2] = {0, 0};
    bool ordered = true;
    std::atomic<bool> done{false};

    runWithDeadline(std::chrono::seconds(60), [&] {
        std::thread audio([&] {
            double time = 0.0;
            // Each pass delivers with a later time, then drains both lists.
            while (!done.load()) {
                collector->deliverChanges(time);
                time += 0.01;
                for (int i = 0; i < 2; ++i) {
                    for (const CAudioParamChangeList::CNode* node = heard[i].head; node != nullptr; node = node->next) {
                        const double value = node->change->block.values[0];
                        // The setters write 1, 2, … in increasing order. Any value below the last
                        // one seen means changes arrived out of order.
                        ordered = ordered && value >= lastHeard[i];
                        lastHeard[i] = value;
                    }
                    // Clearing after each pass ensures every change is counted once.
                    heard[i].clear();
                }
            }
        });
        for (int n = 1; n <= writes; ++n) {
            // Every 100th write flips isActive under env->lock, so the run mixes both collector
            // modes.
            if (n % 100 == 0) {
                CCriticalSectionLock held(env->lock);
                env->isActive = !env->isActive;
            }
            set(params[0], 0, 0, {static_cast<double>(n)}, true);
            // The second parameter's changes go through a private list that
            // this thread destroys while the audio thread may release them.
            auto* list = new CAudioParamChangeList();
            CAudioParamSetContext context;
            context.changeList = list;
            set(params[1], 0, 0, {static_cast<double>(n)}, true, context);
            collector->queueChanges(list);
            delete list;
        }
        done = true;
        audio.join();
    });

    // After the join, one last delivery picks up what the audio thread had not taken. lastHeard
    // then ends at the latest value.
    collector->deliverChanges(100.0);
    for (int i = 0; i < 2; ++i) {
        for (const CAudioParamChangeList::CNode* node = heard[i].head; node != nullptr; node = node->next)
            lastHeard[i] = node->change->block.values[0];
        heard[i].clear();
    }
    collector->deliverChanges(101.0);
    EXPECT_TRUE(ordered);
    for (int i = 0; i < 2; ++i) {
        // Both parameters, including the one whose lists were deleted early, must end at the last
        // write, 2000.
        EXPECT_EQ(lastHeard[i], writes) << i;
        // The delivered row keeps only the final value, not a history.
        EXPECT_EQ(row(params[i]->delivered, 0), std::vector<double>{writes}) << i;
    }
}

TEST_F(ParamThreads, StringReadsSeeWholeWrites)
{
    CAudioParamInfo info;
    stringInfo(info, "audio.name", "first");
    CAudioParam* name = collector->acquireParam("plugin.name");
    name->setInfo(info, nullptr, {});
    std::atomic<bool> done{false};
    bool whole = true;
    runWithDeadline(std::chrono::seconds(60), [&] {
        std::thread reader([&] {
            while (!done.load()) {
                const std::string text = str(name->getString(0, 0));
                // A torn read would match neither text, because the two differ in length and
                // content.
                whole = whole && (text == "first" || text == "a longer second name that lives on the heap");
            }
        });
        // Even n writes the long name and odd n the short one. The reader always sees a change in
        // progress.
        for (int n = 0; n < writes; ++n)
            name->setString(0, 0, n % 2 == 0 ? "a longer second name that lives on the heap" : "first", nullptr, nullptr,
                            nullptr);
        done = true;
        reader.join();
    });
    EXPECT_TRUE(whole);
    // Drops the changes the 2000 writes queued.
    dropPending();
}

} // namespace
} // namespace drl
