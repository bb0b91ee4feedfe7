#pragma once
// Folders of the operating system's file system. Paths are zero-terminated
// UTF-16 texts; "/" and "\" both separate on Windows, "/" elsewhere.
namespace drl {

class CFileSystem {
public:
    // True when the path names an existing folder.
    static bool folderExists(const char16_t* path);
    // Creates the folder; its parent must exist. True when the folder exists
    // afterwards, including when another thread or process created it first.
    static bool createFolder(const char16_t* path);
};

} // namespace drl
