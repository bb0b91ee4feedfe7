#pragma once
// What the window shared data asks of a window of its editor instance. The
// window renderer, an object of the tree, takes it as a second base; the
// shared data finds renderers by full name and uses this interface for hit
// tests and popups.
#include "Core/CErrorList.h"
#include "Platform/CMessageWindow.h"

namespace drl {

class CObject;

class CInstanceWindow {
public:
    virtual ~CInstanceWindow() = default;

    // The root view of the window; null when it has none.
    virtual CObject* getRootView() = 0;
    // Reads the window's screen origin from the system.
    virtual CErrorList* updateActualPosition() = 0;
    // The screen origin as last read.
    virtual void getActualPosition(double& left, double& top) = 0;
    // The width and height of the root view's clip rectangle.
    virtual void getWindowSize(double& width, double& height) = 0;
    // The widths of the root view's inner border, which carries the
    // window's shadow and frame.
    virtual void getInnerBorder(double& bottom, double& left, double& right, double& top) = 0;
    // True when other lies above this window in the system's z-order (also
    // when this window has no native window).
    virtual bool isBelowInZOrder(CInstanceWindow* other) = 0;
    // The view under a point in window pixels (the sector map's hit test);
    // with hintOnly the nearest view with a hint.
    virtual CObject* viewAt(double x, double y, bool hintOnly) = 0;
    // Whether the native window is open (between its creation and its close).
    virtual bool isNativeWindowOpen() { return false; }
    // The window that hosts this one: the host's parent window (or the
    // owner window's), else the window's own; null without a native window.
    virtual CWindowHandle getHostWindow() { return nullptr; }
    // The window's own native window; null while it has none.
    virtual CWindowHandle getWindowHandle() { return nullptr; }
    // True when closing this window as the instance's main window ends the
    // thread's message loop: only a stand-alone application's own top-level
    // window. A plug-in's editor never does, even in a window of its own,
    // since the loop is the host's.
    virtual bool endsMessageLoop() { return false; }
};

} // namespace drl
