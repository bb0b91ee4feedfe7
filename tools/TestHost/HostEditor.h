#pragma once
// The test host's editor command (Linux): opens a plug-in's editor as a
// Linux host does and writes a screenshot of it.
#include "Core/CCheckedObject.h"
#include "Core/CErrorList.h"
#include "Core/CInlineArray.h"
#include "HostSession.h"

namespace drl {

class CEditorSettings : public CCheckedObject {
public:
    struct CClick {
        int x;
        int y;
    };

    const char* output = nullptr;  // the PNG file (UTF-8)
    const char* scale = nullptr;   // the stored "ui-scale" text; null keeps the user's settings
    int milliseconds = 500;        // the wait after the clicks
    bool isWholeScreen = false;    // the picture shows the whole screen, not only the host's window
    bool isBankListDamaged = false; // the stored bank list is damaged (opening the preset manager shows an error)
    CInlineArray<CClick, 4> clicks; // window pixels, played in order
    CRenderSettings params;        // program and parameter values set before the editor opens
    CRenderSettings moves;         // parameter values the host sets while the editor is open, after the clicks

    // "X,Y" with two non-negative integers; false otherwise.
    bool addClick(const char* text);
};

// Loads the plug-in, opens it (rate, block size, resume), applies the
// parameter settings, opens its editor in a top-level window of the host's
// own (effEditGetRect gives the size; effEditOpen gets the window's id; from
// then on only effEditIdle, 30 times a second, and the size the plug-in asks
// for through audioMasterSizeWindow), plays the clicks, sets the moved
// parameters between two idle calls (as a host's automation does), waits, writes the
// window's pixels as a PNG file, closes the editor and the plug-in. With a
// scale or a damaged bank list, the process's settings stores use a fresh
// temporary folder holding that "ui-scale" (the plug-in reads it when its
// library loads) or a stored bank list that cannot be read, removed at the
// end. width and height receive the picture's size.
CErrorList* runEditor(const char* plugin, const CEditorSettings& settings, int& width, int& height);

} // namespace drl
