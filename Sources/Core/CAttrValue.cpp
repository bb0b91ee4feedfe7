/*
 * Converts attribute values between their typed forms. parseDecimal gives the number syntax. A
 * table of converter functions, indexed by the value's type and the requested form, serves
 * getBool, getInt, getReal and toString, and each caches a successful result in the value and sets
 * its form flag. The setters go through beginSet, which keeps only the queue flags plus the new
 * type's own form bit and so marks every cached form stale. Assignment copies type and cached
 * forms but keeps the target's queue state.
 */
#include "Core/CAttrValue.h"

#include <cmath>
#include <cstring>

namespace drl {

// Optional leading "-", decimal digits, optionally "." or "," and more
// digits, nothing else. Accumulators wrap instead of overflowing.
double parseDecimal(const CDualString& text, bool* ok)
{
    const auto isDecimalDigit = [](unsigned unit) { return unit >= '0' && unit <= '9'; };
    const int length = text.length();
    int i = 0;
    const bool negative = length > 0 && text.unitAt(0) == '-';
    if (negative)
        ++i;
    // Digits are gathered in unsigned 64-bit so that wrapping is defined. For example, "-12,5"
    // gives negative, whole 12, fraction 5 and scale 10.
    std::uint64_t whole = 0;
    for (; i < length && isDecimalDigit(text.unitAt(i)); ++i)
        whole = whole * 10 + (text.unitAt(i) - '0');
    std::uint64_t fraction = 0;
    double scale = 1.0;
    if (i < length && (text.unitAt(i) == '.' || text.unitAt(i) == ',')) {
        for (++i; i < length && isDecimalDigit(text.unitAt(i)); ++i) {
            fraction = fraction * 10 + (text.unitAt(i) - '0');
            scale *= 10.0;
        }
    }
    // i stops at the first unit outside the syntax, so "1.2.3" halts at its second "." and fails.
    if (ok != nullptr)
        *ok = i == length;
    if (i != length)
        return 0.0;
    // scale counts the fraction digits rather than its value, so "1.05" gives 1 + 5/100 = 1.05 and
    // the leading zero is kept.
    const double value = static_cast<double>(static_cast<std::int64_t>(whole)) +
                         static_cast<double>(static_cast<std::int64_t>(fraction)) / scale;
    return negative ? -value : value;
}

namespace {

// place must point at storage of the type that matches the converter's column; nothing checks
// this.
bool& asBool(void* place) { return *static_cast<bool*>(place); }
double& asReal(void* place) { return *static_cast<double*>(place); }
std::int32_t& asInt(void* place) { return *static_cast<std::int32_t*>(place); }
CDualString& asText(void* place) { return *static_cast<CDualString*>(place); }

// Cells that cannot convert return false, and the getter then returns its fallback.
bool fails(const CAttrValue&, void*) { return false; }

bool boolToInt(const CAttrValue& v, void* place)
{
    asInt(place) = v.boolValue != 0 ? 1 : 0;
    return true;
}

bool boolToText(const CAttrValue& v, void* place)
{
    asText(place).assign(v.boolValue != 0 ? "true" : "false");
    return true;
}

bool realToInt(const CAttrValue& v, void* place)
{
    const double rounded = roundHalfAway(v.realValue);
    // A result outside the 32-bit range, or NaN, stores INT32_MIN but still reports success. For
    // example, 3e9 gives INT32_MIN.
    const bool fits = rounded >= -2147483648.0 && rounded <= 2147483647.0; // false for NaN
    asInt(place) = fits ? static_cast<std::int32_t>(rounded) : INT32_MIN;
    return true;
}

bool realToText(const CAttrValue& v, void* place)
{
    asText(place) = CDualString::fromDouble(v.realValue, 4);
    return true;
}

bool intToBool(const CAttrValue& v, void* place)
{
    asBool(place) = v.intValue != 0;
    return true;
}

bool intToReal(const CAttrValue& v, void* place)
{
    asReal(place) = v.intValue;
    return true;
}

bool intToText(const CAttrValue& v, void* place)
{
    asText(place) = CDualString::fromInt(v.intValue, 0, 10);
    return true;
}

bool textToBool(const CAttrValue& v, void* place)
{
    const CDualString& text = *v.text;
    // Only these four exact spellings convert, so "yes" or "TRUE" fails.
    if (text.equals("0") || text.equals("false")) {
        asBool(place) = false;
        return true;
    }
    if (text.equals("1") || text.equals("true")) {
        asBool(place) = true;
        return true;
    }
    return false;
}

bool textToReal(const CAttrValue& v, void* place)
{
    bool ok = false;
    const double value = parseDecimal(*v.text, &ok);
    if (ok)
        asReal(place) = value;
    return ok;
}

bool textToInt(const CAttrValue& v, void* place)
{
    bool ok = false;
    // The integer is written even when parsing fails, but getInt discards it on false.
    asInt(place) = v.text->toInt(0, &ok);
    return ok;
}

bool emptyToBool(const CAttrValue&, void* place)
{
    asBool(place) = false;
    return true;
}

bool emptyToReal(const CAttrValue&, void* place)
{
    asReal(place) = 0.0;
    return true;
}

bool emptyToInt(const CAttrValue&, void* place)
{
    asInt(place) = 0;
    return true;
}

bool emptyToText(const CAttrValue&, void* place)
{
    asText(place) = emptyString;
    return true;
}

} // namespace

// clang-format off
const CAttrValueConverter attrValueConverters[CAttrValue::typeCount][CAttrValue::typeCount] = {
    //               bool         real         integer      text         reserved  empty
    /* bool     */ { nullptr,     fails,       boolToInt,   boolToText,  fails,    nullptr },
    /* real     */ { fails,       nullptr,     realToInt,   realToText,  fails,    nullptr },
    /* integer  */ { intToBool,   intToReal,   nullptr,     intToText,   fails,    nullptr },
    /* string   */ { textToBool,  textToReal,  textToInt,   nullptr,     fails,    nullptr },
    /* reserved */ { fails,       fails,       fails,       fails,       nullptr,  nullptr },
    /* empty    */ { emptyToBool, emptyToReal, emptyToInt,  emptyToText, fails,    nullptr },
};
// clang-format on

CAttrValue& CAttrValue::operator=(const CAttrValue& other)
{
    if (this == &other)
        return *this;
    type = other.type;
    // Form flags come from other, while the queue flags stay this value's own, so a value on a
    // pending list keeps its link.
    flags = (other.flags & ~queueFlags) | (flags & queueFlags);
    if (type == typeString) {
        // A null text in other yields an empty string rather than null.
        CDualString* copy = other.text != nullptr ? new CDualString(*other.text) : new CDualString();
        dropText();
        text = copy;
    } else {
        // Cached text of a non-string value is not copied; toString converts it again later.
        flags &= ~static_cast<std::uint32_t>(hasText);
        dropText();
    }
    // Only forms other had cached are copied; the fields without a flag keep stale contents that
    // nothing reads.
    if (flags & hasBool)
        boolValue = other.boolValue;
    if (flags & hasReal)
        realValue = other.realValue;
    if (flags & hasInt)
        intValue = other.intValue;
    if (flags & hasPayload)
        std::memcpy(payload, other.payload, sizeof payload);
    return *this;
}

void CAttrValue::beginSet(std::int32_t newType)
{
    type = newType;
    // setInt, for example, leaves the queue bits plus hasInt (0x04); typeEmpty leaves no form bit.
    flags = (flags & queueFlags) | formBitOf(newType);
}

void CAttrValue::dropText()
{
    delete text;
    text = nullptr;
}

void CAttrValue::setFromText(const CDualString& source)
{
    bool isInteger = false;
    // The integer test runs first, so "42" becomes typeInt, while "4.5" falls through to
    // typeString rather than real.
    const int number = source.toInt(0, &isInteger);
    if (isInteger) {
        setInt(number);
    } else if (source.isEmpty()) {
        beginSet(typeEmpty);
        dropText();
    } else if (source.equals("true") || source.equals("false")) {
        beginSet(typeBool);
        boolValue = source.equals("true") ? 1 : 0;
        dropText();
    } else {
        CDualString* copy = new CDualString(source); // before dropping: source may be our own text
        beginSet(typeString);
        dropText();
        text = copy;
    }
}

void CAttrValue::setFromText(const char* source)
{
    setFromText(CDualString(source));
}

void CAttrValue::setInt(int value)
{
    beginSet(typeInt);
    intValue = value;
    dropText();
}

void CAttrValue::setReal(double value)
{
    beginSet(typeReal);
    realValue = value;
    dropText();
}

bool CAttrValue::convertInto(std::int32_t form, void* place) const
{
    // A type outside the table fails instead of indexing past it.
    if (type < 0 || type >= typeCount)
        return false;
    const CAttrValueConverter converter = attrValueConverters[type][form];
    // A null cell counts as failure. It is reached only when the form is not cached, for example
    // toString on a string value without text.
    return converter != nullptr && converter(*this, place);
}

bool CAttrValue::getBool(bool fallback)
{
    if (flags & hasBool)
        return boolValue != 0;
    bool result = false;
    if (!convertInto(typeBool, &result))
        return fallback;
    boolValue = result ? 1 : 0;
    flags |= hasBool;
    return result;
}

int CAttrValue::getInt(int fallback)
{
    if (flags & hasInt)
        return intValue;
    std::int32_t result = 0;
    if (!convertInto(typeInt, &result))
        return fallback;
    intValue = result;
    flags |= hasInt;
    return result;
}

double CAttrValue::getReal(double fallback)
{
    if (flags & hasReal)
        return realValue;
    double result = 0.0;
    if (!convertInto(typeReal, &result))
        return fallback;
    realValue = result;
    flags |= hasReal;
    return result;
}

const CDualString& CAttrValue::toString()
{
    // A string value whose text is null falls to the table and gets emptyString.
    if ((flags & hasText) && text != nullptr)
        return *text;
    CDualString result;
    if (!convertInto(typeString, &result))
        return emptyString;
    // The heap copy is owned by the value, so the returned reference lasts until a setter or an
    // assignment drops it.
    CDualString* copy = new CDualString(result);
    dropText();
    text = copy;
    flags |= hasText;
    return *text;
}

} // namespace drl
