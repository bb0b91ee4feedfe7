/*
 * Holds the process-wide map from resource name to the location of its content, filled from a
 * table of embedded blobs. The static holder gives the map its place in static order.
 * fillResourceDirectory and clearResourceDirectory mark the start and end of its use.
 */
#include "Core/CResourceDirectory.h"
#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"

namespace drl {

namespace {

DRL_STATIC_ORDER(staticOrder::resourceDirectory) CStaticHolder<CResourceDirectory> resourceDirectoryHolder;

} // namespace

constinit CResourceDirectory& resourceDirectory = resourceDirectoryHolder.get();

void addResources(CResourceDirectory& directory, const CEmbeddedResource* table)
{
    for (const CEmbeddedResource* row = table; row->blob; ++row) {
        const std::uint8_t* blob = row->blob;
        // operator[] either creates the entry or returns the existing one, so a repeated name
        // overwrites.
        CResourceEntry& entry = directory[CDualString(row->name)];
        // The content starts after the 4-byte size. The size bytes 10 02 00 00 give 0x210, which
        // is 528 bytes.
        entry.data = blob + 4;
        entry.size = static_cast<std::uint32_t>(blob[0]) | static_cast<std::uint32_t>(blob[1]) << 8 |
                     static_cast<std::uint32_t>(blob[2]) << 16 | static_cast<std::uint32_t>(blob[3]) << 24;
    }
}

void fillResourceDirectory()
{
    addResources(resourceDirectory, embeddedResources);
}

void clearResourceDirectory()
{
    resourceDirectory.clear();
}

} // namespace drl
