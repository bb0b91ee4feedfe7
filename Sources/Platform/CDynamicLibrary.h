#pragma once
// Loading a shared library and looking up its exports (test hosts).

namespace drl {

class CDynamicLibrary {
public:
    CDynamicLibrary() = default;
    ~CDynamicLibrary() { unload(); }
    CDynamicLibrary(const CDynamicLibrary&) = delete;
    CDynamicLibrary& operator=(const CDynamicLibrary&) = delete;

    // path: UTF-8. False when the library cannot be loaded.
    bool load(const char* path);
    void* symbol(const char* name) const;
    void unload();
    bool isLoaded() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

} // namespace drl
