#pragma once
// The enumeration converter (tag "audio:cvt-enum"): the value is a whole
// number, shown as the name of its state (index = value - minimum, both
// rounded) or, without names, as the index itself. Names come from the
// attribute "state-names" ("Off;On"); a name "Full|Short" gives a separate
// short name for the host display, otherwise the short name is the first
// seven characters of the full name.
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CDualStringList.h"

namespace drl {

class CAudioParamConverterEnum : public CAudioParamConverter {
public:
    static constexpr int shortNameLength = 7;

    // Integer syntax; an unreadable text gives the rounded minimum. State
    // names are not accepted as input.
    double textToValue(const CAudioParamInfo& info, int component, const CDualString& text, bool* ok) const override;
    double parseText(const CAudioParamInfo& info, int component, const CDualString& text, bool* ok) const override;
    // The state's full name (short name in mode 2); "Reserve" outside the
    // list; the index in decimal when there are no names.
    CDualString& valueToText(CDualString& out, const CAudioParamInfo& info, int component, double value,
                             const CAudioParamData& items, int mode) const override;
    // Linear, rounded to a whole number.
    double fromNormalized(const CAudioParamInfo& info, int component, double x) const override;
    double toNormalized(const CAudioParamInfo& info, int component, double value) const override;

    // Handler of "state-names": rebuilds both name lists; never fails.
    virtual CErrorList* attrStateNames(CAttrValue& value);
    DRL_ATTR_HANDLER(CAudioParamConverterEnum, attrStateNames)

    static void registerMembers(CClassDescriptor* descriptor);

    CDualStringList stateNames;
    CDualStringList shortStateNames;
};

} // namespace drl
