#pragma once
// The file dialogs' window class (prefix + "FileDialog"), registered once at
// library load. The dialogs themselves come with the window layer; until then
// the class's windows get the default handling.
#include "Core/CDualString.h"
#include "Core/CErrorList.h"

namespace drl {

class CFileDialog {
public:
    // A class of that name that exists already counts as registered; any
    // other failure returns an error naming the class.
    static CErrorList* init(const CDualString& prefix);

    // Unregisters the class when this library registered it (unload; tests).
    static void release();
};

} // namespace drl
