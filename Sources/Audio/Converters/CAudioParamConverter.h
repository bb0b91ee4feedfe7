#pragma once
// Base of the value converters: objects of the shared document ("audio.paramcvt")
// that translate one component of a parameter between its internal value
// (seconds, linear gain, hertz, an index, an item key), the text a person
// reads or types, and the normalised position 0..1 of hosts and controls.
// The component's range comes from the parameter info; a converter never
// changes it. Converters are configured while the shared document is read
// and are read-only afterwards, so the conversions take no lock.
//
// Display modes of valueToText: 0 read-outs and lists, 1 labels around
// knobs (whole numbers where the class has such a form), 2 the host's
// parameter display (short state names), 3 the control surface (two
// decimals where the class has such a form).
#include <cstdint>

#include "Core/CObject.h"

namespace drl {

class CAudioParamData;
class CAudioParamInfo;

class CAudioParamConverter : public CObject {
public:
    static constexpr int modeNormal = 0;
    static constexpr int modeKnobLabel = 1;
    static constexpr int modeHost = 2;
    static constexpr int modeSurface = 3;

    // Reads a typed text and returns the value clamped to the component's
    // range; ok (may be null) tells whether the text was readable, and an
    // unreadable text gives the class's fallback.
    virtual double textToValue(const CAudioParamInfo& info, int component, const CDualString& text,
                               bool* ok) const = 0;
    // Reads a text of the document (minimum, maximum, default) into internal
    // units without clamping.
    virtual double parseText(const CAudioParamInfo& info, int component, const CDualString& text,
                             bool* ok) const = 0;
    // Writes the display text of value into out and returns out; items are
    // the parameter's string and raw items.
    virtual CDualString& valueToText(CDualString& out, const CAudioParamInfo& info, int component, double value,
                                     const CAudioParamData& items, int mode) const = 0;
    // The value at normalised position x (not limited); linear by default.
    virtual double fromNormalized(const CAudioParamInfo& info, int component, double x) const;
    // Where fromNormalized is logarithmic over the component's range: its
    // terms log(min) and log(max / min) (logFromTerms then gives the same
    // values); false for any other mapping.
    virtual bool logTerms(const CAudioParamInfo& info, int component, double* logMin, double* logSpan) const;
    // The normalised position of value; not clamped.
    virtual double toNormalized(const CAudioParamInfo& info, int component, double value) const = 0;

    // Reads "label" and "is-discrete" after the children.
    CErrorList* initChilds() override;

    // The unit text ("dB", "Hz", "ms", or empty); no conversion adds it.
    CDualString label;
    // The value moves in whole steps in the editor's controls.
    bool isDiscrete = false;

    // The component's minimum and maximum (0 for a component the info lacks).
    static double minOf(const CAudioParamInfo& info, int component);
    static double maxOf(const CAudioParamInfo& info, int component);
    // value limited to the closed interval spanned by the component's minimum
    // and maximum, in either order.
    static double clampToRange(const CAudioParamInfo& info, int component, double value);
    // The end of a textToValue: sets ok, then value clamped when the text
    // was readable, else the component's minimum.
    static double readResult(const CAudioParamInfo& info, int component, double value, bool readable, bool* ok);

    // Decimal number syntax: an optional leading "-", digits, then after the
    // first "," or "." only digits. The empty text, "-" and "." read as 0.
    // Anything else (blanks, "+", letters, exponents, units) is unreadable:
    // ok false and 0.
    static double readDecimal(const CDualString& text, bool* ok);

    // The linear and logarithmic mappings between values and positions.
    static double linearFromNormalized(double min, double max, double x);
    static double linearToNormalized(double min, double max, double value);
    static double logFromNormalized(double min, double max, double x);
    static double logFromTerms(double logMin, double logSpan, double x);
    // logTerms of logFromNormalized over the component's minimum and maximum.
    static bool rangeLogTerms(const CAudioParamInfo& info, int component, double* logMin, double* logSpan);
    static double logToNormalized(double min, double max, double value);

protected:
    // Reads the attribute "decimals" (0 when absent or not a number) into
    // out; a value outside 0..10 stays in out and fails with message, whose
    // %1 is the attribute's text.
    CErrorList* readDecimalsAttr(std::int32_t& out, const char* message);
};

// Sets *ok when ok is not null.
inline void setOk(bool* ok, bool value)
{
    if (ok != nullptr)
        *ok = value;
}

} // namespace drl
