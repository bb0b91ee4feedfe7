#pragma once
// The embedded resources of the library and the directory that finds them by
// name. The table is generated at build time from the resource files (see
// tools/EmbedResources.cmake); each blob starts with its content size as 4
// bytes little-endian, followed by the content.
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/CTreeMap.h"

namespace drl {

// One row of a table of embedded resources; a null blob ends the table.
struct CEmbeddedResource {
    const std::uint8_t* blob;
    const char* name; // 8-bit, NUL-terminated
};

// Location and size of one resource's content inside the library image.
struct CResourceEntry {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
};

using CResourceDirectory = CTreeMap<CDualString, CResourceEntry>;

// The library's own table of embedded resources.
extern const CEmbeddedResource embeddedResources[];

// The process-wide resource directory: empty at load, filled once at start-up,
// only read afterwards, emptied at unload.
extern CResourceDirectory& resourceDirectory;

// Fills the resource directory from the library's table; cannot fail.
void fillResourceDirectory();
// Adds the rows of a table, in order, up to its null row; a name that occurs
// again replaces the earlier entry.
void addResources(CResourceDirectory& directory, const CEmbeddedResource* table);
// Empties the resource directory (library unload).
void clearResourceDirectory();

} // namespace drl
