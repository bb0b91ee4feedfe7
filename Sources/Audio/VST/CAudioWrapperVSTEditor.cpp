/*
 * Gives the VST host a fixed-size editor whose content is a user-interface tree that is built on
 * open and destroyed on close, in the destructor or when open fails. open gets a root object from
 * the application and gives it two pointer attributes and a plug-in text. It then loads
 * UserInterface.xml from resources and looks up the main window's renderer. idle and onWheel reach
 * that renderer through currentRenderer, which caches the pointer with the global tree stamp and
 * looks it up again once the stamp moves. destroyTree clears uiRoot and the cached renderer before
 * the teardown, so later calls see no tree.
 */
#include "Audio/VST/CAudioWrapperVSTEditor.h"

#include <cstdint>

#include "Core/CApplication.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Platform/CMessagePump.h"
#include "UI/CFileDialog.h"
#include "UI/CWindowRenderer.h"

namespace drl {

CAudioWrapperVSTEditor::CAudioWrapperVSTEditor(vst::AudioEffect* effect, int width, int height,
                                               CObject* rootReference)
    : AEffEditor(effect), rootReference(rootReference)
{
    setSize(width, height);
}

CAudioWrapperVSTEditor::~CAudioWrapperVSTEditor()
{
    destroyTree();
}

void CAudioWrapperVSTEditor::setSize(int width, int height)
{
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<vst::int16>(height);
    rect.right = static_cast<vst::int16>(width);
}

bool CAudioWrapperVSTEditor::getRect(vst::ERect** out)
{
    *out = &rect;
    return true;
}

void CAudioWrapperVSTEditor::setPointerAttr(const char* name, const void* pointer)
{
    // The address goes in as a double attribute value; a setAttr failure is only logged and freed,
    // so open carries on.
    const auto address = static_cast<double>(reinterpret_cast<std::uintptr_t>(pointer));
    logAndDeleteErrors(uiRoot->setAttr(CDualString(name), address, true));
}

bool CAudioWrapperVSTEditor::open(void* window)
{
    // A tree already exists: a second open without close is refused and the current tree stays
    // untouched.
    if (uiRoot != nullptr)
        return false;
    systemWindow = window;
    if (application == nullptr) {
        showErrorWindow(addError(nullptr, DRL_HERE, emptyString,
                                 "@drlstr_CAudioWrapperVSTEditor_open_NoApp No application object created."));
        return false;
    }
    CObject* root = nullptr;
    if (CErrorList* errors = application->initRootObject(root, emptyString)) {
        showErrorWindow(addError(errors, DRL_HERE, emptyString, emptyString));
        return false;
    }
    uiRoot = root;
    // The address of the member is passed, not the root object itself, so it stays valid for as
    // long as the editor exists.
    setPointerAttr("BaseConnectorRootPtr", &rootReference);
    setPointerAttr("ParentWindow", window);
    logAndDeleteErrors(
        uiRoot->setAttribute(CDualString("plugin-tech"), CDualString("VST PlugIn Technology by Steinberg"), true));
    if (CErrorList* errors = uiRoot->loadFromResource(CDualString("UserInterface.xml"), false)) {
        showErrorWindow(addError(errors, DRL_HERE, emptyString, emptyString));
        destroyTree();
        return false;
    }
    windowRenderer = findMainRenderer();
    // The stamp is taken right after the look-up, so currentRenderer reuses this pointer until the
    // tree changes.
    rendererStamp = CObject::treeStamp();
    if (windowRenderer == nullptr) {
        destroyTree();
        return false;
    }
    return true;
}

void CAudioWrapperVSTEditor::destroyTree()
{
    // uiRoot is cleared before the teardown, so a repeated call, such as close followed by the
    // destructor, returns early.
    CObject* root = uiRoot;
    uiRoot = nullptr;
    windowRenderer = nullptr;
    if (root == nullptr)
        return;
    // A file chooser the editor opened runs outside the tree: it closes with
    // it, as an answer could reach no one afterwards; one given already is
    // delivered first, while the tree still exists.
    CFileDialog::closeDialogsOf(root->getNotifyServerId());
    CObject::destroyTree(root);
}

void CAudioWrapperVSTEditor::close()
{
    destroyTree();
}

void CAudioWrapperVSTEditor::idle()
{
    if (uiRoot == nullptr)
        return;
    // Where the host's idle call is the editor's only driver, the window
    // events, posted messages and timers run first; they may close windows,
    // so the main window is looked up again when the tree changed.
    CMessagePump::pumpForHostIdle();
    // The tree is checked again because the pumped events may have destroyed it.
    if (uiRoot == nullptr)
        return;
    if (CWindowRenderer* renderer = currentRenderer())
        renderer->onHostIdle();
}

CWindowRenderer* CAudioWrapperVSTEditor::currentRenderer()
{
    const std::uint64_t stamp = CObject::treeStamp();
    // For example, with stamp 5 cached, an edit that moves the tree to stamp 6 forces a new
    // look-up; a null result is looked up again on every call.
    if (windowRenderer == nullptr || stamp != rendererStamp) {
        windowRenderer = findMainRenderer();
        rendererStamp = stamp;
    }
    return windowRenderer;
}

CWindowRenderer* CAudioWrapperVSTEditor::findMainRenderer() const
{
    return dynamic_cast<CWindowRenderer*>(uiRoot->findObject(CDualString("ui.main-window.window-renderer")));
}

bool CAudioWrapperVSTEditor::onWheel(float distance)
{
    // Without a tree, findMainRenderer would dereference a null uiRoot, so the tree is checked
    // first.
    CWindowRenderer* renderer = uiRoot != nullptr ? currentRenderer() : nullptr;
    if (renderer == nullptr)
        return false;
    // Only the direction reaches the renderer: -1.5 and -0.1 both pass true, and 0 and 2 both pass
    // false.
    renderer->onHostWheel(distance < 0.0f);
    return true;
}

} // namespace drl
