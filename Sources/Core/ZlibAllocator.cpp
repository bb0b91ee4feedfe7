#include "Core/Allocator.h"
#include "Core/ZipStreams.h"

namespace drl {

voidpf zlibAlloc(voidpf /*opaque*/, uInt items, uInt size)
{
    return allocBlock(static_cast<std::uint64_t>(items) * size);
}

void zlibFree(voidpf /*opaque*/, voidpf address)
{
    freeBlock(address);
}

} // namespace drl
