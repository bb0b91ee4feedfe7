#pragma once
// The plug-in's VST 2.x editor: connects the host's window to the system's
// own user interface. Open builds a fresh user-interface tree from the
// embedded document "UserInterface.xml" inside the host's window, close
// destroys it; idle and wheel turns go to the tree's main window. The
// effect owns the editor and deletes it.
#include <cstdint>

#include "Audio/VST/AEffEditor.h"

namespace drl {

class CObject;
class CWindowRenderer;

class CAudioWrapperVSTEditor : public vst::AEffEditor {
public:
    // rootReference: the wrapper's root object, which the tree's client
    // connector finds the audio side through.
    CAudioWrapperVSTEditor(vst::AudioEffect* effect, int width, int height, CObject* rootReference);
    ~CAudioWrapperVSTEditor() override;

    bool getRect(vst::ERect** rect) override;
    // True when the user interface is up; a second open without close,
    // and any failure (shown in the error window), answer false.
    bool open(void* window) override;
    // Destroys the tree and closes the file dialogs it asked for; the host
    // window stays known.
    void close() override;
    void idle() override;
    // True when passed to an open window.
    bool onWheel(float distance) override;

    // The editor's size in pixels, kept current by the wrapper's resizes.
    void setSize(int width, int height);

    vst::ERect rect{};
    CObject* rootReference = nullptr;
    CObject* uiRoot = nullptr;
    CWindowRenderer* windowRenderer = nullptr;

private:
    // The tree stamp at which windowRenderer was looked up: while it holds,
    // no object was added, moved or deleted and the pointer is still good.
    std::uint64_t rendererStamp = 0;
    // windowRenderer, looked up again when a tree changed since the last look-up.
    CWindowRenderer* currentRenderer();
    void destroyTree();
    // The main window's renderer of the tree; null when it is gone.
    CWindowRenderer* findMainRenderer() const;
    // Stores a pointer in a root attribute as a real; a failure is logged.
    void setPointerAttr(const char* name, const void* pointer);
};

} // namespace drl
