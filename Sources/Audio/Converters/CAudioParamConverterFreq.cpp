/*
 * Implements the frequency converter: texts read as decimals with an optional trailing k or K
 * meaning thousands, positions map logarithmically over the component's range, and
 * formatFrequencyText chooses decimals and a kilohertz form by display mode and magnitude.
 */
#include "Audio/Converters/CAudioParamConverterFreq.h"

#include "Audio/CAudioParamData.h"

namespace drl {

namespace {

// hz * factor with the given decimals, followed by suffix.
CDualString& writeNumber(CDualString& out, double number, int decimals, const char* suffix)
{
    out = CDualString::fromDouble(number, decimals);
    out.append(suffix);
    return out;
}

} // namespace

double CAudioParamConverterFreq::readFrequency(const CDualString& text, bool* ok)
{
    const int last = text.length() - 1;
    if (last >= 0 && (text.unitAt(last) == 'k' || text.unitAt(last) == 'K'))
        return readDecimal(text.mid(0, last), ok) * 1000.0;
    return readDecimal(text, ok);
}

double CAudioParamConverterFreq::textToValue(const CAudioParamInfo& info, int component, const CDualString& text,
                                             bool* ok) const
{
    bool readable = false;
    const double value = readFrequency(text, &readable);
    return readResult(info, component, value, readable, ok);
}

double CAudioParamConverterFreq::parseText(const CAudioParamInfo&, int, const CDualString& text, bool* ok) const
{
    return readFrequency(text, ok);
}

CDualString& CAudioParamConverterFreq::valueToText(CDualString& out, const CAudioParamInfo&, int, double value,
                                                   const CAudioParamData&, int mode) const
{
    return formatFrequencyText(out, value, mode);
}

double CAudioParamConverterFreq::fromNormalized(const CAudioParamInfo& info, int component, double x) const
{
    return logFromNormalized(minOf(info, component), maxOf(info, component), x);
}

double CAudioParamConverterFreq::toNormalized(const CAudioParamInfo& info, int component, double value) const
{
    return logToNormalized(minOf(info, component), maxOf(info, component), value);
}

CDualString& CAudioParamConverterFreq::formatFrequencyText(CDualString& out, double hz, int mode)
{
    if (mode == modeSurface)
        return writeNumber(out, hz, 2, "");
    // Thresholds test rounded tenths so the switch follows what would be shown: as a knob label
    // 999.96 Hz gives 10000 tenths and prints "1.0k", not "1000".
    const std::int32_t tenths = roundToInt32(10.0 * hz);
    if (mode == modeKnobLabel) {
        if (tenths < 10000)
            return writeNumber(out, hz, 0, "");
        return writeNumber(out, hz * 0.001, tenths < 100000 ? 1 : 0, "k");
    }
    // Read-outs and the host below 100 Hz show one decimal: 99.94 gives 999 tenths and "99.9".
    if (tenths < 1000)
        return writeNumber(out, hz, 1, "");
    if (roundToInt32(hz) < 1000)
        return writeNumber(out, hz, 0, "");
    // Two decimals below about 10 kHz, one above: 1500 Hz shows "1.50k", 12345 Hz shows "12.3k".
    return writeNumber(out, hz * 0.001, roundToInt32(0.1 * hz) < 1000 ? 2 : 1, "k");
}

} // namespace drl
