#pragma once
// The compiled test documents of tests/<Folder>/Data, embedded as a table of
// resources, each under its file name ("TestDocument.xml"). The table holds
// only its end row when the build has no document compiler.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/CResourceDirectory.h"

namespace drl::test {

extern const CEmbeddedResource testDocuments[];

// The embedded blob of a test document (its size, then its bytes); null
// when the build has none.
inline const std::uint8_t* testDocumentBlob(const char* name)
{
    for (const CEmbeddedResource* row = testDocuments; row->blob != nullptr; ++row) {
        if (std::strcmp(row->name, name) == 0)
            return row->blob;
    }
    return nullptr;
}

// The content of a test document; empty when the build has none.
inline std::vector<std::uint8_t> testDocumentBytes(const char* name)
{
    const std::uint8_t* blob = testDocumentBlob(name);
    if (blob == nullptr)
        return {};
    const std::uint32_t size = blob[0] | blob[1] << 8 | blob[2] << 16 | static_cast<std::uint32_t>(blob[3]) << 24;
    return std::vector<std::uint8_t>(blob + 4, blob + 4 + size);
}

inline bool haveTestDocuments()
{
    return testDocuments[0].blob != nullptr;
}

} // namespace drl::test
