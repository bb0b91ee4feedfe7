#pragma once
// Folders of the operating system's file system. Paths are zero-terminated
// UTF-16 texts; "/" and "\" both separate on Windows, "/" elsewhere.
#include <cstdint>

namespace drl {

class CFileSystem {
public:
    // True when the path names an existing folder.
    static bool folderExists(const char16_t* path);
    // Creates the folder; its parent must exist. True when the folder exists
    // afterwards, including when another thread or process created it first.
    // On failure code, when given, receives the system's error number (a
    // file in the folder's place: "not a directory" where the system has one).
    static bool createFolder(const char16_t* path, std::uint32_t* code = nullptr);
};

} // namespace drl
