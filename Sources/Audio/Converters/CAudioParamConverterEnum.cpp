/*
 * Implements the enumeration converter: the state-names handler splits the attribute into
 * index-aligned full and short name lists, typed text reads as an integer, and display turns the
 * rounded value minus the rounded minimum into a name. Positions map linearly over the range, with
 * values rounded half away from zero when coming from a position.
 */
#include "Audio/Converters/CAudioParamConverterEnum.h"

#include "Audio/CAudioParamData.h"

namespace drl {

void CAudioParamConverterEnum::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    // Routes the "state-names" attribute to attrStateNames while the shared document is read.
    descriptor->setAttrHandler(CDualString("state-names"), &attrStateNamesHandler);
}

CErrorList* CAudioParamConverterEnum::attrStateNames(CAttrValue& value)
{
    value.toString().split(stateNames, ';', true);
    // Both lists are rebuilt together so that shortStateNames holds exactly one entry per full
    // name at the same index.
    shortStateNames.clear();
    CDualStringList pieces;
    for (CDualString* name : stateNames) {
        name->split(pieces, '|', true);
        // "Bypass|Byp" keeps "Bypass" as the full name and "Byp" as the short one; without a bar,
        // "Feedback" gets the short name "Feedbac".
        if (pieces.count() > 1) {
            *name = *pieces[0];
            shortStateNames.addCopy(pieces[1]->mid(0, shortNameLength));
        } else {
            shortStateNames.addCopy(name->mid(0, shortNameLength));
        }
    }
    return nullptr;
}

double CAudioParamConverterEnum::textToValue(const CAudioParamInfo& info, int component, const CDualString& text,
                                             bool* ok) const
{
    bool readable = false;
    double value = text.toInt(0, &readable);
    setOk(ok, readable);
    if (!readable)
        value = roundToInt32(minOf(info, component));
    return clampToRange(info, component, value);
}

double CAudioParamConverterEnum::parseText(const CAudioParamInfo&, int, const CDualString& text, bool* ok) const
{
    return text.toInt(0, ok);
}

CDualString& CAudioParamConverterEnum::valueToText(CDualString& out, const CAudioParamInfo& info, int component,
                                                   double value, const CAudioParamData&, int mode) const
{
    // Subtracting in 64 bits keeps the difference of two extreme 32-bit values from overflowing.
    // Value 3 with minimum 1 gives index 2, the third name.
    const std::int64_t index =
        static_cast<std::int64_t>(roundToInt32(value)) - roundToInt32(minOf(info, component));
    if (stateNames.isEmpty())
        out = CDualString::fromInt(static_cast<int>(index), 0, 10);
    else if (index < 0 || index >= stateNames.count())
        out = CDualString("Reserve");
    else
        out = *(mode == modeHost ? shortStateNames : stateNames)[static_cast<int>(index)];
    return out;
}

double CAudioParamConverterEnum::fromNormalized(const CAudioParamInfo& info, int component, double x) const
{
    return roundHalfAway(linearFromNormalized(minOf(info, component), maxOf(info, component), x));
}

double CAudioParamConverterEnum::toNormalized(const CAudioParamInfo& info, int component, double value) const
{
    return linearToNormalized(minOf(info, component), maxOf(info, component), value);
}

} // namespace drl
