#pragma once
// A delay line over engine buffers: delays a stream of double samples by a
// whole number of samples. Its memory is a ring of blocks of blockSize
// samples (engine buffer handles, -1 for a block not acquired yet); all
// sample work runs as tasks on the line's engine, in pieces of at most 256
// samples that each touch one contiguous stretch of one block (a fading
// piece may be longer: up to the nearest distance from a tap to the ring's
// size, so that it writes no ring position that its taps read after it).
// Where the engine has no workers the pieces call the kernels' loops
// directly, and a steady call that stays inside the blocks of the last one
// goes on from where that one ended (steadyLeft).
//
// A delay change while the line holds audio cross-fades the output from the
// old delay to the new one over transitionLength samples (raised cosine); a
// further change during a transition is kept as the one pending delay and
// starts the next transition when the running one completes.
//
// Ring layout: entry (writeBlock - k) modulo the block count is the block
// written k blocks ago. Resizing keeps the most recent blocks in that order
// (only handles move), added entries stand for the oldest history, and a
// shrinking ring keeps every block that a current read position still needs.
//
// History that was never written reads as steadyValue, or with fill-from-input
// as the value captured by captureFillValue (configure acquires that one-sample
// buffer itself). Without fill-from-input a read of an entry that holds no
// block reads one block of the steady value that the line fills once, and the
// entry stays empty until the writer takes it. When the engine's pool is
// exhausted the line outputs silence for the pieces it cannot read.
//
// Single-threaded: the owner's audio thread only.
#include <cstdint>

#include "Audio/CDCDAWContext.h"
#include "Audio/CKernelRecord.h"
#include "Audio/Kernels/DCDAWKernels.h"
#include "Core/CCheckedObject.h"
#include "Core/CInlineArray.h"

namespace drl {

class CModUtilDelay : public CCheckedObject {
public:
    // Longest steady piece of one task, and the distance that every delay keeps from the ring's size.
    static constexpr std::int32_t pieceLength = 256;

    CModUtilDelay() = default;
    virtual ~CModUtilDelay();
    CModUtilDelay(const CModUtilDelay&) = delete;
    CModUtilDelay& operator=(const CModUtilDelay&) = delete;

    // Releases the ring and starts fresh with delay 0 (blockSize is kept
    // between 1 and 65536). Acquires the fill-value buffer when fillFromInput
    // is on and releases it when it is off.
    void configure(CDCDAWContext* engine, std::int32_t blockSize, std::int32_t transitionLength, double steadyValue,
                   bool fillFromInput);
    // Forgets the history (the block count stays); a running transition ends
    // at once and a pending delay becomes the delay.
    void flush();
    // Sets the delay in samples (kept between 0 and what the engine's pool can hold).
    void setDelay(std::int32_t samples);
    // Sets the delay without a transition: a running one ends at once.
    void jumpToDelay(std::int32_t samples);
    // Copies the input's first sample into the fill value (while fresh, before process).
    void captureFillValue(std::int32_t input);
    // Appends frames samples of the input and writes frames delayed samples to
    // the output (which may be the input). Frames below 1 do nothing.
    void process(std::int32_t input, std::int32_t output, std::int32_t frames)
    {
        if (!resumeSteady(input, output, frames, nullptr))
            run(input, output, frames, nullptr);
    }
    // As process, each output sample then multiplied by factor (the products
    // of DCDAW_mulc over the output; a steady piece's tap read multiplies as it reads).
    void processScaled(std::int32_t input, std::int32_t output, std::int32_t frames, double factor)
    {
        if (!resumeSteady(input, output, frames, &factor))
            run(input, output, frames, &factor);
    }
    // Resizes the ring to count blocks (see the layout above).
    void setBlockCount(std::int32_t count);
    // Room in the ring for delays up to longest samples, so that a change up
    // to it resizes the ring without memory (off the audio thread, or on it
    // from a reserve: the line is made in a step).
    void reserveRing(std::int32_t longest);
    // Counts into room the engine's blocks that the line holds at most with
    // delays up to longest samples: the ring, the steady block, the fade's
    // weights and state, the fill value.
    void countBlocks(std::int32_t longest, CDCDAWContext::Room& room) const;

    // The ring size that the current delays need.
    std::int32_t neededBlockCount() const;
    std::int32_t blockCount() const { return ring.count(); }

    CDCDAWContext* engine = nullptr;
    std::int32_t blockSize = 1024;
    // log2 of blockSize when it is a power of two, else -1.
    std::int32_t blockShift = 10;
    std::int32_t transitionLength = 0;
    double steadyValue = 0.0;
    CDCDAWContext* fillEngine = nullptr;
    std::int32_t fillValue = dcdawNoBuffer;
    std::uint8_t fillFromInput = 0;
    std::int32_t ringSamples = 0;
    std::uint8_t fresh = 1;
    CInlineArray<std::int32_t, 8> ring;
    std::int32_t writeBlock = 0;
    std::int32_t writePos = 0;
    // The write block's positions from writePos up to unfilledEnd stand for
    // never-written history but were not filled (left so by a growth, or a
    // block the writer took unfilled): filled from where a read at the current
    // delays would first reach them, or all when a growth hands them on; 0
    // when the writer leaves the block.
    std::int32_t unfilledEnd = 0;
    // blockSize samples of steadyValue that reads of entries without a block share (filled once; -1 until needed).
    std::int32_t steadyBlock = dcdawNoBuffer;
    std::int32_t delay = 0;
    std::int32_t oldDelay = 0;
    std::int32_t pendingDelay = -1;
    std::uint8_t inTransition = 0;
    CDCDAWContext* stateEngine = nullptr;
    std::int32_t fadeState = dcdawNoBuffer;
    // The weights of a whole fade of fadeWeightSamples, filled once: every
    // fade reads them at fadeDone instead of stepping the ramp record in
    // fadeState (the fallback when no buffer is left for them).
    CDCDAWContext* weightsEngine = nullptr;
    std::int32_t fadeWeights = dcdawNoBuffer;
    std::int32_t fadeWeightSamples = 0;
    std::int32_t fadeDone = 0;
    std::uint8_t useWeights = 0;
    std::int32_t remaining = 0;
    // Where the last steady piece ended: the next ring write and tap read,
    // and the samples after them that stay inside both blocks; 0 when they
    // must be found again (the ring, the delay or the positions changed since).
    double* steadyWrite = nullptr;
    std::int32_t steadyTap = dcdawNoBuffer;
    std::int32_t steadyLeft = 0;
    std::int32_t readHandle = dcdawNoBuffer;
    std::int32_t oldReadHandle = dcdawNoBuffer;
    // Pieces of a fade whose mix and factor ran in one pass (processScaled).
    std::int64_t scaledFadePieces = 0;
    // Pieces of a fade whose ring write and mix ran in one direct call (runFade).
    std::int64_t onePassFadePieces = 0;
    // Pieces of runFade that mixed against the steady value in place of a tap in the steady block.
    std::int64_t steadyTapFadePieces = 0;
    // Steady pieces whose ring write and tap read ran in one direct call.
    std::int64_t directSteadyPieces = 0;
    // Steady calls that went on from the last one's place across a block end.
    std::int64_t resumedCrossings = 0;

private:
    // A steady call inside the blocks of the last one: the piece that run
    // would run, from the place that call left; false (nothing done) for any
    // other call. Inline: past the copy it is a few stores.
    bool resumeSteady(std::int32_t input, std::int32_t output, std::int32_t frames, const double* factor)
    {
        if (frames < 1 || frames > pieceLength || engine->workerCount != 0)
            return false;
        if (frames >= steadyLeft)
            return steadyLeft > 0 && resumeAcross(input, output, frames, factor);
        readHandle = steadyTap;
        const CDCDAWRingTap areas = {steadyWrite, engine->bufferData(input), engine->bufferData(output),
                                     engine->bufferData(steadyTap)};
        // The ring and the tap are the line's own blocks, in and out other buffers.
        dcdawRingTapApart(areas, frames, factor != nullptr, factor != nullptr ? *factor : 1.0);
        ++directSteadyPieces;
        steadyWrite += frames;
        steadyTap = advanceHandle(steadyTap, frames);
        steadyLeft -= frames;
        writePos += frames;
        return true;
    }
    bool resumeAcross(std::int32_t input, std::int32_t output, std::int32_t frames, const double* factor);
    // Moves the write position on by n samples (up to its block's end at most), into the next block at the end.
    void advanceWrite(std::int32_t n)
    {
        writePos += n;
        if (writePos == blockSize) {
            writePos = 0;
            writeBlock = writeBlock + 1 < ring.count() ? writeBlock + 1 : 0;
            unfilledEnd = 0;
        }
    }
    void run(std::int32_t input, std::int32_t output, std::int32_t frames, const double* factor);
    std::int32_t runSteady(std::int32_t input, std::int32_t output, std::int32_t frames, const double* factor);
    std::int32_t runFade(std::int32_t input, std::int32_t output, std::int32_t frames, const double* factor);
    void fadePiece(const CDCDAWTapFade& areas, std::int32_t n, const double* factor);
    void releaseRing(bool keepCount);
    void releaseFillValue();
    // Starts the fade to delay from oldDelay; false (and no transition) when no state buffer is left.
    bool startTransition();
    // Whether the weight table of transitionLength is there, filling it when not.
    bool prepareFadeWeights();
    void endTransitionAtOnce();
    void advanceTransition(std::int32_t n);
    // The ring entry's block, acquired if missing; for a read (fill set) of a
    // missing entry other than the write block the steady block, else a block
    // filled with never-written history.
    std::int32_t fetchBlock(int entry, bool fill)
    {
        const std::int32_t held = ring.data()[entry];
        if (held != dcdawNoBuffer)
            return held;
        // The steady block is only taken without fill-from-input (see acquireBlock).
        if (fill && steadyBlock != dcdawNoBuffer && entry != writeBlock)
            return steadyBlock;
        return acquireBlock(entry, fill);
    }
    // fetchBlock for a missing block.
    std::int32_t acquireBlock(int entry, bool fill);
    // The steady block, acquired and filled on first use; -1 when no buffer is left.
    std::int32_t steadyHistory();
    // Fills the write block's unfilled positions from the first that a read
    // at the current delays reaches before the writer leaves the block (after
    // the delays, the ring or the write block changed).
    void fillReachableTail();
    // Fills the write block's unfilled positions from writePos on (before a growth hands them on).
    void fillUnfilledTail(std::int32_t writeHandle);
    // Handle of the read position at delay d (its block fetched); -1 when no block is left.
    std::int32_t readAt(std::int32_t d, std::int32_t& offset);
    // The ring entry and the offset in its block of the read position at delay d.
    void readPosition(std::int32_t d, std::int32_t& entry, std::int32_t& offset) const;
    // ceilDiv(samples, blockSize) for samples of at least 0.
    std::int32_t blocksFor(std::int32_t samples) const;
    std::int32_t readSpan(std::int32_t d) const;
    // The most blocks that the ring holds with delays up to longest: as
    // neededBlockCount for a transition from or to longest, with the read span's block.
    std::int32_t mostBlocks(std::int32_t longest) const;
    void fillHistory(std::int32_t handle, std::int32_t frames);
    void keepAliasedTail(std::int32_t oldCount);
    bool moveAliasedTail(int entry);
    // Runs a kernel over the handles at its buffer positions 0, 1, ... (each call site gives as many as it takes).
    template <class... Handles>
    void issue(const CDCDAWTaskDesc& desc, std::int32_t frames, double constant, Handles... handles)
    {
        kernelRecord.run(engine, desc, frames, constant, handles...);
    }

    CKernelRecord kernelRecord;
};

} // namespace drl
