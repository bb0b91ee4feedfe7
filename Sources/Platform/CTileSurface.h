#pragma once
// A top-down 32-bit pixel surface that the window layer can copy to the
// screen in one transfer: on Windows a device-independent bitmap section
// selected into a memory device context; elsewhere a block of the allocator
// whose pixels blitTo hands to the paint target.
//
// Creation runs in three steps so that the caller can report each failure
// on its own; a failed step undoes the earlier ones and leaves the surface
// empty.
#include <cstdint>

namespace drl {

// Where blitTo puts a surface's pixels; the window layer implements it.
class CPaintTarget {
public:
    virtual ~CPaintTarget() = default;
    // Windows: the device context (HDC) to copy into; null copies nothing.
    virtual void* deviceContext() const { return nullptr; }
    // Without a device context: receives width x height pixels (rows top-down, stride bytes
    // apart) to place at (x, y). The pixels are only valid during the call.
    virtual void paintPixels(int /*x*/, int /*y*/, const std::uint8_t* /*pixels*/, int /*width*/, int /*height*/,
                             int /*stride*/)
    {
    }
};

// A paint target that is a device context given by the window layer.
class CDeviceContextTarget : public CPaintTarget {
public:
    explicit CDeviceContextTarget(void* dc) : dc(dc) {}
    void* deviceContext() const override { return dc; }

private:
    void* dc;
};

class CTileSurface {
public:
    // Error code of a size that cannot be allocated (negative, or more than
    // 2^31 - 1 bytes), numbered as Windows numbers it.
    static constexpr std::uint32_t errorNotEnoughMemory = 8;

    CTileSurface() = default;
    CTileSurface(const CTileSurface&) = delete;
    CTileSurface& operator=(const CTileSurface&) = delete;
    ~CTileSurface() { release(); }

    // Step 1: the memory device context. 0 or the system's error code.
    std::uint32_t createContext();
    // Step 2: the width x height section, every byte zero; on failure the
    // context is deleted.
    std::uint32_t createSection(int width, int height);
    // Step 3: selects the section into the context, keeping the previous
    // object; on failure context and section are deleted.
    std::uint32_t selectSection();
    // Flushes pending drawing and returns the pixels (stride width x 4).
    std::uint8_t* pixels();
    // Flushes pending drawing, puts the previous object back and deletes
    // the context and the section. Nothing when empty.
    void release();

    bool hasContext() const { return context != nullptr; }
    // Copies the whole surface to the target with its top-left at (x, y);
    // nothing without a context.
    void blitTo(CPaintTarget& target, int x, int y) const;

private:
    void* context = nullptr;
    void* section = nullptr;
    void* previous = nullptr;
    std::uint8_t* bits = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Whether width x height pixels of 4 bytes can back a surface.
bool isTileSurfaceSize(int width, int height);

} // namespace drl
