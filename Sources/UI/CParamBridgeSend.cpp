// The sending side of the parameter bridge: value writes, text entry, group
// copies, resets and the undo data of edit gestures.
#include "Audio/Converters/CAudioParamConverter.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

namespace drl {

void CParamBridge::setNormValues(int group, int element, const double* norm)
{
    double values[4] = {0.0, 0.0, 0.0, 0.0};
    const int n = storage.layout.stride() < 4 ? storage.layout.stride() : 4;
    for (int i = 0; i < n; ++i)
        values[i] = normToValue(norm[i], i);
    sendValues(groupFor(group), element, 1, values, false);
}

void CParamBridge::setNormValuesRange(int group, int first, int count, const CUIParamValues* records, bool toEnd)
{
    if (count < 0)
        return;
    const int stride = storage.layout.stride() < 4 ? storage.layout.stride() : 4;
    CInlineArray<double, 16> values;
    for (int e = 0; e < count; ++e)
        for (int i = 0; i < stride; ++i)
            values.append(normToValue(records[e].values[i], i));
    sendValues(groupFor(group), first, count, values.data(), toEnd);
}

void CParamBridge::setValues(int group, int element, const double* values)
{
    sendValues(groupFor(group), element, 1, values, false);
}

void CParamBridge::setValueFromText(int group, int element, int component, const CDualString& text)
{
    if (!info.isDefined || component < 0 || component >= storage.layout.stride())
        return;
    double value = 0.0;
    if (storage.layout.dtype != 0) {
        value = static_cast<double>(storage.data.makeStringItem(text));
    } else {
        const CAudioParamConverter* cvt = converter(component);
        bool ok = false;
        if (cvt != nullptr)
            value = cvt->textToValue(info, component, text, &ok);
        if (!ok)
            return;
    }
    group = groupFor(group);
    double values[4] = {0.0, 0.0, 0.0, 0.0};
    const double* current = lookupElement(group, element);
    for (int i = 0; i < storage.layout.stride() && i < 4; ++i)
        values[i] = current != nullptr ? current[i] : 0.0;
    values[component] = value;
    sendValues(group, element, 1, values, false);
}

// Sends count elements from first. A run that would start behind the
// group's last element is widened to start there, the elements in between
// at their defaults, so that the audio side never gets a gap. A run that
// would make the group longer than a group of the parameter can be is
// refused.
void CParamBridge::sendValues(int group, int first, int count, const double* values, bool toEnd)
{
    if (!info.isDefined || group < 0 || first < 0 || count < 0)
        return;
    const int n = group < storage.groupCount() ? storage.elementCount(group) : 0;
    const std::int64_t end = static_cast<std::int64_t>(first) + count;
    if (end > n && end > info.layout().elementLimit())
        return;
    changed = true;
    const int stride = storage.layout.stride();
    CAudioParamValueBlock block;
    block.group = group;
    block.firstElement = first;
    block.count = count;
    block.toEnd = toEnd ? 1 : 0;
    block.source = this;
    block.layout = storage.layout;
    block.values = values;
    block.data = &storage.data;
    CInlineArray<double, 16> widened;
    if (first > n) {
        for (int e = n; e < first; ++e) {
            const double* defaults = storage.defaultElement(e);
            for (int i = 0; i < stride; ++i)
                widened.append(defaults != nullptr ? defaults[i] : 0.0);
        }
        for (int i = 0; i < count * stride; ++i)
            widened.append(values[i]);
        block.firstElement = n;
        block.count = first + count - n;
        block.values = widened.data();
    }
    if (CAudioInterfaceClient* found = sendingClient())
        found->changeParam(listenerId, block, openUndoId);
}

void CParamBridge::copyGroupValues(int sourceGroup, int targetGroup, int undoId)
{
    if (!info.isDefined || isSingleGroup())
        return;
    CAudioParamValueBlock block;
    block.group = targetGroup;
    block.firstElement = 0;
    block.count = sourceGroup >= 0 && sourceGroup < storage.groupCount() ? storage.elementCount(sourceGroup) : 0;
    block.toEnd = 1;
    block.source = this;
    block.layout = storage.layout;
    block.values = block.count > 0 ? storage.rowValues(sourceGroup) : nullptr;
    block.data = &storage.data;
    if (CAudioInterfaceClient* found = sendingClient())
        found->changeParam(listenerId, block, undoId);
}

void CParamBridge::resetValues(int group, int element, int undoId, bool createUndo, bool useFirstElement)
{
    CAudioInterfaceClient* found = sendingClient();
    if (found == nullptr)
        return;
    if (undoId != -1 || !createUndo) {
        found->resetParam(listenerId, group, element, undoId, useFirstElement);
        return;
    }
    if (openUndoId != -1) {
        changed = true;
        found->resetParam(listenerId, group, element, openUndoId, useFirstElement);
        found->submitUndoData(openUndoId, emptyString);
        return;
    }
    const std::int32_t id = createResetUndo(group);
    found->resetParam(listenerId, group, element, id, useFirstElement);
    found->submitUndoData(id, emptyString);
}

std::int32_t CParamBridge::createResetUndo(int group)
{
    CAudioInterfaceClient* found = sendingClient();
    if (found == nullptr)
        return -1;
    CDualString label(info.visualName);
    if (group == -1 || isSingleGroup()) {
        label.append(" reset");
    } else {
        CDualString name;
        label.append(" reset (");
        label.append(groupName(name, group));
        label.append(")");
    }
    return found->createUndoData(label, false, -1);
}

CDualString CParamBridge::changeLabel(int group, const CInlineArray<std::int32_t, 8>* groups)
{
    CDualString label(info.visualName);
    if (isSingleGroup()) {
        label.append(" change");
        return label;
    }
    label.append(" change (");
    CDualString name;
    if (groups != nullptr && !groups->isEmpty()) {
        for (int i = 0; i < groups->count(); ++i) {
            if (i > 0)
                label.append(", ");
            label.append(groupName(name, (*groups)[i]));
        }
    } else {
        label.append(groupName(name, group));
    }
    label.append(")");
    return label;
}

void CParamBridge::beginChange(int group, bool merge, int mergeKey, const CInlineArray<std::int32_t, 8>* groups)
{
    if (!info.isDefined)
        return;
    CAudioInterfaceClient* found = sendingClient();
    if (found == nullptr)
        return;
    if (openUndoId != -1)
        found->removeUndoData(openUndoId);
    openUndoId = found->createUndoData(changeLabel(group, groups), merge, mergeKey);
    changed = false;
}

void CParamBridge::endChange()
{
    if (openUndoId == -1)
        return;
    const std::int32_t id = openUndoId;
    openUndoId = -1;
    if (CAudioInterfaceClient* found = sendingClient())
        found->submitUndoData(id, emptyString);
}

void CParamBridge::setUndoId(int id)
{
    if (id == -1) {
        openUndoId = -1;
        return;
    }
    if (!info.isDefined)
        return;
    if (openUndoId != -1 && openUndoId != id)
        if (CAudioInterfaceClient* found = sendingClient())
            found->removeUndoData(openUndoId);
    openUndoId = id;
    changed = false;
}

} // namespace drl
