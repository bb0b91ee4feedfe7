#pragma once
// The pointer and modifier record of one editor instance, kept by its window
// shared data and refreshed by the window layer (CHIDInfoEvents.h).
namespace drl {

struct CHIDInfo {
    double x = 0.0; // pointer position in screen pixels
    double y = 0.0;
    double previousX = 0.0; // the position at the last synchronisation; drags measure from it
    double previousY = 0.0;
    bool isAlt = false;
    bool isCtrl = false;
    bool isCursorShown = true;
    bool isButtonL = false;
    bool isButtonR = false;
    bool isShift = false;
};

} // namespace drl
