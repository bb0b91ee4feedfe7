#include "Audio/Kernels/DCDAWKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "Audio/DspTestSupport.h"
#include "Audio/Kernels/HostSamples.h"
#include "Audio/NoiseSeed.h"
#include "Support/TestThreads.h"

namespace drl::test {
namespace {

constexpr double piValue = 3.14159265358979323846;

using KernelTest = DspTest;

// The arithmetic kernels on small numbers, one row per kernel.
TEST_F(KernelTest, ArithmeticFollowsTheFormulas)
{
    struct Row {
        const CDCDAWTaskDesc& desc;
        double constant;
        std::vector<double> expected; // b0 after the task
    };
    // Inputs at positions 1 to 4: b1 = {1, 2}, b2 = {10, 20}, b3 = {100, 200}, b4 = {1000, 2000}; b0 = {5, 6}.
    const Row rows[] = {
        {DCDAW_copy, 0, {1, 2}},
        {DCDAW_add2, 0, {11, 22}},
        {DCDAW_add2i, 0, {6, 8}},
        {DCDAW_add3, 0, {111, 222}},
        {DCDAW_add4, 0, {1111, 2222}},
        {DCDAW_add2mul1c, 3, {13, 26}},
        {DCDAW_add2mul, 3, {33, 66}},
        {DCDAW_add3mul, 0.5, {55.5, 111}},
        {DCDAW_mulc, -2, {-2, -4}},
        {DCDAW_fill0, 0, {0, 0}},
        {DCDAW_fillc, 7.5, {7.5, 7.5}},
        {DCDAW_filld, 0, {1, 1}},
    };
    for (const Row& row : rows) {
        const std::int32_t b[5] = {buffer({5, 6}), buffer({1, 2}), buffer({10, 20}), buffer({100, 200}),
                                   buffer({1000, 2000})};
        CDCDAWTask* task = engine->newTask();
        task->desc = &row.desc;
        task->frames = 2;
        task->constant = row.constant;
        for (int k = 0; k < row.desc.bufferCount; ++k)
            engine->bindBuffer(task, k, b[k]);
        engine->issueTask(task);
        EXPECT_EQ(samples(b[0], 2), row.expected) << row.desc.name;
        for (std::int32_t handle : b)
            engine->releaseBuffer(handle);
    }
}

TEST_F(KernelTest, MidSideDecodesToLeftAndRight)
{
    const std::int32_t left = engine->acquireBuffer(2);
    const std::int32_t right = engine->acquireBuffer(2);
    const std::int32_t mid = buffer({0.5, 1});
    const std::int32_t side = buffer({0.25, -1});
    run(DCDAW_msdec, 2, 0.0, {left, right, mid, side});
    EXPECT_EQ(samples(left, 2), (std::vector<double>{0.75, 0}));
    EXPECT_EQ(samples(right, 2), (std::vector<double>{0.25, 2}));
    for (std::int32_t h : {left, right, mid, side})
        engine->releaseBuffer(h);
}

TEST_F(KernelTest, NoFramesWritesNothing)
{
    const std::int32_t b[5] = {buffer({9}), buffer({9}), buffer({9}), buffer({9}), buffer({9})};
    for (const CDCDAWTaskDesc* desc : dcdawKernels) {
        if (desc == &DCDAW_fltlphp1i || desc == &DCDAW_fltlphp1u)
            continue; // they set up filter state, not samples
        for (std::int32_t frames : {0, -3}) {
            CDCDAWTask* task = engine->newTask();
            task->desc = desc;
            task->frames = frames;
            task->constant = 1;
            for (int k = 0; k < desc->bufferCount; ++k)
                engine->bindBuffer(task, k, b[k]);
            engine->issueTask(task);
            for (std::int32_t h : b)
                EXPECT_EQ(engine->bufferData(h)[0], 9.0) << desc->name;
        }
    }
    for (std::int32_t h : b)
        engine->releaseBuffer(h);
}

// The paired (SSE2) paths and the groups of four (AVX2, where the processor
// has it) against the scalar formulas, bit for bit, on random data: separate
// buffers at odd and even offsets, in place, and areas of one slot that
// overlap in either direction.
TEST_F(KernelTest, VectorPathsEqualScalarBitForBit)
{
    enum Path { scalarPath, sse2Path, widePath };
    const int pathCount = dcdawWideAvailable() ? 3 : 2;
    if (pathCount == 2)
        std::printf("no AVX2 on this processor: the AVX2 loops are not compared\n");
    const CDCDAWTaskDesc* arithmetic[] = {&DCDAW_copy,  &DCDAW_add2,      &DCDAW_add2i,  &DCDAW_add3,
                                          &DCDAW_add4,  &DCDAW_add2mul1c, &DCDAW_add2mul, &DCDAW_add3mul,
                                          &DCDAW_mulc,  &DCDAW_fill0,     &DCDAW_fillc,  &DCDAW_filld,
                                          &DCDAW_msdec, &DCDAW_denorm,    &DCDAW_denormn, &DCDAW_xfade,
                                          &DCDAW_xfadew, &DCDAW_xfadewmulc};
    constexpr int area = 160;
    std::mt19937_64 random(12);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_int_distribution<int> offset(0, 40);
    const std::int32_t slots[5] = {engine->acquireBuffer(area), engine->acquireBuffer(area),
                                   engine->acquireBuffer(area), engine->acquireBuffer(area),
                                   engine->acquireBuffer(area)};
    std::vector<double> before(5 * area), scalar(5 * area);
    auto save = [&](std::vector<double>& to) {
        for (int s = 0; s < 5; ++s)
            std::memcpy(&to[s * area], engine->bufferData(slots[s]), area * sizeof(double));
    };
    auto restore = [&](const std::vector<double>& from) {
        for (int s = 0; s < 5; ++s)
            std::memcpy(engine->bufferData(slots[s]), &from[s * area], area * sizeof(double));
    };
    for (const CDCDAWTaskDesc* desc : arithmetic) {
        for (int trial = 0; trial < 60; ++trial) {
            const int layout = trial % 3; // separate slots, one shared slot, in place
            const std::int32_t frames = trial % 37;
            std::int32_t handles[5];
            for (int k = 0; k < 5; ++k) {
                const std::int32_t slot = layout == 0 ? slots[k] : slots[0];
                const int at = layout == 2 && k < 2 ? 3 : offset(random);
                handles[k] = advanceHandle(slot, at);
            }
            if (desc == &DCDAW_msdec && layout != 0)
                handles[1] = advanceHandle(slots[1], offset(random)); // its two outputs never share an area
            for (double& v : before)
                v = value(random);
            const double constant = value(random) + 2;
            for (int path = scalarPath; path < pathCount; ++path) {
                dcdawVectorise = path != scalarPath;
                dcdawWide = path == widePath;
                restore(before);
                CDCDAWTask* task = engine->newTask();
                task->desc = desc;
                task->frames = frames;
                task->constant = constant;
                for (int k = 0; k < desc->bufferCount; ++k)
                    engine->bindBuffer(task, k, handles[k]);
                engine->issueTask(task);
                std::vector<double> after(5 * area);
                save(after);
                if (path == scalarPath)
                    scalar = after;
                else
                    ASSERT_EQ(std::memcmp(after.data(), scalar.data(), after.size() * sizeof(double)), 0)
                        << desc->name << " path " << path << " trial " << trial << " frames " << frames;
            }
        }
    }
    for (std::int32_t h : slots)
        engine->releaseBuffer(h);
}

// DCDAW_copy2 against two DCDAW_copy tasks in turn and DCDAW_copy2mulc
// against DCDAW_copy then DCDAW_mulc, and dcdawRingTap against both, with
// the four areas anywhere in one slot (a delay's tap read covers its ring
// write when the delay is shorter than the piece), on every path. Every
// other trial lays them out as a delay line does, which takes the inline
// pass: the input and the output (or the input itself) apart from the ring
// area, the tap at or behind it (reading the piece's own samples where they
// overlap) or past it.
TEST_F(KernelTest, TwoCopiesInOneTaskEqualTwoTasksInTurn)
{
    constexpr int area = 450;
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_int_distribution<int> offset(0, 100);
    auto delayLayout = [&](std::int32_t slot, std::int32_t frames, int trial, std::int32_t (&h)[4]) {
        const int ringAt = 200 + (trial >> 1) % 4; // the ring area at every offset from a 32-byte boundary
        const int behind = offset(random) % (frames + 3);
        h[0] = advanceHandle(slot, ringAt);
        h[1] = advanceHandle(slot, offset(random) % 30);
        h[2] = trial % 4 == 1 ? h[1] : advanceHandle(slot, 350 + trial % 2);
        h[3] = advanceHandle(slot, trial % 8 == 7 ? ringAt + frames + behind % 3 : ringAt - behind);
    };
    const std::int32_t slot = engine->acquireBuffer(area);
    double* data = engine->bufferData(slot);
    std::vector<double> before(area), expected(area);
    struct Row {
        const CDCDAWTaskDesc& fused;
        const CDCDAWTaskDesc& second;
    };
    for (const Row& row : {Row{DCDAW_copy2, DCDAW_copy}, Row{DCDAW_copy2mulc, DCDAW_mulc}}) {
        for (int trial = 0; trial < 300; ++trial) {
            const std::int32_t frames = (trial / 2) % 70;
            const double factor = value(random) * 3;
            std::int32_t h[4];
            for (std::int32_t& handle : h)
                handle = advanceHandle(slot, offset(random));
            if (trial % 2 != 0)
                delayLayout(slot, frames, trial, h);
            for (double& v : before)
                v = value(random);
            dcdawVectorise = trial % 3 != 0;
            dcdawWide = trial % 3 == 2;
            std::memcpy(data, before.data(), area * sizeof(double));
            run(DCDAW_copy, frames, 0.0, {h[0], h[1]});
            run(row.second, frames, factor, {h[2], h[3]});
            std::memcpy(expected.data(), data, area * sizeof(double));
            std::memcpy(data, before.data(), area * sizeof(double));
            run(row.fused, frames, factor, {h[0], h[1], h[2], h[3]});
            ASSERT_EQ(std::memcmp(data, expected.data(), area * sizeof(double)), 0)
                << row.fused.name << " trial " << trial;
            // A direct entry over the same areas gives the tasks' samples.
            const auto direct = [&](void (*entry)(const CDCDAWRingTap&, int, bool, double)) {
                std::memcpy(data, before.data(), area * sizeof(double));
                entry({engine->bufferData(h[0]), engine->bufferData(h[1]), engine->bufferData(h[2]),
                       engine->bufferData(h[3])},
                      frames, &row.second == &DCDAW_mulc, factor);
                return std::memcmp(data, expected.data(), area * sizeof(double)) == 0;
            };
            ASSERT_TRUE(direct(dcdawRingTap)) << "dcdawRingTap for " << row.fused.name << " trial " << trial;
            // The delay layout keeps in and out apart from the ring and the tap.
            if (trial % 2 != 0) {
                ASSERT_TRUE(direct(dcdawRingTapApart))
                    << "dcdawRingTapApart for " << row.fused.name << " trial " << trial;
            }
        }
    }
    dcdawVectorise = true;
    dcdawWide = true;
    engine->releaseBuffer(slot);
}

// A mid/side decode added into two other blocks in one loop against a
// DCDAW_msdec task and two DCDAW_add2 tasks, and two decodes and their sums
// in one loop against two DCDAW_msdec tasks and the sums (also with each sum
// times a gain, against DCDAW_mulc over the sums, and with each sum faded
// between two gains, against dcdawXfadeGains over the fade's samples and
// DCDAW_mulc after them), on every path, at odd and even offsets; the paired
// forms also written over the two side blocks that they read.
TEST_F(KernelTest, MidSideAddedInOneLoopEqualsTheDecodeAndTheSums)
{
    constexpr int area = 120;
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_int_distribution<int> offset(0, 20);
    std::int32_t slots[10];
    for (std::int32_t& slot : slots)
        slot = engine->acquireBuffer(area);
    constexpr std::int32_t fadeLength = 720;
    const std::int32_t table = engine->acquireBuffer(fadeLength);
    run(DCDAW_xfadetab, fadeLength, 0.0, {table});
    std::vector<double> separate(2 * area), fused(2 * area);
    for (int trial = 0; trial < 360; ++trial) {
        // Every path (trial % 3) with each form: added, paired, paired and
        // scaled, paired and faded (the fade ending inside, or past, the frames).
        const int form = trial / 3 % 4;
        const bool pair = form != 0;
        const bool scaled = form >= 2;
        const double gains[2] = {value(random) * 2.0, value(random)};
        const double fromGains[2] = {value(random), value(random) * 2.0};
        const std::int32_t frames = trial % 97;
        const std::int32_t fadeSamples = std::uniform_int_distribution<std::int32_t>(0, frames + 4)(random);
        const double* weights = engine->bufferData(table) + offset(random) * 31;
        std::int32_t h[10];
        for (int k = 0; k < 10; ++k) {
            h[k] = advanceHandle(slots[k], offset(random));
            std::generate_n(engine->bufferData(slots[k]), area, [&] { return value(random); });
        }
        dcdawVectorise = trial % 3 != 0;
        dcdawWide = trial % 3 == 2;
        // h: left, right, mid, side, then the blocks added (or the other
        // decode's mid and side), the decode's own outputs and the other's.
        if (pair)
            run(DCDAW_msdec, frames, 0.0, {h[8], h[9], h[4], h[5]});
        run(DCDAW_msdec, frames, 0.0, {h[6], h[7], h[2], h[3]});
        run(DCDAW_add2, frames, 0.0, {h[0], pair ? h[8] : h[4], h[6]});
        run(DCDAW_add2, frames, 0.0, {h[1], pair ? h[9] : h[5], h[7]});
        const std::int32_t faded = form == 3 ? std::min(fadeSamples, frames) : 0;
        for (int k = 0; scaled && k < 2; ++k) {
            dcdawXfadeGains(engine->bufferData(h[6 + k]), weights, engine->bufferData(h[k]), gains[k], fromGains[k],
                            faded);
            run(DCDAW_mulc, frames - faded, gains[k], {advanceHandle(h[6 + k], faded), advanceHandle(h[k], faded)});
        }
        std::memcpy(separate.data(), engine->bufferData(h[scaled ? 6 : 0]), frames * sizeof(double));
        std::memcpy(separate.data() + area, engine->bufferData(h[scaled ? 7 : 1]), frames * sizeof(double));
        double* d[6];
        for (int k = 0; k < 6; ++k)
            d[k] = engine->bufferData(h[k]);
        const auto fuse = [&](const CDCDAWMsdecAdd& areas) {
            if (form == 3)
                dcdawMsdecPairFaded(areas, {weights, {gains[0], gains[1]}, {fromGains[0], fromGains[1]}, fadeSamples},
                                    frames);
            else if (form == 2)
                dcdawMsdecPairScaled(areas, gains[0], gains[1], frames);
            else
                (pair ? dcdawMsdecPair : dcdawMsdecAdd)(areas, frames);
            std::memcpy(fused.data(), areas.left, frames * sizeof(double));
            std::memcpy(fused.data() + area, areas.right, frames * sizeof(double));
            return std::memcmp(fused.data(), separate.data(), fused.size() * sizeof(double)) == 0;
        };
        ASSERT_TRUE(fuse({d[0], d[1], d[2], d[3], d[4], d[5]})) << "trial " << trial;
        ASSERT_TRUE(!pair || fuse({d[5], d[3], d[2], d[3], d[4], d[5]})) << "in place, trial " << trial;
    }
    dcdawVectorise = true;
    dcdawWide = true;
    for (std::int32_t slot : slots)
        engine->releaseBuffer(slot);
    engine->releaseBuffer(table);
}

TEST_F(KernelTest, NoiseSequenceFromTheSeed)
{
    const std::int32_t out = engine->acquireBuffer(4);
    const std::int32_t state = buffer({0});
    std::uint32_t zero = 0;
    std::memcpy(engine->bufferData(state), &zero, 4);
    run(DCDAW_denormn, 4, 0.0, {out, state});
    // States 30011, 900730154, ... : bit 23 gives the sign of each sample.
    std::uint32_t s = 0;
    for (int i = 0; i < 4; ++i) {
        s = s * 30013u + 30011u;
        EXPECT_EQ(engine->bufferData(out)[i], (s & 0x800000u) ? 2e-11 - 1e-11 : -1e-11) << i;
    }
    EXPECT_EQ(engine->bufferData(out)[0], -1e-11) << "state 30011 has bit 23 clear";
    std::uint32_t stored;
    std::memcpy(&stored, engine->bufferData(state), 4);
    EXPECT_EQ(stored, s);

    // A seed whose next state has bit 23 set lifts a zero input by about 1e-11.
    std::uint32_t seed = 0;
    while (((seed * 30013u + 30011u) & 0x800000u) == 0)
        ++seed;
    std::memcpy(engine->bufferData(state), &seed, 4);
    const std::int32_t in = buffer({0.0});
    run(DCDAW_denorm, 1, 0.0, {out, state, in});
    EXPECT_EQ(engine->bufferData(out)[0], -1e-11 + 8388608.0 * 2.38418579101563e-18);
    EXPECT_NEAR(engine->bufferData(out)[0], 1e-11, 1e-24);
    for (std::int32_t h : {out, state, in})
        engine->releaseBuffer(h);
}

// The host's floats through the guard in one pass against widening them and
// running DCDAW_denorm on the scalar path (and the guard over the host's
// doubles too): the same samples and the same generator state after, on every
// path, at lengths around the groups of eight.
TEST_F(KernelTest, GuardOverHostSamplesEqualsWideningThenTheGuard)
{
    constexpr int area = 45;
    std::mt19937_64 random(3);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<float> floats(area);
    for (float& f : floats)
        f = unit(random);
    floats[2] = 1e-40f; // a denormal float widens exactly
    const std::int32_t out = engine->acquireBuffer(area);
    const std::int32_t in = engine->acquireBuffer(area);
    const std::int32_t state = buffer({0});
    const int pathCount = dcdawWideAvailable() ? 3 : 2;
    for (int n = 0; n <= area; ++n) {
        const std::uint32_t seed = 0x9e3779b9u * static_cast<std::uint32_t>(n + 1);
        dcdawVectorise = false;
        dcdawWide = false;
        for (int i = 0; i < n; ++i)
            engine->bufferData(in)[i] = static_cast<double>(floats[static_cast<std::size_t>(i)]);
        std::memcpy(engine->bufferData(state), &seed, 4);
        run(DCDAW_denorm, n, 0.0, {out, state, in});
        std::vector<double> expected(engine->bufferData(out), engine->bufferData(out) + n);
        std::uint32_t expectedState;
        std::memcpy(&expectedState, engine->bufferData(state), 4);
        for (int path = 0; path < pathCount; ++path) {
            dcdawVectorise = path != 0;
            dcdawWide = path == 2;
            std::vector<double> fused(static_cast<std::size_t>(n) + 1, 7.0);
            const std::uint32_t after = dcdawDenormFloats(fused.data(), floats.data(), n, seed);
            EXPECT_TRUE(n == 0 || std::memcmp(fused.data(), expected.data(), expected.size() * sizeof(double)) == 0)
                << "frames " << n << " path " << path;
            EXPECT_EQ(fused[static_cast<std::size_t>(n)], 7.0) << "frames " << n << " path " << path;
            EXPECT_EQ(after, expectedState) << "frames " << n << " path " << path;
            // The host's doubles read where they are.
            const std::vector<double> doubles(floats.begin(), floats.begin() + n);
            std::vector<double> read(static_cast<std::size_t>(n) + 1, 7.0);
            EXPECT_EQ(dcdawDenormDoubles(read.data(), doubles.data(), n, seed), expectedState) << "frames " << n;
            EXPECT_TRUE(std::memcmp(read.data(), fused.data(), read.size() * sizeof(double)) == 0)
                << "frames " << n << " path " << path;
        }
    }
    for (std::int32_t h : {out, in, state})
        engine->releaseBuffer(h);
}

TEST_F(KernelTest, SeedCounterHandsOutConsecutiveValues)
{
    setNoiseSeed(0xffffffffu);
    EXPECT_EQ(takeNoiseSeed(), 0xffffffffu);
    EXPECT_EQ(takeNoiseSeed(), 0u);
    EXPECT_EQ(takeNoiseSeed(), 1u);
}

// Plug-in instances on different audio threads take seeds at once: none is handed out twice.
TEST(NoiseSeedTest, ConcurrentTakesGetDistinctSeeds)
{
    constexpr int threads = 4;
    constexpr int perThread = 2000;
    std::vector<std::uint32_t> seeds(threads * perThread);
    setNoiseSeed(100);
    runWithDeadline(std::chrono::seconds(10), [&] {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&seeds, t] {
                for (int i = 0; i < perThread; ++i)
                    seeds[t * perThread + i] = takeNoiseSeed();
            });
        for (std::thread& worker : workers)
            worker.join();
    });
    EXPECT_EQ(std::set<std::uint32_t>(seeds.begin(), seeds.end()).size(), seeds.size());
    EXPECT_EQ(takeNoiseSeed(), 100u + threads * perThread);
}

TEST_F(KernelTest, CrossFadeWeightsFollowARaisedCosine)
{
    for (double direction : {0.0, 0.5}) {
        const std::int32_t ramp = engine->acquireBuffer(3);
        const std::int32_t out = engine->acquireBuffer(5);
        const std::int32_t zeros = buffer({0, 0, 0, 0, 0});
        const std::int32_t ones = buffer({1, 1, 1, 1, 1});
        run(DCDAW_xfadei, 4, direction, {ramp});
        // Over two tasks: the ramp continues where it stopped.
        run(DCDAW_xfade, 2, 0.0, {out, ramp, zeros, ones});
        run(DCDAW_xfade, 3, 0.0, {advanceHandle(out, 2), ramp, advanceHandle(zeros, 2), advanceHandle(ones, 2)});
        // Output = w + 0.5 with w = 0.5 cos(2 c pi + k pi / 4).
        const double c = 0.5 * std::cos(piValue / 4);
        const std::vector<double> weights =
            direction == 0 ? std::vector<double>{0.5, c, 0, -c, -0.5} : std::vector<double>{-0.5, -c, 0, c, 0.5};
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(engine->bufferData(out)[k], weights[k] + 0.5, 1e-15) << direction << " " << k;
        for (std::int32_t h : {ramp, out, zeros, ones})
            engine->releaseBuffer(h);
    }
}

// A cross-fade run in pieces of odd and even lengths on the paired path gives
// the samples and the final ramp record of one task on the scalar path, for
// fades of one sample up to a long one, read past their end.
TEST_F(KernelTest, CrossFadeInPiecesEqualsOneScalarRun)
{
    constexpr int rampSize = sizeof(CDCDAWRamp) / sizeof(double);
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int fade : {1, 2, 3, 7, 720}) {
        for (double direction : {0.0, 0.5}) {
            const int n = fade + 9;
            std::vector<double> a(n), b(n);
            for (int i = 0; i < n; ++i) {
                a[i] = value(random);
                b[i] = value(random);
            }
            const std::int32_t from = buffer(a);
            const std::int32_t to = buffer(b);
            std::vector<double> results[2];
            for (bool vectorise : {false, true}) {
                dcdawVectorise = vectorise;
                const std::int32_t ramp = engine->acquireBuffer(rampSize);
                const std::int32_t out = engine->acquireBuffer(n);
                run(DCDAW_xfadei, fade, direction, {ramp});
                const int pieces[] = {1, 2, 3, 5, 8, 13};
                for (int at = 0, k = 0; at < n; ++k) {
                    const int piece = vectorise ? std::min(pieces[k % 6], n - at) : n;
                    run(DCDAW_xfade, piece, 0.0,
                        {advanceHandle(out, at), ramp, advanceHandle(from, at), advanceHandle(to, at)});
                    at += piece;
                }
                results[vectorise] = samples(out, n);
                for (int k = 0; k < rampSize; ++k)
                    results[vectorise].push_back(engine->bufferData(ramp)[k]);
                engine->releaseBuffer(ramp);
                engine->releaseBuffer(out);
            }
            dcdawVectorise = true;
            EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(double)), 0)
                << "fade " << fade << " direction " << direction;
            engine->releaseBuffer(from);
            engine->releaseBuffer(to);
        }
    }
}

// A fade that reads its weights from a table gives the ramp record's
// output bit for bit, whatever pieces the fade is cut into.
TEST_F(KernelTest, WeightTableFadeEqualsTheRampBitForBit)
{
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (double direction : {0.0, 0.5}) {
        for (std::int32_t n : {1, 7, 720}) {
            std::vector<double> from(static_cast<std::size_t>(n)), to(static_cast<std::size_t>(n));
            for (std::size_t i = 0; i < from.size(); ++i) {
                from[i] = value(random);
                to[i] = value(random);
            }
            const std::int32_t a = buffer(from);
            const std::int32_t b = buffer(to);
            const std::int32_t ramp = engine->acquireBuffer(3);
            const std::int32_t table = engine->acquireBuffer(n);
            const std::int32_t byRamp = engine->acquireBuffer(n);
            const std::int32_t byTable = engine->acquireBuffer(n);
            run(DCDAW_xfadei, n, direction, {ramp});
            run(DCDAW_xfadetab, n, direction, {table});
            for (std::int32_t at = 0, piece = 3; at < n; at += piece, piece = piece * 5 + 2) {
                const std::int32_t length = std::min(piece, n - at);
                run(DCDAW_xfade, length, 0.0,
                    {advanceHandle(byRamp, at), ramp, advanceHandle(a, at), advanceHandle(b, at)});
                run(DCDAW_xfadew, length, 0.0,
                    {advanceHandle(byTable, at), advanceHandle(table, at), advanceHandle(a, at), advanceHandle(b, at)});
            }
            EXPECT_EQ(std::memcmp(engine->bufferData(byRamp), engine->bufferData(byTable), sizeof(double) * n), 0)
                << "direction " << direction << ", " << n << " samples";
            for (std::int32_t h : {a, b, ramp, table, byRamp, byTable})
                engine->releaseBuffer(h);
        }
    }
}

// The one-pass fade of two gains gives the two DCDAW_mulc products mixed by
// DCDAW_xfadew bit for bit, on the scalar, SSE2 and (where the processor has
// it) AVX2 paths, at odd offsets and lengths, with a gain of 1 on either side.
TEST_F(KernelTest, TwoGainFadeEqualsTheProductsMixedBitForBit)
{
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    constexpr std::int32_t fade = 720;
    const std::int32_t table = engine->acquireBuffer(fade);
    run(DCDAW_xfadetab, fade, 0.0, {table});
    std::vector<double> input(fade);
    for (double& x : input)
        x = value(random);
    const std::int32_t in = buffer(input);
    const std::int32_t a = engine->acquireBuffer(fade);
    const std::int32_t b = engine->acquireBuffer(fade);
    const std::int32_t expected = engine->acquireBuffer(fade);
    const std::int32_t out = engine->acquireBuffer(fade);
    const struct {
        double to, from;
    } gains[] = {{0.25, 1.75}, {1.0, -0.5}, {0.3, 1.0}};
    const int paths = dcdawWideAvailable() ? 3 : 2;
    for (const auto& g : gains) {
        for (std::int32_t at : {0, 1, 203}) {
            for (std::int32_t n : {1, 6, 517 - at}) {
                run(DCDAW_mulc, n, g.to, {a, advanceHandle(in, at)});
                run(DCDAW_mulc, n, g.from, {b, advanceHandle(in, at)});
                run(DCDAW_xfadew, n, 0.0, {expected, advanceHandle(table, at), a, b});
                for (int path = 0; path < paths; ++path) {
                    dcdawVectorise = path != 0;
                    dcdawWide = path == 2;
                    dcdawXfadeGains(engine->bufferData(advanceHandle(out, at & 1)),
                                    engine->bufferData(advanceHandle(table, at)),
                                    engine->bufferData(advanceHandle(in, at)), g.to, g.from, n);
                    EXPECT_EQ(std::memcmp(engine->bufferData(advanceHandle(out, at & 1)), engine->bufferData(expected),
                                          sizeof(double) * static_cast<std::size_t>(n)),
                              0)
                        << "path " << path << ", at " << at << ", " << n << " samples, gains " << g.to << " "
                        << g.from;
                }
                dcdawVectorise = true;
                dcdawWide = true;
            }
        }
    }
    for (std::int32_t h : {table, in, a, b, expected, out})
        engine->releaseBuffer(h);
}

// A delay line's tap fade times a factor in one pass gives DCDAW_xfadew and
// then DCDAW_mulc over its output bit for bit, on every path, with the output
// at odd and even offsets and the taps anywhere ahead of it in one slot.
TEST_F(KernelTest, TapFadeTimesAFactorEqualsTheMixThenTheProduct)
{
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_int_distribution<int> offset(0, 60);
    constexpr std::int32_t fade = 300;
    const std::int32_t table = engine->acquireBuffer(fade);
    run(DCDAW_xfadetab, fade, 0.0, {table});
    const std::int32_t taps = engine->acquireBuffer(2 * fade);
    for (int i = 0; i < 2 * fade; ++i)
        engine->bufferData(taps)[i] = value(random);
    const std::int32_t expected = engine->acquireBuffer(fade);
    const std::int32_t out = engine->acquireBuffer(fade);
    const int paths = dcdawWideAvailable() ? 3 : 2;
    for (int trial = 0; trial < 60; ++trial) {
        const std::int32_t n = trial % 2 != 0 ? 1 + trial : 237 - trial;
        const std::int32_t at = offset(random);
        const std::int32_t from = advanceHandle(taps, offset(random));
        const std::int32_t to = advanceHandle(taps, offset(random));
        const double factor = value(random) * 2;
        run(DCDAW_xfadew, n, 0.0, {expected, advanceHandle(table, at), from, to});
        run(DCDAW_mulc, n, factor, {expected, expected});
        for (int path = 0; path < paths; ++path) {
            dcdawVectorise = path != 0;
            dcdawWide = path == 2;
            const std::int32_t target = advanceHandle(out, trial & 1);
            run(DCDAW_xfadewmulc, n, factor, {target, advanceHandle(table, at), from, to});
            ASSERT_EQ(std::memcmp(engine->bufferData(target), engine->bufferData(expected),
                                  sizeof(double) * static_cast<std::size_t>(n)),
                      0)
                << "path " << path << ", trial " << trial;
        }
        dcdawVectorise = true;
        dcdawWide = true;
    }
    for (std::int32_t h : {table, taps, expected, out})
        engine->releaseBuffer(h);
}

// A delay line's fading piece in one pass (the ring write, then the tap fade,
// plain or times a factor) gives DCDAW_copy and then DCDAW_xfadew or
// DCDAW_xfadewmulc bit for bit, ring and output, on every path and through
// both entries: taps apart from the ring, a tap reading the piece's own
// samples (starting before the ring area), a tap ahead inside it (two
// passes), the output in the input.
TEST_F(KernelTest, TapFadeWithTheRingWriteEqualsTheCopyThenTheMix)
{
    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    constexpr std::int32_t fade = 300;
    constexpr std::int32_t ringAt = 400;
    const std::int32_t table = engine->acquireBuffer(fade);
    run(DCDAW_xfadetab, fade, 0.0, {table});
    std::vector<double> area(4 * fade);
    std::vector<double> input(fade);
    const std::int32_t ring = engine->acquireBuffer(4 * fade);
    const std::int32_t in = engine->acquireBuffer(fade);
    const std::int32_t out = engine->acquireBuffer(fade);
    auto restore = [&] {
        std::copy(area.begin(), area.end(), engine->bufferData(ring));
        std::copy(input.begin(), input.end(), engine->bufferData(in));
    };
    struct Case {
        std::int32_t from, to; // tap offsets from the ring area
        bool inPlace;
    };
    const Case cases[] = {{-ringAt, 500, false}, {-3, -ringAt + 7, false}, {-1, 0, false}, {-250, 5, false}, {-20, -1, true}};
    const int paths = dcdawWideAvailable() ? 3 : 2;
    for (const Case& c : cases)
        for (bool scaled : {false, true})
            for (std::int32_t n : {1, 7, 256}) {
                for (double& x : area)
                    x = value(random);
                for (double& x : input)
                    x = value(random);
                const double factor = scaled ? value(random) * 2 : 1.0;
                const std::int32_t writeAt = advanceHandle(ring, ringAt);
                const std::int32_t target = c.inPlace ? in : advanceHandle(out, n & 1);
                const std::int32_t from = advanceHandle(ring, ringAt + c.from);
                const std::int32_t to = advanceHandle(ring, ringAt + c.to);
                const std::int32_t weights = advanceHandle(table, 13);
                restore();
                run(DCDAW_copy, n, 0.0, {writeAt, in});
                run(scaled ? DCDAW_xfadewmulc : DCDAW_xfadew, n, factor, {target, weights, from, to});
                const std::vector<double> ringExpected(engine->bufferData(ring), engine->bufferData(ring) + 4 * fade);
                const std::vector<double> outExpected(engine->bufferData(target), engine->bufferData(target) + n);
                // The input and the output lie apart from the ring and the weights, as in a delay line.
                for (auto entry : {dcdawTapFade, dcdawTapFadeApart})
                    for (int path = 0; path < paths; ++path) {
                        dcdawVectorise = path != 0;
                        dcdawWide = path == 2;
                        restore();
                        entry({engine->bufferData(writeAt), engine->bufferData(in), engine->bufferData(target),
                               engine->bufferData(weights), engine->bufferData(from), engine->bufferData(to)},
                              n, scaled, factor);
                        const auto bytes = [](std::size_t count) { return sizeof(double) * count; };
                        const char* name = entry == dcdawTapFade ? "dcdawTapFade" : "dcdawTapFadeApart";
                        ASSERT_EQ(std::memcmp(engine->bufferData(ring), ringExpected.data(), bytes(ringExpected.size())),
                                  0)
                            << name << " ring, path " << path << ", taps " << c.from << " " << c.to << ", " << n
                            << " samples";
                        ASSERT_EQ(std::memcmp(engine->bufferData(target), outExpected.data(), bytes(outExpected.size())),
                                  0)
                            << name << " output, path " << path << ", taps " << c.from << " " << c.to << ", " << n
                            << " samples";
                    }
                dcdawVectorise = true;
                dcdawWide = true;
            }
    for (std::int32_t h : {table, ring, in, out})
        engine->releaseBuffer(h);
}

// A tap over samples of one value mixes as that value: the loading kernel's
// bits, whichever tap holds it, on every path.
TEST_F(KernelTest, TapFadeAgainstASteadyTapEqualsTheLoadingFade)
{
    std::mt19937_64 random(29);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    constexpr std::int32_t size = 300;
    const std::int32_t table = engine->acquireBuffer(size);
    run(DCDAW_xfadetab, size, 0.0, {table});
    std::vector<double> in(size), out(size), from(size), to(size);
    const int paths = dcdawWideAvailable() ? 3 : 2;
    for (double steady : {0.0, -0.0, 0.37})
        for (bool steadyTo : {false, true})
            for (bool scaled : {false, true})
                for (std::int32_t n : {1, 7, 256}) {
                    for (auto* v : {&in, &from, &to, &out})
                        for (double& x : *v)
                            x = value(random);
                    std::fill((steadyTo ? to : from).begin(), (steadyTo ? to : from).end(), steady);
                    const double factor = scaled ? value(random) * 2 : 1.0;
                    const double* weights = engine->bufferData(table) + 13;
                    std::vector<double> expectedOut = out;
                    std::vector<double> expectedRing(size, 9.0);
                    dcdawTapFade({expectedRing.data(), in.data(), expectedOut.data(), weights, from.data(), to.data()}, n,
                                 scaled, factor);
                    for (int path = 0; path < paths; ++path) {
                        dcdawVectorise = path != 0;
                        dcdawWide = path == 2;
                        std::vector<double> ringNow(size, 9.0);
                        std::vector<double> outNow = out;
                        dcdawTapFadeSteady({ringNow.data(), in.data(), outNow.data(), weights, from.data(), to.data()}, n,
                                           scaled, factor, steadyTo, steady);
                        EXPECT_EQ(std::memcmp(ringNow.data(), expectedRing.data(), sizeof(double) * size), 0)
                            << "ring, path " << path << ", " << n << " samples";
                        EXPECT_EQ(std::memcmp(outNow.data(), expectedOut.data(), sizeof(double) * size), 0)
                            << "output, path " << path << ", steady " << (steadyTo ? "to" : "from") << ", " << n
                            << " samples";
                    }
                    dcdawVectorise = true;
                    dcdawWide = true;
                }
    engine->releaseBuffer(table);
}

class FilterTest : public KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        state = engine->acquireBuffer(sizeof(CDCDAWFilterState) / sizeof(double));
        coefficients = engine->acquireBuffer(3);
    }
    void TearDown() override
    {
        engine->releaseBuffer(state);
        engine->releaseBuffer(coefficients);
        KernelTest::TearDown();
    }
    void setCoefficients(double b0, double b1, double a1)
    {
        double* c = engine->bufferData(coefficients);
        c[0] = b0;
        c[1] = b1;
        c[2] = a1;
    }
    // Runs a filter kernel over the input; returns the output.
    std::vector<double> filter(const CDCDAWTaskDesc& desc, const std::vector<double>& input)
    {
        const auto n = static_cast<std::int32_t>(input.size());
        const std::int32_t in = buffer(input);
        const std::int32_t out = engine->acquireBuffer(n);
        run(desc, n, 0.0, {out, state, in});
        std::vector<double> result = samples(out, n);
        engine->releaseBuffer(in);
        engine->releaseBuffer(out);
        return result;
    }
    CDCDAWFilterState& s() { return *reinterpret_cast<CDCDAWFilterState*>(engine->bufferData(state)); }

    std::int32_t state = dcdawNoBuffer;
    std::int32_t coefficients = dcdawNoBuffer;
};

TEST_F(FilterTest, InitialisationDerivesFactorGainAndFadeLength)
{
    setCoefficients(0.2, 0.0, -0.8); // low-pass: B1 = 0
    run(DCDAW_fltlphp1i, 0, 44100.0, {state, coefficients});
    EXPECT_DOUBLE_EQ(s().k, 0.2);
    EXPECT_EQ(s().g, 0.0);
    EXPECT_EQ(s().N, 662) << "0.015 x 44100 = 661.5 rounds away from zero";
    EXPECT_EQ(s().remaining, 0);
    setCoefficients(0.9, -0.9, -0.8); // high-pass block: B1 / A1 = 1.125
    run(DCDAW_fltlphp1i, 0, 48000.0, {state, coefficients});
    EXPECT_DOUBLE_EQ(s().g, 1.125);
    EXPECT_EQ(s().N, 720);
}

// |H| = 1/sqrt(2) at the corner of y += (x - y) k: the low-pass passes a
// sine there at that amplitude, the high-pass (x - y) likewise.
TEST_F(FilterTest, OnePoleHasHalfPowerAtItsCorner)
{
    const double k = 0.1;
    const double p = 1 - k;
    const double corner = std::acos((1 + p * p - 2 * k * k) / (2 * p)); // |H(corner)|^2 = 1/2
    std::vector<double> sine(20000);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = std::sin(corner * static_cast<double>(i));
    auto peak = [](const std::vector<double>& y) {
        double m = 0;
        for (std::size_t i = y.size() / 2; i < y.size(); ++i)
            m = std::max(m, std::fabs(y[i]));
        return m;
    };
    setCoefficients(k, 0.0, k - 1);
    run(DCDAW_fltlphp1i, 0, 44100.0, {state, coefficients});
    EXPECT_NEAR(peak(filter(DCDAW_fltlp1, sine)), 1 / std::sqrt(2.0), 1e-3);
    // The high-pass of the same pole: |1 - H| at the corner.
    const double re = 1 - k * (1 - p * std::cos(corner)) / (1 - 2 * p * std::cos(corner) + p * p);
    const double im = k * (p * std::sin(corner)) / (1 - 2 * p * std::cos(corner) + p * p);
    run(DCDAW_fltlphp1i, 0, 44100.0, {state, coefficients});
    EXPECT_NEAR(peak(filter(DCDAW_flthp1, sine)), std::hypot(re, im), 1e-3);
}

// A coefficient change glides along 0.5 cos(k pi / N); a change that arrives
// during a glide waits for its end and starts right after it, in the same block.
TEST_F(FilterTest, CoefficientsGlideAndPendingChangesFollow)
{
    setCoefficients(0, 0.5, -0.5); // k 0.5, g -1
    run(DCDAW_fltlphp1i, 0, 4 / 0.015, {state, coefficients});
    ASSERT_EQ(s().N, 4);
    setCoefficients(0, 0.75, -0.75); // k 0.25, g -1
    run(DCDAW_fltlphp1u, 0, 0.0, {state, coefficients});
    EXPECT_EQ(s().remaining, 4);
    EXPECT_DOUBLE_EQ(s().kTarget, 0.25);

    // One sample at a time with a constant input: the factor used is visible
    // as y - yBefore over (x - yBefore).
    double y = 0;
    for (int k = 0; k < 4; ++k) {
        const double w = 0.5 * std::cos(k * piValue / 4);
        EXPECT_NEAR(s().w, w, 1e-15) << k;
        const double out = filter(DCDAW_fltlp1, {1.0})[0];
        EXPECT_NEAR((out - y) / (1 - y), (0.5 - w) * 0.25 + (w + 0.5) * 0.5, 1e-12) << k;
        y = out;
    }
    EXPECT_EQ(s().remaining, 0);
    EXPECT_DOUBLE_EQ(s().k, 0.25);

    // Steady factor now; then a glide with a change arriving during it.
    setCoefficients(0, 0.9, -0.9); // k 0.1
    run(DCDAW_fltlphp1u, 0, 0.0, {state, coefficients});
    filter(DCDAW_fltlp1, {1.0});
    setCoefficients(0, 0.6, -0.6); // k 0.4, pending
    run(DCDAW_fltlphp1u, 0, 0.0, {state, coefficients});
    EXPECT_EQ(s().pending, 1);
    EXPECT_DOUBLE_EQ(s().kTarget, 0.1) << "the running glide keeps its target";
    filter(DCDAW_fltlp1, {1, 1, 1, 1, 1}); // three to end the first glide, two into the next
    EXPECT_DOUBLE_EQ(s().k, 0.1);
    EXPECT_DOUBLE_EQ(s().kTarget, 0.4);
    EXPECT_EQ(s().pending, 0);
    EXPECT_EQ(s().remaining, 2);
    filter(DCDAW_fltlp1, {1, 1, 1}); // the glide ends mid-block, then the steady recurrence
    EXPECT_DOUBLE_EQ(s().k, 0.4);
    EXPECT_EQ(s().remaining, 0);
}

// The steady loop (factor and gain held in registers between glides) against
// the sample-by-sample form, bit for bit: random pieces of 0 to 40 samples,
// coefficient changes at piece starts (glides, changes pending during one,
// glides that end inside a piece), output in its own area or in place.
TEST_F(FilterTest, SteadyLoopEqualsTheScalarFormBitForBit)
{
    constexpr int total = 600;
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_real_distribution<double> factor(0.01, 0.99);
    std::vector<double> input(total);
    for (double& v : input)
        v = value(random);
    for (const CDCDAWTaskDesc* desc : {&DCDAW_fltlp1, &DCDAW_flthp1, &DCDAW_flthp1g}) {
        for (bool inPlace : {false, true}) {
            std::vector<int> pieces;
            std::vector<double> changes; // the new factor at each piece, 0 for none
            for (int at = 0; at < total; at += pieces.back()) {
                pieces.push_back(std::min(length(random), total - at));
                changes.push_back(random() % 3 == 0 ? factor(random) : 0.0);
            }
            std::vector<double> output[2];
            CDCDAWFilterState final[2];
            for (bool vectorise : {false, true}) {
                dcdawVectorise = vectorise;
                setCoefficients(0.9, -0.72, -0.8);
                run(DCDAW_fltlphp1i, 0, 7 / 0.015, {state, coefficients}); // glides of 7 samples
                const std::int32_t in = buffer(input);
                const std::int32_t out = inPlace ? in : engine->acquireBuffer(total);
                for (std::size_t p = 0, at = 0; p < pieces.size(); at += pieces[p], ++p) {
                    if (changes[p] != 0) {
                        setCoefficients(0.9, -0.9 * (1 - changes[p]), changes[p] - 1);
                        run(DCDAW_fltlphp1u, 0, 0.0, {state, coefficients});
                    }
                    const auto shift = static_cast<std::int32_t>(at);
                    run(*desc, pieces[p], 0.0, {advanceHandle(out, shift), state, advanceHandle(in, shift)});
                }
                output[vectorise] = samples(out, total);
                final[vectorise] = s();
                engine->releaseBuffer(in);
                if (!inPlace)
                    engine->releaseBuffer(out);
            }
            EXPECT_EQ(std::memcmp(output[0].data(), output[1].data(), total * sizeof(double)), 0)
                << desc->name << (inPlace ? " in place" : "");
            EXPECT_EQ(std::memcmp(&final[0].y, &final[1].y, sizeof(double)), 0) << desc->name;
            EXPECT_EQ(final[0].remaining, final[1].remaining) << desc->name;
        }
    }
}

// Low-pass and high-pass in one task against the two kernels in turn, bit
// for bit: random pieces, glides started on either filter at piece starts,
// the low-pass in its own area or over the input, the high-pass in its own
// area or over the input two samples on (the one loop cannot serve that
// layout: it would overwrite input samples before the low-pass reads them).
TEST_F(FilterTest, LowAndHighPassInOneTaskEqualTheTwoKernelsInTurn)
{
    constexpr int total = 500;
    std::mt19937_64 random(8);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_int_distribution<int> length(0, 60);
    std::uniform_real_distribution<double> factor(0.01, 0.99);
    std::vector<double> input(total + 2);
    for (double& v : input)
        v = value(random);
    const std::int32_t states[2] = {state, engine->acquireBuffer(sizeof(CDCDAWFilterState) / sizeof(double))};
    enum Layout { separate, lowOverInput, highOverInput };
    for (Layout layout : {separate, lowOverInput, highOverInput}) {
        std::vector<int> pieces;
        std::vector<int> glides; // per piece: 0 none, 1 low-pass, 2 high-pass, 3 both
        std::vector<double> factors;
        for (int at = 0; at < total; at += pieces.back()) {
            pieces.push_back(std::min(length(random), total - at));
            glides.push_back(random() % 6 == 0 ? static_cast<int>(random() % 4) : 0);
            factors.push_back(factor(random));
        }
        std::vector<double> low[2], high[2];
        double y[2][2];
        for (int fused : {0, 1}) {
            for (int f = 0; f < 2; ++f) {
                setCoefficients(0.9, f == 0 ? 0.0 : -0.85, -0.85);
                run(DCDAW_fltlphp1i, 0, 9 / 0.015, {states[f], coefficients}); // glides of 9 samples
            }
            const std::int32_t in = buffer(input);
            const std::int32_t lowOut = layout == lowOverInput ? in : engine->acquireBuffer(total);
            const std::int32_t highOut = layout == highOverInput ? advanceHandle(in, 2) : engine->acquireBuffer(total);
            for (std::size_t p = 0, at = 0; p < pieces.size(); at += pieces[p], ++p) {
                for (int f = 0; f < 2; ++f) {
                    if ((glides[p] & (1 << f)) != 0) {
                        setCoefficients(0.9, f == 0 ? 0.0 : factors[p] - 1, factors[p] - 1);
                        run(DCDAW_fltlphp1u, 0, 0.0, {states[f], coefficients});
                    }
                }
                const auto shift = static_cast<std::int32_t>(at);
                const std::int32_t l = advanceHandle(lowOut, shift);
                const std::int32_t h = advanceHandle(highOut, shift);
                const std::int32_t x = advanceHandle(in, shift);
                if (fused != 0) {
                    run(DCDAW_fltlphp1, pieces[p], 0.0, {l, h, states[0], states[1], x});
                } else {
                    run(DCDAW_fltlp1, pieces[p], 0.0, {l, states[0], x});
                    run(DCDAW_flthp1, pieces[p], 0.0, {h, states[1], l});
                }
            }
            low[fused] = samples(lowOut, total);
            high[fused] = samples(highOut, total);
            for (int f = 0; f < 2; ++f)
                y[fused][f] = reinterpret_cast<CDCDAWFilterState*>(engine->bufferData(states[f]))->y;
            if (layout != lowOverInput)
                engine->releaseBuffer(lowOut);
            if (layout != highOverInput)
                engine->releaseBuffer(highOut);
            engine->releaseBuffer(in);
        }
        EXPECT_EQ(std::memcmp(low[0].data(), low[1].data(), total * sizeof(double)), 0) << "layout " << layout;
        EXPECT_EQ(std::memcmp(high[0].data(), high[1].data(), total * sizeof(double)), 0) << "layout " << layout;
        EXPECT_EQ(std::memcmp(y[0], y[1], sizeof y[0]), 0) << "layout " << layout;
    }
    engine->releaseBuffer(states[1]);
}

// Two low-pass/high-pass pairs in one loop against their two tasks in turn,
// bit for bit: random pieces, glides started on any of the four states at
// piece starts; the pairs in areas of their own, or the second pair's
// low-pass written over the first pair's input (the one loop would
// overwrite input samples before the first pair read them).
TEST_F(FilterTest, TwoPairsInOneLoopEqualTheirTasksInTurn)
{
    constexpr int total = 400;
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_int_distribution<int> length(0, 50);
    std::uniform_real_distribution<double> factor(0.01, 0.99);
    std::vector<double> input[2] = {std::vector<double>(total), std::vector<double>(total)};
    for (std::vector<double>& channel : input)
        for (double& v : channel)
            v = value(random);
    std::int32_t states[4] = {state};
    for (int f = 1; f < 4; ++f)
        states[f] = engine->acquireBuffer(sizeof(CDCDAWFilterState) / sizeof(double));
    for (bool overInput : {false, true}) {
        std::vector<int> pieces;
        std::vector<int> glides; // per piece: a bit per state
        std::vector<double> factors;
        for (int at = 0; at < total; at += pieces.back()) {
            pieces.push_back(std::min(length(random), total - at));
            glides.push_back(random() % 3 == 0 ? static_cast<int>(random() % 16) : 0);
            factors.push_back(factor(random));
        }
        std::vector<double> out[2][4];
        double y[2][4];
        for (int together : {0, 1}) {
            for (int f = 0; f < 4; ++f) {
                setCoefficients(0.9, f % 2 == 0 ? 0.0 : -0.85, f < 2 ? -0.85 : -0.7);
                run(DCDAW_fltlphp1i, 0, 9 / 0.015, {states[f], coefficients}); // glides of 9 samples
            }
            const std::int32_t in[2] = {buffer(input[0]), buffer(input[1])};
            std::int32_t outs[4];
            for (int k = 0; k < 4; ++k)
                outs[k] = k == 2 && overInput ? in[0] : engine->acquireBuffer(total);
            for (std::size_t p = 0, at = 0; p < pieces.size(); at += pieces[p], ++p) {
                for (int f = 0; f < 4; ++f)
                    if ((glides[p] & (1 << f)) != 0) {
                        setCoefficients(0.9, f % 2 == 0 ? 0.0 : factors[p] - 1, factors[p] - 1);
                        run(DCDAW_fltlphp1u, 0, 0.0, {states[f], coefficients});
                    }
                const auto shift = static_cast<std::int32_t>(at);
                auto area = [&](std::int32_t handle) { return engine->bufferData(advanceHandle(handle, shift)); };
                const CDCDAWFilterPair a{area(outs[0]), area(outs[1]), engine->bufferData(states[0]),
                                         engine->bufferData(states[1]), area(in[0])};
                const CDCDAWFilterPair b{area(outs[2]), area(outs[3]), engine->bufferData(states[2]),
                                         engine->bufferData(states[3]), area(in[1])};
                if (together != 0) {
                    dcdawRunFilterPairs(a, b, pieces[p]);
                } else {
                    for (int q = 0; q < 2; ++q)
                        run(DCDAW_fltlphp1, pieces[p], 0.0,
                            {advanceHandle(outs[2 * q], shift), advanceHandle(outs[2 * q + 1], shift),
                             states[2 * q], states[2 * q + 1], advanceHandle(in[q], shift)});
                }
            }
            for (int k = 0; k < 4; ++k) {
                out[together][k] = samples(outs[k], total);
                y[together][k] = reinterpret_cast<CDCDAWFilterState*>(engine->bufferData(states[k]))->y;
                if (!(k == 2 && overInput))
                    engine->releaseBuffer(outs[k]);
            }
            engine->releaseBuffer(in[0]);
            engine->releaseBuffer(in[1]);
        }
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(std::memcmp(out[0][k].data(), out[1][k].data(), total * sizeof(double)), 0)
                << "output " << k << (overInput ? ", second low-pass over the first input" : "");
        EXPECT_EQ(std::memcmp(y[0], y[1], sizeof y[0]), 0);
    }
    for (int f = 1; f < 4; ++f)
        engine->releaseBuffer(states[f]);
}

TEST_F(FilterTest, HighPassWithGainScalesTheHighPass)
{
    setCoefficients(0.9, -1.8, -0.8); // k 0.2, g 2.25
    run(DCDAW_fltlphp1i, 0, 44100.0, {state, coefficients});
    const std::vector<double> input = {1, -0.5, 0.25, 0.75};
    const std::vector<double> plain = filter(DCDAW_flthp1, input);
    run(DCDAW_fltlphp1i, 0, 44100.0, {state, coefficients});
    const std::vector<double> gained = filter(DCDAW_flthp1g, input);
    for (std::size_t i = 0; i < input.size(); ++i)
        EXPECT_EQ(gained[i], plain[i] * 2.25) << i;
}

// The host copies against their sample-by-sample formulas, on values that
// round, overflow, underflow and carry no number, at lengths around the
// four-sample groups: the SSE2 copies, then the AVX2 ones where the
// processor has it.
TEST(HostSamplesTest, PairedCopiesEqualScalarBitForBit)
{
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> from(23);
    for (double& v : from)
        v = unit(random) * 1.2345678901;
    from[1] = 1e300;
    from[2] = -1e-42;
    from[3] = std::nan("");
    from[5] = 3.4028235677973366e38; // rounds up to infinity
    std::vector<float> start(23);
    for (std::size_t i = 0; i < start.size(); ++i)
        start[i] = static_cast<float>(unit(random));
    auto same = [](const void* a, const void* b, std::size_t bytes) { return std::memcmp(a, b, bytes) == 0; };
    for (bool wide : {false, true}) {
        if (wide && !dcdawWideAvailable())
            break;
        dcdawWide = wide;
        for (std::int32_t n = 0; n <= 23; ++n) {
            for (bool add : {false, true}) {
                std::vector<float> narrow = start;
                std::vector<float> expected = start;
                putHostSamples(narrow.data(), from.data(), n, add);
                for (std::int32_t i = 0; i < n; ++i)
                    expected[i] = static_cast<float>(add ? static_cast<double>(expected[i]) + from[i] : from[i]);
                EXPECT_TRUE(same(narrow.data(), expected.data(), narrow.size() * sizeof(float)))
                    << n << " " << add << " " << wide;
                std::vector<double> doubles(23, 0.5);
                std::vector<double> doublesExpected(23, 0.5);
                putHostSamples(doubles.data(), from.data(), n, add);
                for (std::int32_t i = 0; i < n; ++i)
                    doublesExpected[i] = add ? 0.5 + from[i] : from[i];
                EXPECT_TRUE(same(doubles.data(), doublesExpected.data(), doubles.size() * sizeof(double)))
                    << n << " " << add << " " << wide;
            }
            // Two channels at once, apart or the same channel (the second wins).
            for (int shift : {23, 0}) {
                std::vector<float> pair(46, 9.0f);
                std::vector<float> pairExpected(46, 9.0f);
                narrowSamplePair(pair.data(), from.data(), pair.data() + shift, from.data() + (23 - n), n);
                putHostSamples(pairExpected.data(), from.data(), n, false);
                putHostSamples(pairExpected.data() + shift, from.data() + (23 - n), n, false);
                EXPECT_TRUE(same(pair.data(), pairExpected.data(), pair.size() * sizeof(float))) << n << " " << shift << " " << wide;
            }
            std::vector<double> widened(23, 7.0);
            std::vector<double> widenedExpected(23, 7.0);
            widenSamples(widened.data(), start.data(), n);
            for (std::int32_t i = 0; i < n; ++i)
                widenedExpected[i] = static_cast<double>(start[i]);
            EXPECT_TRUE(same(widened.data(), widenedExpected.data(), widened.size() * sizeof(double))) << n << " " << wide;
        }
    }
    dcdawWide = true;
}

} // namespace
} // namespace drl::test
