#pragma once
// Replacing a file's contents so that a failure never costs the old file:
// the bytes go to a temporary file beside the target (named after the target
// and the writing thread), are made durable, and the temporary file is
// renamed over the target in one step. On any failure the target keeps its
// old contents and the temporary file is removed. Used by the settings
// stores and by the preset, bank and CSV writers of the user interface.
#include "Core/CDualString.h"
#include "Core/CInlineBuffer.h"

namespace drl {

class CErrorList;

// Replaces (or creates) the file at path with bytes; path uses "/" or "\".
[[nodiscard]] CErrorList* replaceFileContents(const CDualString& path, const CByteBlock& bytes);

} // namespace drl
