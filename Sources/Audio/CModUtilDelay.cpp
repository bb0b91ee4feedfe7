#include "Audio/CModUtilDelay.h"

#include <algorithm>

#include "Audio/Kernels/DCDAWKernels.h"

namespace drl {

namespace {

constexpr std::int32_t maxBlockSize = 65536; // offsets stay within a handle's reach
// Longest fade read from a weight table (offsets within a handle's reach).
constexpr std::int32_t longestWeightTable = 32768;

std::int32_t ceilDiv(std::int32_t a, std::int32_t b)
{
    return (a + b - 1) / b;
}

void reverse(std::int32_t* first, std::int32_t* last)
{
    while (first < last)
        std::swap(*first++, *--last);
}

// Rotates the entries left by shift places.
void rotateLeft(CInlineArray<std::int32_t, 8>& ring, int shift)
{
    if (shift == 0)
        return;
    std::int32_t* data = ring.data();
    reverse(data, data + shift);
    reverse(data + shift, data + ring.count());
    reverse(data, data + ring.count());
}

} // namespace

CModUtilDelay::~CModUtilDelay()
{
    releaseRing(false);
    if (fadeState != dcdawNoBuffer)
        stateEngine->releaseBuffer(fadeState);
    if (fadeWeights != dcdawNoBuffer)
        weightsEngine->releaseBuffer(fadeWeights);
    releaseFillValue();
}

void CModUtilDelay::releaseRing(bool keepCount)
{
    steadyLeft = 0;
    for (std::int32_t& block : ring) {
        if (block != dcdawNoBuffer)
            engine->releaseBuffer(block);
        block = dcdawNoBuffer;
    }
    unfilledEnd = 0;
    if (keepCount)
        return;
    ring.resize(0);
    if (steadyBlock != dcdawNoBuffer)
        engine->releaseBuffer(steadyBlock);
    steadyBlock = dcdawNoBuffer;
}

void CModUtilDelay::releaseFillValue()
{
    if (fillValue != dcdawNoBuffer)
        fillEngine->releaseBuffer(fillValue);
    fillValue = dcdawNoBuffer;
    fillEngine = nullptr;
}

void CModUtilDelay::configure(CDCDAWContext* newEngine, std::int32_t newBlockSize, std::int32_t newTransitionLength,
                              double newSteadyValue, bool newFillFromInput)
{
    releaseRing(false);
    engine = newEngine;
    blockSize = std::clamp(newBlockSize, 1, maxBlockSize);
    blockShift = -1;
    for (std::int32_t shift = 0; shift < 31 && blockShift < 0; ++shift)
        if ((std::int32_t{1} << shift) == blockSize)
            blockShift = shift;
    transitionLength = newTransitionLength;
    steadyValue = newSteadyValue;
    fillFromInput = newFillFromInput ? 1 : 0;
    if (fillValue != dcdawNoBuffer && (!newFillFromInput || fillEngine != engine))
        releaseFillValue();
    if (newFillFromInput && fillValue == dcdawNoBuffer && engine != nullptr) {
        fillValue = engine->acquireBuffer(1);
        fillEngine = fillValue != dcdawNoBuffer ? engine : nullptr;
    }
    delay = 0;
    pendingDelay = -1;
    inTransition = 0;
    writeBlock = 0;
    writePos = 0;
    fresh = 1;
    setBlockCount(neededBlockCount());
}

void CModUtilDelay::flush()
{
    releaseRing(true);
    writeBlock = 0;
    writePos = 0;
    fresh = 1;
    if (inTransition != 0) {
        if (pendingDelay != -1)
            delay = pendingDelay;
        endTransitionAtOnce();
    }
}

void CModUtilDelay::endTransitionAtOnce()
{
    inTransition = 0;
    pendingDelay = -1;
    setBlockCount(neededBlockCount());
}

void CModUtilDelay::setDelay(std::int32_t samples)
{
    const std::int32_t d = std::clamp(samples, 0, dcdawSlotCount * blockSize - pieceLength);
    if (inTransition != 0) {
        pendingDelay = d == delay ? -1 : d;
        return;
    }
    if (d == delay)
        return;
    if (fresh != 0 || transitionLength < 1) {
        // Nothing to fade (or no fade length): the delay applies at once.
        delay = d;
        setBlockCount(neededBlockCount());
        return;
    }
    oldDelay = delay;
    delay = d;
    pendingDelay = -1;
    inTransition = 1;
    setBlockCount(neededBlockCount());
    if (!startTransition())
        endTransitionAtOnce();
}

void CModUtilDelay::jumpToDelay(std::int32_t samples)
{
    delay = std::clamp(samples, 0, dcdawSlotCount * blockSize - pieceLength);
    endTransitionAtOnce();
}

bool CModUtilDelay::prepareFadeWeights()
{
    if (fadeWeights != dcdawNoBuffer && weightsEngine == engine && fadeWeightSamples == transitionLength)
        return true;
    if (fadeWeights != dcdawNoBuffer)
        weightsEngine->releaseBuffer(fadeWeights);
    fadeWeights = transitionLength <= longestWeightTable ? engine->acquireBuffer(transitionLength) : dcdawNoBuffer;
    weightsEngine = fadeWeights != dcdawNoBuffer ? engine : nullptr;
    fadeWeightSamples = transitionLength;
    if (fadeWeights == dcdawNoBuffer)
        return false;
    issue(DCDAW_xfadetab, transitionLength, 0.0, fadeWeights);
    return true;
}

bool CModUtilDelay::startTransition()
{
    remaining = transitionLength;
    fadeDone = 0;
    useWeights = prepareFadeWeights() ? 1 : 0;
    if (useWeights != 0)
        return true;
    if (fadeState != dcdawNoBuffer)
        stateEngine->releaseBuffer(fadeState);
    fadeState = engine->acquireBuffer(static_cast<std::int32_t>(sizeof(CDCDAWRamp) / sizeof(double)));
    stateEngine = fadeState != dcdawNoBuffer ? engine : nullptr;
    if (fadeState == dcdawNoBuffer)
        return false;
    remaining = transitionLength;
    issue(DCDAW_xfadei, transitionLength, 0.0, fadeState);
    return true;
}

void CModUtilDelay::advanceTransition(std::int32_t n)
{
    if (remaining != n) {
        remaining -= n;
        return;
    }
    if (pendingDelay == -1) {
        endTransitionAtOnce();
        return;
    }
    oldDelay = delay;
    delay = pendingDelay;
    pendingDelay = -1;
    setBlockCount(neededBlockCount());
    if (!startTransition())
        endTransitionAtOnce();
}

void CModUtilDelay::captureFillValue(std::int32_t input)
{
    if (fillValue != dcdawNoBuffer)
        issue(DCDAW_copy, 1, 0.0, fillValue, input);
}

// --- Ring ---------------------------------------------------------------------------------------------

// The blocks that hold samples (at least 0): a shift where blockSize is a
// power of two, as readAt finds its entries (a division takes tens of cycles,
// and a changing delay sizes the ring a few times per call).
std::int32_t CModUtilDelay::blocksFor(std::int32_t samples) const
{
    return blockShift >= 0 ? (samples + blockSize - 1) >> blockShift : ceilDiv(samples, blockSize);
}

std::int32_t CModUtilDelay::readSpan(std::int32_t d) const
{
    return d > writePos ? blocksFor(d - writePos) + 1 : 1;
}

std::int32_t CModUtilDelay::neededBlockCount() const
{
    const std::int32_t longest = inTransition != 0 ? std::max(delay, oldDelay) : delay;
    std::int32_t count = blocksFor(longest + pieceLength);
    if (fresh == 0) {
        // Keep the block under every current read position: a ring that
        // shrank below it would hand the reader the write block's stale tail.
        count = std::max(count, readSpan(delay));
        if (inTransition != 0)
            count = std::max(count, readSpan(oldDelay));
    }
    return count;
}

std::int32_t CModUtilDelay::mostBlocks(std::int32_t longest) const
{
    return blocksFor(std::max(longest, 0) + pieceLength) + 2;
}

void CModUtilDelay::reserveRing(std::int32_t longest)
{
    ring.reserve(mostBlocks(longest));
}

void CModUtilDelay::countBlocks(std::int32_t longest, CDCDAWContext::Room& room) const
{
    room.add(blockSize, std::int64_t{mostBlocks(longest)} + 1);
    if (transitionLength <= longestWeightTable)
        room.add(transitionLength, 1);
    room.add(static_cast<std::int32_t>(sizeof(CDCDAWRamp) / sizeof(double)), 1);
    if (fillFromInput != 0)
        room.add(1, 1);
}

void CModUtilDelay::setBlockCount(std::int32_t count)
{
    steadyLeft = 0;
    const std::int32_t old = ring.count();
    if (count == old || count < 1) {
        fillReachableTail();
        return;
    }
    // Linearise: oldest kept block first, the write block last.
    if (old > 0)
        rotateLeft(ring, writeBlock + 1 < old ? writeBlock + 1 : (writeBlock + 1) % old);
    if (count < old) {
        const std::int32_t drop = old - count;
        for (int i = 0; i < drop; ++i)
            if (ring[i] != dcdawNoBuffer)
                engine->releaseBuffer(ring[i]);
        for (int i = 0; i < count; ++i)
            ring[i] = ring[i + drop];
        ring.resize(count);
        writeBlock = count - 1;
    } else {
        // Appended one by one: for the block or two that a changing delay adds,
        // a library fill (resize's zeros, then the handles) costs more.
        ring.reserve(count);
        for (int i = old; i < count; ++i)
            ring.append(dcdawNoBuffer);
        writeBlock = std::max(old - 1, 0);
        if (fresh == 0 && old > 0)
            keepAliasedTail(old);
    }
    ringSamples = count * blockSize;
    fillReachableTail();
}

// After growth the write block's unwritten tail stands for history further
// back than the old ring reached (never-written history now), while its old
// content, the history oldCount blocks back, belongs to the new entry at that
// distance. The new tail is left unfilled (unfilledEnd): no read reaches it
// before the writer does (neededBlockCount keeps every read position out of
// it; positions a read does reach are filled first), and a later growth while
// it is still unfilled fills it before handing it on, unless the entry it
// goes to then holds never-written history alone (its head lies beyond the
// old ring too) and can stay empty.
void CModUtilDelay::keepAliasedTail(std::int32_t oldCount)
{
    const std::int32_t writeHandle = ring[writeBlock];
    if (writeHandle == dcdawNoBuffer)
        return;
    const int back = writeBlock - oldCount + ring.count();
    const int entry = back < ring.count() ? back : back % ring.count();
    if (unfilledEnd > writePos && fillFromInput == 0 && ring[entry] == dcdawNoBuffer)
        return; // the new entry would hold never-written history alone: it stays empty and reads the steady block
    const std::int32_t tailStart = advanceHandle(writeHandle, writePos);
    const std::int32_t tailLength = blockSize - writePos;
    fillUnfilledTail(writeHandle);
    if (writePos < tailLength && ring[entry] == dcdawNoBuffer && moveAliasedTail(entry))
        return;
    std::int32_t older = ring[entry];
    if (older == dcdawNoBuffer) {
        // A block taken now: never-written history up to writePos, the tail copied below.
        older = engine->acquireBuffer(blockSize);
        if (older != dcdawNoBuffer) {
            ring[entry] = older;
            if (writePos > 0)
                fillHistory(older, writePos);
        }
    }
    if (older != dcdawNoBuffer)
        issue(DCDAW_copy, tailLength, 0.0, advanceHandle(older, writePos), tailStart);
    unfilledEnd = blockSize;
}

// keepAliasedTail's shorter copy when the tail is the larger part: the write
// block, tail in place, becomes the older entry, and a block taken now becomes
// the write block, with the written head copied into it (its tail unfilled).
// Every position that is read then holds what the tail's copy would give.
// False (nothing changed) when no block is left.
bool CModUtilDelay::moveAliasedTail(int entry)
{
    const std::int32_t taken = engine->acquireBuffer(blockSize);
    if (taken == dcdawNoBuffer)
        return false;
    const std::int32_t writeHandle = ring[writeBlock];
    ring[entry] = writeHandle;
    ring[writeBlock] = taken;
    if (writePos > 0) {
        issue(DCDAW_copy, writePos, 0.0, taken, writeHandle);
        fillHistory(writeHandle, writePos);
    }
    unfilledEnd = blockSize;
    return true;
}

void CModUtilDelay::fillHistory(std::int32_t handle, std::int32_t frames)
{
    if (fillFromInput != 0 && fillValue != dcdawNoBuffer)
        issue(DCDAW_filld, frames, 0.0, handle, fillValue);
    else
        issue(DCDAW_fillc, frames, steadyValue, handle);
}

void CModUtilDelay::fillUnfilledTail(std::int32_t writeHandle)
{
    if (unfilledEnd > writePos)
        fillHistory(advanceHandle(writeHandle, writePos), unfilledEnd - writePos);
    unfilledEnd = 0;
}

void CModUtilDelay::fillReachableTail()
{
    if (unfilledEnd <= writePos || ring[writeBlock] == dcdawNoBuffer)
        return;
    // A read at delay d behind the write block's start lies in its tail at
    // writePos + ringSamples - d, and moves on with the writer.
    std::int32_t from = unfilledEnd;
    for (const std::int32_t d : {delay, inTransition != 0 ? oldDelay : delay})
        if (d > writePos)
            from = std::min(from, writePos + ringSamples - d);
    if (from >= unfilledEnd)
        return;
    fillHistory(advanceHandle(ring[writeBlock], from), unfilledEnd - from);
    unfilledEnd = from;
}

std::int32_t CModUtilDelay::steadyHistory()
{
    if (steadyBlock == dcdawNoBuffer) {
        steadyBlock = engine->acquireBuffer(blockSize);
        if (steadyBlock != dcdawNoBuffer)
            issue(DCDAW_fillc, blockSize, steadyValue, steadyBlock);
    }
    return steadyBlock;
}

std::int32_t CModUtilDelay::acquireBlock(int entry, bool fill)
{
    if (fill && fillFromInput == 0 && entry != writeBlock) {
        // A read of history never written: the steady block, no block of the
        // ring's own (not for the write block, whose piece the read may follow).
        const std::int32_t steady = steadyHistory();
        if (steady != dcdawNoBuffer)
            return steady;
    }
    const std::int32_t block = engine->acquireBuffer(blockSize);
    if (block == dcdawNoBuffer)
        return dcdawNoBuffer;
    ring[entry] = block;
    if (entry == writeBlock) {
        // The writer's block: what it has not written yet stands for
        // never-written history, filled where a read reaches it.
        if (fill && writePos > 0)
            fillHistory(block, writePos);
        unfilledEnd = blockSize;
        fillReachableTail();
    } else if (fill)
        fillHistory(block, blockSize);
    return block;
}

// Inline: a steady piece reads once or twice, and the call cost more than the arithmetic.
inline void CModUtilDelay::readPosition(std::int32_t d, std::int32_t& entry, std::int32_t& offset) const
{
    // The ring position d samples behind the write position. Every delay
    // stays below the ring's size, so r lies in [0, 2 x ringSamples) and one
    // subtraction takes it into the ring; then the block and the offset in it
    // come from a shift and a mask where blockSize is a power of two, else
    // from one division. The general form stays for positions outside.
    std::int32_t r = ringSamples + writeBlock * blockSize + writePos - d;
    if (r >= ringSamples)
        r -= ringSamples;
    if (r < 0 || r >= ringSamples) {
        offset = r % blockSize;
        entry = (r / blockSize) % ring.count();
    } else if (blockShift >= 0) {
        offset = r & (blockSize - 1);
        entry = r >> blockShift;
    } else {
        entry = r / blockSize;
        offset = r - entry * blockSize;
    }
}

inline std::int32_t CModUtilDelay::readAt(std::int32_t d, std::int32_t& offset)
{
    std::int32_t entry = 0;
    readPosition(d, entry, offset);
    const std::int32_t block = fetchBlock(entry, true);
    return block != dcdawNoBuffer ? advanceHandle(block, offset) : dcdawNoBuffer;
}

// --- Processing -----------------------------------------------------------------------------------------

// The pieces of a delay that is not fading, where the engine has no
// workers: each piece's ring write and tap read run in one direct call
// (dcdawRingTapApart: DCDAW_copy2's samples, DCDAW_copy2mulc's with a
// factor; the ring and the tap are the line's own blocks, in and out other buffers).
// Stops at a piece whose ring block or read block is missing (no block left
// in the pool), which the general loop then runs; returns the frames done.
// Leaves the place after the last piece for the next call (steadyLeft).
std::int32_t CModUtilDelay::runSteady(std::int32_t input, std::int32_t output, std::int32_t frames,
                                      const double* factor)
{
    const double* in = engine->bufferData(input);
    double* out = engine->bufferData(output);
    std::int32_t done = 0;
    fresh = 0;
    while (done < frames) {
        std::int32_t offset = 0;
        readHandle = readAt(delay, offset);
        const std::int32_t writeHandle = fetchBlock(writeBlock, false);
        if (readHandle == dcdawNoBuffer || writeHandle == dcdawNoBuffer)
            break;
        const std::int32_t n = std::min({frames - done, blockSize - writePos, blockSize - offset, pieceLength});
        const CDCDAWRingTap areas = {engine->bufferData(writeHandle) + writePos, in + done, out + done,
                                     engine->bufferData(readHandle)};
        dcdawRingTapApart(areas, n, factor != nullptr, factor != nullptr ? *factor : 1.0);
        ++directSteadyPieces;
        done += n;
        steadyWrite = areas.ring + n;
        steadyTap = advanceHandle(readHandle, n);
        steadyLeft = writePos + n < blockSize ? std::min(blockSize - writePos - n, blockSize - offset - n) : 0;
        advanceWrite(n);
    }
    return done;
}

// One piece of runFade: a tap inside the steady block (a piece never crosses
// a block end, so all its samples hold steadyValue) mixes as that value, one
// load stream fewer with the same bits.
inline void CModUtilDelay::fadePiece(const CDCDAWTapFade& areas, std::int32_t n, const double* factor)
{
    const bool scaled = factor != nullptr;
    const double c = scaled ? *factor : 1.0;
    if (steadyBlock != dcdawNoBuffer) {
        const double* steady = engine->bufferData(steadyBlock);
        const auto inSteady = [&](const double* tap) { return tap >= steady && tap < steady + blockSize; };
        const bool steadyTo = inSteady(areas.to);
        if (steadyTo || inSteady(areas.from)) {
            dcdawTapFadeSteady(areas, n, scaled, c, steadyTo, steadyValue);
            ++steadyTapFadePieces;
            return;
        }
    }
    dcdawTapFadeApart(areas, n, scaled, c);
}

// The pieces of a fade read from the weight table, where the engine has no
// workers: each piece's ring write and the mix of its two taps (times the
// factor, if any) in one direct call (dcdawTapFadeApart: the samples of
// DCDAW_copy, then DCDAW_xfadew or DCDAW_xfadewmulc), the pieces cut as the
// general loop cuts them. Stops where the fade ends, or at a piece whose
// ring block or a tap's block is missing (no block left in the pool), which
// the general loop then runs; returns the frames done.
std::int32_t CModUtilDelay::runFade(std::int32_t input, std::int32_t output, std::int32_t frames,
                                    const double* factor)
{
    const double* in = engine->bufferData(input);
    double* out = engine->bufferData(output);
    std::int32_t done = 0;
    steadyLeft = 0;
    while (done < frames && inTransition != 0 && useWeights != 0) {
        fresh = 0;
        std::int32_t offset = 0;
        std::int32_t oldOffset = 0;
        readHandle = readAt(delay, offset);
        oldReadHandle = readAt(oldDelay, oldOffset);
        const std::int32_t writeHandle = fetchBlock(writeBlock, false);
        if (readHandle == dcdawNoBuffer || oldReadHandle == dcdawNoBuffer || writeHandle == dcdawNoBuffer)
            break;
        // In pairs: a list of six went through the stack, one load and compare after another.
        const std::int32_t blockLeft = std::min(blockSize - writePos, blockSize - std::max(offset, oldOffset));
        const std::int32_t fadeLeft = std::min(remaining, ringSamples - std::max(delay, oldDelay));
        const std::int32_t n = std::min(std::min(frames - done, blockLeft), fadeLeft);
        const CDCDAWTapFade areas = {engine->bufferData(writeHandle) + writePos,
                                     in + done,
                                     out + done,
                                     engine->bufferData(fadeWeights) + fadeDone,
                                     engine->bufferData(readHandle),
                                     engine->bufferData(oldReadHandle)};
        fadePiece(areas, n, factor);
        ++onePassFadePieces;
        if (factor != nullptr)
            ++scaledFadePieces;
        fadeDone += n;
        advanceWrite(n);
        advanceTransition(n);
        done += n;
    }
    return done;
}

// A steady call that reaches the end of the ring block written or of the
// block read (or both) where the last one left: the piece up to that end from
// that place, then the rest from the next blocks, the pieces and the state
// that runSteady would give (its place kept for the next call). False
// (nothing done) where a block it would go on in is not held (runSteady
// fetches it) or the rest reaches a further end.
bool CModUtilDelay::resumeAcross(std::int32_t input, std::int32_t output, std::int32_t frames, const double* factor)
{
    const std::int32_t first = steadyLeft;
    const std::int32_t rest = frames - first;
    const std::int32_t last = ring.count() - 1;
    // Where steadyTap reads (the place of the tap that readAt would find now).
    std::int32_t tapEntry = 0;
    std::int32_t tapOffset = 0;
    readPosition(delay, tapEntry, tapOffset);
    if (tapEntry < 0 || tapEntry > last || tapOffset < 0)
        return false;
    const bool writeEnds = writePos + first == blockSize;
    const bool tapEnds = tapOffset + first == blockSize;
    const std::int32_t nextWriteBlock = !writeEnds ? writeBlock : writeBlock < last ? writeBlock + 1 : 0;
    const std::int32_t nextWritePos = writeEnds ? 0 : writePos + first;
    const std::int32_t nextTapEntry = !tapEnds ? tapEntry : tapEntry < last ? tapEntry + 1 : 0;
    const std::int32_t nextTapOffset = tapEnds ? 0 : tapOffset + first;
    const std::int32_t writeHandle = ring[nextWriteBlock];
    const std::int32_t tapBlock = ring[nextTapEntry];
    if (rest >= blockSize - nextWritePos || rest >= blockSize - nextTapOffset || writeHandle == dcdawNoBuffer ||
        tapBlock == dcdawNoBuffer)
        return false;
    const double* in = engine->bufferData(input);
    double* out = engine->bufferData(output);
    const double c = factor != nullptr ? *factor : 1.0;
    readHandle = steadyTap;
    dcdawRingTapApart({steadyWrite, in, out, engine->bufferData(steadyTap)}, first, factor != nullptr, c);
    ++directSteadyPieces;
    ++resumedCrossings;
    if (writeEnds)
        unfilledEnd = 0;
    writeBlock = nextWriteBlock;
    writePos = nextWritePos;
    steadyWrite = engine->bufferData(writeHandle) + writePos;
    steadyTap = advanceHandle(tapBlock, nextTapOffset);
    if (rest > 0) {
        readHandle = steadyTap;
        dcdawRingTapApart({steadyWrite, in + first, out + first, engine->bufferData(steadyTap)}, rest, factor != nullptr,
                          c);
        ++directSteadyPieces;
        steadyWrite += rest;
        steadyTap = advanceHandle(steadyTap, rest);
        writePos += rest;
    }
    steadyLeft = std::min(blockSize - writePos, blockSize - nextTapOffset - rest);
    return true;
}

void CModUtilDelay::run(std::int32_t input, std::int32_t output, std::int32_t frames, const double* factor)
{
    if (frames < 1 || engine == nullptr || ring.isEmpty())
        return;
    std::int32_t done = 0;
    if (engine->workerCount == 0) {
        if (inTransition == 0) {
            done = runSteady(input, output, frames, factor);
        } else if (useWeights != 0) {
            done = runFade(input, output, frames, factor);
            // The fade ended inside the call (and no other started): the rest in steady pieces.
            if (inTransition == 0 && done < frames)
                done += runSteady(advanceHandle(input, done), advanceHandle(output, done), frames - done, factor);
        }
        frames -= done;
    }
    if (frames > 0)
        steadyLeft = 0;
    while (frames > 0) {
        fresh = 0;
        std::int32_t offset = 0;
        readHandle = readAt(delay, offset);
        std::int32_t n = std::min({frames, blockSize - writePos, blockSize - offset});
        if (inTransition != 0) {
            // A fading piece may be longer than pieceLength: it writes no ring
            // position that its taps read after it (each tap's distance to the ring's size).
            oldReadHandle = readAt(oldDelay, offset);
            n = std::min({n, blockSize - offset, remaining, ringSamples - std::max(delay, oldDelay)});
        } else {
            n = std::min(n, pieceLength);
        }
        const std::int32_t writeHandle = fetchBlock(writeBlock, false);
        const std::int32_t writeAt = advanceHandle(writeHandle, writePos);
        const std::int32_t source = advanceHandle(input, done);
        const std::int32_t target = advanceHandle(output, done);
        const bool fading = inTransition != 0 && readHandle != dcdawNoBuffer && oldReadHandle != dcdawNoBuffer;
        if (!fading && writeHandle != dcdawNoBuffer && readHandle != dcdawNoBuffer) {
            // The ring write, then the tap read, in one task (engine workers, or after a missing block).
            if (factor != nullptr)
                issue(DCDAW_copy2mulc, n, *factor, writeAt, source, target, readHandle);
            else
                issue(DCDAW_copy2, n, 0.0, writeAt, source, target, readHandle);
        } else {
            if (writeHandle != dcdawNoBuffer)
                issue(DCDAW_copy, n, 0.0, writeAt, source);
            const bool weighted = fading && useWeights != 0;
            const std::int32_t weights = weighted ? advanceHandle(fadeWeights, fadeDone) : dcdawNoBuffer;
            if (weighted && factor != nullptr) {
                // The mix and the product in one pass.
                issue(DCDAW_xfadewmulc, n, *factor, target, weights, readHandle, oldReadHandle);
                ++scaledFadePieces;
            } else if (weighted)
                issue(DCDAW_xfadew, n, 0.0, target, weights, readHandle, oldReadHandle);
            else if (fading)
                issue(DCDAW_xfade, n, 0.0, target, fadeState, readHandle, oldReadHandle);
            else if (readHandle != dcdawNoBuffer)
                issue(DCDAW_copy, n, 0.0, target, readHandle);
            else
                issue(DCDAW_fill0, n, 0.0, target);
            if (factor != nullptr && !weighted)
                issue(DCDAW_mulc, n, *factor, target, target);
        }
        if (fading)
            fadeDone += n;
        advanceWrite(n);
        // After the write position moved on, so that a resize at the end of
        // the transition sees the piece just written as history.
        if (inTransition != 0)
            advanceTransition(n);
        frames -= n;
        done += n;
    }
}

} // namespace drl
