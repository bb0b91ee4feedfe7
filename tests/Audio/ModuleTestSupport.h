#pragma once
// Test tooling for the modules: the definitions of ModuleTest.xml, a
// source feeding a module (and a second source on its port 1 when asked)
// and a sink recording what the module put out, per channel id.
#include <cmath>
#include <map>
#include <vector>

#include "Audio/GraphTestSupport.h"
#include "Audio/Processes/CAudioProcessTerminal.h"

namespace drl::test {

using Samples = std::vector<double>;

class ModuleTest : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        if (!haveTestDocuments())
            FAIL() << "the test documents are missing from this build";
        CErrorList* errors = root->loadFromResource("ModuleTest.xml", false);
        ASSERT_EQ(errors, nullptr) << message(errors);
    }

    CAudioProcessDefBase* moduleDefAt(const char* path)
    {
        auto* def = dynamic_cast<CAudioProcessDefBase*>(root->findObject((std::string("modules.") + path).c_str()));
        EXPECT_NE(def, nullptr) << path;
        return def;
    }

    // source -> module "m" -> sink; side, when not empty, feeds port 1.
    template <class T = CAudioModuleTerminal>
    T* wire(const char* defPath, const std::vector<CTestSource::Channel>& layout,
            const std::vector<CTestSource::Channel>& sideLayout = {}, double rate = 44100.0)
    {
        sink = make<CTestModule>(moduleDefAt("sink"), "p.sink");
        auto* module = make<T>(moduleDefAt(defPath), "p.m");
        input = source(layout, rate);
        input->connectTo(module, 0, 0);
        if (!sideLayout.empty()) {
            side = source(sideLayout, rate);
            side->connectTo(module, 1, 0);
        }
        module->connectTo(sink, 0, 0);
        return module;
    }

    // One block per channel on the input (and the side input when wired); returns what the sink got per channel id.
    std::map<int, Samples> run(const std::vector<Samples>& blocks, const std::vector<Samples>& sideBlocks = {})
    {
        input->write(blocks);
        if (side != nullptr)
            side->write(sideBlocks);
        for (CAudioProcessBase* process : processes)
            if (process != sink && process != input && process != side)
                process->process();
        sink->process();
        std::map<int, Samples> out = sink->received[0];
        sink->received.clear();
        return out;
    }

    void setNow(const char* paramName, int group, double value) { setAt(paramName, group, {value}, input->time); }

    // The raised-cosine fade from a to b over n samples, at sample i.
    static double fade(double a, double b, int i, int n)
    {
        if (i >= n)
            return b;
        const double shape = 0.5 - 0.5 * std::cos(3.141592653589793 * i / n);
        return a + (b - a) * shape;
    }

    // The anti-denormal noise from a seed: the state advances, bit 23 gives the sign.
    static Samples noise(std::uint32_t seed, int n)
    {
        Samples out;
        for (int i = 0; i < n; ++i) {
            seed = seed * 30013u + 30011u;
            out.push_back((seed & 0x800000u) != 0 ? 1e-11 : -1e-11);
        }
        return out;
    }

    CTestModule* sink = nullptr;
    CTestSource* input = nullptr;
    CTestSource* side = nullptr;
};

} // namespace drl::test
