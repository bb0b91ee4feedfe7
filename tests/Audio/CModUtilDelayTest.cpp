#include "Audio/CModUtilDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "Audio/DspTestSupport.h"

namespace drl::test {
namespace {

constexpr double pi = 3.14159265358979323846;

class DelayTest : public DspTest {
protected:
    void SetUp() override
    {
        DspTest::SetUp();
        line = new CModUtilDelay;
        std::mt19937_64 random(5);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        signal.resize(20000);
        for (double& v : signal)
            v = value(random);
    }
    void TearDown() override
    {
        delete line;
        EXPECT_EQ(freeSlotCount(*engine), dcdawSlotCount) << "every slot is free after the line is gone";
        DspTest::TearDown();
    }

    // Runs signal[from, from + n) through the line in calls of chunk samples.
    std::vector<double> feed(int from, int n, int chunk, bool inPlace = false, bool captureFirst = false)
    {
        std::vector<double> out;
        const std::int32_t in = engine->acquireBuffer(chunk);
        const std::int32_t separate = engine->acquireBuffer(chunk);
        for (int done = 0; done < n; done += chunk) {
            const int count = std::min(chunk, n - done);
            for (int i = 0; i < count; ++i)
                engine->bufferData(in)[i] = signal[from + done + i];
            if (captureFirst && line->fresh)
                line->captureFillValue(in);
            const std::int32_t target = inPlace ? in : separate;
            line->process(in, target, count);
            out.insert(out.end(), engine->bufferData(target), engine->bufferData(target) + count);
        }
        engine->releaseBuffer(in);
        engine->releaseBuffer(separate);
        return out;
    }

    // Expects out[i] (the output at time from + i) to be the signal delayed by d.
    void expectDelayed(const std::vector<double>& out, int from, int d, double history, const char* what)
    {
        for (std::size_t i = 0; i < out.size(); ++i) {
            const int t = from + static_cast<int>(i) - d;
            ASSERT_EQ(out[i], t >= 0 ? signal[t] : history) << what << " at " << from + static_cast<int>(i);
        }
    }

    // Leaves eight 1,024-sample blocks of the pool holding 1e6, so that a block taken next holds stale samples.
    void dirtyPool()
    {
        std::vector<std::int32_t> dirty;
        for (int i = 0; i < 8; ++i) {
            dirty.push_back(engine->acquireBuffer(1024));
            std::fill_n(engine->bufferData(dirty.back()), 1024, 1e6);
        }
        for (std::int32_t h : dirty)
            engine->releaseBuffer(h);
    }

    CModUtilDelay* line = nullptr;
    std::vector<double> signal;
};

// Also after a flush, which forgets the history: the steady calls go on
// from the ring's start (calls of 63 and 64 samples read across the blocks'
// ends at other points than they write).
TEST_F(DelayTest, OutputIsTheInputDelayedBySamples)
{
    struct Case {
        std::int32_t delay, blockSize, chunk;
        bool inPlace;
    };
    const Case cases[] = {
        {0, 1024, 100, false},   {0, 64, 37, true},        {1, 64, 50, false},       {1000, 1024, 300, false},
        {5000, 1024, 256, true}, {200, 64, 1000, false},   {1793, 1024, 333, false}, {3840, 1024, 63, false},
        {3840, 1024, 64, true},
    };
    for (const Case& c : cases) {
        line->configure(engine, c.blockSize, 512, 0.25, false);
        line->setDelay(c.delay);
        expectDelayed(feed(0, 8000, c.chunk, c.inPlace), 0, c.delay, 0.25, "delay");
        EXPECT_EQ(line->ringSamples, line->blockCount() * c.blockSize);
        line->flush();
        const std::vector<double> out = feed(8000, 3000 + c.delay, c.chunk, c.inPlace);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto t = static_cast<int>(i) - c.delay;
            ASSERT_EQ(out[i], t >= 0 ? signal[static_cast<std::size_t>(8000 + t)] : 0.25)
                << "after the flush at " << i << ", delay " << c.delay;
        }
    }
}

// A steady call that crosses the end of the ring block written or of the
// block read goes on from where the last call left (the next blocks found
// from that place): the input delayed as ever, and times a factor the plain
// samples' products, for block sizes that are powers of two and others.
TEST_F(DelayTest, SteadyCallsGoOnAcrossBlockEnds)
{
    struct Case {
        std::int32_t delay, blockSize, chunk;
    };
    const Case cases[] = {{3840, 1024, 63}, {1793, 1024, 65}, {700, 1000, 64}, {1, 64, 37}, {2500, 1024, 200}};
    constexpr double factor = -0.37;
    const std::int32_t in = engine->acquireBuffer(256);
    const std::int32_t plain = engine->acquireBuffer(256);
    const std::int32_t product = engine->acquireBuffer(256);
    for (const Case& c : cases) {
        CModUtilDelay scaled;
        for (CModUtilDelay* l : {line, &scaled}) {
            l->configure(engine, c.blockSize, 512, 0.25, false);
            l->setDelay(c.delay);
        }
        for (int from = 0; from + c.chunk <= static_cast<int>(signal.size()); from += c.chunk) {
            std::copy_n(signal.begin() + from, c.chunk, engine->bufferData(in));
            line->process(in, plain, c.chunk);
            scaled.processScaled(in, product, c.chunk, factor);
            for (int i = 0; i < c.chunk; ++i) {
                const int t = from + i - c.delay;
                ASSERT_EQ(engine->bufferData(plain)[i], t >= 0 ? signal[static_cast<std::size_t>(t)] : 0.25)
                    << "delay " << c.delay << ", block size " << c.blockSize << " at " << from + i;
                const double expected = engine->bufferData(plain)[i] * factor;
                ASSERT_EQ(std::memcmp(&engine->bufferData(product)[i], &expected, sizeof(double)), 0)
                    << "scaled, delay " << c.delay << ", block size " << c.blockSize << " at " << from + i;
            }
        }
        EXPECT_GT(line->resumedCrossings, 0) << "delay " << c.delay << ", block size " << c.blockSize;
        EXPECT_GT(scaled.resumedCrossings, 0) << "delay " << c.delay << ", block size " << c.blockSize;
    }
    for (std::int32_t h : {in, plain, product})
        engine->releaseBuffer(h);
}

TEST_F(DelayTest, RingCoversTheDelayPlusOnePiece)
{
    line->configure(engine, 1024, 512, 0.0, false);
    EXPECT_EQ(line->blockCount(), 1);
    line->setDelay(1000);
    EXPECT_EQ(line->blockCount(), 2) << "1000 + 256 samples need two blocks";
    EXPECT_EQ(line->inTransition, 0) << "a fresh line changes at once";
    EXPECT_EQ(line->fadeState, dcdawNoBuffer);
}

TEST_F(DelayTest, FillFromInputRepeatsTheFirstSample)
{
    line->configure(engine, 1024, 512, 0.25, true);
    ASSERT_NE(line->fillValue, dcdawNoBuffer);
    line->setDelay(1000);
    expectDelayed(feed(0, 3000, 128, false, true), 0, 1000, signal[0], "fill");
}

TEST_F(DelayTest, NoFramesChangeNothing)
{
    line->configure(engine, 1024, 512, 0.0, false);
    const int freeBefore = freeSlotCount(*engine);
    line->process(0, 0, 0);
    EXPECT_EQ(line->fresh, 1);
    EXPECT_EQ(freeSlotCount(*engine), freeBefore);
}

// A change while holding audio: raised-cosine mix of the old and the new
// delay over the transition, then the new delay alone.
TEST_F(DelayTest, DelayChangeCrossFadesOverTheTransition)
{
    line->configure(engine, 1024, 512, 0.0, false);
    line->setDelay(100);
    feed(0, 1500, 300);
    line->setDelay(200);
    EXPECT_EQ(line->inTransition, 1);
    const std::vector<double> out = feed(1500, 2000, 300);
    for (int k = 0; k < 512; ++k) {
        const double w = 0.5 * std::cos(k * pi / 512);
        const int t = 1500 + k;
        ASSERT_NEAR(out[k], (0.5 - w) * signal[t - 200] + (w + 0.5) * signal[t - 100], 1e-9) << k; // the weight recurrence drifts slightly
    }
    expectDelayed(std::vector<double>(out.begin() + 512, out.end()), 1500 + 512, 200, 0.0, "after");
    EXPECT_EQ(line->inTransition, 0);
}

// A fade's samples are the weight table's mix of the two taps bit for bit,
// with a tap a piece's length or less from the ring's size (a piece that
// wrote past it would overwrite samples the tap reads after it).
TEST_F(DelayTest, FadesMixTheTapsNearTheRingsSize)
{
    struct Case {
        std::int32_t blockSize, from, to, chunk;
    };
    const Case cases[] = {{1024, 768, 700, 1000}, {1024, 700, 768, 777}, {1000, 744, 600, 1000}, {4096, 3840, 3000, 2048}};
    for (const Case& c : cases) {
        line->configure(engine, c.blockSize, 720, 0.0, false);
        line->setDelay(c.from);
        feed(0, 5000, c.chunk);
        line->setDelay(c.to);
        ASSERT_EQ(line->useWeights, 1);
        const double* w = engine->bufferData(line->fadeWeights);
        const std::vector<double> out = feed(5000, 2000, c.chunk);
        for (int k = 0; k < 2000; ++k) {
            const int t = 5000 + k;
            const double expected =
                k < 720 ? (0.5 - w[k]) * signal[t - c.to] + (w[k] + 0.5) * signal[t - c.from] : signal[t - c.to];
            ASSERT_EQ(out[k], expected) << "block size " << c.blockSize << ", " << c.from << " to " << c.to << " at " << k;
        }
    }
}

// A line run with a factor gives the products of the plain line's samples bit
// for bit, through delay changes (its fades mix and multiply in one pass).
TEST_F(DelayTest, ScaledOutputIsThePlainOutputTimesTheFactor)
{
    constexpr double factor = -0.37;
    CModUtilDelay scaled;
    for (CModUtilDelay* l : {line, &scaled}) {
        l->configure(engine, 256, 300, 0.0, false);
        l->setDelay(90);
    }
    const std::int32_t in = engine->acquireBuffer(200);
    const std::int32_t plain = engine->acquireBuffer(200);
    const std::int32_t product = engine->acquireBuffer(200);
    for (int b = 0; b < 30; ++b) {
        if (b % 4 == 1)
            for (CModUtilDelay* l : {line, &scaled})
                l->setDelay(b % 8 == 1 ? 400 : 90);
        const int n = 7 + 31 * (b % 7);
        for (int i = 0; i < n; ++i)
            engine->bufferData(in)[i] = signal[static_cast<std::size_t>(b * 200 + i)];
        line->process(in, plain, n);
        scaled.processScaled(in, product, n, factor);
        for (int i = 0; i < n; ++i) {
            const double expected = engine->bufferData(plain)[i] * factor;
            ASSERT_EQ(std::memcmp(&engine->bufferData(product)[i], &expected, sizeof(double)), 0)
                << "block " << b << ", sample " << i;
        }
    }
    EXPECT_GT(scaled.scaledFadePieces, 0);
    for (std::int32_t h : {in, plain, product})
        engine->releaseBuffer(h);
}

TEST_F(DelayTest, ChangesDuringATransitionKeepOnePendingDelay)
{
    for (bool backToTarget : {true, false}) {
        line->configure(engine, 1024, 512, 0.0, false);
        line->setDelay(100);
        feed(0, 1000, 250);
        line->setDelay(300);
        line->setDelay(250);
        EXPECT_EQ(line->pendingDelay, 250);
        if (backToTarget)
            line->setDelay(300);
        feed(1000, 512, 256);
        if (backToTarget) {
            EXPECT_EQ(line->pendingDelay, -1);
            EXPECT_EQ(line->inTransition, 0) << "no second transition";
            EXPECT_EQ(line->delay, 300);
            continue;
        }
        EXPECT_EQ(line->inTransition, 1);
        EXPECT_EQ(line->oldDelay, 300);
        EXPECT_EQ(line->delay, 250);
        feed(1512, 512, 256);
        EXPECT_EQ(line->inTransition, 0);
        expectDelayed(feed(2024, 1000, 100), 2024, 250, 0.0, "after both");
    }
}

TEST_F(DelayTest, FlushEndsTheTransitionAtThePendingDelay)
{
    line->configure(engine, 1024, 512, 0.5, false);
    feed(0, 700, 100);
    line->setDelay(600);
    line->setDelay(900);
    line->flush();
    EXPECT_EQ(line->fresh, 1);
    EXPECT_EQ(line->inTransition, 0);
    EXPECT_EQ(line->delay, 900);
    EXPECT_EQ(line->blockCount(), 2);
    // Fresh history again: the steady value, then the input, without a fade.
    const std::vector<double> out = feed(0, 2000, 500);
    expectDelayed(out, 0, 900, 0.5, "after flush");
}

// Resizing keeps the history that the read positions still need. Shrinking
// from 3000 to 1700 at a write position where the read at 1700 lies in the
// third block back; growing from 1700 while the old delay reads the write
// block's unwritten tail.
TEST_F(DelayTest, ResizingKeepsTheHistoryBeingRead)
{
    line->configure(engine, 1024, 512, 0.0, false);
    line->setDelay(3000);
    feed(0, 10 * 1024 - 512, 256);
    EXPECT_EQ(line->blockCount(), 4);
    line->setDelay(1700);
    feed(10 * 1024 - 512, 512, 256); // the transition ends at write position 0
    EXPECT_EQ(line->inTransition, 0);
    expectDelayed(feed(10 * 1024, 3000, 100), 10 * 1024, 1700, 0.0, "after shrinking");

    for (int i = 0; i < 2200; ++i)
        signal[i] = 0;
    line->configure(engine, 1024, 512, 0.0, false);
    line->setDelay(1700);
    feed(0, 4 * 1024 + 100, 128);
    EXPECT_EQ(line->blockCount(), 2);
    line->setDelay(3000); // the new delay reads zeros over the whole transition
    const std::vector<double> out = feed(4 * 1024 + 100, 512, 128);
    for (int k = 0; k < 512; ++k) {
        const double w = 0.5 * std::cos(k * pi / 512);
        const int t = 4 * 1024 + 100 + k;
        ASSERT_NEAR(out[k], (w + 0.5) * signal[t - 1700], 1e-9) << k; // the weight recurrence drifts slightly
    }
}

// A ring that grows while the write position is inside a block takes a block
// for the history the old ring no longer held: the part up to the write
// position reads as the steady value, whatever the pool's block held before.
TEST_F(DelayTest, GrowingFillsTheNewHistoryWithTheSteadyValue)
{
    line->configure(engine, 1024, 512, 0.5, false);
    line->setDelay(1700);
    feed(0, 4 * 1024 + 600, 100);
    dirtyPool();
    line->setDelay(2100); // reads 52 samples of history beyond the old ring, then the kept tail
    EXPECT_EQ(line->blockCount(), 3);
    const std::vector<double> out = feed(4 * 1024 + 600, 1500, 100);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_LE(std::fabs(out[i]), 1.0) << i;
    for (int k = 1; k < 52; ++k) {
        const double w = 0.5 * std::cos(k * pi / 512);
        ASSERT_NEAR(out[static_cast<std::size_t>(k)], (0.5 - w) * 0.5 + (w + 0.5) * signal[4 * 1024 + 600 + k - 1700], 1e-9) << k;
    }
}

// Growth at any write position keeps the history the old ring held (the
// write block's tail moves to the entry for its distance, by copying the
// tail or, when the head is shorter, by handing the block over and copying
// the head) and reads everything older as the steady value, also when a
// second growth follows before the writer leaves the block (the first one
// left the new write block's tail unfilled).
TEST_F(DelayTest, GrowingAtAnyWritePositionKeepsTheOldRingsHistory)
{
    for (std::int32_t writePos : {0, 1, 300, 511, 512, 700, 1023})
        for (std::int32_t last : {2900, 3900}) {
            line->configure(engine, 1024, 0, 0.5, false);
            line->setDelay(1700);
            const int w = 4 * 1024 + writePos;
            feed(0, w, 128);
            const std::int32_t oldCount = line->blockCount();
            dirtyPool();
            line->setDelay(2900);
            ASSERT_GT(line->blockCount(), oldCount);
            const std::int32_t grown = line->blockCount();
            line->setDelay(last);
            ASSERT_TRUE(last == 2900 || line->blockCount() > grown);
            const std::vector<double> out = feed(w, 4000, 128);
            for (std::size_t i = 0; i < out.size(); ++i) {
                const int source = w + static_cast<int>(i) - last;
                ASSERT_EQ(out[i], source >= w - oldCount * 1024 ? signal[source] : 0.5)
                    << writePos << ", " << last << " at " << i;
            }
        }
}

// The read positions, one sample a call, against the ring arithmetic by
// division (block = (r / blockSize) modulo the block count, offset =
// r modulo blockSize) over many turns of the ring, through glides, a change
// during a glide and resizes, for block sizes that are powers of two and others.
TEST_F(DelayTest, ReadPositionsFollowTheRingArithmetic)
{
    struct Position {
        std::int32_t block, offset;
    };
    // Where the read at delay d must land; block is -1 while the entry is not acquired yet.
    auto position = [this](std::int32_t d) {
        const std::int32_t r = line->ringSamples + line->writeBlock * line->blockSize + line->writePos - d;
        return Position{line->ring[(r / line->blockSize) % line->blockCount()], r % line->blockSize};
    };
    auto matches = [](std::int32_t handle, const Position& p) {
        return handleByteOffset(handle) == p.offset * 8 &&
               (p.block == dcdawNoBuffer || handle == advanceHandle(p.block, p.offset));
    };
    const std::int32_t in = engine->acquireBuffer(1);
    const std::int32_t out = engine->acquireBuffer(1);
    for (std::int32_t blockSize : {1024, 1000, 96, 64, 7}) {
        line->configure(engine, blockSize, 300, 0.0, false);
        int t = 0;
        for (std::int32_t d : {700, 2500, 1, 1999, 2500, 40, 0}) {
            line->setDelay(d);
            for (int i = 0; i < 2000; ++i, ++t) {
                if (i == 100)
                    line->setDelay(d / 2 + 3); // during the glide: the next glide follows it
                const bool fading = line->inTransition != 0;
                const Position now = position(line->delay);
                const Position old = fading ? position(line->oldDelay) : Position{dcdawNoBuffer, 0};
                engine->bufferData(in)[0] = signal[static_cast<std::size_t>(t) % signal.size()];
                line->process(in, out, 1);
                ASSERT_TRUE(matches(line->readHandle, now)) << "block size " << blockSize << " at " << t;
                ASSERT_TRUE(!fading || matches(line->oldReadHandle, old)) << "block size " << blockSize << " at " << t;
            }
        }
    }
    engine->releaseBuffer(in);
    engine->releaseBuffer(out);
}

// Mended fault: with the pool exhausted the line outputs silence instead of
// reading through slot -1, and works again once slots are free.
// No block for the line: every slot in use (taken with blocks of the line's
// size class), or the arena sealed with less room left than a block of the
// line's (the blocks are larger than the engine's first chunk).
// The line gives silence, and recovers once blocks can be had again.
TEST_F(DelayTest, ExhaustedPoolGivesSilence)
{
    for (const bool sealed : {true, false}) {
        line->configure(engine, sealed ? 65536 : 1024, 512, 0.25, false);
        line->setDelay(10);
        const std::int32_t in = buffer({1, 2, 3, 4});
        std::vector<std::int32_t> taken;
        if (sealed)
            engine->sealArena(true);
        else
            for (std::int32_t h = engine->acquireBuffer(1024); h != dcdawNoBuffer; h = engine->acquireBuffer(1024))
                taken.push_back(h);
        engine->bufferData(in)[0] = 1;
        line->process(in, in, 4);
        EXPECT_EQ(samples(in, 4), (std::vector<double>{0, 0, 0, 0})) << (sealed ? "sealed" : "every slot in use");
        engine->sealArena(false);
        for (std::int32_t h : taken)
            engine->releaseBuffer(h);
        engine->releaseBuffer(in);
        line->flush();
        expectDelayed(feed(0, 500, 100), 0, 10, 0.25, "recovered");
    }
}

// Mended fault: a block that the writer took for an entry no read had
// fetched (history added by a growth) holds stale samples past the write
// position; a growth while the writer is in it handed them on as history,
// and the longer delay read them instead of the steady value.
TEST_F(DelayTest, GrowingInABlockTheWriterTookReadsTheSteadyValue)
{
    for (int ahead : {100, 700})
        for (int longer : {3300, 3900, 4500}) {
            line->configure(engine, 1024, 0, 0.5, false);
            line->setDelay(1700);
            const int w = 4 * 1024 + 900;
            feed(0, w, 100);
            const std::int32_t oldCount = line->blockCount();
            line->setDelay(2900); // the ring's third block is read by no one: the writer takes it 124 samples on
            dirtyPool();
            feed(w, 124 + ahead, 1);
            line->setDelay(longer);
            const int from = w + 124 + ahead;
            const std::vector<double> out = feed(from, 5000, 100);
            for (std::size_t i = 0; i < out.size(); ++i) {
                const int source = from + static_cast<int>(i) - longer;
                ASSERT_EQ(out[i], source >= w - oldCount * 1024 ? signal[source] : 0.5)
                    << ahead << ", " << longer << " at " << i;
            }
        }
}

// Never-written history read from the shared steady block, the write block's
// tail filled only where a read reaches it, gives the samples of the eager
// fills that a fill-from-input line makes (its fill value, the signal's first
// sample, set to the steady value): the delay alternating at every call, so
// that the fades run back to back and the ring grows and shrinks, over a pool
// of stale blocks.
TEST_F(DelayTest, SteadyBlockReadsGiveTheSamplesOfFilledHistory)
{
    signal[0] = 0.5;
    struct Case {
        std::int32_t blockSize, chunk, shorter, longer;
    };
    const Case cases[] = {
        {1024, 512, 3840, 5136}, {1024, 64, 3840, 5136}, {1024, 700, 300, 2500}, {1000, 300, 1700, 2900}, {64, 37, 100, 900},
    };
    const std::int32_t in = engine->acquireBuffer(1024);
    const std::int32_t outs[2] = {engine->acquireBuffer(1024), engine->acquireBuffer(1024)};
    for (const Case& c : cases) {
        CModUtilDelay eager;
        eager.configure(engine, c.blockSize, 720, 0.0, true);
        line->configure(engine, c.blockSize, 720, 0.5, false);
        CModUtilDelay* lines[2] = {&eager, line};
        int call = 0;
        for (int from = 0; from + c.chunk <= static_cast<int>(signal.size()); from += c.chunk, ++call) {
            std::copy_n(signal.begin() + from, c.chunk, engine->bufferData(in));
            if (eager.fresh != 0)
                eager.captureFillValue(in);
            dirtyPool();
            for (int k = 0; k < 2; ++k) {
                lines[k]->setDelay(call % 2 != 0 ? c.longer : c.shorter);
                lines[k]->process(in, outs[k], c.chunk);
            }
            ASSERT_EQ(std::memcmp(engine->bufferData(outs[0]), engine->bufferData(outs[1]), c.chunk * sizeof(double)), 0)
                << "block size " << c.blockSize << ", chunk " << c.chunk << " at " << from;
        }
        EXPECT_NE(line->steadyBlock, dcdawNoBuffer) << "the steady block was read";
        EXPECT_GT(line->onePassFadePieces, 0) << "fading pieces wrote the ring and mixed in one pass";
        EXPECT_GT(line->steadyTapFadePieces, 0) << "fading pieces mixed against the steady value";
        EXPECT_EQ(eager.steadyBlock, dcdawNoBuffer);
    }
    engine->releaseBuffer(in);
    engine->releaseBuffer(outs[0]);
    engine->releaseBuffer(outs[1]);
}

} // namespace
} // namespace drl::test
