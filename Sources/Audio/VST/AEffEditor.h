#pragma once
// Base of a plug-in's editor: the object the dispatcher asks for the editor's
// size and tells to open inside a host window, to idle, to close and to pass
// on keys, wheel turns and the knob mode. The effect owns its editor and
// deletes it (AudioEffect::setEditor).
#include "Audio/VST/VstAbi.h"

namespace drl::vst {

class AudioEffect;

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect) : effect(effect) {}
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    virtual AudioEffect* getEffect() { return effect; }
    // Stores a pointer to the editor's rectangle at *rect; true when there is one.
    virtual bool getRect(ERect** rect)
    {
        *rect = nullptr;
        return false;
    }
    // window: the host's parent window (an X11 window id on Linux, an HWND on
    // Windows). The base keeps it and answers that no editor opened.
    virtual bool open(void* window)
    {
        systemWindow = window;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }
    // Whether a host window is held.
    virtual bool isOpen() { return systemWindow != nullptr; }
    virtual void idle() {}
    virtual bool onKeyDown(VstKeyCode&) { return false; }
    virtual bool onKeyUp(VstKeyCode&) { return false; }
    virtual bool onWheel(float) { return false; }
    virtual bool setKnobMode(int32) { return false; }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};

} // namespace drl::vst
