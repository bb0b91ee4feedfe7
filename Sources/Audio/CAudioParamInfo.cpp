/*
 * Builds, copies and serializes a parameter description. A definition fills it by parsing texts:
 * converter names are resolved on the shared root, then ranges, then defaults, each converted by
 * the component's converter. save writes the data set laid out in the header. load reads it back
 * through loadHeader and then loadGroups, and sets isDefined only when both succeed. For string
 * and raw parameters the values are keys into data. Saving re-keys the referenced items into a
 * fresh pool, and loading copies them back into data under keys of its own.
 */
#include "Audio/CAudioParamInfo.h"

#include <atomic>

#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/ParamStreams.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CObject.h"
#include "Core/StreamErrors.h"
#include "Core/Streams.h"

namespace drl {

namespace {

constexpr std::int32_t dataSetVersion = 1;

// Atomic so that setSaveHook may run on one thread while saves on others read the hook; the
// release store pairs with the acquire load in save.
std::atomic<CAudioParamInfo::CSaveHook> paramInfoSaveHook{nullptr};

bool isDefSeparator(unsigned unit, bool blankSeparates)
{
    // A blank separates components only when an element has more than one; with esize 1 a blank
    // stays inside the token.
    return unit == ';' || unit == ',' || (blankSeparates && unit == ' ');
}

// The values of a group in the data set: n, then n doubles or n keys.
CErrorList* writeGroupValues(COutputStream& out, const CInlineArray<double, 16>& values)
{
    CErrorList* errors = writeInt(out, values.count());
    for (int i = 0; errors == nullptr && i < values.count(); ++i)
        errors = writeDouble(out, values[i]);
    return errors;
}

} // namespace

CErrorList* CAudioParamInfo::parseConverterNames()
{
    converters.clear();
    for (const CDualString* name : converterNames) {
        // An empty name or a missing shared root counts as not found and fails the same way as an
        // unknown name.
        CObject* found = name->isEmpty() || sharedRootObject == nullptr ? nullptr : sharedRootObject->findObject(*name);
        auto* converter = dynamic_cast<CAudioParamConverter*>(found);
        if (converter == nullptr)
            return addError(nullptr, DRL_HERE, defName,
                            "@drlstr_CAudioParamInfo_parseConverterNames_ConverterNotFound Audio parameter converter '%1' not found.",
                            *name);
        converters.append(converter);
    }
    // Fewer resolved names than esize also fails, for example two converter names for an element
    // size of 3.
    if (converters.count() < esize)
        return addError(nullptr, DRL_HERE, defName,
                        "@drlstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough converters defined %1 (should be %2).",
                        decimalText(converters.count()), decimalText(esize));
    return nullptr;
}

CErrorList* CAudioParamInfo::convertMinMaxValues(const CDualString& minText, const CDualString& maxText)
{
    minValues.clear();
    maxValues.clear();
    // Item-typed components carry keys, so their range is fixed at 0 to itemKeyMax instead of
    // being parsed.
    if (dtype != typeNumeric) {
        for (int i = 0; i < esize; ++i) {
            minValues.append(0.0);
            maxValues.append(itemKeyMax);
        }
        return nullptr;
    }
    // Minimums are converted first because the maximum pass compares each new maximum with the
    // minimum at the same index.
    if (CErrorList* errors = convertValues(minValues, minText, false))
        return errors;
    return convertValues(maxValues, maxText, true);
}

CErrorList* CAudioParamInfo::convertValues(CInlineArray<double, 4>& out, const CDualString& text, bool isMax)
{
    CDualStringList parts;
    text.split(parts, ' ', true);
    if (parts.count() < esize)
        return addError(nullptr, DRL_HERE, defName,
                        isMax ? "@drlstr_CAudioParamInfo_convertMinMaxValues_NotEnoughMax Not enough maximum values defined %1 (should be %2)."
                              : "@drlstr_CAudioParamInfo_convertMinMaxValues_NotEnoughMin Not enough minimum values defined %1 (should be %2).",
                        decimalText(parts.count()), decimalText(esize));
    for (int i = 0; i < esize; ++i) {
        // Only the first esize tokens are used; any further tokens are ignored.
        out.append(i < converters.count() ? converters[i]->parseText(*this, i, *parts[i], nullptr) : 0.0);
        // A zero span such as minimum 5 and maximum 5 is refused for the component it appears in.
        if (isMax && maxValues[i] == minValues[i])
            return addError(nullptr, DRL_HERE, defName,
                            "@drlstr_CAudioParamInfo_convertMinMaxValues_Zero Zero default min-max values difference detected in element %1.",
                            decimalText(i));
    }
    return nullptr;
}

CErrorList* CAudioParamInfo::parseDefValue(const CDualString& token, int component, double& value)
{
    if (dtype == typeNumeric) {
        bool ok = false;
        // ok stays false when the component has no converter, so that case fails like an
        // unreadable token.
        if (component < converters.count())
            value = converters[component]->parseText(*this, component, token, &ok);
        if (!ok)
            return addError(nullptr, DRL_HERE, defName, "@drlstr_CAudioParamInfo_parseDefValues_Error Default values parsing error.");
        return nullptr;
    }
    // Item types store a key into data instead of a number: a string item made from the token, or
    // a new raw item.
    value = dtype == typeString ? data.makeStringItem(token) : data.makeRawItem();
    return nullptr;
}

CErrorList* CAudioParamInfo::parseDefValues(const CDualString& text)
{
    const bool blankSeparates = esize > 1;
    const int length = text.length();
    int group = 0;
    int element = 0;
    int component = 0;
    // With esize 2 the text "1 2,3 4;5 6" gives group 0 = {1,2,3,4} (two elements) and group 1 =
    // {5,6}. A blank moves to the next component, a comma to the next element, and a semicolon to
    // the next group.
    for (int pos = 0;;) {
        int end = pos;
        while (end < length && !isDefSeparator(text.unitAt(end), blankSeparates))
            ++end;
        // An empty token fails here, as do a component past the last one. Examples are ",,", a
        // trailing separator such as "1;", or a fourth blank-separated part when esize is 3.
        if (end == pos || component >= esize)
            return addError(nullptr, DRL_HERE, defName, "@drlstr_CAudioParamInfo_parseDefValues_Error Default values parsing error.");
        double value = 0.0;
        if (CErrorList* errors = parseDefValue(text.mid(pos, end - pos), component, value))
            return errors;
        // A group, and then an element's slots, are appended the first time one of their values
        // arrives, so nothing is counted in advance.
        if (defaultGroups.count() == group)
            defaultGroups.push();
        CInlineArray<double, 16>& values = defaultGroups[group]->values;
        if (values.count() == element * esize)
            values.resize((element + 1) * esize);
        values[element * esize + component] = value;

        // The end of the text acts like a group end, so the last element must also be complete.
        const unsigned separator = end < length ? text.unitAt(end) : ';';
        // A comma, semicolon or text end before the last component means an element with too few
        // parts; for example "1,2" with esize 2 fails on the comma.
        if (separator != ' ' && component != esize - 1)
            return addError(nullptr, DRL_HERE, defName,
                            "@drlstr_CAudioParamInfo_parseDefValues_NoElements Not enough default elements at pos %1.",
                            decimalText(end));
        if (end == length)
            return nullptr;
        if (separator == ' ') {
            ++component;
        } else if (separator == ',') {
            ++element;
            component = 0;
        } else {
            ++group;
            element = 0;
            component = 0;
        }
        pos = end + 1;
    }
}

void CAudioParamInfo::setSaveHook(CSaveHook hook)
{
    paramInfoSaveHook.store(hook, std::memory_order_release);
}

CErrorList* CAudioParamInfo::save(COutputStream& out) const
{
    // The hook runs before anything is written, even for an undefined description.
    if (CSaveHook hook = paramInfoSaveHook.load(std::memory_order_acquire))
        hook(*this);
    // An undefined description writes only version 0 and nothing after it.
    CErrorList* errors = writeInt(out, isDefined ? dataSetVersion : 0);
    if (!isDefined)
        return errors != nullptr ? addError(errors, DRL_HERE, defName, emptyString) : nullptr;
    const bool flags[] = {isGlobal, isStorable, isPersistent, isDiscrete, isUndoDisabled};
    for (bool flag : flags)
        if (errors == nullptr)
            errors = writeFlag(out, flag);
    const CDualString* texts[] = {&visualName, &defName, &registryName};
    for (const CDualString* text : texts)
        if (errors == nullptr)
            errors = out.writeString(*text);
    if (errors == nullptr)
        errors = writeInt(out, esize);
    if (errors == nullptr)
        errors = writeInt(out, dtype);
    if (errors == nullptr)
        errors = writeFlag(out, isSingleGroup != 0);
    if (errors == nullptr)
        errors = writeFlag(out, isSingleElement != 0);
    if (errors == nullptr)
        errors = writeInt(out, revision);
    // A missing converter name or range is written as an empty name or 0.0, so exactly esize
    // records follow.
    for (int i = 0; errors == nullptr && i < esize; ++i) {
        errors = out.writeString(i < converterNames.count() ? *converterNames[i] : emptyString);
        if (errors == nullptr)
            errors = writeDouble(out, i < minValues.count() ? minValues[i] : 0.0);
        if (errors == nullptr)
            errors = writeDouble(out, i < maxValues.count() ? maxValues[i] : 0.0);
    }
    if (errors == nullptr)
        errors = writeInt(out, defaultGroups.count());
    if (errors == nullptr)
        errors = saveGroups(out);
    return errors != nullptr ? addError(errors, DRL_HERE, defName, emptyString) : nullptr;
}

CErrorList* CAudioParamInfo::saveGroups(COutputStream& out) const
{
    CErrorList* errors = nullptr;
    if (dtype == typeNumeric) {
        for (const CAudioParamDefaultGroup* group : defaultGroups)
            if (errors == nullptr)
                errors = writeGroupValues(out, group->values);
        return errors;
    }
    // The referenced items go into a pool of their own under keys 1, 2, ...
    // in value order; the pool is written before the groups that use them.
    CAudioParamData items;
    CMemoryWriteBuffer groups(2048);
    // Each value is rounded to its key in data, and the stream gets the key that copyItem returns
    // for the copy in the new pool.
    for (const CAudioParamDefaultGroup* group : defaultGroups) {
        errors = writeInt(groups, group->values.count());
        for (int i = 0; errors == nullptr && i < group->values.count(); ++i)
            errors = writeInt(groups, items.copyItem(data, roundToInt32(group->values[i])));
        if (errors != nullptr)
            return errors;
    }
    // The groups were written to a memory buffer first, because the pool they refer to must come
    // before them in the stream and is complete only after every group has been walked.
    errors = items.save(out);
    return errors != nullptr ? errors : groups.writeTo(out);
}

CErrorList* CAudioParamInfo::load(CInputStream& in)
{
    // Cleared first, so every early return leaves the description undefined; version 0 is a valid
    // data set for an undefined description.
    isDefined = false;
    std::int32_t version = 0;
    if (CErrorList* errors = readInt(in, version))
        return addError(errors, DRL_HERE, defName, emptyString);
    if (version == 0)
        return nullptr;
    if (version != dataSetVersion)
        return addError(nullptr, DRL_HERE, defName, "@drlstr_CAudioParamInfo_load_VersionError Unsupported data set version %1.",
                        decimalText(version));
    CErrorList* errors = loadHeader(in);
    if (errors == nullptr)
        errors = loadGroups(in);
    if (errors != nullptr)
        return addError(errors, DRL_HERE, defName, emptyString);
    isDefined = true;
    return nullptr;
}

CErrorList* CAudioParamInfo::loadHeader(CInputStream& in)
{
    bool* flags[] = {&isGlobal, &isStorable, &isPersistent, &isDiscrete, &isUndoDisabled};
    CErrorList* errors = nullptr;
    for (bool* flag : flags)
        if (errors == nullptr)
            errors = readFlag(in, *flag);
    CDualString* texts[] = {&visualName, &defName, &registryName};
    for (CDualString* text : texts)
        if (errors == nullptr)
            errors = in.readString(*text);
    bool single[2] = {false, false};
    if (errors == nullptr)
        errors = readCount(in, esize);
    if (errors == nullptr)
        errors = readInt(in, dtype);
    if (errors == nullptr)
        errors = readFlag(in, single[0]);
    if (errors == nullptr)
        errors = readFlag(in, single[1]);
    if (errors == nullptr)
        errors = readInt(in, revision);
    if (errors != nullptr)
        return errors;
    // esize is checked before the per-component loop, so a damaged count cannot add more records
    // than maxElementSize.
    if (esize > maxElementSize)
        return addError(nullptr, DRL_HERE, defName,
                        "@drlstr_CAudioParamInfo_load_ElementSizeError Invalid element size %1 (at most %2).",
                        decimalText(esize), decimalText(maxElementSize));
    isSingleGroup = single[0] ? 1 : 0;
    isSingleElement = single[1] ? 1 : 0;
    converterNames.clear();
    minValues.clear();
    maxValues.clear();
    for (int i = 0; errors == nullptr && i < esize; ++i) {
        errors = in.readString(*converterNames.addEmpty());
        if (errors == nullptr)
            errors = readDouble(in, *minValues.push());
        if (errors == nullptr)
            errors = readDouble(in, *maxValues.push());
    }
    // Converters are resolved from the loaded names, so a load needs the same converter objects
    // under the shared root as the definition did.
    return errors != nullptr ? errors : parseConverterNames();
}

CErrorList* CAudioParamInfo::loadGroups(CInputStream& in)
{
    defaultGroups.clear();
    data.clear();
    std::int32_t groupCount = 0;
    if (CErrorList* errors = readCount(in, groupCount))
        return errors;
    CAudioParamData items;
    if (dtype != typeNumeric)
        if (CErrorList* errors = items.load(in))
            return errors;
    // Groups and values are added as they are read, so a damaged count
    // fails at the end of the stream instead of reserving memory.
    for (std::int32_t g = 0; g < groupCount; ++g) {
        CInlineArray<double, 16>& values = defaultGroups.push()->values;
        std::int32_t n = 0;
        if (CErrorList* errors = readCount(in, n))
            return errors;
        for (std::int32_t i = 0; i < n; ++i) {
            double value = 0.0;
            if (dtype == typeNumeric) {
                if (CErrorList* errors = readDouble(in, value))
                    return errors;
            } else {
                std::int32_t key = 0;
                if (CErrorList* errors = readInt(in, key))
                    return errors;
                // Keys in the stream refer to the local pool; copyItem adds that item to data and
                // returns its key there, and the code treats 0.0 as a key missing from the pool.
                value = data.copyItem(items, key);
                if (value == 0.0)
                    return addError(nullptr, DRL_HERE, defName,
                                    "@drlstr_CAudioParamInfo_load_KeyError Default value refers to missing item %1.",
                                    decimalText(key));
            }
            values.append(value);
        }
    }
    return nullptr;
}

void CAudioParamInfo::assign(const CAudioParamInfo& other)
{
    if (&other == this)
        return;
    isDefined = other.isDefined;
    esize = other.esize;
    dtype = other.dtype;
    isSingleGroup = other.isSingleGroup;
    isSingleElement = other.isSingleElement;
    revision = other.revision;
    isGlobal = other.isGlobal;
    isStorable = other.isStorable;
    isPersistent = other.isPersistent;
    isDiscrete = other.isDiscrete;
    isUndoDisabled = other.isUndoDisabled;
    visualName = other.visualName;
    defName = other.defName;
    registryName = other.registryName;
    converterNames.assign(other.converterNames);
    // converters holds pointers, so both descriptions refer to the same converter objects.
    converters = other.converters;
    maxValues = other.maxValues;
    minValues = other.minValues;
    // Default groups are rebuilt one by one because the array owns its group objects.
    defaultGroups.clear();
    for (const CAudioParamDefaultGroup* group : other.defaultGroups)
        defaultGroups.push()->values = group->values;
    data.assign(other.data);
}

} // namespace drl
