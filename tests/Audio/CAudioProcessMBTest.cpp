// The multiband container: the band count from the count and crossover
// parameters, chained bands with a high-pass definition, parallel bands
// without one, rebuilding when the count changes, ports joining later and
// the errors of its set-up.
#include <gtest/gtest.h>

#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessMB.h"
#include "Audio/GraphTestSupport.h"

namespace drl {
namespace {

using namespace test;

using Samples = std::vector<double>;
using Strings = std::vector<std::string>;

class Multiband : public DocumentGraphTest {
protected:
    CAudioProcessMB* wire(const char* defPath)
    {
        sink = make<CTestModule>(graphDef("sink"), "p.sink");
        auto* mb = make<CAudioProcessMB>(graphDef(defPath), "p.mb");
        input = source({{0, 0, 0}});
        input->connectTo(mb, 0, 0);
        mb->connectTo(sink, 0, 0);
        return mb;
    }

    // Sets count and crossovers, then runs an impulse; the first output sample.
    double impulse(CAudioProcessMB* mb, double count, const std::vector<double>& freqs)
    {
        // The count and the crossover list are set at the source's current time, so the block
        // written next is processed with them.
        setAt("p.mb.count", 0, {count}, input->time);
        setAt("p.mb.freq", 0, freqs, input->time);
        // One channel holding a unit impulse followed by a zero, so the first output sample is the
        // sum of the gains on every path through the bands.
        input->write({{1, 0}});
        mb->process();
        sink->process();
        // Port 0, channel 0 of what the sink received; clearing it afterwards means each call sees
        // only its own block.
        const Samples out = sink->received[0][0];
        sink->received.clear();
        // When the container produced nothing, the result is 0.0 rather than an out-of-range read.
        return out.empty() ? 0.0 : out[0];
    }

    CTestModule* sink = nullptr;
    CTestSource* input = nullptr;
};

TEST_F(Multiband, ChainsBandsThroughHighPasses)
{
    CAudioProcessMB* mb = wire("bands");
    ASSERT_NE(mb, nullptr) << "multiband wins over the stack flag";
    // Markers: low-pass 2, high-pass 3, band instance 5.
    const struct {
        double count;
        std::vector<double> freqs;
        int bands;
        double sum;
    } cases[] = {
        {3, {200, 2000}, 3, 2 * 5 + 3 * 2 * 5 + 3 * 3 * 5},
        {3, {2000, 200}, 2, 2 * 5 + 3 * 5},  // falling crossovers end the list
        {3, {200, 30000}, 2, 2 * 5 + 3 * 5}, // at or above half the rate
        {1, {200}, 1, 5},
        {3, {200, 2000}, 3, 2 * 5 + 3 * 2 * 5 + 3 * 3 * 5},
    };
    // Worked sum for count 3 and crossovers 200 and 2000: band 0 is low-pass times instance (2*5 =
    // 10), band 1 is high-pass, low-pass and instance (3*2*5 = 30), band 2 is two high-passes and
    // instance (3*3*5 = 45), so 85. A falling or too-high crossover ends the list, giving two
    // bands and 25. The last case repeats the first to show the container growing back to three
    // bands.
    for (const auto& c : cases) {
        EXPECT_EQ(impulse(mb, c.count, c.freqs), c.sum) << c.count << " " << c.freqs.size();
        // Each band's instance gets its band index as its element shift, which must hold again
        // after every rebuild.
        ASSERT_EQ(mb->bands.count(), c.bands);
        for (int k = 0; k < c.bands; ++k)
            EXPECT_EQ(mb->bands[k]->instance->elementShift, k);
    }
    const CAudioProcessMB::CBand* b0 = mb->bands[0];
    const CAudioProcessMB::CBand* b1 = mb->bands[1];
    // The run list orders each band's low-pass, then its high-pass, then its instance. The last
    // band has neither filter because it takes the previous band's high-pass output.
    const std::vector<CAudioProcessBase*> order(mb->runList.begin(), mb->runList.end());
    EXPECT_EQ(order, (std::vector<CAudioProcessBase*>{b0->lowPass[0], b0->highPass[0], b0->instance, b1->lowPass[0],
                                                      b1->highPass[0], b1->instance, mb->bands[2]->instance}));
    dropPending();
}

TEST_F(Multiband, RunsParallelBandsWithoutAHighPass)
{
    CAudioProcessMB* mb = wire("parallelBands");
    // With one band there is no filter at all, so the impulse only meets the instance marker 5.
    EXPECT_EQ(impulse(mb, 1, {200}), 5);
    EXPECT_TRUE(mb->bands[0]->lowPass.isEmpty()) << "a single band takes the input directly";
    // Two parallel bands each put a low-pass of 2 before an instance of 5, giving 2*5 + 2*5 = 20.
    EXPECT_EQ(impulse(mb, 2, {200}), 2 * 5 + 2 * 5) << "each band behind its own low-pass; no pre stage";
    EXPECT_NE(mb->bands[0]->lowPass[0], nullptr);
    // Going back to one band removes the low-pass again and the result returns to 5.
    EXPECT_EQ(impulse(mb, 1, {200}), 5);
    dropPending();
}

TEST_F(Multiband, GivesEveryBandAChainForAPortThatJoins)
{
    CAudioProcessMB* mb = wire("bands");
    // The first impulse builds the bands while only port 0 is connected.
    impulse(mb, 2, {200});
    CTestSource* second = source({{0, 0, 0}});
    // A second source joins on input port 1 after the bands already exist.
    second->connectTo(mb, 1, 0);
    second->write({{1, 0}});
    // The next impulse must extend every band's port map and filter arrays to the new port.
    impulse(mb, 2, {200});
    for (const CAudioProcessMB::CBand* band : mb->bands)
        EXPECT_EQ(band->portMap.count(), 2);
    EXPECT_NE(mb->bands[0]->lowPass[1], nullptr);
    EXPECT_NE(mb->bands[0]->highPass[1], nullptr);
    dropPending();
}

TEST_F(Multiband, ReportsWhatItsDefinitionLacks)
{
    const struct {
        AttrTexts attrs;
        const char* error;
    } cases[] = {
        {{{"is-multiband", "true"}, {"multiband-count-param", "c"}}, "No 'multiband-freq-param' attribute defined."},
        {{{"is-multiband", "true"}, {"multiband-freq-param", "f"}}, "No 'multiband-count-param' attribute defined."},
        {{{"is-multiband", "true"}, {"multiband-freq-param", "f"}, {"multiband-count-param", "c"}},
         "Object name attribute 'multiband-lp' cannot be empty."},
    };
    // Each definition lacks one attribute; only the first error line of the set-up is checked.
    for (const auto& c : cases) {
        auto* def = buildFromDocument<CAudioProcessDef>(defs, "audio:process-def", "mb", c.attrs);
        CErrorList* errors = nullptr;
        make(def, "p.bad", &errors);
        const Strings lines = entries(errors);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.error);
    }
}

} // namespace
} // namespace drl
