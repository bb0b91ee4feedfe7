#pragma once
// Visualisation records: small value objects that carry one item of display
// data (a meter reading, an information text, a spectrum, a colour) from the
// audio side to the user interface inside "viz-data" answers.
//
// Frame (little-endian): u32 type, u32 body size, body. Every body begins
// with the common part: i32 selector, i32 subId, u32 extra, f64 time,
// i32 id (24 bytes); then the class's fields. 64-bit payload values travel
// as their 8 bytes. A frame of a type without a class is skipped by its size.
#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CDualString.h"
#include "Core/CErrorList.h"

namespace drl {

class CInputStream;
class COutputStream;

class CAudioVizData : public CCheckedObject {
public:
    enum : std::uint32_t { typeMeter = 0, typeInfo = 1, typeSpectrum = 3, typeRGB = 4 };

    virtual ~CAudioVizData() = default;
    // The body: the common part, then the class's fields.
    virtual CErrorList* write(COutputStream& out);
    virtual CErrorList* read(CInputStream& in);

    // Reads one frame. On success slot's old record is destroyed and slot
    // holds the new one (null for a skipped frame); on failure slot is left
    // as it was.
    static CErrorList* readRecord(CInputStream& in, CAudioVizData*& slot);
    // A new record of the type; null for a type without a class.
    static CAudioVizData* make(std::uint32_t type);

    std::uint32_t type = 0;
    std::int32_t selector = 0;
    std::int32_t subId = 0;
    std::uint32_t extra = 0;
    double time = 0.0;
    std::int32_t id = 0;

protected:
    explicit CAudioVizData(std::uint32_t recordType) : type(recordType) {}
};

class CAudioVizDataMeter : public CAudioVizData {
public:
    CAudioVizDataMeter() : CAudioVizData(typeMeter) {}
    CErrorList* write(COutputStream& out) override;
    CErrorList* read(CInputStream& in) override;

    std::uint64_t value0 = 0;
    std::uint64_t value1 = 0;
};

class CAudioVizDataInfo : public CAudioVizData {
public:
    CAudioVizDataInfo() : CAudioVizData(typeInfo) {}
    CErrorList* write(COutputStream& out) override;
    CErrorList* read(CInputStream& in) override;

    CDualString text;
    std::uint32_t value = 0;
};

class CAudioVizDataSpectrum : public CAudioVizData {
public:
    static constexpr std::int32_t inlineBins = 4;
    // Element counts beyond this are format errors (their byte length would
    // not fit a 32-bit count).
    static constexpr std::int32_t maxBins = 0x7FFFFFFF / 8;

    CAudioVizDataSpectrum() : CAudioVizData(typeSpectrum) {}
    ~CAudioVizDataSpectrum() override;
    CAudioVizDataSpectrum(const CAudioVizDataSpectrum&) = delete;
    CAudioVizDataSpectrum& operator=(const CAudioVizDataSpectrum&) = delete;
    CErrorList* write(COutputStream& out) override;
    CErrorList* read(CInputStream& in) override;

    // Sets the element count (inline up to 4, else a heap block); the
    // elements are unset. False when the heap block cannot be had.
    bool setBinCount(std::int32_t count);
    bool isInline() const { return bins == inlineRoom; }

    std::int32_t binCount = 0;
    std::uint64_t* bins = nullptr;
    std::uint64_t value0 = 0;
    std::uint32_t number0 = 0;
    std::uint32_t number1 = 0;
    std::uint64_t value1 = 0;

private:
    void freeBins();

    std::uint64_t inlineRoom[inlineBins] = {};
};

class CAudioVizDataRGB : public CAudioVizData {
public:
    CAudioVizDataRGB() : CAudioVizData(typeRGB) {}
    CErrorList* write(COutputStream& out) override;
    CErrorList* read(CInputStream& in) override;

    std::uint64_t red = 0;
    std::uint64_t green = 0;
    std::uint64_t blue = 0;
};

} // namespace drl
