/*
 * Scale selector: each button title is read as a percentage (titleValue), the stored scale chooses
 * the button whose title value is nearest, and a user's click stores that button's value through
 * the shared attribute. The scale text comes from the shared attribute when it resolves, otherwise
 * from the "scale" attribute, and passes through acceptedUiScale before matching.
 */
#include "UI/Controls/CSelectorScale.h"

#include <cmath>
#include <cstdint>

#include "Core/Application.h"
#include "Core/CAttrValue.h"
#include "Core/CInlineArray.h"
#include "Core/CSharedAttribute.h"

namespace drl {

namespace {

// Farther than any button's distance to a stored scale.
constexpr double selectorNoDistance = 999.0;

} // namespace

CSelectorScale::~CSelectorScale()
{
    sharedAttribute.reset();
}

void CSelectorScale::registerMembers(CClassDescriptor* descriptor)
{
    CSelector::registerMembers(descriptor);
    descriptor->setAttrHandler(CDualString("scale"), &attrScaleHandler);
}

double CSelectorScale::titleValue(const CDualString& title)
{
    // Every '%' is removed wherever it stands, so "1%2" reads as "12".
    CInlineArray<unsigned, 16> units; // the title without "%"
    for (int i = 0; i < title.length(); ++i)
        if (title.unitAt(i) != '%')
            units.append(title.unitAt(i));
    const int n = units.count();
    auto isDigit = [&units](int at) { return units[at] >= '0' && units[at] <= '9'; };
    int p = 0;
    const bool negative = n > 0 && units[0] == '-';
    if (negative)
        ++p;
    std::int64_t whole = 0;
    for (; p < n && isDigit(p); ++p) {
        const int digit = static_cast<int>(units[p] - '0');
        // The whole part saturates at INT64_MAX instead of overflowing.
        whole = whole > (INT64_MAX - digit) / 10 ? INT64_MAX : whole * 10 + digit;
    }
    double fraction = 0.0;
    // Either '.' or ',' starts the fraction; each further digit weighs a tenth of the one before.
    if (p < n && (units[p] == '.' || units[p] == ',')) {
        double weight = 0.1;
        for (++p; p < n && isDigit(p); ++p) {
            fraction += weight * static_cast<double>(units[p] - '0');
            weight /= 10.0;
        }
    }
    // Any other leftover character makes the whole title 0.0. Examples: "125%" gives 1.25, "-50"
    // gives -0.5, "1,5%" gives 0.015, and "12a" gives 0.0. An empty title also gives 0.0.
    if (p != n)
        return 0.0;
    const double value = static_cast<double>(whole) + fraction;
    return (negative ? -value : value) / 100.0;
}

CErrorList* CSelectorScale::initChilds()
{
    // The base builds the row first, since selectScale matches against the buttons' titles.
    if (CErrorList* errors = CSelector::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    sharedAttribute.setup(this, emptyString, emptyString, nullptr, CDualString("shared-attribute"));
    if (CErrorList* errors = selectScale(shownScale(getAttrString("scale"))))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

double CSelectorScale::shownScale(const CDualString& attributeText)
{
    // The attribute's value is typed from the stored text ("0x14" comes as
    // the integer 20), so the text is read from the store itself.
    const CSharedAttribute* shared = sharedAttribute.resolve();
    return acceptedUiScale(shared != nullptr ? shared->storedText() : attributeText);
}

CErrorList* CSelectorScale::selectScale(double scale)
{
    // Strict "<" lets the earlier button win ties. Example: titles "100%" and "150%" with scale
    // 1.4 give distances 0.4 and 0.1, so index 1 is chosen. With no buttons the result is -1.
    double best = selectorNoDistance;
    std::int32_t bestIndex = -1;
    for (int i = 0; i < buttons.count(); ++i) {
        const double d = std::fabs(titleValue(buttons[i]->getAttrString("title")) - scale);
        if (d < best) {
            best = d;
            bestIndex = i;
        }
    }
    if (CErrorList* errors = setAttr<std::int32_t>(CDualString("active-button"), bestIndex, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CSelectorScale::applySelection(int index, bool fromUser)
{
    if (CErrorList* errors = selectAndStore(index, fromUser, sharedAttribute))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

bool CSelectorScale::storedText(int index, CDualString& text)
{
    // Indices outside the row store nothing.
    if (index < 0 || index >= buttons.count())
        return false;
    // Stores the title's value, not its text: "125%" is stored as 1.25 formatted by fromDouble
    // with 4.
    text = CDualString::fromDouble(titleValue(buttons[index]->getAttrString("title")), 4);
    return true;
}

CErrorList* CSelectorScale::attrScale(CAttrValue& value)
{
    // Follows the same path as initChilds, so a scale arriving from the store moves the active
    // button only to the nearest title.
    if (CErrorList* errors = selectScale(shownScale(value.toString())))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
