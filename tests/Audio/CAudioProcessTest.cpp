// The container process and its planning: the effect definition with its
// links and bypass states, the automatic chain through nodes, cycles,
// children cut off from the input, failed children, child names and
// creation into an occupied slot.
#include <gtest/gtest.h>

#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessStack.h"
#include "Audio/GraphTestSupport.h"
#include "UI/LayoutTestSupport.h"

namespace drl {
namespace {

using namespace test;

using Samples = std::vector<double>;
using Strings = std::vector<std::string>;

class Container : public DocumentGraphTest {
protected:
    // source (channel 0) -> container made from def -> sink
    CAudioProcess* wire(const char* defPath, const char* processName)
    {
        sink = make<CTestModule>(graphDef("sink"), "p.sink");
        auto* container = make<CAudioProcess>(graphDef(defPath), processName);
        input = source({{0, 0, 0}});
        input->connectTo(container, 0, 0);
        container->connectTo(sink, 0, 0);
        return container;
    }

    // The top process runs before the sink so that the sink sees this block's output; the received
    // data is cleared for the next call.
    Samples run(CAudioProcessBase* top, const Samples& block)
    {
        input->write({block});
        top->process();
        sink->process();
        Samples out = sink->received[0][0];
        sink->received.clear();
        return out;
    }

    // Returns null both when no child of that name exists and when its record holds no process, as
    // for a bypassed child or a node.
    static CAudioProcessBase* childProcess(CAudioProcess* container, const char* childName)
    {
        CAudioProcessChild* const* child = container->childMap.findValue(childName);
        return child != nullptr ? (*child)->process : nullptr;
    }

    CTestModule* sink = nullptr;
    CTestSource* input = nullptr;
};

TEST_F(Container, RunsTheEffectPathOfEveryBypassCombination)
{
    sink = make<CTestModule>(graphDef("sink"), "p.sink");
    auto* stack = make<CAudioProcessStack>(graphDef("modMiravel"), "plugin.modMain.modMiravel");
    ASSERT_NE(stack, nullptr);
    input = source({{0, 0, 0}, {1, 0, 0}});
    input->connectTo(stack, 0, 0);
    stack->connectTo(sink, 0, 0);
    // Every bypass parameter must be defined, or setting it below would not steer the plan.
    for (const char* name : {"delay2enable", "lp-enable", "hp-enable"})
        ASSERT_TRUE(collector->acquireParam((std::string("plugin.modMain.modMiravel.") + name).c_str())->info.isDefined);
    // Markers: delay 1 path 2 * 3, delay 2 path 5 * 7, low-pass 11, high-pass 13; mid/side adds the dry input.
    for (int combination = 0; combination < 8; ++combination) {
        const bool d2 = (combination & 1) != 0;
        const bool withLp = (combination & 2) != 0;
        const bool withHp = (combination & 4) != 0;
        setAt("plugin.modMain.modMiravel.delay2enable", 0, {d2 ? 1.0 : 0.0}, input->time);
        setAt("plugin.modMain.modMiravel.lp-enable", 0, {withLp ? 1.0 : 0.0}, input->time);
        setAt("plugin.modMain.modMiravel.hp-enable", 0, {withHp ? 1.0 : 0.0}, input->time);
        // Both channels get an impulse; with no mid/side difference they must come out equal.
        input->write({{1, 0, 0}, {1, 0, 0}});
        stack->process();
        sink->process();
        // For combination 7: 1 + (6 + 35) * 11 * 13 = 1 + 5863 = 5864. For combination 0 it is 1 +
        // 6 = 7.
        const double expected = 1 + (6 + (d2 ? 35 : 0)) * (withLp ? 11 : 1) * (withHp ? 13 : 1);
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ(sink->received[0][channel], (Samples{expected, 0, 0})) << combination << " channel " << channel;
        sink->received.clear();

        // Group 0, stage 0, column 0 holds the effect instance; the cast fails if that instance is
        // not a container.
        auto* instance = dynamic_cast<CAudioProcess*>(stack->groups[0]->stages[0]->instances[0]->process);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(childProcess(instance, "modDelay2") != nullptr, d2) << "a bypassed child has no process";
        EXPECT_EQ(childProcess(instance, "modLP") != nullptr, withLp);
        EXPECT_EQ(childProcess(instance, "modHP") != nullptr, withHp);
        EXPECT_EQ(childProcess(instance, "modPreLPNode"), nullptr) << "nodes never get a process";
    }
    dropPending();
}

TEST_F(Container, ChainsChildrenThroughNodesAndLeavesOutOfOrderOnesOut)
{
    CAudioProcess* chain = wire("chain", "p.chain");
    EXPECT_EQ(chain->rebuild, 1);
    // Only Q and R run, in that order, and together they multiply the input by 6.
    EXPECT_EQ(run(chain, {1, 2, 3}), (Samples{6, 12, 18}));
    EXPECT_EQ(childProcess(chain, "P"), nullptr);
    EXPECT_EQ(childProcess(chain, "S"), nullptr);
    ASSERT_EQ(chain->sequence.count(), 2);
    EXPECT_EQ(chain->sequence[0], childProcess(chain, "Q"));
    EXPECT_EQ(chain->sequence[1], childProcess(chain, "R"));
    // A block of another length reuses the plan already built.
    EXPECT_EQ(run(chain, {4}), (Samples{24})) << "a plan that did not change keeps running";
}

TEST_F(Container, ReportsACycleAndCutsOffChildrenWithoutMainInput)
{
    LogCapture log;
    CAudioProcess* feedback = wire("feedback", "p.feedback");
    // The cycle leaves nothing to run, so the sink receives an empty block and the error is logged
    // once.
    EXPECT_TRUE(run(feedback, {1}).empty());
    EXPECT_EQ(log.lines(), (Strings{"process seq err"}));
    EXPECT_TRUE(feedback->sequence.isEmpty()) << "the cycle and what follows it do not run";
    EXPECT_EQ(childProcess(feedback, "D"), nullptr) << "a child fed only on port 1 takes no part";
}

TEST_F(Container, RunsWithoutAChildWhoseInitFailed)
{
    LogCapture log;
    CAudioProcess* failing = wire("failing", "p.failing");
    // Child b's init fails; the container logs it and builds its sequence from the children that
    // did start.
    run(failing, {1, 2});
    EXPECT_EQ(childProcess(failing, "b"), nullptr);
    EXPECT_NE(childProcess(failing, "a"), nullptr);
    EXPECT_EQ(failing->sequence.count(), 2) << "a and c still run";
    const Strings lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Test module init failed.");
}

TEST_F(Container, RefusesTwoChildrenOfOneName)
{
    CErrorList* errors = nullptr;
    // Making a container with two children named x fails, and the first error names the duplicate.
    make(graphDef("dupes"), "p.dupes", &errors);
    const Strings lines = entries(errors);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Duplicate audio process name 'x'.");
    // A prototype child is left without a child record, so only one record remains.
    auto* prototypes = make<CAudioProcess>(graphDef("prototypes"), "p.prototypes");
    EXPECT_EQ(prototypes->childList.count(), 1) << "a prototype gets no record";
}

TEST_F(Container, CreatingIntoAnOccupiedSlotDisconnectsTheOldProcess)
{
    sink = make<CTestModule>(graphDef("sink"), "p.sink");
    CDualString firstName("p.first");
    CDualString secondName("p.second");
    CAudioProcessBase* slot = nullptr;
    CTestModuleDef* gainDef = moduleDef("test:gain", "gain");
    // A null error list means the process was created; it lands in `slot`.
    ASSERT_EQ(gainDef->createProcess(&slot, firstName, &context, 0.0, 0, 0, false, false, false), nullptr);
    slot->connectTo(sink, 0, 0);
    // Creating again into the same slot replaces the first process, which must be disconnected
    // first.
    ASSERT_EQ(gainDef->createProcess(&slot, secondName, &context, 0.0, 0, 0, false, false, false), nullptr);
    EXPECT_EQ(slot->name, &secondName);
    ASSERT_EQ(sink->port(0)->connections.count(), 1);
    // The sink keeps a connection record from the first process, but it is marked not alive, so
    // the sink does not wait for it.
    EXPECT_EQ(sink->port(0)->connections[0]->alive, 0) << "the sink no longer waits for the deleted process";
    // This process came from createProcess directly, not from make, so the test deletes it itself.
    delete slot;
}

} // namespace
} // namespace drl
