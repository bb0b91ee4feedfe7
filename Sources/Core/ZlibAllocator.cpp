/*
 * Routes all of zlib's memory through allocBlock and freeBlock, and readies stream records to use
 * them.
 */
#include <cstring>

#include "Core/Allocator.h"
#include "Core/CDualString.h"
#include "Core/ZipStreams.h"

namespace drl {

voidpf zlibAlloc(voidpf /*opaque*/, uInt items, uInt size)
{
    // The product is taken in 64 bits, so items * size cannot wrap in uInt.
    return allocBlock(static_cast<std::uint64_t>(items) * size);
}

void zlibFree(voidpf /*opaque*/, voidpf address)
{
    freeBlock(address);
}

void prepareZlibStream(z_stream& zlib)
{
    std::memset(&zlib, 0, sizeof zlib);
    zlib.zalloc = zlibAlloc;
    zlib.zfree = zlibFree;
    zlib.opaque = nullptr;
}

CDualString zlibMessage(const z_stream& zlib)
{
    return zlib.msg ? CDualString(zlib.msg) : emptyString;
}

} // namespace drl
