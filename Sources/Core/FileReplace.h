#pragma once
// Replacing a file's contents so that a failure never leaves it half
// written: the bytes go to a temporary file beside it, which is made durable
// and then renamed over the target in one step.
#include "Core/CInlineBuffer.h"
#include "Core/CDualString.h"
#include "Core/CErrorList.h"

namespace drl {

// Writes bytes as the whole new content of the file at path. On failure the
// previous file (if any) is unchanged and the temporary file is removed.
CErrorList* replaceFileContents(const CDualString& path, const CByteBlock& bytes);

} // namespace drl
