#pragma once
// Library start-up and shutdown: the processor check, the floating-point
// set-up, the module path, the user-interface scale, the window classes and
// the application object. The steps that need the layers above Core are
// handed in by the library's top (Audio/VST/LibraryStartup.h).
#include "Core/CCheckedObject.h"
#include "Core/CDualString.h"
#include "Core/CErrorList.h"

namespace drl {

struct CClassRegistryEntry;

// What the layers above Core add to the start-up.
struct CStartupSteps {
    // Registers the window classes of the user interface, named with the
    // prefix; runs after the timer's window class.
    CErrorList* (*registerWindowClasses)(const CDualString& prefix);
    // The class table the application registers.
    const CClassRegistryEntry* classTable;
    // Frees what those layers keep for the whole process (a message kept
    // for the next window); runs at shutdown, before the application goes.
    void (*releaseProcessState)();
};

// The start-up of one load of the library; created on load, deleted on unload.
class AppInit : public CCheckedObject {
public:
    explicit AppInit(const CStartupSteps& steps);
    ~AppInit();
    AppInit(const AppInit&) = delete;
    AppInit& operator=(const AppInit&) = delete;

    bool failed = false;
};

extern AppInit* appInit;

// The user-interface scale factor, read once at start-up ("ui-scale" of the
// product store); 1.0 when missing or unreadable.
extern double uiScale;

// Parses a stored "ui-scale" text: an optional leading "-", digits, and
// optionally one "." or "," followed by digits. ok is false for any other text.
double parseUiScale(const CDualString& text, bool* ok);

// The interface sizes the editor is drawn at, smallest first: its graphics
// and fonts hold a variant for each, and the settings window offers them.
constexpr double uiScales[] = {0.8, 1.0, 1.25};

// The scale a stored "ui-scale" text gives: the interface size nearest to the
// parsed factor (the smaller of two equally near), and 1.0 for a text that
// does not parse or a factor of 0 or below. A text that names no interface
// size is logged.
double acceptedUiScale(const CDualString& text);

// The steps of start-up and shutdown; AppInit runs them, tests call them too.
CErrorList* runStartup(const CStartupSteps& steps);
void runShutdown();

// True when the library started; the first call after a failed start-up
// shows the start-up errors (kept from the load, where no window may run).
bool startupSucceeded();

} // namespace drl
