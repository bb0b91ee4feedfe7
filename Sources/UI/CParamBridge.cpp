/*
 * Binds the user interface to one audio parameter through a required interface client. Setting
 * "param" replaces the listener registration, and the client then delivers the description through
 * onParamInfo and the value blocks through onParamValues, which copies each block into storage and
 * raises "param-change". Reads map the group through the single-group rule and look the element up
 * in storage or its defaults. Conversions go through the converter chosen for each component of
 * the description.
 */
#include "UI/CParamBridge.h"

#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CClassDescriptor.h"
#include "UI/CUIParam.h"

namespace drl {

CParamBridge::~CParamBridge() = default;

void CParamBridge::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setAttrHandler(CDualString("param"), &attrParamHandler);
    descriptor->setEventHandler(CDualString("reset"), &onResetHandler);
}

CErrorList* CParamBridge::init()
{
    // The base class's errors come back tagged with this object's full name.
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    client.setup(this, emptyString, emptyString, nullptr, CDualString("interface-client"));
    client.isRequired = true;
    return nullptr;
}

void CParamBridge::release()
{
    // Audio-side registrations are removed only when the client still resolves, but the ids are
    // reset either way.
    if (CAudioInterfaceClient* found = client.resolve()) {
        if (listenerId != -1)
            found->removeParamListener(listenerId);
        if (openUndoId != -1)
            found->removeUndoData(openUndoId);
    }
    listenerId = -1;
    openUndoId = -1;
    CObject::release();
}

CAudioInterfaceClient* CParamBridge::sendingClient()
{
    return client.resolve();
}

CErrorList* CParamBridge::attrParam(CAttrValue& value)
{
    const CDualString name(value.toString());
    CAudioInterfaceClient* found = sendingClient();
    if (listenerId != -1) {
        if (found != nullptr)
            found->removeParamListener(listenerId);
        listenerId = -1;
        // The old description is marked undefined so that reads and conversions fall back until
        // the new parameter's description arrives.
        info.isDefined = false;
    }
    // An empty name, or no client, leaves the bridge without a listener.
    if (!name.isEmpty() && found != nullptr)
        listenerId = found->addParamListener(name, this);
    return nullptr;
}

CErrorList* CParamBridge::onReset(CAttrMap& params)
{
    const int group = params.at("group").getInt(0);
    const int element = params.at("element").getInt(0);
    // Missing numbers read as 0 and missing flags as false; an undo id that parseUndoId cannot
    // read becomes -1.
    const std::int32_t undoId = parseUndoId(params.at("undo-id").toString());
    const bool createUndo = params.at("do-create-undo").getBool(false);
    const bool useFirst = params.at("use-first-element").getBool(false);
    resetValues(group, element, undoId, createUndo, useFirst);
    return nullptr;
}

CErrorList* CParamBridge::onParamInfo(CInputStream& in)
{
    if (CErrorList* errors = info.load(in))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CParamBridge::onParamValues(const CAudioParamValueBlock& block)
{
    // Blocks arriving before a description, or shaped differently from it, are ignored.
    if (!info.isDefined || !(block.layout == info.layout()))
        return;
    storage.assign(block);
    CAttrMap params;
    params.at("group").setInt(block.group);
    params.at("element-offset").setInt(block.firstElement);
    params.at("element-count").setInt(block.count);
    // "is-replacing" is 1 when the block runs to the end of the group.
    params.at("is-replacing").setInt(block.toEnd != 0 ? 1 : 0);
    logAndDeleteErrors(sendEvent(CDualString("param-change"), params, false));
}

// --- Conversions ------------------------------------------------------------------

const CAudioParamConverter* CParamBridge::converter(int component) const
{
    // Null when there is no description or the component is out of range, so the conversions below
    // give 0.
    if (!info.isDefined || component < 0 || component >= info.converters.count())
        return nullptr;
    return info.converters[component];
}

double CParamBridge::normToValue(double norm, int component) const
{
    const CAudioParamConverter* cvt = converter(component);
    return cvt != nullptr ? cvt->fromNormalized(info, component, norm) : 0.0;
}

double CParamBridge::valueToNorm(double value, int component) const
{
    const CAudioParamConverter* cvt = converter(component);
    return cvt != nullptr ? cvt->toNormalized(info, component, value) : 0.0;
}

double CParamBridge::textToValue(const CDualString& text, int component) const
{
    const CAudioParamConverter* cvt = converter(component);
    return cvt != nullptr ? cvt->textToValue(info, component, text, nullptr) : 0.0;
}

CDualString& CParamBridge::normToText(CDualString& out, double norm, int component, int mode) const
{
    return valueToText(out, normToValue(norm, component), component, mode);
}

CDualString& CParamBridge::valueToText(CDualString& out, double value, int component, int mode) const
{
    out.assign(emptyString);
    const CAudioParamConverter* cvt = converter(component);
    if (cvt != nullptr)
        cvt->valueToText(out, info, component, value, storage.data, mode > 0 ? mode : 0);
    return out;
}

double CParamBridge::minValue(int component) const
{
    return info.isDefined ? CAudioParamConverter::minOf(info, component) : 0.0;
}

double CParamBridge::maxValue(int component) const
{
    return info.isDefined ? CAudioParamConverter::maxOf(info, component) : 0.0;
}

// --- Reads ----------------------------------------------------------------------------

const double* CParamBridge::lookupElement(int group, int element) const
{
    // For example, group 5 of a two-group copy fails this test and reads the default row's element
    // instead.
    if (group >= 0 && storage.hasLayout != 0 && group < storage.groupCount() && element >= 0 &&
        element < storage.elementCount(group))
        return storage.rowValues(group) + static_cast<std::ptrdiff_t>(element) * storage.layout.stride();
    // A negative element reads element 0's default; an empty default row reads nothing.
    return storage.defaultElement(element > 0 ? element : 0);
}

void CParamBridge::getNormValues(int group, int element, double* out) const
{
    const double* values = lookupElement(groupFor(group), element);
    // At most four components are written; a stride of 2 writes out[0] and out[1] only.
    const int n = storage.layout.stride() < 4 ? storage.layout.stride() : 4;
    for (int i = 0; i < n; ++i)
        out[i] = valueToNorm(values != nullptr ? values[i] : 0.0, i);
}

void CParamBridge::getValues(int group, int element, double* out) const
{
    const double* values = lookupElement(groupFor(group), element);
    const int n = storage.layout.stride() < 4 ? storage.layout.stride() : 4;
    for (int i = 0; i < n; ++i)
        out[i] = values != nullptr ? values[i] : 0.0;
}

CDualString& CParamBridge::getValueText(int group, int element, int component, CDualString& out, int mode) const
{
    out.assign(emptyString);
    if (component < 0 || component >= storage.layout.stride())
        return out;
    const double* values = lookupElement(groupFor(group), element);
    const CAudioParamConverter* cvt = converter(component);
    if (cvt != nullptr)
        cvt->valueToText(out, info, component, values != nullptr ? values[component] : 0.0, storage.data, mode);
    return out;
}

double CParamBridge::getNormDefault(int element, int component) const
{
    // The middle of the normalised range stands in while there is no description.
    if (!info.isDefined)
        return 0.5;
    const double* values = storage.defaultElement(element > 0 ? element : 0);
    const bool inside = values != nullptr && component >= 0 && component < storage.layout.stride();
    return valueToNorm(inside ? values[component] : 0.0, component);
}

int CParamBridge::getElementCount(int group) const
{
    group = groupFor(group);
    if (group < 0 || group >= storage.groupCount())
        return 0;
    return storage.elementCount(group);
}

CDualString& CParamBridge::groupName(CDualString& out, int group)
{
    out.assign(emptyString);
    if (CAudioInterfaceClient* found = sendingClient())
        found->groupNameText(out, group);
    else
        out = CDualString::fromInt(group + 1, 0, 10);
    return out;
}

std::int32_t parseUndoId(const CDualString& text)
{
    // Text that cannot be read as a number gives -1.
    return text.toInt(-1, nullptr);
}

} // namespace drl
