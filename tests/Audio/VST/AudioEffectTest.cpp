// The VST base classes as a host reaches them through the effect record:
// construction defaults, the dispatcher's routing and its guards against
// missing buffers and program numbers out of range, closing, the editor,
// host calls without a host, and speaker-arrangement copies.
#include <gtest/gtest.h>

#include <cstring>

#include "Audio/VST/AEffEditor.h"
#include "Audio/VST/AudioEffectX.h"
#include "Support/TestSupport.h"

namespace drl {
namespace {

using namespace vst;

// Each CProbeEditor destructor adds one here; the close test resets it to 0 before counting.
int editorsDeleted = 0;
// Each CProbeEffect destructor adds one here, so the close test can see that effClose deleted the
// heap effect.
int effectsDeleted = 0;

// Editor probe that reports a fixed rectangle and records the last key it received.
class CProbeEditor : public AEffEditor {
public:
    explicit CProbeEditor(AudioEffect* effect) : AEffEditor(effect) {}
    ~CProbeEditor() override { ++editorsDeleted; }
    // The pointer handed out addresses mRect, so it stays valid only while this editor lives.
    bool getRect(ERect** rect) override
    {
        *rect = &mRect;
        return true;
    }
    bool onKeyDown(VstKeyCode& key) override
    {
        lastKey = key;
        return true;
    }
    VstKeyCode lastKey{};

private:
    // Brace order is top, left, bottom, right, so the rectangle is 510 wide and 215 high, as
    // MainsRateBlockAndEditorRouting checks.
    ERect mRect{0, 0, 215, 510};
};

// Effect probe with 3 programs and 4 parameters that counts the program, resume and suspend calls
// that reach it.
class CProbeEffect : public AudioEffectX {
public:
    explicit CProbeEffect(HostCallback host) : AudioEffectX(host, 3, 4) {}
    ~CProbeEffect() override { ++effectsDeleted; }
    void processReplacing(float**, float**, int32) override {}
    // Forwarding to the base keeps the current program number updated, so effGetProgram reads back
    // what was accepted.
    void setProgram(int32 program) override
    {
        ++programCalls;
        AudioEffect::setProgram(program);
    }
    void resume() override { ++resumes; }
    void suspend() override { ++suspends; }
    int32 programCalls = 0;
    int32 resumes = 0;
    int32 suspends = 0;
};

// Calls the record's dispatcher with zero defaults, the way a host does.
intptr dispatch(AEffect* e, int32 opcode, int32 index = 0, intptr value = 0, void* ptr = nullptr, float opt = 0)
{
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

TEST(AudioEffect, RecordDefaultsAndFlags)
{
    CProbeEffect effect(nullptr);
    AEffect* e = effect.getAeffect();
    EXPECT_EQ(e->magic, 0x56737450);
    EXPECT_EQ(std::memcmp(&e->magic, "PtsV", 4), 0); // the bytes in memory on little-endian targets
    EXPECT_EQ(e->object, &effect);
    EXPECT_EQ(e->numPrograms, 3);
    EXPECT_EQ(e->numParams, 4);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->flags, 0);
    EXPECT_EQ(e->resvd1, 0);
    EXPECT_NE(e->process, nullptr);
    EXPECT_NE(e->processDoubleReplacing, nullptr);

    // Together with setEditor, these three calls raise the flags to 0x1031. Clearing double
    // replacing and the editor removes 0x1001 of them, leaving 0x30.
    effect.canProcessReplacing();
    effect.canDoubleReplacing();
    effect.programsAreChunks();
    effect.setEditor(new CProbeEditor(&effect));
    EXPECT_EQ(e->flags, 0x1031);
    effect.canDoubleReplacing(false);
    effect.setEditor(nullptr);
    EXPECT_EQ(e->flags, 0x30);
    EXPECT_EQ(dispatch(e, effGetVstVersion), 2400);
    EXPECT_EQ(dispatch(e, effCanBeAutomated, 1), 1);
}

// Scanners call before effOpen and without buffers; nothing may crash.
TEST(AudioEffect, DispatcherWithoutBuffersAnswersZero)
{
    CProbeEffect effect(nullptr);
    AEffect* e = effect.getAeffect();
    // Every listed opcode is sent with a null pointer, including the unknown 9999 and -1, and each
    // must answer 0 rather than dereference it.
    const int32 opcodes[] = {effSetProgramName, effGetProgramName, effGetParamLabel, effGetParamDisplay, effGetParamName,
                         effEditGetRect, effGetChunk, effSetChunk, effProcessEvents, effString2Parameter,
                         effGetProgramNameIndexed, effGetInputProperties, effGetOutputProperties,
                         effSetSpeakerArrangement, effGetSpeakerArrangement, effGetEffectName, effGetVendorString,
                         effGetProductString, effCanDo, effEditKeyDown, effEditKeyUp, effEditOpen, effEditIdle,
                         effEditClose, 9999, -1};
    for (int32 opcode : opcodes)
        EXPECT_EQ(dispatch(e, opcode), 0) << opcode;
    // The pointer is preset to a non-null junk value so that the null check at 107 proves the
    // dispatcher cleared it when no editor exists.
    ERect* rect = reinterpret_cast<ERect*>(&effect);
    EXPECT_EQ(dispatch(e, effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(rect, nullptr);
    char chunk[4] = {};
    // A negative size with a real buffer must also be refused.
    EXPECT_EQ(dispatch(e, effSetChunk, 0, -1, chunk), 0);
}

TEST(AudioEffect, ProgramsOutOfRangeNeverReachThePlugin)
{
    CProbeEffect effect(nullptr);
    AEffect* e = effect.getAeffect();
    // Program 2 is the last valid one of 0..2.
    dispatch(e, effSetProgram, 0, 2);
    EXPECT_EQ(dispatch(e, effGetProgram), 2);
    // 3 equals the program count. 1 << 40 would truncate to 0, a valid program, if cut to int32,
    // so the guard must check the full intptr value.
    for (intptr bad : {intptr(3), intptr(-1), intptr(1) << 40})
        dispatch(e, effSetProgram, 0, bad);
    // Only the first, valid call reached setProgram.
    EXPECT_EQ(effect.programCalls, 1);
    EXPECT_EQ(dispatch(e, effGetProgram), 2);
}

TEST(AudioEffect, MainsRateBlockAndEditorRouting)
{
    CProbeEffect effect(nullptr);
    AEffect* e = effect.getAeffect();
    // Mains off and on are passed through unfiltered: one suspend, then two resumes in a row, each
    // counted.
    dispatch(e, effMainsChanged, 0, 0); // suspend before any resume
    dispatch(e, effMainsChanged, 0, 1);
    dispatch(e, effMainsChanged, 0, 1);
    EXPECT_EQ(effect.suspends, 1);
    EXPECT_EQ(effect.resumes, 2);
    // The sample rate travels in opt and the block size in value.
    dispatch(e, effSetSampleRate, 0, 0, nullptr, 96000.0f);
    dispatch(e, effSetBlockSize, 0, 1024);
    EXPECT_EQ(effect.getSampleRate(), 96000.0f);
    EXPECT_EQ(effect.getBlockSize(), 1024);

    auto* editor = new CProbeEditor(&effect);
    effect.setEditor(editor);
    ERect* rect = nullptr;
    EXPECT_EQ(dispatch(e, effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 510);
    EXPECT_EQ(rect->bottom - rect->top, 215);
    // The base editor keeps the window but answers that it did not open.
    int window = 0;
    EXPECT_EQ(dispatch(e, effEditOpen, 0, 0, &window), 0);
    EXPECT_TRUE(editor->isOpen());
    dispatch(e, effEditClose);
    EXPECT_FALSE(editor->isOpen());
    // The key's character comes from index, virt from value, and the modifier from opt truncated,
    // so 4.0f gives 4.
    EXPECT_EQ(dispatch(e, effEditKeyDown, 'a', 7, nullptr, 4.0f), 1);
    EXPECT_EQ(editor->lastKey.character, 'a');
    EXPECT_EQ(editor->lastKey.virt, 7);
    EXPECT_EQ(editor->lastKey.modifier, 4);
    // The probe does not override key up, so the base answers 0.
    EXPECT_EQ(dispatch(e, effEditKeyUp, 'a'), 0);
}

TEST(AudioEffect, CloseDeletesTheEffectAndItsEditor)
{
    editorsDeleted = 0;
    effectsDeleted = 0;
    // The effect must be on the heap, because effClose deletes it.
    auto* effect = new CProbeEffect(nullptr);
    effect->setEditor(new CProbeEditor(effect));
    effect->setEditor(new CProbeEditor(effect)); // replaces and deletes the first
    EXPECT_EQ(editorsDeleted, 1);
    AEffect* e = effect->getAeffect();
    EXPECT_EQ(dispatch(e, effClose), 1);
    EXPECT_EQ(effectsDeleted, 1);
    EXPECT_EQ(editorsDeleted, 2);
}

intptr hostAnswer = 0;
char hostText[80];
// Copies a fixed kVstMaxVendorStrLen bytes from hostText whether or not they hold a zero, and
// returns hostAnswer for every opcode.
intptr scriptedHost(AEffect*, int32 opcode, int32, intptr, void* ptr, float)
{
    if ((opcode == audioMasterGetVendorString || opcode == audioMasterGetProductString) && ptr)
        std::memcpy(ptr, hostText, kVstMaxVendorStrLen);
    return hostAnswer;
}

TEST(AudioEffect, HostCallsWithAndWithoutHost)
{
    CProbeEffect alone(nullptr);
    // Pre-filling with "x" lets the empty result prove the effect clears the text itself.
    char text[kVstMaxVendorStrLen] = "x";
    // Without a host, the master version comes back as 1.
    EXPECT_EQ(alone.getMasterVersion(), 1);
    EXPECT_FALSE(alone.getHostProductString(text));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(alone.getTimeInfo(kVstTempoValid), nullptr);
    EXPECT_FALSE(alone.ioChanged());
    EXPECT_FALSE(alone.beginEdit(0));

    CProbeEffect hosted(&scriptedHost);
    hostAnswer = 1;
    // A host that fills the whole buffer still leaves a terminated text.
    std::memset(hostText, 'A', sizeof(hostText));
    EXPECT_TRUE(hosted.getHostVendorString(text));
    EXPECT_EQ(std::strlen(text), 63u);
    // An answer of 0 makes the effect discard the text the host copied and leave it empty.
    hostAnswer = 0;
    std::strcpy(hostText, "Ignored");
    EXPECT_FALSE(hosted.getHostProductString(text));
    EXPECT_STREQ(text, "");
    hostAnswer = 2300;
    EXPECT_EQ(hosted.getMasterVersion(), 2300);
}

class AudioEffectArrangement : public test::BlockCountTest {};

TEST_F(AudioEffectArrangement, CopiesHoldEverySpeaker)
{
    CProbeEffect effect(nullptr);
    // A host record of 12 speakers, longer than the declared 8.
    const std::size_t size = AudioEffectX::arrangementSize(12);
    ASSERT_EQ(size, 8 + 12 * sizeof(VstSpeakerProperties));
    // Counts at or below the declared 8 are rounded up to the full structure size.
    EXPECT_EQ(AudioEffectX::arrangementSize(2), sizeof(VstSpeakerArrangement));
    alignas(8) unsigned char host[8 + 12 * sizeof(VstSpeakerProperties)] = {};
    auto* from = reinterpret_cast<VstSpeakerArrangement*>(host);
    from->type = kSpeakerArrUserDefined;
    from->numChannels = 12;
    // The twelfth record is named so the byte comparison at 227 shows the copy reaches past the
    // declared count.
    auto* last = reinterpret_cast<VstSpeakerProperties*>(host + 8) + 11;
    std::strcpy(last->name, "Ch12");

    VstSpeakerArrangement* copy = nullptr;
    ASSERT_TRUE(effect.matchArrangement(&copy, from));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->numChannels, 12);
    EXPECT_EQ(copy->type, kSpeakerArrUserDefined);
    EXPECT_EQ(std::memcmp(copy, host, size), 0);

    // A negative count is refused, and the copy from 223 is left untouched.
    from->numChannels = -1;
    EXPECT_FALSE(effect.matchArrangement(&copy, from)); // refused, the copy stays
    EXPECT_EQ(copy->numChannels, 12);
    EXPECT_FALSE(effect.matchArrangement(&copy, nullptr));
    // Deallocation nulls the pointer, and a second call on null still answers true.
    EXPECT_TRUE(effect.deallocateArrangement(&copy));
    EXPECT_EQ(copy, nullptr);
    EXPECT_TRUE(effect.deallocateArrangement(&copy));
}

} // namespace
} // namespace drl
