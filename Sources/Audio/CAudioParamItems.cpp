// The preset item blob of a runtime parameter: saving, loading and the
// definition defaults in the shape of a load.
#include "Audio/CAudioParam.h"

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamUndoEntry.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/Log.h"

namespace drl {

namespace {

// The line written when an element load does not continue the default row.
void logUnexpected(const char* format, int element, int expected, const CDualString& name)
{
    CDualString narrow(name);
    narrow.narrow();
    // The name is narrowed in a copy so that the log's %s gets byte text without changing the
    // caller's string.
    logMessage(emptyString, format, element, expected, narrow.narrowData());
}

} // namespace

void CAudioParam::saveItem(CByteBlock& out, CAudioParamLockScope* scope, int group, int prefixLength)
{
    CAudioParamLockScope held(lock, scope);
    CMemoryWriteBuffer buffer(2048);
    // The blob starts with the definition name minus its first prefixLength units; a zero or
    // negative prefixLength keeps the whole name.
    CErrorList* errors = buffer.writeString(info.defName.mid(prefixLength > 0 ? prefixLength : 0, -1));
    if (errors == nullptr)
        errors = values.save(buffer, group);
    if (errors == nullptr)
        errors = buffer.takeData(out, true);
    // Errors are logged and deleted here rather than returned, so a failed save reports nothing to
    // the caller.
    if (errors != nullptr)
        logAndDeleteErrors(addError(errors, DRL_HERE, *name, emptyString));
}

CErrorList* CAudioParam::loadItem(const CByteBlock& blob, CAudioParamLockScope* scope, bool asDefaults,
                                  const CAudioParamSetContext& context, int group, int element, bool toEnd)
{
    CAudioParamLockScope held(lock, scope);
    CMemoryReader reader(blob.data(), static_cast<std::uint64_t>(blob.size()));
    CDualString itemName;
    // The stored name is read only to move past it; it is not compared with this parameter's name.
    CErrorList* errors = reader.readString(itemName);
    // There are three paths. As defaults, the blob replaces defaults. With group -1, it replaces
    // every group. For any other group it is loaded into temporary storage, and its first row is
    // applied.
    if (errors == nullptr && asDefaults) {
        errors = defaults.load(reader);
        if (errors == nullptr)
            defaults.clampToRange(info);
    } else if (errors == nullptr && group == -1) {
        loadWholeParam(reader, &held, context, errors);
    } else if (errors == nullptr) {
        CAudioParamStorage loaded;
        loaded.setLayout(info.layout());
        errors = loaded.load(reader);
        if (errors == nullptr) {
            loaded.clampToRange(info);
            // A loaded blob with no elements in group 0 falls back to the definition defaults for
            // the same group and element.
            if (loaded.elementCount(0) > 0)
                applyLoadedRow(loaded, &held, context, group, element, toEnd);
            else
                loadDefaults(group, element, toEnd, &held, context);
        }
    }
    return errors != nullptr ? addError(errors, DRL_HERE, *name, emptyString) : nullptr;
}

void CAudioParam::loadWholeParam(CInputStream& in, CAudioParamLockScope* scope, const CAudioParamSetContext& context,
                                 CErrorList*& errors)
{
    // With 3 groups before and 1 after, undo records groups 0 to 2 as present before. Afterwards
    // it records group 0 with its new values and groups 1 and 2 as absent. Groups added by the
    // load are recorded as absent before.
    CAudioParamUndoEntry* undo = context.undoEntry;
    const int before = values.groupCount();
    for (int g = 0; undo != nullptr && g < before; ++g)
        undo->recordBefore(*name, g, values, false);
    errors = values.load(in);
    if (errors != nullptr)
        return;
    values.clampToRange(info);
    const int now = values.groupCount();
    if (undo != nullptr) {
        for (int g = before; g < now; ++g)
            undo->recordBefore(*name, g, values, true);
        for (int g = 0; g < now; ++g)
            undo->recordAfter(*name, g, values, false);
        for (int g = now; g < before; ++g)
            undo->recordAfter(*name, g, values, true);
    }
    // Each loaded group is published. Every group the load removed gets an empty block that runs
    // to the end.
    for (int g = 0; g < now; ++g)
        publish(values.groupBlock(g, this), scope, context);
    for (int g = now; g < before; ++g)
        publish(makeBlock(g, 0, 0, true, this, values.layout, nullptr, &values.data), scope, context);
}

void CAudioParam::applyLoadedRow(CAudioParamStorage& loaded, CAudioParamLockScope* scope,
                                 const CAudioParamSetContext& context, int group, int element, bool toEnd)
{
    // Only row 0 of the loaded storage is applied.
    const double* row = loaded.rowValues(0);
    const int stride = loaded.layout.stride();
    CInlineArray<double, 16> extended;
    CAudioParamValueBlock block = makeBlock(group, 0, 1, true, this, loaded.layout, row, &loaded.data);
    // element -1 applies the whole loaded row from element 0. A single group places the one
    // element at the given index and passes toEnd on.
    if (element == -1) {
        block.count = loaded.elementCount(0);
    } else if (group != CAudioParamValueBlock::allGroups) {
        block.firstElement = element;
        block.toEnd = toEnd ? 1 : 0;
    } else if (element >= 1) {
        // For all groups, an element must continue right after the default row. With 2 default
        // elements only element 2 is accepted, and the block then has 3 elements: the two defaults
        // and the loaded one.
        if (element != values.defaultElementCount()) {
            logUnexpected("Unexpected LoadElement %i (expected %i), param '%s'.", element, values.defaultElementCount(), *name);
            return;
        }
        // The default row followed by the loaded element.
        for (int i = 0; i < element * stride; ++i)
            extended.append(loaded.layout.isDataTyped()
                                ? loaded.data.copyItem(values.data, roundToInt32(values.defaultValues[i]))
                                : values.defaultValues[i]);
        for (int j = 0; j < stride; ++j)
            extended.append(row[j]);
        block.count = element + 1;
        block.values = extended.data();
    }
    setValues(block, scope, context);
}

void CAudioParam::loadDefaults(int group, int element, bool toEnd, CAudioParamLockScope* scope,
                               const CAudioParamSetContext& context)
{
    CAudioParamLockScope held(lock, scope);
    const CAudioParamLayout& layout = values.layout;
    const int stride = layout.stride();
    const CAudioParamValueBlock defaultRow =
        makeBlock(0, 0, values.defaultElementCount(), true, this, layout, values.defaultValues.data(), &values.data);
    const CInlineArray<double, 16>* first = info.defaultGroups.isEmpty() ? nullptr : &info.defaultGroups[0]->values;
    if (group < 0) {
        // At least one group is set: group 0 gets the default row, and every further existing
        // group gets an empty block.
        const int groups = values.groupCount() > 1 ? values.groupCount() : 1;
        setValues(defaultRow, &held, context);
        for (int g = 1; g < groups; ++g)
            setValues(makeBlock(g, 0, 0, true, this, layout, nullptr, &values.data), &held, context);
    } else if (element == -1) {
        // For all groups the definition's first group is used whole, with its keys in info.data.
        // Group 0 gets the default row, and any other single group is emptied.
        if (group == CAudioParamValueBlock::allGroups && first != nullptr)
            setValues(makeBlock(group, 0, first->count() / stride, true, this, layout, first->data(), &info.data), &held,
                      context);
        else if (group == 0)
            setValues(defaultRow, &held, context);
        else if (group != CAudioParamValueBlock::allGroups)
            setValues(makeBlock(group, 0, 0, true, this, layout, nullptr, &values.data), &held, context);
    } else if (group == CAudioParamValueBlock::allGroups && element >= 1) {
        // This is the same continuation rule as for a loaded element, and the definition must also
        // have at least one full element.
        if (element != values.defaultElementCount() || first == nullptr || first->count() < stride) {
            logUnexpected("Unexpected Element %i (expected %i), param '%s'.", element, values.defaultElementCount(), *name);
            return;
        }
        // A fresh pool holds the keys copied from both values.data and info.data, so the whole
        // block resolves in one place.
        CAudioParamData items;
        CInlineArray<double, 16> row;
        // If the definition's first group has no element at this index, its element 0 is used
        // instead; with 2 defined elements, element 2 takes element 0's values.
        const int e = element < first->count() / stride ? element : 0;
        for (int i = 0; i < element * stride; ++i)
            row.append(layout.isDataTyped() ? items.copyItem(values.data, roundToInt32(values.defaultValues[i]))
                                            : values.defaultValues[i]);
        for (int j = 0; j < stride; ++j)
            row.append(layout.isDataTyped() ? items.copyItem(info.data, roundToInt32((*first)[e * stride + j]))
                                            : (*first)[e * stride + j]);
        setValues(makeBlock(group, 0, element + 1, true, this, layout, row.data(), &items), &held, context);
    } else if (group == CAudioParamValueBlock::allGroups) {
        // Only the first element of the definition's first group is set, and only when that group
        // holds a full element.
        if (first != nullptr && first->count() >= stride)
            setValues(makeBlock(group, 0, 1, true, this, layout, first->data(), &info.data), &held, context);
    } else if (values.defaultElement(0) != nullptr) {
        // A single group receives the default row's first element at the given index.
        setValues(makeBlock(group, element, 1, toEnd, this, layout, values.defaultElement(0), &values.data), &held,
                  context);
    }
}

} // namespace drl
