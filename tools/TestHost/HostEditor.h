#pragma once
// The test host's editor command: opens a plug-in's editor as a Linux or
// Windows host does, plays the user's steps on it with real timing, writes a
// screenshot of it and prints the plug-in's parameters and program.
#include "Core/CCheckedObject.h"
#include "Core/CErrorList.h"
#include "Core/CInlineArray.h"
#include "HostSession.h"

namespace drl {

class CEditorSettings : public CCheckedObject {
public:
    // One thing a hand does, in the order given; only wait, click, wheel,
    // key and type take time (the host's idle loop runs meanwhile).
    struct CStep {
        enum class Kind { move, wait, press, release, click, wheel, key, type };
        Kind kind = Kind::wait;
        int x = 0;      // move: window pixels
        int y = 0;
        int amount = 0; // wait: milliseconds; wheel: notches, up when positive
        const char* text = nullptr; // key: its name; type: the characters (both in the step's text)
    };

    const char* output = nullptr;  // the PNG file (UTF-8)
    const char* scale = nullptr;   // the stored "ui-scale" text; null keeps the user's settings
    int milliseconds = 500;        // the wait after the steps
    bool isWholeScreen = false;    // the picture shows the whole screen, not only the host's window
    bool isBankListDamaged = false; // the stored bank list is damaged (opening the preset manager shows an error)
    CInlineArray<CStep, 8> steps;  // played in order
    CRenderSettings params;        // program and parameter values set before the editor opens
    CRenderSettings moves;         // parameter values the host sets while the editor is open, after the steps

    // "X,Y" with two non-negative integers: a move there, a click and a rest
    // of a click's hold; false otherwise.
    bool addClick(const char* text);
    // One step (the text lives as long as the settings): "move X,Y",
    // "wait MS", "press", "release", "click", "wheel N" (N not 0), "key NAME",
    // "type TEXT" (printable ASCII, the rest of the step). Null when taken,
    // else why the text is no step.
    const char* addStep(const char* text);
};

// What an editor run did besides printing the values.
struct CEditorOutcome {
    int width = 0;              // the picture's size
    int height = 0;
    bool isPictureTaken = false; // the picture was read (and, without an error, written)
    bool isClosed = false;      // the user closed the host's window during the run, or it is gone
    bool isGone = false;        // another program destroyed the host's window during the run
};

// Loads the plug-in, opens it (rate, block size, resume), applies the
// parameter settings, opens its editor in a top-level window of the host's
// own (effEditGetRect gives the size; effEditOpen gets the window's id; from
// then on only effEditIdle, 30 times a second, and the size the plug-in asks
// for through audioMasterSizeWindow; on Windows the thread's message loop
// runs with them), plays the steps, sets the moved parameters between two
// idle calls (as a host's automation does), waits, reads the window's
// pixels, closes the editor, prints each parameter ("param INDEX NAME VALUE
// DISPLAY", the value normalised with six decimals, the display text with
// its label) and the current program ("program INDEX NAME"), closes the
// plug-in and writes the pixels as a PNG file. With a
// scale or a damaged bank list, the process's settings stores use a fresh
// temporary folder holding that "ui-scale" (the plug-in reads it when its
// library loads) or a stored bank list that cannot be read, removed at the
// end. A close of the window by the user (the window manager's close) ends
// the steps: the rest of them, the moves and the wait are left out, and the
// run goes on from the picture, which it goes without when the window can no
// longer be read. So does the window's destruction by another program
// (another client of the X display), without a picture.
CErrorList* runEditor(const char* plugin, const CEditorSettings& settings, CEditorOutcome& outcome);

} // namespace drl
