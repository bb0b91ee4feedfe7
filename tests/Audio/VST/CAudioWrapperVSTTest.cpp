// The VST adapter over the real shared document, driven through its effect
// record by a scripted host callback: the host quirks decided at
// initialisation, block processing in both sample widths, the dispatcher
// operations with their exact texts and answers, the editor, and a scanner
// that never resumes.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioHostInput.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioStateChunk.h"
#include "Audio/GraphTestSupport.h"
#include "Audio/NoiseSeed.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/VST/CAudioWrapperVST.h"
#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Core/CApplication.h"
#include "Core/CApplicationData.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/Log.h"
#include "Support/TestStoreFolders.h"
#include "Support/TestStrings.h"
#include "Support/TestThreads.h"
#include "UI/CWindowClass.h"

namespace drl {
namespace {

using namespace test;
using namespace vst;

DRL_TEST_STORE_FOLDERS();

// What the host answers and what it was asked.
struct CScriptedHost {
    intptr version = 2400;
    const char* product = "Test Host";
    const char* vendor = "Test Vendor";
    int32 processLevel = kVstProcessLevelRealtime;
    VstTimeInfo time{};
    std::vector<int32> opcodes;
    std::vector<float> automated;

    int count(int32 opcode) const
    {
        int n = 0;
        for (int32 op : opcodes)
            n += op == opcode ? 1 : 0;
        return n;
    }
};

CScriptedHost* scripted = nullptr;

intptr hostCallback(AEffect*, int32 opcode, int32, intptr, void* ptr, float opt)
{
    scripted->opcodes.push_back(opcode);
    switch (opcode) {
    case audioMasterVersion:
        return scripted->version;
    case audioMasterGetProductString:
    case audioMasterGetVendorString: {
        const char* text = opcode == audioMasterGetProductString ? scripted->product : scripted->vendor;
        if (text == nullptr)
            return 0;
        std::strncpy(static_cast<char*>(ptr), text, kVstMaxVendorStrLen - 1);
        return 1;
    }
    case audioMasterGetCurrentProcessLevel:
        return scripted->processLevel;
    case audioMasterGetTime:
        return reinterpret_cast<intptr>(&scripted->time);
    case audioMasterAutomate:
        scripted->automated.push_back(opt);
        return 1;
    default:
        return 1;
    }
}

void storeGlobal(const char* key, const char* text)
{
    CErrorList* errors = writeStoreText(globalData, key, text);
    EXPECT_EQ(errors, nullptr) << message(errors);
}

intptr wrapperDispatch(AEffect* e, int32 opcode, int32 index = 0, intptr value = 0, void* ptr = nullptr, float opt = 0)
{
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

// A text answer in a buffer of 40 bytes pre-filled with '#'; the bytes
// written show as the text up to its zero and the zeros after it.
std::string textOf(AEffect* e, int32 opcode, int32 index, int* written = nullptr)
{
    char buffer[80];
    std::memset(buffer, '#', sizeof(buffer));
    wrapperDispatch(e, opcode, index, 0, buffer);
    if (written != nullptr) {
        int n = 0;
        while (n < static_cast<int>(sizeof(buffer)) && buffer[n] != '#')
            ++n;
        *written = n;
    }
    return std::string(buffer, strnlen(buffer, sizeof(buffer)));
}

template <class Sample>
struct Buffers;

class VstAdapter : public SharedDocumentTest {
protected:
    void SetUp() override
    {
        savedShowErrors = showErrors;
        showErrors = false;
        SharedDocumentTest::SetUp();
        scripted = &host;
    }

    void TearDown() override
    {
        for (CAudioWrapperVST* adapter : adapters)
            wrapperDispatch(adapter->getAeffect(), effClose);
        adapters.clear();
        SharedDocumentTest::TearDown();
        showErrors = savedShowErrors;
        scripted = nullptr;
    }

    // A new adapter after init, closed by TearDown.
    CAudioWrapperVST* create()
    {
        auto* adapter = new CAudioWrapperVST(&hostCallback);
        CErrorList* errors = static_cast<CAudioWrapper*>(adapter)->init();
        EXPECT_EQ(errors, nullptr) << message(errors);
        adapters.push_back(adapter);
        return adapter;
    }

    // An adapter resumed at 48 kHz with a stereo arrangement.
    CAudioWrapperVST* stereo()
    {
        CAudioWrapperVST* adapter = create();
        AEffect* e = adapter->getAeffect();
        VstSpeakerArrangement arrangement{};
        arrangement.type = kSpeakerArrStereo;
        arrangement.numChannels = 2;
        EXPECT_EQ(wrapperDispatch(e, effSetSpeakerArrangement, 0, reinterpret_cast<intptr>(&arrangement), &arrangement), 1);
        wrapperDispatch(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        wrapperDispatch(e, effSetBlockSize, 0, 1300);
        wrapperDispatch(e, effMainsChanged, 0, 1);
        return adapter;
    }

    // A stereo adapter from noise seed 7, on the run list or forced stepping,
    // over 40 blocks of 64 frames with two parameter changes (changed slices
    // on the list, fades that step), then a block of 1000 frames cut into
    // slices and three blocks of 512 frames without changes. placedAt64 and
    // placedAt512 count the list's slices with placed host blocks among the
    // first 64-frame blocks and the last 512-frame ones.
    static constexpr int runFrames = 64 * 40 + 512 * 4 + 1000 + 512 * 3;
    std::int64_t placedAt64 = 0;
    std::int64_t placedAt512 = 0;
    template <class Sample>
    CAudioWrapperVST* runWithChanges(Buffers<Sample>& buffers, bool stepping);
    // runWithChanges on the run list and forced stepping, at both host widths:
    // the same samples bit for bit, and the path counted by ran (read from the
    // adapter after the run) taken on the list only.
    template <class Ran>
    void compareWithStepping(Ran ran);

    CScriptedHost host;
    bool savedShowErrors = true;
    std::vector<CAudioWrapperVST*> adapters;
};

// A stereo test signal: left and right of different frequencies, with a
// 100-sample guard after each channel that no write may touch.
template <class Sample>
struct Buffers {
    static constexpr int guard = 100;
    explicit Buffers(int frames) : frames(frames)
    {
        for (int c = 0; c < 2; ++c) {
            in[c].assign(static_cast<std::size_t>(frames), Sample(0));
            out[c].assign(static_cast<std::size_t>(frames + guard), Sample(1234));
            for (int i = 0; i < frames; ++i)
                in[c][static_cast<std::size_t>(i)] = Sample(0.5 * std::sin(0.01 * (c + 1) * (i + 1)));
        }
    }
    void process(AEffect* e, int offset, int count, bool nullLeftIn = false, bool nullRightOut = false,
                 bool nullRightIn = false)
    {
        Sample* ins[2] = {nullLeftIn ? nullptr : in[0].data() + offset, nullRightIn ? nullptr : in[1].data() + offset};
        Sample* outs[2] = {out[0].data() + offset, nullRightOut ? nullptr : out[1].data() + offset};
        if constexpr (sizeof(Sample) == sizeof(double))
            e->processDoubleReplacing(e, ins, outs, count);
        else
            e->processReplacing(e, ins, outs, count);
    }
    bool guardsIntact() const
    {
        for (int c = 0; c < 2; ++c)
            for (int i = frames; i < frames + guard; ++i)
                if (out[c][static_cast<std::size_t>(i)] != Sample(1234))
                    return false;
        return true;
    }
    int frames;
    std::vector<Sample> in[2];
    std::vector<Sample> out[2];
};

template <class Sample>
CAudioWrapperVST* VstAdapter::runWithChanges(Buffers<Sample>& buffers, bool stepping)
{
    setNoiseSeed(7);
    CAudioWrapperVST* adapter = stereo();
    adapter->runPlan.forceStepping = stepping ? 1 : 0;
    adapter->outputModule->setStepEverySlice(stepping);
    AEffect* e = adapter->getAeffect();
    // Delay1 (1) and OutGain (10) change among 64-frame blocks; then OutGain
    // and Delay1G (2) change at every 512-frame block, their fades back to
    // back over whole blocks and ending inside them, Delay1 at its shortest
    // (its tap reads what these blocks wrote).
    for (int b = 0; b < 40; ++b) {
        if (b == 10 || b == 25)
            e->setParameter(e, 1, b == 10 ? 0.3f : 0.6f);
        if (b == 12 || b == 30)
            e->setParameter(e, 10, b == 12 ? 0.4f : 0.7f);
        buffers.process(e, 64 * b, 64);
    }
    placedAt64 = adapter->runPlan.placedSlices;
    e->setParameter(e, 1, 0.0f);
    for (int b = 0; b < 4; ++b) {
        e->setParameter(e, 10, (b & 1) != 0 ? 0.4f : 0.6f);
        e->setParameter(e, 2, (b & 1) != 0 ? 0.7f : 0.5f);
        buffers.process(e, 64 * 40 + 512 * b, 512);
    }
    buffers.process(e, 64 * 40 + 512 * 4, 1000);
    const std::int64_t placed = adapter->runPlan.placedSlices;
    for (int b = 0; b < 3; ++b)
        buffers.process(e, 64 * 40 + 512 * 4 + 1000 + 512 * b, 512);
    placedAt512 = adapter->runPlan.placedSlices - placed;
    return adapter;
}

template <class Ran>
void VstAdapter::compareWithStepping(Ran ran)
{
    const int frames = runFrames;
    const auto compare = [this, frames, ran](auto zero) {
        using Sample = decltype(zero);
        Buffers<Sample> listed(frames);
        Buffers<Sample> stepped(frames);
        std::int64_t counted[2] = {};
        for (int run = 0; run < 2; ++run)
            counted[run] = ran(runWithChanges(run == 0 ? listed : stepped, run == 1));
        EXPECT_GT(counted[0], 0) << sizeof(Sample);
        EXPECT_EQ(counted[1], 0) << sizeof(Sample);
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(std::memcmp(listed.out[c].data(), stepped.out[c].data(), sizeof(Sample) * frames), 0)
                << c << " " << sizeof(Sample);
    };
    compare(0.0f);
    compare(0.0);
}

TEST_F(VstAdapter, HostQuirksDecideChannelsFunctionSyncAndClickFocus)
{
    struct Case {
        intptr version;
        const char* product;
        const char* vendor;
        const char* funcSync; // stored "vst-func-sync", or null for none
        int channels;
        bool lock;
        bool focus;
    } cases[] = {
        {2299, "Test Host", "Test Vendor", nullptr, 2, false, true},
        {2300, "Test Host", "Test Vendor", nullptr, 8, false, true},
        {2400, "Sony ACID Pro", "Steinberg", nullptr, 2, false, false},
        {2400, "Sony ACID Pro 7", "Steinberg Media", nullptr, 8, false, true},
        {2400, "WaveLab Elements 11", nullptr, nullptr, 8, true, true},
        {2400, "Samplitude Pro X", "", nullptr, 8, true, true},
        {2400, "My Tracktion 7", "Test Vendor", nullptr, 8, true, true},
        {2400, "wavelab", "Test Vendor", nullptr, 8, false, true},
        {2400, nullptr, "Test Vendor", "1", 8, true, true},
        {2400, "Test Host", "Test Vendor", "true", 8, true, true},
        {2400, "Test Host", "Test Vendor", "TRUE", 8, false, true},
        {2400, "Test Host", "Test Vendor", "2", 8, false, true},
        {2400, "Test Host", "Test Vendor", "", 8, false, true},
    };
    for (const Case& c : cases) {
        const std::string at = std::to_string(c.version) + " " + (c.product ? c.product : "(none)");
        storeGlobal("vst-func-sync", c.funcSync ? c.funcSync : "0");
        host.version = c.version;
        host.product = c.product;
        host.vendor = c.vendor;
        CAudioWrapperVST* adapter = create();
        AEffect* e = adapter->getAeffect();
        EXPECT_EQ(e->numInputs, c.channels) << at;
        EXPECT_EQ(e->numOutputs, c.channels) << at;
        EXPECT_EQ(adapter->getIntChannelCount(), c.channels) << at;
        EXPECT_EQ(adapter->functionSync != nullptr, c.lock) << at;
        EXPECT_EQ(clickFocusEnabled, c.focus) << at;
        ASSERT_EQ(adapter->pinNames.count(), c.channels) << at;
        EXPECT_EQ(str(*adapter->pinNames[0]), "IN1");
        EXPECT_EQ(str(*adapter->pinNames[c.channels - 1]), "IN" + std::to_string(c.channels));
    }
    storeGlobal("vst-func-sync", "0");
    clickFocusEnabled = true;
}

TEST_F(VstAdapter, TheRecordAnnouncesTheProduct)
{
    AEffect* e = create()->getAeffect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->uniqueID, fourCharCode('1', 'n', '6', '2'));
    EXPECT_EQ(e->numParams, 12);
    EXPECT_EQ(e->numPrograms, 9);
    EXPECT_EQ(e->flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsCanDoubleReplacing);
    EXPECT_EQ(wrapperDispatch(e, effGetVendorVersion), 0x20500);
    EXPECT_EQ(wrapperDispatch(e, effGetPlugCategory), kPlugCategEffect);
    int written = 0;
    EXPECT_EQ(textOf(e, effGetEffectName, 0, &written), "Miravel");
    EXPECT_EQ(written, 32);
    EXPECT_EQ(textOf(e, effGetVendorString, 0, &written), "Tarvelo");
    EXPECT_EQ(written, 64);
    EXPECT_EQ(textOf(e, effGetProductString, 0, &written), "Tarvelo Miravel");
    EXPECT_EQ(written, 64);
}

// Float and double calls give the same samples, each in its own width,
// whatever the precision flag says; a block of 1300 frames gives what
// blocks of 512, 512 and 276 give (each instance has its own
// anti-denormal noise, hence the tolerance).
TEST_F(VstAdapter, TheSampleWidthFollowsTheEntryTheHostCalled)
{
    const int frames = 1300;
    Buffers<float> whole(frames);
    Buffers<float> sliced(frames);
    Buffers<double> wide(frames);
    {
        AEffect* e = stereo()->getAeffect();
        EXPECT_EQ(wrapperDispatch(e, effSetProcessPrecision, 0, kVstProcessPrecision64), 1);
        whole.process(e, 0, frames); // a 32-bit call after 64-bit precision was asked for
    }
    {
        AEffect* e = stereo()->getAeffect();
        sliced.process(e, 0, 512);
        sliced.process(e, 512, 512);
        sliced.process(e, 1024, 276);
    }
    {
        AEffect* e = stereo()->getAeffect();
        EXPECT_EQ(wrapperDispatch(e, effSetProcessPrecision, 0, 2), 0);
        wide.process(e, 0, frames);
    }
    EXPECT_TRUE(whole.guardsIntact());
    EXPECT_TRUE(sliced.guardsIntact());
    EXPECT_TRUE(wide.guardsIntact());
    double level = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i) {
            const auto at = static_cast<std::size_t>(i);
            ASSERT_NEAR(whole.out[c][at], sliced.out[c][at], 1e-6) << c << " " << i;
            ASSERT_NEAR(whole.out[c][at], wide.out[c][at], 1e-6) << c << " " << i;
            level += std::fabs(wide.out[c][at]);
        }
    EXPECT_GT(level, 1.0);
}

// Host blocks that only the denormal guard reads are read from the host's
// channels by the guard with its noise in one pass on the run list's steady
// slices: the samples equal those of the stepping, which writes them into the
// engine's buffers first, bit for bit, for 32-bit and 64-bit host blocks,
// through blocks of 64 frames, a block cut into slices and parameter changes
// (changed slices on the list, fades that step). Slices that the list takes
// as they are get their host blocks placed in the top's read nodes, not queued,
// and leave out consuming the top's queues, which hold nothing then.
TEST_F(VstAdapter, TheGuardReadingTheHostsBlocksGivesTheSteppingsSamplesAtBothWidths)
{
    compareWithStepping([this](CAudioWrapperVST* adapter) {
        return std::min({adapter->hostInput->guardedBlocks, placedAt64, placedAt512, adapter->runPlan.emptyTopSlices});
    });
}

// The placed slice's checks of the plan and the top's connection, and the
// host input's queues for the placed blocks, are kept while the wiring
// holds, with whether the top's passes leave the placed nodes empty. A gain
// change (changed slices, its fade) keeps them; the high pass switched in (the graph rewired), a new sample rate and
// a suspend and resume between 64-frame blocks drop them, and the blocks
// that follow find them again. Either way most slices are placed without
// looking again, with the stepping's samples bit for bit.
TEST_F(VstAdapter, ThePlacedSlicesKeptChecksAreDroppedWithTheWiringAndFoundAgain)
{
    const struct {
        const char* name;
        bool drops;
        void (*change)(AEffect*);
    } changes[] = {
        {"OutGain", false, [](AEffect* e) { e->setParameter(e, 10, 0.4f); }},
        {"HPEnabl", true, [](AEffect* e) { e->setParameter(e, 7, 1.0f); }},
        {"rate", true,
         [](AEffect* e) {
             wrapperDispatch(e, effMainsChanged, 0, 0);
             wrapperDispatch(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
             wrapperDispatch(e, effMainsChanged, 0, 1);
         }},
        {"resume", true,
         [](AEffect* e) {
             wrapperDispatch(e, effMainsChanged, 0, 0);
             wrapperDispatch(e, effMainsChanged, 0, 1);
         }},
    };
    constexpr int before = 12;
    constexpr int after = 40;
    constexpr int frames = 64 * (before + after);
    for (const auto& change : changes) {
        Buffers<float> listed(frames);
        Buffers<float> stepped(frames);
        for (bool stepping : {false, true}) {
            setNoiseSeed(7);
            CAudioWrapperVST* adapter = stereo();
            const CAudioRunPlan& plan = adapter->runPlan;
            adapter->runPlan.forceStepping = stepping ? 1 : 0;
            AEffect* e = adapter->getAeffect();
            Buffers<float>& buffers = stepping ? stepped : listed;
            for (int b = 0; b < before; ++b)
                buffers.process(e, 64 * b, 64);
            const std::int64_t foundBefore = plan.placeableFound;
            const std::int64_t queuesBefore = adapter->hostInput->placeQueuesFound;
            const std::int64_t placedBefore = plan.placedSlices;
            change.change(e);
            for (int b = before; b < before + after; ++b)
                buffers.process(e, 64 * b, 64);
            if (stepping)
                continue;
            EXPECT_EQ(plan.placeableFound > foundBefore, change.drops) << change.name;
            EXPECT_GT(plan.placedSlices - placedBefore, after / 2) << change.name;
            EXPECT_GT(plan.placedSlices, 2 * plan.placeableFound) << change.name;
            // The host input's queues for the placed blocks are kept the same way.
            const CAudioHostInput* input = adapter->hostInput;
            EXPECT_EQ(input->placeQueuesFound > queuesBefore, change.drops) << change.name;
            EXPECT_GT(plan.placedSlices, 2 * input->placeQueuesFound) << change.name;
            // Nothing released after the slices whose passes moved every
            // placed block on: no block is left in a placed node.
            EXPECT_GT(input->droppedPlacements, after / 2) << change.name;
            for (int k = 0; k < input->outputChannelCount; ++k)
                EXPECT_EQ(input->placedNodes[k]->buffer, dcdawNoBuffer) << change.name << " " << k;
        }
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(std::memcmp(listed.out[c].data(), stepped.out[c].data(), sizeof(float) * frames), 0)
                << change.name << " " << c;
    }
}

// A host block with one input channel missing is not placed, whichever
// channel it is (the right one after the left was placed): the block is fed
// with that channel silent, the stepping's samples bit for bit, no buffer
// is lost and the blocks after it are placed again. With a change at that
// block, applied before its placement was refused, the list runs the fed block.
TEST_F(VstAdapter, ABlockWithAnInputChannelMissingIsNotPlacedAndLosesNoBuffer)
{
    const auto freeSlots = [](const CDCDAWContext* engine) {
        int count = 0;
        for (std::int32_t i = engine->freeHead; i >= 0; i = engine->slots[i].refs)
            ++count;
        return count;
    };
    constexpr int blocks = 30;
    constexpr int missing = 10;
    const struct {
        bool right;
        bool change;
    } cases[] = {{false, false}, {true, false}, {true, true}};
    for (const auto [right, change] : cases) {
        Buffers<float> listed(64 * blocks);
        Buffers<float> stepped(64 * blocks);
        for (bool stepping : {false, true}) {
            setNoiseSeed(7);
            CAudioWrapperVST* adapter = stereo();
            adapter->runPlan.forceStepping = stepping ? 1 : 0;
            AEffect* e = adapter->getAeffect();
            Buffers<float>& buffers = stepping ? stepped : listed;
            int freeBefore = 0;
            std::int64_t placedBefore = 0;
            std::int64_t changedBefore = 0;
            for (int b = 0; b < blocks; ++b) {
                if (b == missing) {
                    freeBefore = freeSlots(adapter->engine);
                    placedBefore = adapter->runPlan.placedSlices;
                    changedBefore = adapter->runPlan.changedSlices;
                    if (change)
                        e->setParameter(e, 10, 0.4f);
                }
                buffers.process(e, 64 * b, 64, b == missing && !right, false, b == missing && right);
                if (b == missing && !stepping) {
                    EXPECT_EQ(adapter->runPlan.placedSlices, placedBefore) << right;
                    EXPECT_EQ(adapter->runPlan.changedSlices - changedBefore, change ? 1 : 0);
                    // A change starts a fade, whose instance holds blocks of its own.
                    if (!change) {
                        EXPECT_EQ(freeSlots(adapter->engine), freeBefore) << right;
                    }
                }
            }
            // After a change the slice in which the fade's end moved the terminal is not placed.
            if (!stepping && !change) {
                EXPECT_EQ(adapter->runPlan.placedSlices - placedBefore, blocks - missing - 1) << right;
            }
        }
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(std::memcmp(listed.out[c].data(), stepped.out[c].data(), sizeof(float) * 64 * blocks), 0)
                << right << " " << change << " " << c;
    }
}

// On the run list's steady slices the output gain's product, and on the
// slices of its fades the cross-fade of its two instances, is made by the
// loop of the two channel instances' mid/side decodes and their sums (the
// output gains' entry then only moves the sums on, run as one operation; a
// fade that starts inside a slice where the running one ends included):
// the samples equal those of the stepping, bit for bit, for 32-bit and
// 64-bit host blocks, through parameter changes (changed slices, fades that step).
TEST_F(VstAdapter, TheOutputGainInTheSumsLoopGivesTheSteppingsSamplesAtBothWidths)
{
    compareWithStepping([](CAudioWrapperVST* adapter) {
        const CAudioRunPlan& plan = adapter->runPlan;
        return std::min({plan.scaledSumRuns, plan.fadedSumRuns, plan.splitFadedRuns, plan.heldGainsRuns});
    });
}

// A gain's fade that starts where the running one ends (the output gain's
// and the delay gain's at every 512-frame block) swaps its slot's two
// instances on the terminal's lists in place, with the run list as with the
// stepping: the samples equal the stepping's, bit for bit, at both widths.
TEST_F(VstAdapter, GainFadesSwappedInPlaceGiveTheSteppingsSamplesAtBothWidths)
{
    compareWithStepping([](CAudioWrapperVST* adapter) {
        // The stepping swaps them as well: counted for the run list's run.
        // Counted where the swapped fades' new instances also kept the fields they held in the slot.
        if (adapter->runPlan.forceStepping != 0)
            return std::int64_t{0};
        return std::min(swappedFades(adapter->mainProcess),
                        swappedFades(adapter->mainProcess, &CAudioModuleTerminal::refitFades));
    });
}

// The output keeps the queues its whole step found while the wiring holds:
// the samples equal those of the stepping, which writes every slice step by
// step, bit for bit, at both widths. Between blocks a new sample rate, a new
// input arrangement (the graph's format) and a suspend and resume (queues
// reset) drop them: the steps that follow find them again and still give
// the stepping's samples.
TEST_F(VstAdapter, TheOutputsKnownQueuesGiveTheSteppingsSamplesAndAreDroppedWithTheWiring)
{
    compareWithStepping([](CAudioWrapperVST* adapter) { return adapter->outputModule->knownSteps; });

    const auto arrange = [](AEffect* e, int inputs) {
        VstSpeakerArrangement in{};
        VstSpeakerArrangement out{};
        in.type = inputs == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
        in.numChannels = inputs;
        out.type = kSpeakerArrStereo;
        out.numChannels = 2;
        wrapperDispatch(e, effSetSpeakerArrangement, 0, reinterpret_cast<intptr>(&in), &out);
    };
    const struct {
        const char* name;
        float rate;
        int inputs;
    } changes[] = {{"rate", 44100.0f, 2}, {"mono input", 48000.0f, 1}, {"resume", 48000.0f, 2}};
    constexpr int blocks = 12;
    for (const auto& change : changes) {
        Buffers<float> known(64 * 2 * blocks);
        Buffers<float> stepped(64 * 2 * blocks);
        for (bool stepping : {false, true}) {
            setNoiseSeed(7);
            CAudioWrapperVST* adapter = stereo();
            adapter->runPlan.forceStepping = stepping ? 1 : 0;
            CModOutput* output = adapter->outputModule;
            output->setStepEverySlice(stepping);
            AEffect* e = adapter->getAeffect();
            Buffers<float>& buffers = stepping ? stepped : known;
            for (int b = 0; b < blocks; ++b)
                buffers.process(e, 64 * b, 64);
            const std::int64_t foundBefore = output->foundQueues;
            const std::int64_t knownBefore = output->knownSteps;
            wrapperDispatch(e, effMainsChanged, 0, 0);
            arrange(e, change.inputs);
            wrapperDispatch(e, effSetSampleRate, 0, 0, nullptr, change.rate);
            wrapperDispatch(e, effMainsChanged, 0, 1);
            for (int b = blocks; b < 2 * blocks; ++b)
                buffers.process(e, 64 * b, 64);
            if (stepping)
                continue;
            // Found again after the change and kept for most blocks.
            EXPECT_GT(output->foundQueues, foundBefore) << change.name;
            EXPECT_GT(output->knownSteps - knownBefore, blocks / 2) << change.name;
        }
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(std::memcmp(known.out[c].data(), stepped.out[c].data(), sizeof(float) * 64 * 2 * blocks), 0)
                << change.name << " " << c;
    }
}

// A delay whose gain stands at unity hands its block straight to the gain's
// destination on the run list's steady slices (the gain would only pass it
// on, its read node then released): the samples equal those of the stepping,
// bit for bit, at both host widths, through the delay gain's later changes.
TEST_F(VstAdapter, TheDelayPastItsGainAtUnityGivesTheSteppingsSamplesAtBothWidths)
{
    compareWithStepping([](CAudioWrapperVST* adapter) { return adapter->runPlan.passedGainRuns; });
}

// The paired decodes' loop writes its sums over the two side blocks that it
// alone reads (no blocks taken for the sums): the samples equal those of the
// stepping, bit for bit, at both host widths.
TEST_F(VstAdapter, ThePairedSumsOverTheSideBlocksGiveTheSteppingsSamplesAtBothWidths)
{
    compareWithStepping([](CAudioWrapperVST* adapter) { return adapter->runPlan.inSideSumRuns; });
}

// A slice with changes at its first sample checks the due flags from the
// first that its scan found set, and applies the terminals whose due flags
// its check found set, without scanning every flag again, also when a fade
// that applying started added its terminal's own end trigger: the samples
// equal those of the stepping, bit for bit, at both host widths.
TEST_F(VstAdapter, ChangedSlicesAppliedFromTheirCheckGiveTheSteppingsSamplesAtBothWidths)
{
    compareWithStepping([](CAudioWrapperVST* adapter) {
        return std::min({adapter->runPlan.listedDueRuns, adapter->runPlan.ownTriggerDueRuns,
                         adapter->runPlan.laterDueChecks});
    });
}

// A slice with changes at its first sample applies the terminals whose due
// flags its check found set, without scanning every flag again, and before
// the host's blocks, which are then placed as a steady slice's: the samples
// equal those of the stepping, bit for bit, at both host widths.
TEST_F(VstAdapter, ChangedSlicesWithPlacedBlocksGiveTheSteppingsSamplesAtBothWidths)
{
    compareWithStepping([](CAudioWrapperVST* adapter) {
        return std::min(adapter->runPlan.listedDueRuns, adapter->runPlan.placedChangedSlices);
    });
}

// Stereo float host blocks are narrowed in one pass over both channels: the
// samples equal the 64-bit host's (fed the same float-exact input, through
// the channel-by-channel copy) rounded to float, bit for bit, with the stepping
// and with the run list.
TEST_F(VstAdapter, StereoFloatBlocksNarrowedInOnePassEqualTheDoubleBlocksRounded)
{
    const int frames = runFrames;
    for (bool stepping : {false, true}) {
        Buffers<float> narrow(frames);
        Buffers<double> wide(frames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                wide.in[c][static_cast<std::size_t>(i)] = narrow.in[c][static_cast<std::size_t>(i)];
        EXPECT_GT(runWithChanges(narrow, stepping)->outputModule->pairedSteps, 0) << stepping;
        EXPECT_EQ(runWithChanges(wide, stepping)->outputModule->pairedSteps, 0) << stepping;
        for (int c = 0; c < 2; ++c) {
            std::vector<float> rounded(static_cast<std::size_t>(frames));
            for (int i = 0; i < frames; ++i)
                rounded[static_cast<std::size_t>(i)] = static_cast<float>(wide.out[c][static_cast<std::size_t>(i)]);
            EXPECT_EQ(std::memcmp(narrow.out[c].data(), rounded.data(), sizeof(float) * frames), 0) << c << " " << stepping;
        }
        EXPECT_TRUE(narrow.guardsIntact());
    }
}

TEST_F(VstAdapter, NullHostChannelsAreSilenceAndSkipped)
{
    const int frames = 600;
    Buffers<float> normal(frames);
    Buffers<float> holes(frames);
    std::fill(normal.in[0].begin(), normal.in[0].end(), 0.0f);
    normal.process(stereo()->getAeffect(), 0, frames);
    holes.process(stereo()->getAeffect(), 0, frames, true, true);
    for (int i = 0; i < frames; ++i)
        ASSERT_NEAR(holes.out[0][static_cast<std::size_t>(i)], normal.out[0][static_cast<std::size_t>(i)], 1e-6) << i;
    EXPECT_EQ(holes.out[1][0], 1234.0f) << "a null output pointer is not written";
}

TEST_F(VstAdapter, ProcessingAsksTheHostLevelAndTimeAndEventsAreTaken)
{
    CAudioWrapperVST* adapter = stereo();
    AEffect* e = adapter->getAeffect();
    host.processLevel = kVstProcessLevelOffline;
    Buffers<float> buffers(64);
    buffers.process(e, 0, 64);
    EXPECT_TRUE(adapter->isHostOffline);
    EXPECT_EQ(host.count(audioMasterGetCurrentProcessLevel) > 0, true);
    const double before = adapter->audioEnv->runningTime;
    buffers.process(e, 0, 0);
    EXPECT_EQ(adapter->audioEnv->runningTime, before) << "a block of 0 frames takes no time";
    VstEvents events{};
    EXPECT_EQ(wrapperDispatch(e, effProcessEvents, 0, 0, &events), 1);

    // A latency change (as the graph reports it during a block) asks the
    // host once to read the record again; the next resume reports the latency.
    adapter->onLatencyChanged();
    adapter->audioEnv->latency = 7;
    buffers.process(e, 0, 64);
    EXPECT_EQ(host.count(audioMasterIOChanged), 1);
    buffers.process(e, 0, 64);
    EXPECT_EQ(host.count(audioMasterIOChanged), 1);
    wrapperDispatch(e, effMainsChanged, 0, 0);
    wrapperDispatch(e, effMainsChanged, 0, 1);
    EXPECT_EQ(e->initialDelay, 7);
}

TEST_F(VstAdapter, ParameterOperationsCheckTheIndexAndFillFixedTexts)
{
    CAudioWrapperVST* adapter = create();
    AEffect* e = adapter->getAeffect();
    for (int32 bad : {-1, 12}) {
        EXPECT_EQ(e->getParameter(e, bad), 0.0f);
        e->setParameter(e, bad, 0.7f);
        EXPECT_EQ(textOf(e, effGetParamName, bad), "");
        EXPECT_EQ(textOf(e, effGetParamDisplay, bad), "");
        EXPECT_EQ(textOf(e, effGetParamLabel, bad), "");
    }
    int written = 0;
    EXPECT_EQ(textOf(e, effGetParamName, 1, &written), "Delay1");
    EXPECT_EQ(written, 8);
    EXPECT_EQ(textOf(e, effGetParamLabel, 1), "ms");
    e->setParameter(e, 1, 0.25f);
    EXPECT_EQ(e->getParameter(e, 1), 0.25f);
    EXPECT_EQ(textOf(e, effGetParamDisplay, 1, &written), "50.9");
    EXPECT_EQ(written, 8);

    // The vendor-specific display and text-to-value queries.
    char text[64] = "50";
    char expected[64];
    std::snprintf(expected, sizeof(expected), "%f", adapter->extParamList->params[1]->textToNormalized("50"));
    EXPECT_EQ(wrapperDispatch(e, effVendorSpecific, effString2Parameter, 1, text), 0xBEEF);
    EXPECT_STREQ(text, expected);
    std::strcpy(text, "junk");
    EXPECT_EQ(wrapperDispatch(e, effVendorSpecific, effGetParamDisplay, 99, text, 0.5f), 0xBEEF);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(wrapperDispatch(e, effVendorSpecific, effGetParamDisplay, 1, text, 0.25f), 0xBEEF);
    EXPECT_STREQ(text, "50.9");
    EXPECT_EQ(wrapperDispatch(e, effVendorSpecific, effGetParamDisplay, 1, nullptr, 0.25f), 0);
    EXPECT_EQ(wrapperDispatch(e, effVendorSpecific, 5, 1, text), 0);
}

TEST_F(VstAdapter, ProgramsAreNamedWithoutTheRegistryId)
{
    CAudioWrapperVST* adapter = create();
    AEffect* e = adapter->getAeffect();
    int written = 0;
    EXPECT_EQ(textOf(e, effGetProgramName, 0, &written), "Default");
    EXPECT_EQ(written, 24);
    char name[] = "Wide";
    wrapperDispatch(e, effSetProgramName, 0, 0, name);
    EXPECT_EQ(str(adapter->paramRegistry->getProgramName()), "1n62:Wide");
    EXPECT_EQ(textOf(e, effGetProgramName, 0), "Wide");
    EXPECT_EQ(host.count(audioMasterUpdateDisplay), 0) << "the host's own rename is not reported back";

    char indexed[40];
    EXPECT_EQ(wrapperDispatch(e, effGetProgramNameIndexed, 8, 0, indexed), 1);
    EXPECT_STREQ(indexed, "Wide"); // the factory program of that name
    std::strcpy(indexed, "junk");
    EXPECT_EQ(wrapperDispatch(e, effGetProgramNameIndexed, 9, 0, indexed), 0) << "an index beyond the bank is no success";
    EXPECT_STREQ(indexed, "");

    wrapperDispatch(e, effSetProgram, 0, 2);
    EXPECT_EQ(wrapperDispatch(e, effGetProgram), 2);
    wrapperDispatch(e, effSetProgram, 0, 9); // the program count: past the last program
    EXPECT_EQ(wrapperDispatch(e, effGetProgram), 2);
    EXPECT_EQ(textOf(e, effGetProgramName, 0), "Guitar Space");
    for (int32 bad : {-1, 9, 1000}) {
        adapter->setProgram(bad); // called directly, past the dispatcher's filter
        EXPECT_EQ(wrapperDispatch(e, effGetProgram), 2) << bad;
    }
}

TEST_F(VstAdapter, SpeakerArrangementsWithinTheDeclaredCounts)
{
    struct Case {
        int32 inputs;
        int32 outputs;
        intptr answer;
    } cases[] = {{2, 2, 1}, {2, 1, 1}, {4, 3, 0}, {9, 2, 0}, {2, 9, 0}, {8, 8, 1}, {3, 3, 1}};
    for (const Case& c : cases) {
        CAudioWrapperVST* adapter = create();
        AEffect* e = adapter->getAeffect();
        VstSpeakerArrangement* heldIn = reinterpret_cast<VstSpeakerArrangement*>(1);
        VstSpeakerArrangement* heldOut = heldIn;
        EXPECT_EQ(wrapperDispatch(e, effGetSpeakerArrangement, 0, reinterpret_cast<intptr>(&heldIn), &heldOut), 0);
        EXPECT_EQ(heldIn, nullptr);
        EXPECT_EQ(heldOut, nullptr);
        std::vector<unsigned char> inBytes(CAudioWrapperVST::arrangementSize(c.inputs));
        std::vector<unsigned char> outBytes(CAudioWrapperVST::arrangementSize(c.outputs));
        auto* in = reinterpret_cast<VstSpeakerArrangement*>(inBytes.data());
        auto* out = reinterpret_cast<VstSpeakerArrangement*>(outBytes.data());
        in->numChannels = c.inputs;
        out->numChannels = c.outputs;
        std::strcpy(in->speakers[0].name, "Left");
        EXPECT_EQ(wrapperDispatch(e, effSetSpeakerArrangement, 0, reinterpret_cast<intptr>(in), out), c.answer)
            << c.inputs << "/" << c.outputs;
        if (c.answer == 0) {
            EXPECT_EQ(adapter->pinNames.count(), 8);
            continue;
        }
        EXPECT_EQ(wrapperDispatch(e, effGetSpeakerArrangement, 0, reinterpret_cast<intptr>(&heldIn), &heldOut), 1);
        EXPECT_EQ(heldIn->numChannels, c.inputs);
        EXPECT_EQ(heldOut->numChannels, c.outputs);
        ASSERT_EQ(adapter->pinNames.count(), c.inputs);
        EXPECT_EQ(str(*adapter->pinNames[0]), "Left");
        wrapperDispatch(e, effMainsChanged, 0, 1);
        EXPECT_EQ(adapter->getInputChannelCount(), c.inputs) << "taken by the next resume";
        EXPECT_EQ(adapter->getOutputChannelCount(), c.outputs);
    }
}

// The shared document leaves the input channel labels undefined (not a
// string parameter): importing the pin names changes nothing and adds no
// undo step.
TEST_F(VstAdapter, PinNamesImportIntoUndefinedLabelsChangesNothing)
{
    CAudioWrapperVST* adapter = create();
    AEffect* e = adapter->getAeffect();
    VstSpeakerArrangement arrangement{};
    arrangement.numChannels = 2;
    std::strcpy(arrangement.speakers[0].name, "Left");
    std::strcpy(arrangement.speakers[1].name, "Right");
    ASSERT_EQ(wrapperDispatch(e, effSetSpeakerArrangement, 0, reinterpret_cast<intptr>(&arrangement), &arrangement), 1);
    CAudioParam* labels = adapter->paramCollector->acquireParam("plugin.modMain.io-params.in-channel-names");
    CDualStringList history;
    int position = 0;
    adapter->interfaceBase->getHistoryNames(history, position);
    const int before = history.count();
    adapter->importChannelLabels();
    EXPECT_EQ(str(labels->getString(0, 0)), "");
    adapter->interfaceBase->getHistoryNames(history, position);
    EXPECT_EQ(history.count(), before);
}

TEST_F(VstAdapter, CapabilitiesAndVendorSpecificCodes)
{
    AEffect* e = create()->getAeffect();
    struct Case {
        const char* text;
        intptr answer;
    } cases[] = {{"hasCockosExtensions", static_cast<int32>(0xBEEF0000u)},
                 {"receiveVstMidiEvent", 1},
                 {"receiveVstTimeInfo", 1},
                 {"receivevsttimeinfo", 0},
                 {"sendVstEvents", 0},
                 {"", 0}};
    for (const Case& c : cases) {
        char text[64];
        std::strcpy(text, c.text);
        EXPECT_EQ(wrapperDispatch(e, effCanDo, 0, 0, text), c.answer) << c.text;
    }
    std::uint8_t guid[16] = {};
    for (int32 index : {fourCharCode('s', 't', 'C', 'A'), fourCharCode('s', 't', 'C', 'a')}) {
        EXPECT_EQ(wrapperDispatch(e, effVendorSpecific, index, fourCharCode('W', 'h', 'e', 'e'), nullptr, 1.0f), 0)
            << "the editor is closed";
        EXPECT_EQ(wrapperDispatch(e, effVendorSpecific, index, fourCharCode('F', 'U', 'I', 'D'), guid), 0)
            << "the shared document has no plug-in uuid";
        EXPECT_EQ(wrapperDispatch(e, effVendorSpecific, index, 42, guid), 0);
    }
}

TEST_F(VstAdapter, ChunksRoundTripAndBadChunksChangeNothing)
{
    for (int32 isPreset : {0, 1}) {
        CAudioWrapperVST* adapter = create();
        AEffect* e = adapter->getAeffect();
        e->setParameter(e, 1, 0.125f);
        void* data = nullptr;
        const intptr size = wrapperDispatch(e, effGetChunk, isPreset, 0, &data);
        ASSERT_GT(size, 16);
        ASSERT_EQ(data, adapter->chunkBuffer.data());
        const std::vector<unsigned char> saved(static_cast<unsigned char*>(data),
                                               static_cast<unsigned char*>(data) + size);
        AEffect* other = create()->getAeffect();
        EXPECT_EQ(wrapperDispatch(other, effSetChunk, isPreset, size, const_cast<unsigned char*>(saved.data())), 1);
        EXPECT_EQ(other->getParameter(other, 1), 0.125f);

        std::vector<unsigned char> damaged(saved);
        for (unsigned char& byte : damaged)
            byte = static_cast<unsigned char>(~byte);
        other->setParameter(other, 1, 0.5f);
        EXPECT_EQ(wrapperDispatch(other, effSetChunk, isPreset, size, damaged.data()), 0);
        EXPECT_EQ(wrapperDispatch(other, effSetChunk, isPreset, size - 1, const_cast<unsigned char*>(saved.data())), 0);
        EXPECT_EQ(other->getParameter(other, 1), 0.5f);
    }
}

using Chunk = std::vector<unsigned char>;

Chunk chunkOf(AEffect* e, int32 isPreset)
{
    void* data = nullptr;
    const intptr size = wrapperDispatch(e, effGetChunk, isPreset, 0, &data);
    return Chunk(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

Chunk wrapContent(CByteBlock content, bool isProgram)
{
    CErrorList* errors = CAudioStateChunk::wrap(content, isProgram, true);
    EXPECT_EQ(errors, nullptr) << message(errors);
    return Chunk(content.data(), content.data() + content.size());
}

// The adapter's program chunk with the stored item of one host parameter
// replaced: the item keeps its name, writeStorage writes the rest.
Chunk programChunkWith(CAudioWrapperVST* adapter, int index, const std::function<void(COutputStream&)>& writeStorage)
{
    const Chunk saved = chunkOf(adapter->getAeffect(), 1);
    CByteBlock content;
    bool hasContent = false;
    EXPECT_EQ(CAudioStateChunk::unwrap(saved.data(), static_cast<std::int32_t>(saved.size()), true, true, content,
                                       hasContent),
              nullptr);
    CAudioPreset preset;
    CMemoryReader reader(content.data(), static_cast<std::uint64_t>(content.size()));
    EXPECT_EQ(preset.load(reader), nullptr);
    const CDualString& defName = adapter->extParamList->params[index]->param->info.defName;
    bool found = false;
    for (auto it = preset.items.begin(); !it.isEnd(); ++it) {
        CMemoryReader item(it.value().data(), static_cast<std::uint64_t>(it.value().size()));
        CDualString itemName;
        delete item.readString(itemName);
        if (defName.length() < itemName.length() ||
            CDualString::compare(defName.mid(defName.length() - itemName.length(), -1), itemName) != 0)
            continue;
        CMemoryWriteBuffer blob(256);
        delete blob.writeString(itemName);
        writeStorage(blob);
        delete blob.takeData(it.value(), true);
        found = true;
    }
    EXPECT_TRUE(found);
    CMemoryWriteBuffer out(4096);
    delete preset.save(out);
    CByteBlock changed;
    delete out.takeData(changed, true);
    return wrapContent(std::move(changed), true);
}

// A storage block of one real value per element: groups groups of n elements.
std::function<void(COutputStream&)> realStorage(std::int32_t groups, std::int32_t n, double value)
{
    return [=](COutputStream& out) {
        for (std::int32_t field : {1, 1, 0, groups})
            delete out.writeInt32(static_cast<std::uint32_t>(field));
        for (std::int32_t g = 0; g < groups && g < 64; ++g) {
            delete out.writeInt32(static_cast<std::uint32_t>(n));
            for (std::int32_t i = 0; i < n && i < 4; ++i)
                delete writeDouble(out, value);
        }
    };
}

// A storage block of groups empty groups, every count written.
std::function<void(COutputStream&)> emptyGroups(std::int32_t groups)
{
    return [=](COutputStream& out) {
        for (std::int32_t field : {1, 1, 0, groups})
            delete out.writeInt32(static_cast<std::uint32_t>(field));
        for (std::int32_t g = 0; g < groups; ++g)
            delete out.writeInt32(0);
    };
}

// Special and huge values from the host: set directly they are clamped to
// 0..1 and a NaN changes nothing; stored in a chunk, out-of-range and
// infinite values are clamped, a NaN refuses the chunk, and counts the
// data cannot hold or the parameter does not allow refuse it at once.
TEST_F(VstAdapter, SpecialAndHugeValuesAreClampedOrRefused)
{
    CAudioWrapperVST* adapter = create();
    AEffect* e = adapter->getAeffect();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float sent;
        float read;
    } hostCases[] = {{-1.0f, 0.0f}, {2.0f, 1.0f}, {inf, 1.0f}, {-inf, 0.0f}, {nan, 0.25f},
                     {1e30f, 1.0f}, {-1e30f, 0.0f}, {1e-40f, 1e-40f}, {0.75f, 0.75f}};
    for (int32 index : {1, 10}) {
        for (const auto& c : hostCases) {
            SCOPED_TRACE(std::to_string(index) + " " + std::to_string(c.sent));
            e->setParameter(e, index, 0.25f);
            e->setParameter(e, index, c.sent);
            EXPECT_EQ(e->getParameter(e, index), c.read);
            const std::string display = textOf(e, effGetParamDisplay, index);
            EXPECT_EQ(display.find("nan"), std::string::npos) << display;
            EXPECT_EQ(display.find("inf"), std::string::npos) << display;
        }
    }

    const double dinf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        std::function<void(COutputStream&)> storage;
        bool accepted;
        float read;
    } chunkCases[] = {
        {"huge", realStorage(1, 1, 1e300), true, 1.0f},
        {"-huge", realStorage(1, 1, -1e300), true, 0.0f},
        {"+inf", realStorage(1, 1, dinf), true, 1.0f},
        {"-inf", realStorage(1, 1, -dinf), true, 0.0f},
        {"nan", realStorage(1, 1, std::numeric_limits<double>::quiet_NaN()), false, 0.5f},
        {"8 million groups", realStorage(8000000, 1, 10.0), false, 0.5f},
        {"32 groups", realStorage(32, 1, 1e300), true, 1.0f},
        {"33 groups", realStorage(33, 1, 1e300), false, 0.5f},
        {"250 thousand empty groups in 1 MB", emptyGroups(250000), false, 0.5f},
        {"8 million elements", realStorage(1, 8000000, 10.0), false, 0.5f},
        {"a count beyond the 32-bit range of values", realStorage(1, 0x7FFFFFFF, 10.0), false, 0.5f},
    };
    for (const auto& c : chunkCases) {
        SCOPED_TRACE(c.what);
        Chunk chunk = programChunkWith(adapter, 1, c.storage);
        e->setParameter(e, 1, 0.5f);
        EXPECT_EQ(wrapperDispatch(e, effSetChunk, 1, static_cast<intptr>(chunk.size()), chunk.data()), c.accepted ? 1 : 0);
        EXPECT_EQ(e->getParameter(e, 1), c.read);
        const Chunk saved = chunkOf(e, 1);
        EXPECT_EQ(wrapperDispatch(e, effSetChunk, 1, static_cast<intptr>(saved.size()), const_cast<unsigned char*>(saved.data())), 1)
            << "what is kept saves and loads again";
    }

    // A bank that claims 8 million presets in a few bytes, and one that holds
    // a hundred thousand empty presets: refused without building them all.
    e->setParameter(e, 1, 0.5f);
    for (std::int32_t claimed : {8000000, 100000}) {
        CMemoryWriteBuffer out(4096);
        delete out.writeString(CDualString("bank"));
        delete out.writeInt32(static_cast<std::uint32_t>(claimed));
        for (std::int32_t i = 0; claimed < 1000000 && i < claimed; ++i) {
            delete out.writeInt32(0);
            delete out.writeInt32(0);
        }
        CByteBlock content;
        delete out.takeData(content, true);
        Chunk chunk = wrapContent(std::move(content), false);
        EXPECT_EQ(wrapperDispatch(e, effSetChunk, 0, static_cast<intptr>(chunk.size()), chunk.data()), 0) << claimed;
        EXPECT_EQ(e->getParameter(e, 1), 0.5f);
    }
}

// Suspend and resume clear the delay lines and filter memories: after a
// resume silence gives silence as in a fresh instance, with no tail of the
// audio before the suspend.
TEST_F(VstAdapter, SuspendAndResumeLeaveNoTail)
{
    AEffect* played = stereo()->getAeffect();
    AEffect* fresh = stereo()->getAeffect();
    for (AEffect* e : {played, fresh}) {
        wrapperDispatch(e, effSetProgram, 0, 8); // "Wide": both delays and the filters at work
        e->setParameter(e, 7, 1.0f);      // the high-pass on
        e->setParameter(e, 9, 1.0f);      // the low-pass on
    }
    Buffers<float> noise(4096);
    noise.process(played, 0, 4096);
    wrapperDispatch(played, effMainsChanged, 0, 0);
    wrapperDispatch(played, effMainsChanged, 0, 1);
    Buffers<float> after(4096);
    Buffers<float> expected(4096);
    for (Buffers<float>* b : {&after, &expected})
        for (auto& channel : b->in)
            std::fill(channel.begin(), channel.end(), 0.0f);
    after.process(played, 0, 4096);
    expected.process(fresh, 0, 4096);
    // Both hold only the denormal guard's noise, far below any audio.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i) {
            ASSERT_LT(std::fabs(expected.out[c][static_cast<std::size_t>(i)]), 1e-9f) << c << " " << i;
            ASSERT_LT(std::fabs(after.out[c][static_cast<std::size_t>(i)]), 1e-9f) << c << " " << i;
        }
}

// Without "UserInterface.xml" the editor cannot open: the error goes to the
// error window (switched off here), the tree is gone and the host may try
// again; the rectangle and the closed editor's answers stay as they are.
TEST_F(VstAdapter, TheEditorWithoutItsDocumentAnswersThatItCannotOpen)
{
    CAudioWrapperVST* adapter = create();
    AEffect* e = adapter->getAeffect();
    ERect* rect = nullptr;
    EXPECT_EQ(wrapperDispatch(e, effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->right, 510);
    EXPECT_EQ(rect->bottom, 215);
    auto* editor = static_cast<CAudioWrapperVSTEditor*>(adapter->getEditor());
    if (!resourceDirectory.contains("UserInterface.xml")) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(wrapperDispatch(e, effEditOpen, 0, 0, reinterpret_cast<void*>(0x1234)), 0);
            EXPECT_EQ(editor->uiRoot, nullptr);
            EXPECT_EQ(editor->windowRenderer, nullptr);
        }
    }
    wrapperDispatch(e, effEditIdle);
    EXPECT_FALSE(editor->onWheel(0.0f));
    wrapperDispatch(e, effEditClose);
    EXPECT_EQ(editor->uiRoot, nullptr);

    EXPECT_EQ(adapter->resizeHostWindow(600, 300), 1);
    EXPECT_EQ(rect->right, 600);
    EXPECT_EQ(rect->bottom, 300);
    EXPECT_EQ(host.count(audioMasterSizeWindow), 1);
    adapter->setEditor(nullptr);
    EXPECT_EQ(adapter->resizeHostWindow(700, 400), 1) << "without an editor nothing is resized";
    EXPECT_EQ(host.count(audioMasterSizeWindow), 1);
}

// What scanners do: every query, parameters, chunks and the editor, with
// no resume at all, then close.
TEST_F(VstAdapter, AScannerThatNeverResumesCrashesNothing)
{
    AEffect* e = create()->getAeffect();
    adapters.clear(); // closed below
    wrapperDispatch(e, effGetPlugCategory);
    wrapperDispatch(e, effOpen);
    for (int32 opcode : {effGetEffectName, effGetVendorString, effGetProductString, effGetProgramName})
        textOf(e, opcode, 0);
    for (int32 i = 0; i < e->numParams; ++i) {
        textOf(e, effGetParamName, i);
        textOf(e, effGetParamDisplay, i);
        e->setParameter(e, i, e->getParameter(e, i));
    }
    char canDo[] = "receiveVstTimeInfo";
    EXPECT_EQ(wrapperDispatch(e, effCanDo, 0, 0, canDo), 1);
    void* data = nullptr;
    const intptr size = wrapperDispatch(e, effGetChunk, 0, 0, &data);
    ASSERT_GT(size, 0);
    std::vector<unsigned char> copy(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    EXPECT_EQ(wrapperDispatch(e, effSetChunk, 0, size, copy.data()), 1);
    Buffers<float> buffers(100);
    buffers.process(e, 0, 100);
    ERect* rect = nullptr;
    wrapperDispatch(e, effEditGetRect, 0, 0, &rect);
    wrapperDispatch(e, effEditOpen, 0, 0, nullptr);
    wrapperDispatch(e, effEditClose);
    wrapperDispatch(e, effMainsChanged, 0, 0);
    EXPECT_EQ(wrapperDispatch(e, effClose), 1);
}

TEST_F(VstAdapter, HostNotificationsReachTheHostOnceReady)
{
    CAudioWrapperVST* adapter = create();
    host.opcodes.clear();
    adapter->automate(3, 0.75);
    adapter->beginHostEdit(3);
    adapter->endHostEdit(3);
    adapter->updateHostDisplay();
    EXPECT_EQ(host.opcodes, (std::vector<int32>{audioMasterAutomate, audioMasterBeginEdit, audioMasterEndEdit,
                                                audioMasterUpdateDisplay}));
    EXPECT_EQ(host.automated, std::vector<float>{0.75f});
    adapter->isHostReady = false;
    adapter->automate(3, 0.5);
    EXPECT_EQ(host.count(audioMasterAutomate), 1) << "nothing before the host is ready";
}

// What the host hears back from each change of values. The host's own
// changes (its chunks, its program changes, its parameter writes) are no
// edits of the user: no automation comes back, only one display update for
// each call that changed values. A preset the user picks in the editor is
// the user's edit: each value it moved is reported, and the display updated.
TEST_F(VstAdapter, OnlyTheUsersChangesAreReportedAsEditsAndHostChangesUpdateTheDisplayOnce)
{
    AEffect* saved = create()->getAeffect();
    for (int32 index : {1, 2, 6, 8, 10})
        saved->setParameter(saved, index, 0.25f);
    const Chunk bank = chunkOf(saved, 0);
    const Chunk program = chunkOf(saved, 1);
    const auto setChunk = [](const Chunk& chunk, int32 isPreset) {
        return [chunk, isPreset](CAudioWrapperVST* adapter) {
            AEffect* e = adapter->getAeffect();
            EXPECT_EQ(wrapperDispatch(e, effSetChunk, isPreset, static_cast<intptr>(chunk.size()),
                                      const_cast<unsigned char*>(chunk.data())),
                      1);
        };
    };
    const struct {
        const char* call;
        std::function<void(CAudioWrapperVST*)> run;
        int moved;        // host parameters whose values the call changes
        bool isUsersEdit; // each moved value is reported with audioMasterAutomate
        int displayUpdates;
    } rows[] = {
        {"bank chunk", setChunk(bank, 0), 5, false, 1},
        {"program chunk", setChunk(program, 1), 5, false, 1},
        {"effSetProgram", [](CAudioWrapperVST* a) { wrapperDispatch(a->getAeffect(), effSetProgram, 0, 8); }, 6, false,
         1},
        {"effSetParameter", [](CAudioWrapperVST* a) { a->getAeffect()->setParameter(a->getAeffect(), 1, 0.25f); }, 1,
         false, 0},
        {"editor preset pick", [](CAudioWrapperVST* a) { a->paramRegistry->activateRomPreset(8); }, 6, true, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        CAudioWrapperVST* adapter = create();
        AEffect* e = adapter->getAeffect();
        std::vector<float> before;
        for (int32 i = 0; i < e->numParams; ++i)
            before.push_back(e->getParameter(e, i));
        host.opcodes.clear();
        row.run(adapter);
        int moved = 0;
        for (int32 i = 0; i < e->numParams; ++i)
            moved += e->getParameter(e, i) != before[static_cast<std::size_t>(i)] ? 1 : 0;
        EXPECT_EQ(moved, row.moved);
        EXPECT_EQ(host.count(audioMasterAutomate), row.isUsersEdit ? row.moved : 0);
        EXPECT_EQ(host.count(audioMasterUpdateDisplay), row.displayUpdates);
        EXPECT_EQ(host.count(audioMasterBeginEdit) + host.count(audioMasterEndEdit), 0);
    }
}

// The host's display updates and automation, counted by calling thread.
class CThreadHost {
public:
    std::mutex lock;
    std::map<std::thread::id, int> displayUpdates;
    std::map<std::thread::id, int> automated;
};
CThreadHost threadHost;

intptr threadHostCallback(AEffect* e, int32 opcode, int32 index, intptr value, void* ptr, float opt)
{
    std::lock_guard<std::mutex> held(threadHost.lock);
    if (opcode == audioMasterUpdateDisplay)
        ++threadHost.displayUpdates[std::this_thread::get_id()];
    if (opcode == audioMasterAutomate)
        ++threadHost.automated[std::this_thread::get_id()];
    return hostCallback(e, opcode, index, value, ptr, opt);
}

// An adapter that counts the reports (automation and display updates) made
// on one thread and runs a hook on the one numbered lastReport; the reports
// made on other threads are counted too.
class CHookedAdapter : public CAudioWrapperVST {
public:
    using CAudioWrapperVST::CAudioWrapperVST;
    void automate(int index, double normalized) override
    {
        CAudioWrapperVST::automate(index, normalized);
        reported();
    }
    void updateHostDisplay() override
    {
        CAudioWrapperVST::updateHostDisplay();
        reported();
    }
    void reported()
    {
        if (std::this_thread::get_id() != hookThread)
            ++otherReports;
        else if (++reports == lastReport && hook)
            hook();
    }
    std::thread::id hookThread;
    int reports = 0;
    std::atomic<int> otherReports{0};
    int lastReport = 0;
    std::function<void()> hook;
};

// The host changes values on two threads at once: a chunk on the editor's
// thread while a program change runs on the audio thread. Each call that
// changed values gets its own display update, on its own thread, whatever
// the other call does meanwhile: here the program change begins after the
// chunk's last held-back report and has held back a report of its own
// before the chunk's call ends.
TEST_F(VstAdapter, HostChangesOnTwoThreadsAtOnceEachUpdateTheDisplay)
{
    CThreadHost& counts = threadHost;
    AEffect* saved = create()->getAeffect();
    for (int32 index : {1, 2, 6, 8, 10})
        saved->setParameter(saved, index, 0.25f);
    const Chunk program = chunkOf(saved, 1);
    const auto hooked = [this] {
        auto* adapter = new CHookedAdapter(&threadHostCallback);
        CErrorList* errors = static_cast<CAudioWrapper*>(adapter)->init();
        EXPECT_EQ(errors, nullptr) << message(errors);
        adapters.push_back(adapter);
        adapter->hookThread = std::this_thread::get_id();
        return adapter;
    };
    const auto setChunk = [&](CHookedAdapter* adapter) {
        EXPECT_EQ(wrapperDispatch(adapter->getAeffect(), effSetChunk, 1, static_cast<intptr>(program.size()),
                                  const_cast<unsigned char*>(program.data())),
                  1);
    };
    // The reports the chunk holds back, counted on an adapter of their own.
    CHookedAdapter* counted = hooked();
    setChunk(counted);
    ASSERT_GT(counted->reports, 0);
    counts.displayUpdates.clear();
    counts.automated.clear();

    CHookedAdapter* adapter = hooked();
    adapter->lastReport = counted->reports;
    std::thread audio;
    std::thread::id audioId;
    adapter->hook = [&] {
        audio = std::thread([&] {
            audioId = std::this_thread::get_id();
            wrapperDispatch(adapter->getAeffect(), effSetProgram, 0, 8);
        });
        // The program change has opened its host change and reported a value in it.
        while (adapter->otherReports == 0)
            std::this_thread::yield();
    };
    runWithDeadline(std::chrono::seconds(10), [&] {
        setChunk(adapter);
        ASSERT_TRUE(audio.joinable()) << "the program change never ran";
        audio.join();
    });
    std::lock_guard<std::mutex> held(counts.lock);
    EXPECT_EQ(counts.displayUpdates[std::this_thread::get_id()], 1) << "the chunk's thread";
    EXPECT_EQ(counts.displayUpdates[audioId], 1) << "the program change's thread";
    EXPECT_EQ(counts.automated.size(), 0u);
}

// The host reads parameters on its own threads while another thread sets
// them: the value read is always one that was set.
TEST_F(VstAdapter, ParametersReadOnAnotherThreadWhileSet)
{
    AEffect* e = create()->getAeffect();
    e->setParameter(e, 1, 0.25f);
    std::thread reader([e] {
        for (int i = 0; i < 2000; ++i) {
            const float value = e->getParameter(e, 1);
            ASSERT_TRUE(value == 0.25f || value == 0.75f) << value;
        }
    });
    for (int i = 0; i < 2000; ++i)
        e->setParameter(e, 1, i % 2 ? 0.25f : 0.75f);
    reader.join();
}

} // namespace
} // namespace drl

