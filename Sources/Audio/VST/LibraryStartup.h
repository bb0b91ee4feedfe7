#pragma once
// The start-up steps of the plug-in library that need the layers above
// Core: the window classes of the user interface and the class table, and
// the release of what the user interface keeps for the process. The library
// entry (CLibraryEntry) runs Core's start-up and shutdown with them.
#include "Core/Application.h"

namespace drl {

extern const CStartupSteps libraryStartupSteps;

} // namespace drl
