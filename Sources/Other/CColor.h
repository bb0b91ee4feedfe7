#pragma once
// A colour of a palette: an opacity and three 256-step ramps (red, green,
// blue); a shade s draws the pixel (ramp[s], ramp[256 + s], ramp[512 + s]).
// The ramp is either borrowed from the data it was read from (an embedded
// resource, which outlives the colour) or owned.
#include <cstdint>

namespace drl {

class CErrorList;
class CInputStream;
class COutputStream;

class CColor {
public:
    static constexpr int rampBytes = 768;

    CColor() = default;
    // Shares a borrowed ramp; copies an owned one.
    CColor(const CColor& other);
    CColor& operator=(const CColor& other);
    ~CColor();

    // Opacity, then the 768 ramp bytes: borrowed from a memory stream unless
    // forceCopy, else copied into the owned block.
    CErrorList* read(CInputStream& stream, bool forceCopy);
    CErrorList* write(COutputStream& stream) const;
    // The owned ramp when there is one, else the borrowed one (or null).
    const std::uint8_t* getRamp() const { return ownedRamp != nullptr ? ownedRamp : borrowedRamp; }
    // Copies 768 bytes into the owned ramp.
    void setRamp(const std::uint8_t* ramp);

    double opacity = 1.0;
    const std::uint8_t* borrowedRamp = nullptr;
    std::uint8_t* ownedRamp = nullptr;

private:
    std::uint8_t* ownRamp();
    void freeRamp();
};

} // namespace drl
