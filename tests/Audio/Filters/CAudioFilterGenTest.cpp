// The filter generators: first-order coefficients and their response at
// the corner, the clamped corner, serial chains with their adjust factors,
// generator arrays and the errors of their set-up.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterLPHP1Gen.h"
#include "Audio/Filters/CAudioFilterSerialGen.h"
#include "Audio/ModuleTestSupport.h"

namespace drl {
namespace {

using namespace test;

// |H| of (b0 + b1 z^-1) / (1 + a1 z^-1) at f.
double magnitude(const CAudioFilterStage& stage, double f, double rate)
{
    // std::polar(1, -2πf/rate) gives z^-1 on the unit circle at f, and the 1.0 in the denominator
    // makes a[0] act as a1, so this is the magnitude the coefficients produce at that frequency.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * 3.141592653589793 * f / rate);
    return std::abs((stage.b[0] + stage.b[1] * z1) / (1.0 + stage.a[0] * z1));
}

class FilterGen : public ModuleTest {
protected:
    void TearDown() override
    {
        stages.clear();
        ModuleTest::TearDown();
    }

    template <class T>
    T* gen(const char* path)
    {
        // Objects are looked up under "modules.". A missing object or one of another type gives a
        // non-fatal failure and returns null, so callers must not assume a generator came back.
        auto* object = dynamic_cast<T*>(root->findObject((std::string("modules.") + path).c_str()));
        EXPECT_NE(object, nullptr) << path;
        return object;
    }

    // The stages of a generator for "freq" f at 44100 Hz.
    void generate(const CAudioFilterGen* g, double f, CDCDAWContext* on = nullptr)
    {
        // Clears first so stages holds only this call's sections. "freq" maps to index 0 of the
        // single value f. With on left null, the sections carry no kernels (checked below).
        stages.clear();
        CAudioFilterValueIndex names;
        names[CDualString("freq")] = 0;
        g->generateTasks(stages, 44100.0, &f, 1, names, on);
    }

    CAudioFilterStageList stages;
};

TEST_F(FilterGen, FirstOrderSectionsAtTheirCorner)
{
    struct Case {
        const char* path;
        double b0, b1, a1, atCorner;
        std::int32_t kind;
    };
    // All three cases share a1 = alpha - 1 for a 1000 Hz corner at 44100 Hz. hp1g multiplies hp1's
    // numerator by 1.074982, and the kind numbers are the keys of the engine workspace's kernel
    // records.
    const double alpha = 0.132583;
    const Case cases[] = {
        {"flt.lp1", alpha, 0.0, alpha - 1, 1.0 / std::sqrt(2.0), 9},
        {"flt.hp1", 1 - alpha, alpha - 1, alpha - 1, 0.658565, 10},
        {"flt.hp1g", (1 - alpha) * 1.074982, 1.074982 * (alpha - 1), alpha - 1, 0.707946, 16},
    };
    for (const Case& c : cases) {
        generate(gen<CAudioFilterGen>(c.path), 1000.0, engine);
        ASSERT_EQ(stages.count(), 1) << c.path;
        const CAudioFilterStage& s = *stages[0];
        EXPECT_NEAR(s.b[0], c.b0, 1e-5) << c.path;
        EXPECT_NEAR(s.b[1], c.b1, 1e-5) << c.path;
        EXPECT_NEAR(s.a[0], c.a1, 1e-5) << c.path;
        EXPECT_NEAR(magnitude(s, 1000.0, 44100.0), c.atCorner, 1e-6) << c.path;
        ASSERT_NE(s.kernels, nullptr);
        // The stage's kernels must be the very record the workspace holds for its kind, not a
        // copy.
        EXPECT_EQ(s.kernels, CDCDAWFilterWorkspace::acquire(engine)->kernelsByKind.findValue(c.kind)) << c.path;
    }
    generate(gen<CAudioFilterGen>("flt.lp1"), 500.0, engine);
    // Three kinds, plus a second lp1 at another corner, still give three records: records are
    // keyed by kind and reused across calls.
    EXPECT_EQ(CDCDAWFilterWorkspace::acquire(engine)->kernelsByKind.count(), 3) << "one record per kind and engine";
    generate(gen<CAudioFilterGen>("flt.lp1"), 500.0);
    EXPECT_EQ(stages[0]->kernels, nullptr) << "no engine, no kernels";
}

TEST_F(FilterGen, TheCornerIsClampedInsideTheBand)
{
    auto* hp = gen<CAudioFilterGen>("flt.hp1g");
    // The corner is 0.49 × 44100 = 21609 Hz. Corners at the Nyquist rate of 22050 Hz and above
    // must give this same a1, so the corner is clamped to this bound.
    generate(hp, 0.49 * 44100.0);
    const double a1 = stages[0]->a[0];
    for (double f : {22050.0, 30000.0}) {
        generate(hp, f);
        EXPECT_EQ(stages[0]->a[0], a1) << f;
    }
    // Zero, negative and NaN corners must still give exactly one section with finite numerator
    // coefficients.
    for (double f : {0.0, -5.0, std::nan("")}) {
        generate(hp, f);
        ASSERT_EQ(stages.count(), 1);
        EXPECT_TRUE(std::isfinite(stages[0]->b[0]) && std::isfinite(stages[0]->b[1])) << f;
    }
    // No "freq" value: no section.
    stages.clear();
    CAudioFilterValueIndex none;
    const double f = 1000.0;
    // Without a "freq" entry in the index, the generator emits nothing, even though a value is
    // passed.
    hp->generateTasks(stages, 44100.0, &f, 1, none, nullptr);
    EXPECT_TRUE(stages.isEmpty());
}

TEST_F(FilterGen, SerialChainsScaleTheValuesPerItem)
{
    // lp1b yields two identical sections. Their a1 matches lp1 at 1000 × 1.55380476 Hz, so each
    // item's corner is scaled by that factor.
    generate(gen<CAudioFilterGen>("flt.lp1b"), 1000.0);
    ASSERT_EQ(stages.count(), 2);
    const double a1 = stages[0]->a[0];
    EXPECT_EQ(stages[1]->a[0], a1);
    generate(gen<CAudioFilterGen>("flt.lp1"), 1000.0 * 1.55380476);
    EXPECT_EQ(stages[0]->a[0], a1);

    auto* adjusts = gen<CAudioFilterSerialGen>("flt.adjusts");
    ASSERT_EQ(adjusts->items.count(), 3);
    // These are the adjust lists of the three "flt.adjusts" items, in order: two factors, three
    // factors, then none.
    const std::vector<std::vector<double>> expected = {{1.5, 2.0}, {1.0, 1.0, -0.5}, {}};
    for (int i = 0; i < 3; ++i) {
        std::vector<double> got(adjusts->items[i]->adjust.begin(), adjusts->items[i]->adjust.end());
        EXPECT_EQ(got, expected[i]) << i;
    }
}

// An item with fewer adjust factors than values leaves the rest unscaled.
TEST_F(FilterGen, ValuesBeyondAnItemsAdjustFactorsAreUnscaled)
{
    generate(gen<CAudioFilterGen>("flt.lp1"), 1000.0);
    const double unscaled = stages[0]->a[0];
    generate(gen<CAudioFilterGen>("flt.lp1"), 1500.0);
    const double scaled = stages[0]->a[0];
    stages.clear();
    CAudioFilterValueIndex names;
    names[CDualString("freq")] = 2;
    // "freq" sits at index 2 of three values. Item 0 has factors only for indices 0 and 1, so its
    // corner stays 1000 Hz.
    const double values[3] = {7.0, 7.0, 1000.0};
    gen<CAudioFilterGen>("flt.adjusts")->generateTasks(stages, 44100.0, values, 3, names, nullptr);
    ASSERT_EQ(stages.count(), 3);
    EXPECT_EQ(stages[0]->a[0], unscaled) << "two factors for three values";
    EXPECT_EQ(stages[2]->a[0], unscaled) << "no factors";
    names[CDualString("freq")] = 0;
    stages.clear();
    // Here "freq" is at index 0, so item 0 applies its factor 1.5: 1000 × 1.5 = 1500 Hz, matching
    // scaled. Item 2, with no factors, stays at 1000 Hz.
    gen<CAudioFilterGen>("flt.adjusts")->generateTasks(stages, 44100.0, values + 2, 1, names, nullptr);
    ASSERT_EQ(stages.count(), 3);
    EXPECT_EQ(stages[0]->a[0], scaled);
    EXPECT_EQ(stages[2]->a[0], unscaled);
}

TEST_F(FilterGen, ArraysPlaceItemsByIndex)
{
    // Items land at their index, and a duplicate index keeps the later item. Indices past the end,
    // negative indices and unfilled gaps give null.
    auto* lp = gen<CAudioFilterGenArray>("fltarray.lp1");
    EXPECT_EQ(lp->getGenerator(0), gen<CAudioFilterGen>("flt.bypass"));
    EXPECT_EQ(lp->getGenerator(1), gen<CAudioFilterGen>("flt.lp1")) << "the later item of an index wins";
    EXPECT_EQ(lp->getGenerator(2), gen<CAudioFilterGen>("flt.lp1b"));
    EXPECT_EQ(lp->getGenerator(3), nullptr);
    EXPECT_EQ(lp->getGenerator(-1), nullptr);
    EXPECT_EQ(gen<CAudioFilterGenArray>("fltarray.gaps")->getGenerator(1), nullptr);
}

TEST_F(FilterGen, SetUpErrors)
{
    CErrorList* errors = nullptr;
    buildFromDocument<CAudioFilterLPHP1Gen>(root, "audio:fltgen-lphp1", "bad", {{"type", "3"}}, &errors);
    EXPECT_NE(message(errors).find("Invalid filter type '3' specified."), std::string::npos);
    // Reset so the second build's errors are not read together with the first's.
    errors = nullptr;
    buildFromDocument<CAudioFilterGenArrayItem>(root, "audio:fltgen-array-item", "orphan",
                                                {{"fltgen", "^modules.flt.lp1"}}, &errors);
    EXPECT_NE(message(errors).find("CAudioFilterGenArray class parent expected."), std::string::npos);
}

} // namespace
} // namespace drl
