/*
 * Builds a parameter's description from its definition attributes. The base init runs first. Then
 * the element size is checked against 1 to maxElementSize, the data type is taken from its text,
 * and the flags are derived. After that, one converter name per component is collected. The
 * converter, range and default texts are handed to the info in that order, because range and
 * default parsing both run texts through the converters resolved first. Any failure is returned
 * tagged with the definition's full name.
 */
#include "Audio/CAudioParamDef.h"

#include "Core/StreamErrors.h"

namespace drl {

namespace {

// Maps the data-type text to a type: "string", "str" or "1" give strings, "raw" gives raw items,
// and any other text falls back to numbers.
std::int32_t dataTypeOf(const CDualString& text)
{
    if (text.equals("string") || text.equals("str") || text.equals("1"))
        return CAudioParamInfo::typeString;
    if (text.equals("raw"))
        return CAudioParamInfo::typeRaw;
    return CAudioParamInfo::typeNumeric;
}

} // namespace

CErrorList* CAudioParamDef::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    const CDualString elementSize("element-size");
    info.esize = getAttrInt(elementSize);
    if (info.esize < 1 || info.esize > CAudioParamInfo::maxElementSize)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CAudioParamDef_init_InvalidElementSize Invalid element size %1 specified.",
                        getAttrString(elementSize));
    info.dtype = dataTypeOf(getAttrString(CDualString("data-type")));
    // A non-numeric parameter holds one item key per element, so only an element size of 1 is
    // accepted for it.
    if (info.dtype != CAudioParamInfo::typeNumeric && info.esize > 1)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CAudioParamDef_init_ElementSizeStr Invalid element size %1 for non-float data specified.",
                        decimalText(info.esize));
    info.isSingleGroup = getAttrBool(CDualString("is-single-group")) ? 1 : 0;
    info.isSingleElement = getAttrBool(CDualString("is-single-element")) ? 1 : 0;
    info.isPersistent = getAttrBool(CDualString("is-persistent"));
    // Persistent wins over storable. Either flag forces isGlobal, whatever the "is-global"
    // attribute says.
    info.isStorable = !info.isPersistent && getAttrBool(CDualString("is-storable"));
    info.isGlobal = info.isPersistent || info.isStorable || getAttrBool(CDualString("is-global"));
    info.isDiscrete = getAttrBool(CDualString("is-discrete"));
    info.isUndoDisabled = getAttrBool(CDualString("is-undo-disabled"));
    info.visualName = getAttrString(CDualString("visual-name"));
    info.defName = fullName;
    info.registryName = getAttrString(CDualString("param-registry"));

    info.converterNames.clear();
    // The first converter's attribute is plain "converter" and the rest are numbered from 2. With
    // esize 3 the attributes read are converter, converter2 and converter3, giving one name per
    // component.
    info.converterNames.addCopy(getAttrString(CDualString("converter")));
    for (int k = 2; k <= info.esize; ++k) {
        CDualString name("converter");
        name.append(CDualString::fromInt(k, 0, 10));
        info.converterNames.addCopy(getAttrString(name));
    }
    // Converters must be resolved before the range and default texts, because both are parsed
    // through them.
    CErrorList* errors = info.parseConverterNames();
    if (errors == nullptr)
        errors = info.convertMinMaxValues(getAttrString(CDualString("min-values")), getAttrString(CDualString("max-values")));
    if (errors == nullptr)
        errors = info.parseDefValues(getAttrString(CDualString("def-values")));
    if (errors != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    // A definition must yield at least one default group.
    if (info.defaultGroups.isEmpty())
        return addError(nullptr, DRL_HERE, fullName, "@drlstr_CAudioParamDef_init_NoDefValues No default values specified.");
    return nullptr;
}

} // namespace drl
