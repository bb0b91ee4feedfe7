/*
 * Keeps named colours as owned copies in a tree map, named series as member counts, and a default
 * colour that answers every name found in neither. findColor tries the exact name first, then
 * turns a series name and a position into the member name "Name|i" and looks that up. read
 * rebuilds the colours and the default from a stream, then reads series records into the existing
 * series map; write emits the same records in the same order.
 */
#include "Other/CPalette.h"

#include "Core/CInlineArray.h"
#include "Core/Log.h"
#include "Core/StreamErrors.h"
#include "Other/CColor.h"
#include "Other/DataSetFields.h"

namespace drl {

namespace {

// The stand-in default colour: opaque, grey ramps rising evenly from 0 to 69.
CColor* newFallbackDefault()
{
    std::uint8_t ramp[CColor::rampBytes];
    // Each of the three 256-byte channel ramps gets the same rounded values: shade 0 gives (0 +
    // 127) / 255 = 0, shade 255 gives (17595 + 127) / 255 = 69.
    for (int channel = 0; channel < 3; ++channel)
        for (int shade = 0; shade < 256; ++shade)
            ramp[channel * 256 + shade] = static_cast<std::uint8_t>((shade * 69 + 127) / 255);
    // Owned by the palette: the destructor or the next read frees it with deleteOwnedObject.
    CColor* color = createOwnedObject<CColor>();
    color->setRamp(ramp);
    return color;
}

} // namespace

CPalette::CPalette() : defaultColor(newFallbackDefault()) {}

CPalette::~CPalette()
{
    clear();
    deleteOwnedObject(defaultColor);
}

void CPalette::clear()
{
    // Only the colour map is emptied, and each owned copy is freed first.
    for (auto it = colors.begin(); !it.isEnd(); it.next())
        deleteOwnedObject(it.value());
    colors.clear();
}

CColor* CPalette::setColor(const CDualString& name, const CColor& color)
{
    CColor*& slot = colors.findOrInsert(name)->value;
    // The copy is made before the old one is deleted; the returned pointer stays valid until that
    // name is replaced, the palette is cleared or it is destroyed.
    CColor* copy = createOwnedObject<CColor>();
    *copy = color;
    deleteOwnedObject(slot);
    slot = copy;
    return copy;
}

CColor* CPalette::findColor(const CDualString& name, double position)
{
    if (CColor** color = colors.findValue(name))
        return *color;
    if (std::int32_t* count = series.findValue(name)) {
        // For a series of 5, position 0.6 gives 0.6 * 4 = 2.4, so "Name|2"; position 0.625 gives
        // 2.5, which rounds to 3.
        const double index = roundHalfAway(position * (static_cast<double>(*count) - 1.0));
        CDualString member(name);
        member.append("|");
        // An index beyond 32 bits (or not a number) names no colour.
        if (index >= -2147483648.0 && index <= 2147483647.0)
            member.append(CDualString::fromInt(static_cast<int>(index), 0, 10));
        else
            member.append("?");
        // A missing member is logged under its own name, "Name|i", and answers the default.
        return findColor(member, 0.0);
    }
    CDualString line("Color not found: '");
    line.append(name);
    line.append("'");
    logLine(line);
    return defaultColor;
}

CErrorList* CPalette::read(CInputStream& stream)
{
    clear();
    bool known = false;
    std::uint32_t count = 0;
    if (CErrorList* error = readSetHead(stream, known, count))
        return DRL_STREAM_PASS(error);
    // A set head that is not known ends the read with no error, leaving the colours empty and the
    // default and the series as they were.
    if (!known)
        return nullptr;
    CColor scratch;
    CDualString name;
    for (std::uint32_t i = 0; i < count; ++i) {
        CErrorList* error = stream.readString(name);
        if (!error)
            error = scratch.read(stream, false);
        if (error)
            return DRL_STREAM_PASS(error);
        // setColor stores a copy, so scratch can be reused, and a repeated name replaces the
        // earlier record.
        setColor(name, scratch);
    }
    // The copy is made before the old default goes: the lookup may answer
    // with the old default itself when the palette has no "Default".
    CColor* newDefault = nullptr;
    if (CColor** found = colors.findValue(CDualString("Default"))) {
        newDefault = createOwnedObject<CColor>();
        *newDefault = **found;
    } else {
        // Called only for its log line; its answer is not used.
        findColor(CDualString("Default"), 0.0);
        newDefault = newFallbackDefault();
    }
    deleteOwnedObject(defaultColor);
    defaultColor = newDefault;

    if (CErrorList* error = stream.readInt32(count))
        return DRL_STREAM_PASS(error);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int32_t members = 0;
        CErrorList* error = stream.readString(name);
        if (!error)
            error = readSigned(stream, members);
        if (error)
            return DRL_STREAM_PASS(error);
        // Series are not cleared by read: an existing name is overwritten and other names stay.
        series.findOrInsert(name)->value = members;
    }
    return nullptr;
}

CErrorList* CPalette::write(COutputStream& stream)
{
    CErrorList* error = writeSetHead(stream, static_cast<std::uint32_t>(colors.count()));
    for (auto it = colors.begin(); !error && !it.isEnd(); it.next()) {
        error = stream.writeString(it.key());
        if (!error)
            error = it.value()->write(stream);
    }
    if (!error)
        error = stream.writeInt32(static_cast<std::uint32_t>(series.count()));
    for (auto it = series.begin(); !error && !it.isEnd(); it.next()) {
        error = stream.writeString(it.key());
        // The count goes out as its unsigned bits; read takes it back with readSigned.
        if (!error)
            error = stream.writeInt32(static_cast<std::uint32_t>(it.value()));
    }
    if (error)
        return DRL_STREAM_PASS(error);
    return nullptr;
}

} // namespace drl
