#pragma once
// The description of one parameter: components per element, data type
// (numbers or keyed string or raw items), one converter per component with
// its range, the default values of each group, and the flags that decide how
// the parameter takes part in presets and undo. Built by a parameter
// definition from its attributes, held by every runtime parameter and sent to
// the editor as the parameter info data set (save/load).
//
// Data set (integers i32 little-endian, strings as a byte count and UTF-8,
// doubles 8 bytes): version (0 = undefined, nothing follows; 1), isGlobal,
// isStorable, isPersistent, isDiscrete, isUndoDisabled, visualName, defName,
// registryName, esize, dtype, isSingleGroup, isSingleElement, revision,
// esize times {converter name, minimum, maximum}, group count, then for
// numbers per group {n, n doubles}; for items the item pool of exactly the
// referenced items (keys 1, 2, ... in value order) and per group {n, n keys}.
#include <cstdint>

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamLayout.h"
#include "Core/CDualStringList.h"
#include "Core/CInlineArray.h"

namespace drl {

class CAudioParamConverter;

// Default values of one group: elements times esize values, element-major.
// Numbers in internal units, or item keys for non-numeric parameters.
class CAudioParamDefaultGroup : public CCheckedObject {
public:
    CInlineArray<double, 16> values;
};

class CAudioParamInfo : public CCheckedObject {
public:
    static constexpr std::int32_t typeNumeric = 0;
    static constexpr std::int32_t typeString = 1;
    static constexpr std::int32_t typeRaw = 2;
    // Range of every component of a non-numeric parameter (2 to the 23rd).
    static constexpr double itemKeyMax = 8388608.0;
    // Components per element: the editor's value records hold four.
    static constexpr std::int32_t maxElementSize = 4;

    CAudioParamInfo() = default;
    CAudioParamInfo(const CAudioParamInfo&) = delete;
    CAudioParamInfo& operator=(const CAudioParamInfo&) = delete;

    // converters from converterNames, each looked up on the shared root.
    CErrorList* parseConverterNames();
    // minValues and maxValues from blank-separated texts in display units.
    CErrorList* convertMinMaxValues(const CDualString& minText, const CDualString& maxText);
    // defaultGroups (and data) from the text: groups by ";", elements by
    // ",", components by a blank when esize is above 1.
    CErrorList* parseDefValues(const CDualString& text);

    CErrorList* save(COutputStream& out) const;
    // Test tooling: a function that every save calls first while it is set
    // (null: none), e.g. to check which locks the saving thread holds.
    using CSaveHook = void (*)(const CAudioParamInfo& info);
    static void setSaveHook(CSaveHook hook);
    // Replaces the description with a data set; a failure leaves it undefined.
    CErrorList* load(CInputStream& in);
    // Copies every member; the converters are shared, everything else copied.
    void assign(const CAudioParamInfo& other);
    // The five layout fields, from esize to revision.
    CAudioParamLayout layout() const { return {esize, dtype, isSingleGroup, isSingleElement, revision}; }

    bool isDefined = false;
    std::int32_t esize = 0;
    std::int32_t dtype = typeNumeric;
    std::uint8_t isSingleGroup = 0;
    std::uint8_t isSingleElement = 0;
    std::int32_t revision = 0;
    bool isGlobal = false;
    bool isStorable = false;
    bool isPersistent = false;
    bool isDiscrete = false;
    bool isUndoDisabled = false;
    CDualString visualName;
    CDualString defName;
    CDualString registryName;
    CDualStringList converterNames;
    CInlineArray<CAudioParamConverter*, 4> converters;
    CInlineArray<double, 4> maxValues;
    CInlineArray<double, 4> minValues;
    COwningArray<CAudioParamDefaultGroup, 4> defaultGroups;
    CAudioParamData data;

private:
    CErrorList* convertValues(CInlineArray<double, 4>& out, const CDualString& text, bool isMax);
    CErrorList* parseDefValue(const CDualString& token, int component, double& value);
    CErrorList* saveGroups(COutputStream& out) const;
    CErrorList* loadHeader(CInputStream& in);
    CErrorList* loadGroups(CInputStream& in);
};

} // namespace drl
