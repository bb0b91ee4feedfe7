#pragma once
// The link between the X11 windows' connection and the clipboard: the
// clipboard works through the connection that the native windows opened on
// the calling thread, and the pump hands it the selection events.
#include <X11/Xlib.h>

namespace drl {

// The native windows' connection when it is open on the calling thread (and
// the windows are not headless); null otherwise.
Display* x11ThreadDisplay();

// Runs the requests between enter and leave under the windows' error
// handler, so that a window of another client that has gone away fails the
// request instead of ending the process. Calls nest.
void x11EnterTrap();
void x11LeaveTrap();
// Whether a request since the outermost enter failed; clears the record.
bool x11TrapFailed();

class CX11TrapScope {
public:
    CX11TrapScope() { x11EnterTrap(); }
    ~CX11TrapScope() { x11LeaveTrap(); }
    CX11TrapScope(const CX11TrapScope&) = delete;
    CX11TrapScope& operator=(const CX11TrapScope&) = delete;
};

// Handles a SelectionRequest, SelectionClear or SelectionNotify event of the
// clipboard's window; false for any other event.
bool handleClipboardEvent(XEvent& event);

} // namespace drl
