// The UI parameter's reads, writes, reset, group copy and edit gesture.
#include <climits>

#include "Core/CSharedAttribute.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CView.h"

namespace drl {

double CUIParam::parseDecimal(const CDualString& text)
{
    const int n = text.length();
    int i = n > 0 && text.unitAt(0) == '-' ? 1 : 0;
    const bool negative = i == 1;
    double whole = 0.0;
    double fraction = 0.0;
    double scale = 1.0;
    bool separator = false;
    // Example: "-1,25" gives whole 1 and fraction 0.25, so -1.25. "1.2.3", "+5", " 5" and "1e3"
    // give 0.
    for (; i < n; ++i) {
        const unsigned unit = text.unitAt(i);
        if (unit == '.' || unit == ',') {
            if (separator)
                return 0.0;
            separator = true;
        } else if (unit < '0' || unit > '9') {
            return 0.0;
        } else if (separator) {
            // Each fraction digit is divided by one more power of ten: "2.05" adds 0/10, then
            // 5/100.
            scale *= 10.0;
            fraction += (unit - '0') / scale;
        } else {
            whole = whole * 10.0 + (unit - '0');
        }
    }
    const double value = whole + fraction;
    return negative ? -value : value;
}

// element + the element offset, saturated to the int32 range.
std::int32_t CUIParam::absolute(int index) const
{
    // The sum is taken in 64 bits so that it cannot wrap. Example: index INT_MAX with offset 1
    // gives INT_MAX.
    const std::int64_t sum = static_cast<std::int64_t>(index) + element;
    if (sum > INT_MAX)
        return INT_MAX;
    return sum < INT_MIN ? INT_MIN : static_cast<std::int32_t>(sum);
}

// --- Reads ------------------------------------------------------------------------

CUIParamValues CUIParam::getNormValues(int index, int group)
{
    CUIParamValues result;
    // An inactive parameter reads as all zeros, the same as absent components.
    if (!updateActivity())
        return result;
    // Text modes fill only component 0, from the held text. With neither a bridge nor a text mode,
    // the result is all zeros.
    if (bridge != nullptr)
        bridge->getNormValues(groupOf(group), absolute(index), result.values);
    else if (isTextMode())
        result.values[0] = parseDecimal(valueText);
    return result;
}

CUIParamValues CUIParam::getValues(int index, int group)
{
    CUIParamValues result;
    if (!updateActivity())
        return result;
    if (bridge != nullptr)
        bridge->getValues(groupOf(group), absolute(index), result.values);
    else if (isTextMode())
        result.values[0] = parseDecimal(valueText);
    return result;
}

CDualString& CUIParam::getValueText(int index, CDualString& out, int mode, int group, int component)
{
    // Cleared first, so an inactive or sourceless parameter yields empty text, not what the caller
    // passed in.
    out.assign(emptyString);
    if (!updateActivity())
        return out;
    // A negative mode is passed as 0. The text modes ignore index, mode and component.
    if (bridge != nullptr)
        bridge->getValueText(groupOf(group), absolute(index), component, out, mode < 0 ? 0 : mode);
    else if (isTextMode())
        out = valueText;
    return out;
}

double CUIParam::getDisplayNumber(double normValue, int component)
{
    if (bridge == nullptr)
        return 0.0;
    CDualString text;
    // Formats through the bridge, then reads the number back. A trailing k or K multiplies by
    // 1000: "1.5k" gives 1500. A lone "k", or text with any other suffix such as "3 dB", gives 0.
    bridge->normToText(text, normValue, component, -1);
    const int n = text.length();
    if (n > 1 && (text.unitAt(n - 1) == 'k' || text.unitAt(n - 1) == 'K'))
        return parseDecimal(text.mid(0, n - 1)) * 1000.0;
    return parseDecimal(text);
}

double CUIParam::getNormDefault(int index, int component)
{
    // Unlike the other reads, this one skips the activity check.
    return bridge != nullptr ? bridge->getNormDefault(absolute(index), component) : 0.0;
}

std::int32_t CUIParam::getElementCount(int group)
{
    // Text modes report one element even when inactive. A negative element offset reports 0.
    if (isTextMode())
        return 1;
    if (!updateActivity() || bridge == nullptr || element < 0)
        return 0;
    return bridge->getElementCount(groupOf(group));
}

std::int32_t CUIParam::getComponentCount()
{
    if (isTextMode())
        return 1;
    if (!updateActivity() || bridge == nullptr || element < 0)
        return 0;
    return bridge->componentCount();
}

double CUIParam::getMinValue(int component)
{
    // Only simple mode reads its limits from attributes. Shared-attribute mode falls through to
    // the bridge branch, which gives 0 without a bridge.
    if (isSimpleAttr)
        return getAttrDouble("simple-min-value");
    if (!updateActivity() || bridge == nullptr || element < 0)
        return 0.0;
    return bridge->minValue(component);
}

double CUIParam::getMaxValue(int component)
{
    if (isSimpleAttr)
        return getAttrDouble("simple-max-value");
    if (!updateActivity() || bridge == nullptr || element < 0)
        return 0.0;
    return bridge->maxValue(component);
}

// --- Writes -----------------------------------------------------------------------

// Opens a pending gesture change at the first write; false when inactive.
bool CUIParam::writePreamble()
{
    // The first write inside a gesture opens the bridge change, but only while active. Pending
    // state is cleared either way, so if that first write was inactive, later writes of the
    // gesture are not grouped.
    if (changePending) {
        if (bridge != nullptr && updateActivity()) {
            bridge->beginChange(currentGroup, pendingMergeFlag, pendingMergeKey, &pendingGroups);
            changeOpened = true;
        }
        changePending = false;
        pendingMergeFlag = false;
        pendingMergeKey = -1;
        pendingGroups.clear();
    }
    // This result decides whether the write happens at all.
    return updateActivity();
}

CView* CUIParam::controlView() const
{
    // Starts at the parent, so the parameter itself is never taken as the control.
    for (CObject* object = parent; object != nullptr; object = object->parent)
        if (auto* view = dynamic_cast<CView*>(object))
            return view;
    return nullptr;
}

void CUIParam::logSimpleValue(const CDualString& text, bool applyNow)
{
    // Write methods return nothing, so errors are logged and freed here.
    logAndDeleteErrors(setSimpleValue(text, applyNow));
}

void CUIParam::setNormValues(int index, const CUIParamValues& values, int group)
{
    if (!writePreamble())
        return;
    if (bridge != nullptr)
        bridge->setNormValues(groupOf(group), absolute(index), values.values);
    else
        logSimpleValue(CDualString::fromDouble(values.values[0], 4), false);
}

void CUIParam::setValues(int index, const CUIParamValues& values, int group)
{
    if (!writePreamble())
        return;
    if (bridge != nullptr)
        bridge->setValues(groupOf(group), absolute(index), values.values);
    else
        logSimpleValue(CDualString::fromDouble(values.values[0], 4), false);
}

void CUIParam::setNormValuesRange(int firstElement, int count, const CUIParamValues* records, bool toEnd, int group)
{
    if (!writePreamble())
        return;
    if (bridge != nullptr)
        bridge->setNormValuesRange(groupOf(group), absolute(firstElement), count, records, toEnd);
    else if (count > 0)
        logSimpleValue(CDualString::fromDouble(records[0].values[0], 4), false);
}

void CUIParam::setValueText(int index, const CDualString& text, int component)
{
    if (!writePreamble())
        return;
    // Always the current group: this write takes no group argument.
    if (bridge != nullptr)
        bridge->setValueFromText(currentGroup, absolute(index), component, text);
    else
        logSimpleValue(text, false);
}

CErrorList* CUIParam::setSimpleValue(const CDualString& text, bool applyNow)
{
    CErrorList* errors = nullptr;
    if (sharedAttribute != nullptr) {
        // A value that cannot be stored is shown by the control, which then
        // shows the value in force again.
        CView* control = controlView();
        // With no control to show a failure, the store's errors are returned to the caller.
        if (control == nullptr)
            errors = sharedAttribute->storeValue(text);
        else if (!control->storeSetting(sharedAttribute, text))
            errors = notify(0, 0);
    } else if (isSimpleAttr && bridge == nullptr) {
        // Stored as given: a typed text is never expanded as an attribute reference.
        const CDualString name("shared-attribute-value");
        // operator[] creates the attribute entry if it is absent.
        CAttrValue& value = attributes[name];
        value.setFromText(text);
        // Only resetValues passes applyNow as true, which runs the attribute's own handler. The
        // set* writes pass false.
        if (applyNow)
            errors = applyAttributeHandler(name, value, true);
        if (errors == nullptr)
            errors = updateAttrLinks(name, value);
        // Any earlier failure leaves valueText unchanged and sends no "value-changed" event.
        if (errors == nullptr) {
            valueText = text;
            errors = sendEvent(CDualString("value-changed"), false);
        }
    }
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

void CUIParam::resetValues(int index, bool createUndo, bool useFirstElement, int group, int undoId)
{
    // An inactive bridged parameter falls to the text path below, where setSimpleValue stores only
    // in shared-attribute mode.
    if (bridge != nullptr && updateActivity()) {
        bridge->resetValues(groupOf(group), absolute(index), undoId, createUndo, useFirstElement);
        return;
    }
    // The default text comes from the shared attribute's "def-value", or else from this object's
    // "simple-def-value".
    const CDualString text(sharedAttribute != nullptr ? sharedAttribute->getAttrString("def-value")
                                                      : getAttrString("simple-def-value"));
    logSimpleValue(text, true);
}

void CUIParam::copyValuesToGroup(int targetGroup)
{
    // Copying onto the current group, or while inactive, does nothing.
    if (targetGroup == currentGroup || bridge == nullptr || !updateActivity())
        return;
    // The copy is wrapped in its own change so it becomes one undoable step, apart from any edit
    // gesture.
    bridge->beginChange(targetGroup, false, -1, nullptr);
    const int n = bridge->getElementCount(currentGroup);
    CInlineArray<CUIParamValues, 8> records;
    // These are bridge indices from 0, with no element offset added, and every element of the
    // current group is read.
    for (int i = 0; i < n; ++i)
        bridge->getNormValues(currentGroup, i, records.push()->values);
    bridge->setNormValuesRange(targetGroup, 0, n, records.data(), true);
    bridge->endChange();
}

// --- Edit gesture ---------------------------------------------------------------

void CUIParam::beginEdit(bool mergeFlag, int mergeKey, const CInlineArray<std::int32_t, 8>* groups)
{
    // Only the outermost beginEdit records merge settings. Example: beginEdit(true, 5, …) then
    // beginEdit(false, 7, …) uses key 5.
    if (editDepth == 0) {
        changePending = true;
        pendingMergeFlag = mergeFlag;
        pendingMergeKey = mergeKey;
        pendingGroups.clear();
        if (groups != nullptr)
            pendingGroups = *groups;
    }
    ++editDepth;
}

// The outermost end closes an opened change whatever the activity now is, and
// drops a change that no write opened.
void CUIParam::endEdit()
{
    // An endEdit with no matching beginEdit is ignored.
    if (editDepth <= 0)
        return;
    if (--editDepth > 0)
        return;
    if (changeOpened && bridge != nullptr)
        bridge->endChange();
    changeOpened = false;
    changePending = false;
    pendingMergeFlag = false;
    pendingMergeKey = -1;
    pendingGroups.clear();
}

} // namespace drl
