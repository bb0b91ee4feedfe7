// A small VST 2.x plug-in for testing the plug-in base classes and the host
// harness: stereo gain. Left = input x 2 x "Gain"; right = input x 2 x "Gain"
// x "Right". Two programs, state chunks of the bank or of one program, a
// small editor (through the platform's windows), and the host calls a real
// plug-in makes (process
// level and time information in every block; begin edit, automate and end
// edit for each parameter when a program is selected; a display update).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Audio/VST/AEffEditor.h"
#include "Audio/VST/AudioEffectX.h"
#include "Core/CApplicationData.h"
#include "Core/CCheckedObject.h"
#include "Core/CInlineArray.h"
#include "Platform/CMessagePump.h"
#include "Platform/CNativeWindow.h"

namespace drl {
namespace {

using namespace vst;

constexpr int32 programCount = 2;
constexpr int32 paramCount = 2;
constexpr int32 chunkTag = fourCharCode('T', 'g', 'P', 'c');
constexpr int32 chunkVersion = 1;

struct CGainProgram {
    float values[paramCount];
    char name[kVstMaxProgNameLen];
};

// Chunk: tag, version, count of programs, then the programs (the program
// chunk holds the current one only).
struct CChunkHeader {
    int32 tag;
    int32 version;
    int32 count;
};

// The editor inside the host's window: 200 x 100 pixels times the stored
// "ui-scale" of the product's settings (read when the plug-in is created, as
// the product reads it when it loads), a dark field, a green bar 20 pixels
// high along the top as wide as "Gain" says, and a red 9 x 9 square on the
// last point pressed. Each notch of the wheel turns "Gain" up or down by
// 0.125, as a knob under the pointer does (the host learns it as automation). It refuses to open while "Right" is 0, so that a
// host's report of a failed open can be tested.
class CTestGainEditor : public AEffEditor {
public:
    static constexpr std::uint32_t field = 0x203040;
    static constexpr std::uint32_t bar = 0x40c060;
    static constexpr std::uint32_t marker = 0xe03030;

    explicit CTestGainEditor(AudioEffect* effect) : AEffEditor(effect)
    {
        CDualString text = localData.readString(CDualString("ui-scale"), CDualString("1.0"));
        text.narrow();
        const double scale = std::strtod(text.narrowData(), nullptr);
        const double factor = scale >= 0.5 && scale <= 4.0 ? scale : 1.0;
        mWidth = static_cast<int>(200 * factor + 0.5);
        mHeight = static_cast<int>(100 * factor + 0.5);
        mRect = ERect{0, 0, static_cast<int16>(mHeight), static_cast<int16>(mWidth)};
        mPixels.resize(mWidth * mHeight);
    }
    ~CTestGainEditor() override { close(); }

    bool getRect(ERect** rect) override
    {
        *rect = &mRect;
        return true;
    }

    bool open(void* window) override
    {
        if (mWindow || !window || effect->getParameter(1) == 0.0f)
            return false;
        CNativeWindow::registerClass(className, &proc); // a second editor finds it registered
        CNativeWindowParams params;
        params.className = className;
        params.parent = CNativeWindow::systemWindow(reinterpret_cast<std::uintptr_t>(window));
        params.kind = CNativeWindowKind::child;
        params.bounds = CNativeRect{0, 0, mWidth, mHeight};
        std::uint32_t error = 0;
        mWindow = CNativeWindow::create(params, error);
        if (!mWindow)
            return false;
        CMessageWindow::setUserData(mWindow, this);
        CNativeWindow::show(mWindow, CNativeWindow::Show::noActivate);
        systemWindow = window;
        mGain = effect->getParameter(0);
        return true;
    }

    void close() override
    {
        if (mWindow)
            CNativeWindow::destroy(mWindow);
        mWindow = nullptr;
        systemWindow = nullptr;
    }

    // The host's idle call runs the window's messages; a changed gain redraws.
    void idle() override
    {
        if (!mWindow)
            return;
        if (effect->getParameter(0) != mGain) {
            mGain = effect->getParameter(0);
            CNativeWindow::invalidate(mWindow, CNativeRect{0, 0, mWidth, mHeight});
        }
        CMessagePump::pumpMessages();
    }

private:
    static constexpr char16_t className[] = u"Miravel Tests TestGain Editor";

    static std::intptr_t proc(CWindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
    {
        auto* editor = static_cast<CTestGainEditor*>(CMessageWindow::userData(window));
        if (editor && message == UI_MSG_PAINT) {
            editor->paint(window);
            return 0;
        }
        if (editor && message == UI_MSG_MOUSEWHEEL) {
            const int notches = static_cast<std::int16_t>((wParam >> 16) & 0xFFFF) / 120;
            const float gain = editor->effect->getParameter(0) + 0.125f * static_cast<float>(notches);
            const float value = gain < 0.0f ? 0.0f : (gain > 1.0f ? 1.0f : gain);
            editor->effect->setParameter(0, value);
            editor->effect->callHost(audioMasterAutomate, 0, 0, nullptr, value);
            return 0;
        }
        if (editor && message == UI_MSG_LBUTTONDOWN) {
            editor->mClickX = static_cast<std::int16_t>(lParam & 0xFFFF);
            editor->mClickY = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
            CNativeWindow::invalidate(window, CNativeRect{0, 0, editor->mWidth, editor->mHeight});
            return 0;
        }
        return CMessageWindow::defaultProc(window, message, wParam, lParam);
    }

    std::uint32_t colourAt(int x, int y) const
    {
        if (mClickX >= 0 && x >= mClickX - 4 && x <= mClickX + 4 && y >= mClickY - 4 && y <= mClickY + 4)
            return marker;
        return y < 20 && x < static_cast<int>(mGain * mWidth + 0.5f) ? bar : field;
    }

    void paint(CWindowHandle window)
    {
        CNativeRect update;
        if (!CNativeWindow::beginPaint(window, update))
            return;
        for (int y = 0; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x)
                mPixels[y * mWidth + x] = colourAt(x, y); // blue, green, red in bytes 0 to 2
        CNativeWindow::blit(window, 0, 0, mWidth, mHeight, reinterpret_cast<const std::uint8_t*>(mPixels.data()),
                            mWidth * 4);
        CNativeWindow::endPaint(window);
    }

    int mWidth = 200;
    int mHeight = 100;
    ERect mRect{};
    CWindowHandle mWindow = nullptr;
    float mGain = 0.0f;
    int mClickX = -1;
    int mClickY = -1;
    CInlineArray<std::uint32_t, 1> mPixels;
};

class CTestGainPlugin : public AudioEffectX, public CCheckedObject {
public:
    using CCheckedObject::operator new;
    using CCheckedObject::operator delete;

    explicit CTestGainPlugin(HostCallback host) : AudioEffectX(host, programCount, paramCount)
    {
        setUniqueID(fourCharCode('T', 'g', 'P', 'l'));
        setNumInputs(2);
        setNumOutputs(2);
        canProcessReplacing();
        canDoubleReplacing();
        programsAreChunks();
        setEditor(new CTestGainEditor(this));
        setProgramValues(mPrograms[0], "Unity", 0.5f, 1.0f);
        setProgramValues(mPrograms[1], "Quiet", 0.25f, 0.5f);
        std::memcpy(mValues, mPrograms[0].values, sizeof(mValues));
    }

    void processReplacing(float** inputs, float** outputs, int32 frames) override { run(inputs, outputs, frames); }
    // The sample width follows the entry the host called.
    void processDoubleReplacing(double** inputs, double** outputs, int32 frames) override
    {
        run(inputs, outputs, frames);
    }
    int32 setProcessPrecision(int32 precision) override
    {
        return precision == kVstProcessPrecision32 || precision == kVstProcessPrecision64 ? 1 : 0;
    }
    int32 processEvents(VstEvents*) override { return 1; }

    void setParameter(int32 index, float value) override
    {
        if (validParam(index))
            mValues[index] = clamp(value);
    }
    float getParameter(int32 index) override { return validParam(index) ? mValues[index] : 0.0f; }
    void getParameterName(int32 index, char* text) override { copyText(text, validParam(index) ? names[index] : "", 7); }
    void getParameterLabel(int32 index, char* text) override { copyText(text, validParam(index) ? "x" : "", 7); }
    void getParameterDisplay(int32 index, char* text) override
    {
        char display[32] = "";
        if (validParam(index))
            std::snprintf(display, sizeof(display), "%.3f", 2.0 * mValues[index]);
        copyText(text, display, 7);
    }

    void setProgram(int32 program) override
    {
        if (program < 0 || program >= programCount)
            return;
        curProgram = program;
        for (int32 i = 0; i < paramCount; ++i) {
            mValues[i] = mPrograms[program].values[i];
            beginEdit(i);
            callHost(audioMasterAutomate, i, 0, nullptr, mValues[i]);
            endEdit(i);
        }
        updateDisplay();
    }
    void setProgramName(char* text) override { copyText(mPrograms[curProgram].name, text, kVstMaxProgNameLen - 1); }
    void getProgramName(char* text) override { copyText(text, mPrograms[curProgram].name, kVstMaxProgNameLen - 1); }
    bool getProgramNameIndexed(int32, int32 index, char* text) override
    {
        copyText(text, index >= 0 && index < programCount ? mPrograms[index].name : "", kVstMaxProgNameLen - 1);
        return index >= 0 && index < programCount;
    }

    int32 getChunk(void** data, bool isPreset) override
    {
        CChunkHeader header{chunkTag, chunkVersion, isPreset ? 1 : programCount};
        mChunk.h = header;
        // The current program is saved with the values as they are now.
        const int32 current = isPreset ? 0 : curProgram;
        std::memcpy(mChunk.programs, isPreset ? &mPrograms[curProgram] : mPrograms,
                    static_cast<std::size_t>(header.count) * sizeof(CGainProgram));
        std::memcpy(mChunk.programs[current].values, mValues, sizeof(mValues));
        *data = &mChunk;
        return static_cast<int32>(sizeof(CChunkHeader) + header.count * sizeof(CGainProgram));
    }
    // The chunk is untrusted: its size, tag, version, count and values are
    // checked before anything changes.
    int32 setChunk(void* data, int32 size, bool isPreset) override
    {
        CChunkHeader header;
        if (size < static_cast<int32>(sizeof(header)))
            return 0;
        std::memcpy(&header, data, sizeof(header));
        const int32 count = isPreset ? 1 : programCount;
        if (header.tag != chunkTag || header.version != chunkVersion || header.count != count ||
            size != static_cast<int32>(sizeof(header) + count * sizeof(CGainProgram)))
            return 0;
        CGainProgram programs[programCount];
        std::memcpy(programs, static_cast<char*>(data) + sizeof(header), count * sizeof(CGainProgram));
        for (int32 p = 0; p < count; ++p) {
            programs[p].name[kVstMaxProgNameLen - 1] = 0;
            for (float value : programs[p].values)
                if (!(value >= 0.0f && value <= 1.0f))
                    return 0;
        }
        if (isPreset) {
            mPrograms[curProgram] = programs[0];
            std::memcpy(mValues, programs[0].values, sizeof(mValues));
        } else {
            std::memcpy(mPrograms, programs, sizeof(mPrograms));
            std::memcpy(mValues, mPrograms[curProgram].values, sizeof(mValues));
        }
        return 1;
    }

    bool getEffectName(char* text) override { return copyText(text, "TestGain", kVstMaxEffectNameLen - 1); }
    bool getVendorString(char* text) override { return copyText(text, "Miravel Tests", kVstMaxVendorStrLen - 1); }
    bool getProductString(char* text) override
    {
        return copyText(text, "Miravel Tests TestGain", kVstMaxProductStrLen - 1);
    }
    int32 getVendorVersion() override { return 0x10000; }
    int32 getPlugCategory() override { return kPlugCategEffect; }
    int32 canDo(char* text) override { return std::strcmp(text, "receiveVstTimeInfo") == 0 ? 1 : 0; }

    // What the test host checks: the last tempo and process level seen.
    intptr vendorSpecific(int32 index, intptr, void*, float) override
    {
        if (index == fourCharCode('T', 'e', 'm', 'p'))
            return static_cast<intptr>(mTempo);
        if (index == fourCharCode('L', 'e', 'v', 'l'))
            return mProcessLevel;
        return 0;
    }

private:
    static constexpr const char* names[paramCount] = {"Gain", "Right"};

    static bool validParam(int32 index) { return index >= 0 && index < paramCount; }
    static float clamp(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }
    static bool copyText(char* to, const char* from, int32 n)
    {
        // Copies at most n characters and always terminates.
        const std::size_t length = strnlen(from, static_cast<std::size_t>(n));
        std::memcpy(to, from, length);
        to[length] = 0;
        return true;
    }
    static void setProgramValues(CGainProgram& program, const char* name, float gain, float right)
    {
        std::memset(&program, 0, sizeof(program));
        copyText(program.name, name, kVstMaxProgNameLen - 1);
        program.values[0] = gain;
        program.values[1] = right;
    }

    template <typename T>
    void run(T** inputs, T** outputs, int32 frames)
    {
        mProcessLevel = getCurrentProcessLevel();
        if (VstTimeInfo* time = getTimeInfo(kVstTempoValid); time && (time->flags & kVstTempoValid))
            mTempo = time->tempo;
        const T gains[2] = {T(2.0) * T(mValues[0]), T(2.0) * T(mValues[0]) * T(mValues[1])};
        for (int32 c = 0; c < 2; ++c) {
            if (!outputs[c])
                continue;
            for (int32 i = 0; i < frames; ++i)
                outputs[c][i] = inputs[c] ? inputs[c][i] * gains[c] : T(0);
        }
    }

    CGainProgram mPrograms[programCount];
    float mValues[paramCount];
    double mTempo = 0.0;
    int32 mProcessLevel = 0;
    struct {
        CChunkHeader h;
        CGainProgram programs[programCount];
    } mChunk;
};

} // namespace
} // namespace drl

DRL_VST_ENTRY drl::vst::AEffect* VSTPluginMain(drl::vst::HostCallback host)
{
    if (!host || host(nullptr, drl::vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    auto* plugin = new drl::CTestGainPlugin(host);
    return plugin->getAeffect();
}
