// The host state chunk of one plug-in instance: the current program or the
// session bank of the main parameter registry, in the byte form of
// CAudioStateChunk.
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioStateChunk.h"
#include "Audio/CAudioWrapper.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"

namespace drl {

// The current program (a preset) or the whole bank is written into a buffer. The bytes are then
// moved into out and wrapped as a state chunk chosen by isProgram and hostChunkForm. Any failure
// gets a location.
CErrorList* CAudioWrapper::saveState(CByteBlock& out, bool isProgram, bool hostChunkForm)
{
    CMemoryWriteBuffer buffer(2048);
    CErrorList* errors = isProgram ? paramRegistry->acquirePreset(false, -1, -1, buffer)
                                   : paramRegistry->acquireBank(false, buffer);
    if (errors == nullptr)
        errors = buffer.takeData(out, false);
    if (errors == nullptr)
        errors = CAudioStateChunk::wrap(out, isProgram, hostChunkForm);
    return errors != nullptr ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
}

// The chunk is unwrapped first. If it holds no content, nothing is activated and null is returned.
// Otherwise the content is read back as a preset or a bank.
CErrorList* CAudioWrapper::loadState(const void* data, std::int32_t size, bool isProgram, bool hostChunkForm)
{
    CByteBlock content;
    bool hasContent = false;
    CErrorList* errors = CAudioStateChunk::unwrap(data, size, isProgram, hostChunkForm, content, hasContent);
    if (errors == nullptr && hasContent) {
        CMemoryReader reader(content.data(), static_cast<std::uint64_t>(content.size()));
        errors = isProgram ? paramRegistry->activatePreset(reader, true, -1)
                           : paramRegistry->activateBank(reader, true);
    }
    return errors != nullptr ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
}

} // namespace drl
