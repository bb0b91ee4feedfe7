/*
 * Implements the value handling of one audio parameter. Every write ends in setValues, which uses
 * the caller's lock scope or takes the lock itself. writeValues checks the block's layout, widens
 * blocks that start past the stored end, records undo, stores the values and then publishes the
 * change. setInfo, the reset, string and preset-name helpers and the preset-item loaders all build
 * blocks with makeBlock and send them through setValues, so they share that path. Listener nodes
 * come from pooled blocks, are linked into the listener list and return to a free list when
 * removed.
 */
#include "Audio/CAudioParam.h"

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamFilter.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoEntry.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/Log.h"
#include "Core/StreamErrors.h"

namespace drl {

// The block holds pointers only, so the values and data passed in must outlive every use of the
// block.
CAudioParamValueBlock makeBlock(int group, int first, int count, bool toEnd, const void* source,
                                const CAudioParamLayout& layout, const double* values, const CAudioParamData* data)
{
    CAudioParamValueBlock block;
    block.group = group;
    block.firstElement = first;
    block.count = count;
    block.toEnd = toEnd ? 1 : 0;
    block.source = source;
    block.layout = layout;
    block.values = values;
    block.data = data;
    return block;
}

bool CAudioParamListenerNode::accepts(const CAudioParamValueBlock& block) const
{
    // An all-groups block reaches every listener, whatever group or element it watches.
    if (block.group == CAudioParamValueBlock::allGroups)
        return true;
    // A group of -1 or an element of -1 on the listener matches anything. Example: a listener on
    // element 3 and a block starting at 2 with count 1 fails (3 is not below 3), but the same
    // block with toEnd set matches.
    const bool groupMatches = block.group == group || group == -1 || (block.layout.singleGroup != 0 && block.group == 0);
    const bool elementMatches =
        element == -1 || (block.layout.singleElement != 0 && block.firstElement == 0) ||
        (element >= block.firstElement && (block.toEnd != 0 || element < block.firstElement + block.count));
    return groupMatches && elementMatches;
}

CAudioParam::~CAudioParam()
{
    // Pending changes are cleared before the node blocks are freed, newest block first.
    changes.clear();
    for (int i = listenerBlockCount - 1; i >= 0; --i)
        freeBlock(listenerBlocks[i]);
}

CAudioParamListenerNode* CAudioParam::takeListenerNode()
{
    // The pool grows one block of listenerBlockSize nodes at a time, up to maxListenerBlocks
    // blocks; after that the call returns null.
    if (freeListeners == nullptr) {
        if (listenerBlockCount == maxListenerBlocks)
            return nullptr;
        auto* block = static_cast<CAudioParamListenerNode*>(allocBlock(sizeof(CAudioParamListenerNode) * listenerBlockSize));
        listenerBlocks[listenerBlockCount++] = block;
        listenerCapacity += listenerBlockSize;
        // The nodes are pushed in reverse, so block[0] ends up at the head of the free list.
        for (int i = listenerBlockSize - 1; i >= 0; --i) {
            block[i].next = freeListeners;
            freeListeners = &block[i];
        }
    }
    CAudioParamListenerNode* node = freeListeners;
    freeListeners = node->next;
    *node = {this, nullptr, nullptr, nullptr, -1, -1, listeners, nullptr};
    listeners = node;
    return node;
}

void CAudioParam::removeListener(CAudioParamListenerNode* node)
{
    // Walking the links by address unlinks the head and inner nodes the same way. A node that is
    // not in the list is left untouched.
    for (CAudioParamListenerNode** link = &listeners; *link != nullptr; link = &(*link)->next)
        if (*link == node) {
            *link = node->next;
            node->next = freeListeners;
            freeListeners = node;
            return;
        }
}

void CAudioParam::setValues(const CAudioParamValueBlock& block, CAudioParamLockScope* scope,
                            const CAudioParamSetContext& context)
{
    // A caller that holds the lock passes its scope on (a nested scope would only forward to it).
    if (scope != nullptr) {
        writeValues(block, scope, context);
        return;
    }
    // Nobody holds the lock yet, so a new scope without a parent takes it for this write.
    CAudioParamLockScope held(lock, nullptr);
    writeValues(block, &held, context);
}

void CAudioParam::writeValues(const CAudioParamValueBlock& block, CAudioParamLockScope* held,
                              const CAudioParamSetContext& context)
{
    // A block of another shape would be dropped by the storage: it is an
    // error, and nothing is recorded, queued or announced for it.
    if (block.group != CAudioParamValueBlock::allGroups &&
        (values.hasLayout == 0 || !(block.layout == values.layout) || block.group < 0 || block.firstElement < 0)) {
        logAndDeleteErrors(addError(nullptr, DRL_HERE, *name,
                                    "@drlstr_CAudioParam_setValues_LayoutError Values of another layout cannot be written (group %1).",
                                    decimalText(block.group)));
        return;
    }
    // length is the number of elements stored in the block's group.
    const std::int32_t length = values.elementCount(block.group);
    // Example: with 2 elements stored, a block at element 5 leaves a gap of 3, which fillGap fills
    // with defaults first.
    if (block.group != CAudioParamValueBlock::allGroups && block.firstElement > length) {
        fillGap(block, length, held, context);
        return;
    }
    // Undo snapshots are taken only when an entry is given and the parameter allows undo; they
    // wrap the store so they capture the state before and after it.
    if (context.undoEntry != nullptr && !info.isUndoDisabled) {
        context.undoEntry->recordBefore(*name, block.group, values, false);
        values.assign(block);
        context.undoEntry->recordAfter(*name, block.group, values, false);
    } else {
        values.assign(block);
    }
    // Publishing follows the store, so every receiver reads the new values.
    publish(block, held, context);
}

void CAudioParam::fillGap(const CAudioParamValueBlock& block, std::int32_t length, CAudioParamLockScope* scope,
                          const CAudioParamSetContext& context)
{
    // Example: stride 2, length 2, a block at element 5 with count 1 gives gap 3 and 8 doubles.
    // Elements 2 to 4 come from the defaults and element 5 from the block, sent as first 2, count
    // 4.
    const int stride = block.layout.stride();
    const int gap = block.firstElement - length;
    const int count = block.count > 0 ? block.count : 0;
    CInlineArray<double, 16> wide;
    wide.resize((gap + count) * stride);
    CAudioParamData items;
    // For data-typed layouts the values are keys into data items. The block's items are copied,
    // and each default's item is added to the same set, so all the keys refer to one set.
    if (block.layout.isDataTyped() && block.data != nullptr)
        items.assign(*block.data);
    for (int e = 0; e < gap; ++e) {
        const double* value = values.defaultElement(length + e);
        // An element without a default is skipped and leaves its doubles as resize left them.
        for (int j = 0; value != nullptr && j < stride; ++j)
            wide[e * stride + j] = block.layout.isDataTyped() ? items.copyItem(values.data, roundToInt32(value[j])) : value[j];
    }
    for (int i = 0; block.values != nullptr && i < count * stride; ++i)
        wide[gap * stride + i] = block.values[i];
    CAudioParamValueBlock widened = block;
    widened.firstElement = length;
    widened.count = gap + count;
    widened.values = wide.data();
    if (block.layout.isDataTyped())
        widened.data = &items;
    // The widened block now starts at the stored end, so the recursive write takes the normal path
    // with the same scope.
    setValues(widened, scope, context);
}

void CAudioParam::publish(const CAudioParamValueBlock& block, CAudioParamLockScope* scope,
                          const CAudioParamSetContext& context)
{
    // A change list takes the change in place of the collector queue; at most one of the two
    // receives it.
    if (context.changeList != nullptr)
        context.changeList->add(this, block, context.time);
    else if (collector != nullptr)
        collector->queueChange(this, block, context.immediate != 0, context.time);
    if (selectorRegistry != nullptr)
        selectorRegistry->onSelectorChanged(block, context);
    if (collector != nullptr) {
        CAudioParamChangeMessage message;
        message.sender = block.source;
        // The parameter's address serves as the message key, which identifies the parameter to the
        // collector's listeners.
        message.key = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(this));
        message.block = &block;
        message.scope = scope;
        collector->notify(&message);
    }
    // Filters are told last, after the queue, the registry and the collector's listeners.
    for (CAudioParamFilter* filter : filters)
        filter->onParamChanged(this, block, context);
}

void CAudioParam::setInfo(const CAudioParamInfo& newInfo, CAudioParamLockScope* scope,
                          const CAudioParamSetContext& context)
{
    // The scope nests in the caller's, if one is given, so an outer lock is not taken twice.
    CAudioParamLockScope held(lock, scope);
    // The same definition name, element size and data type count as unchanged: nothing is
    // rewritten and the revision stays.
    if (info.isDefined && CDualString::compare(info.defName, newInfo.defName) == 0 && info.esize == newInfo.esize &&
        info.dtype == newInfo.dtype)
        return;
    // The revision is read before assign and set after it, so it grows by one for each description
    // that is accepted.
    const std::int32_t revision = info.revision + 1;
    info.assign(newInfo);
    info.revision = revision;
    info.isDefined = true;
    selectorRegistry = nullptr;
    // A selector registry is looked up only for single-element parameters of data type 0 that name
    // one. dynamic_cast gives null when the named object is not a registry.
    if (!info.registryName.isEmpty() && info.esize == 1 && info.dtype == 0 && collector != nullptr)
        selectorRegistry = dynamic_cast<CAudioParamRegistry*>(collector->findObject(info.registryName));
    // The inner context copies the change list, immediacy and time but has no undo entry, so
    // writing new defaults is never recorded for undo.
    CAudioParamSetContext inner;
    inner.changeList = context.changeList;
    inner.immediate = context.immediate;
    inner.time = context.time;
    for (int g = 0; g < info.defaultGroups.count(); ++g) {
        const CInlineArray<double, 16>& row = info.defaultGroups[g]->values;
        // Default group 0 is written to all groups and each later one to its own index; the count
        // is the row length divided by the stride.
        const CAudioParamValueBlock block =
            makeBlock(g == 0 ? CAudioParamValueBlock::allGroups : g, 0, row.count() / info.layout().stride(), true, this,
                      info.layout(), row.data(), &info.data);
        setValues(block, &held, inner);
        // Each default block is also kept in defaults, which the resets and loads read later.
        defaults.assign(block);
    }
}

void CAudioParam::resetToDefault(int group, int element, CAudioParamLockScope* scope,
                                 const CAudioParamSetContext& context, bool fromFirstDefault)
{
    CAudioParamLockScope held(lock, scope);
    // Groups past the stored count are not reset.
    if (!info.isDefined || group >= values.groupCount())
        return;
    // A group's row of the defaults, or an empty group (it then reads as the default values).
    auto defaultGroup = [&](int g) {
        // A group without stored defaults becomes an empty block that runs to the end.
        const bool has = defaults.hasLayout != 0 && defaults.elementCount(g) > 0;
        return makeBlock(g, 0, has ? defaults.elementCount(g) : 0, true, this, defaults.layout,
                         has ? defaults.rowValues(g) : nullptr, &defaults.data);
    };
    if (group < 0) {
        // Resetting everything covers the larger of the stored and default group counts, so stored
        // groups with no defaults receive empty blocks.
        const int groups = values.groupCount() > defaults.groupCount() ? values.groupCount() : defaults.groupCount();
        for (int g = 0; g < groups; ++g)
            setValues(defaultGroup(g), &held, context);
        return;
    }
    if (element == -1) {
        setValues(defaultGroup(group), &held, context);
        return;
    }
    // Example: 2 elements stored and element 4 requested: elements 2 and 3 are written with their
    // defaults first, so the write of element 4 needs no gap fill.
    for (int e = values.elementCount(group); e < element; ++e)
        writeElement(group, e, values.defaultElement(e), values, &held, context);
    // With fromFirstDefault the value comes from element 0 of default group 0, whatever group and
    // element are being reset.
    const int g = fromFirstDefault ? 0 : group;
    const int e = fromFirstDefault ? 0 : element;
    if (defaults.hasLayout != 0 && defaults.elementCount(g) > e)
        writeElement(group, element, defaults.rowValues(g) + e * defaults.layout.stride(), defaults, &held, context);
    else
        writeElement(group, element, values.defaultElement(element), values, &held, context);
}

void CAudioParam::writeElement(int group, int element, const double* value, const CAudioParamStorage& from,
                               CAudioParamLockScope* scope, const CAudioParamSetContext& context)
{
    // An element that has no default value is left as it is.
    if (value == nullptr)
        return;
    setValues(makeBlock(group, element, 1, false, this, from.layout, value, &from.data), scope, context);
}

void CAudioParam::setString(int group, int element, const CDualString& text, const void* source,
                            CAudioParamUndoEntry* undoEntry, CAudioParamChangeList* changeList)
{
    // The string becomes an item in a local set, and the block carries its key.
    CAudioParamData items;
    const double key = items.makeStringItem(text);
    CAudioParamLockScope held(lock, nullptr);
    // Only defined string parameters accept text; any other call returns without writing.
    if (!info.isDefined || info.dtype != CAudioParamInfo::typeString)
        return;
    CAudioParamSetContext context;
    context.undoEntry = undoEntry;
    context.changeList = changeList;
    setValues(makeBlock(group, element, 1, false, source, info.layout(), &key, &items), &held, context);
}

const CDualString& CAudioParam::readString(int group, int element) const
{
    if (!info.isDefined || info.dtype != CAudioParamInfo::typeString)
        return emptyString;
    double key = 0.0;
    // The key is the stored element if present, otherwise the layout's default for that element,
    // otherwise 0.
    if (element >= 0 && element < values.elementCount(group))
        key = values.rowValues(group)[element];
    else if (values.hasLayout != 0 && values.defaultElement(element) != nullptr)
        key = *values.defaultElement(element);
    return values.data.getString(roundToInt32(key));
}

CDualString CAudioParam::getString(int group, int element)
{
    // The text is copied out while the lock is held.
    CCriticalSectionLock held(lock);
    return readString(group, element);
}

void CAudioParam::markPresetNamesUser(int group, CAudioParamUndoEntry* undoEntry)
{
    // The dependents lock is held for the whole loop, and each dependent's own lock is taken one
    // at a time inside it.
    CCriticalSectionLock held(dependentsLock);
    const CDualString user("User");
    for (CAudioParam* dependent : dependents) {
        CAudioParamLockScope scope(dependent->lock, nullptr);
        // Dependents that are not defined string parameters, or already read "User", are skipped,
        // so no write or undo record is made for them.
        if (!dependent->info.isDefined || dependent->info.dtype != CAudioParamInfo::typeString ||
            dependent->readString(group, 0).equals("User"))
            continue;
        CAudioParamData items;
        const double key = items.makeStringItem(user);
        CAudioParamSetContext context;
        context.undoEntry = undoEntry;
        // The block names this parameter as its source, not the dependent.
        dependent->setValues(makeBlock(group, 0, 1, false, this, dependent->info.layout(), &key, &items), &scope, context);
    }
}

void CAudioParam::addFilter(CAudioParamFilter* filter, double time)
{
    // A new filter is brought up to date at once: first with the default row as an all-groups
    // block, then with each stored group.
    filters.append(filter);
    CAudioParamSetContext context;
    context.immediate = 1;
    context.time = time;
    filter->onParamChanged(this,
                           makeBlock(CAudioParamValueBlock::allGroups, 0, values.defaultElementCount(), true, this,
                                     values.layout, values.defaultValues.data(), &info.data),
                           context);
    for (int g = 0; g < values.groupCount(); ++g)
        filter->onParamChanged(this, values.groupBlock(g, this), context);
}


// --- Preset item blobs ----------------------------------------------------------

namespace {

// The line written when an element load does not continue the default row.
void logUnexpected(const char* format, int element, int expected, const CDualString& name)
{
    // A narrowed copy supplies the text for the %s of the log format.
    CDualString narrow(name);
    narrow.narrow();
    logMessage(emptyString, format, element, expected, narrow.narrowData());
}

} // namespace

void CAudioParam::saveItem(CByteBlock& out, CAudioParamLockScope* scope, int group, int prefixLength)
{
    CAudioParamLockScope held(lock, scope);
    CMemoryWriteBuffer buffer(2048);
    // The first prefixLength characters of the definition name are dropped; a negative length
    // drops nothing.
    CErrorList* errors = buffer.writeString(info.defName.mid(prefixLength > 0 ? prefixLength : 0, -1));
    if (errors == nullptr)
        errors = values.save(buffer, group);
    if (errors == nullptr)
        errors = buffer.takeData(out, true);
    // On failure the errors are logged and deleted, not returned.
    if (errors != nullptr)
        logAndDeleteErrors(addError(errors, DRL_HERE, *name, emptyString));
}

CErrorList* CAudioParam::loadItem(const CByteBlock& blob, CAudioParamLockScope* scope, bool asDefaults,
                                  const CAudioParamSetContext& context, int group, int element, bool toEnd)
{
    CAudioParamLockScope held(lock, scope);
    CMemoryReader reader(blob.data(), static_cast<std::uint64_t>(blob.size()));
    CDualString itemName;
    CErrorList* errors = reader.readString(itemName);
    // Loading as defaults changes only defaults, after clamping to the info's range. The values
    // stay the same and nothing is published.
    if (errors == nullptr && asDefaults) {
        errors = defaults.load(reader);
        if (errors == nullptr)
            defaults.clampToRange(info);
    } else if (errors == nullptr && group == -1) {
        loadWholeParam(reader, &held, context, errors);
    } else if (errors == nullptr) {
        CAudioParamStorage loaded;
        // The blob is read with the current layout, and its values are clamped before any of them
        // are used.
        loaded.setLayout(info.layout());
        errors = loaded.load(reader);
        if (errors == nullptr) {
            loaded.clampToRange(info);
            // A blob with an empty row resets the target from the defaults.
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
    CAudioParamUndoEntry* undo = context.undoEntry;
    // Each existing group gets a before snapshot, because values.load below replaces the storage
    // directly, without setValues.
    const int before = values.groupCount();
    for (int g = 0; undo != nullptr && g < before; ++g)
        undo->recordBefore(*name, g, values, false);
    errors = values.load(in);
    if (errors != nullptr)
        return;
    values.clampToRange(info);
    const int now = values.groupCount();
    // Groups that exist on only one side of the load get the snapshot for the missing side with
    // true.
    if (undo != nullptr) {
        for (int g = before; g < now; ++g)
            undo->recordBefore(*name, g, values, true);
        for (int g = 0; g < now; ++g)
            undo->recordAfter(*name, g, values, false);
        for (int g = now; g < before; ++g)
            undo->recordAfter(*name, g, values, true);
    }
    for (int g = 0; g < now; ++g)
        publish(values.groupBlock(g, this), scope, context);
    // Groups that the load removed are published as empty blocks, so receivers also see them
    // cleared.
    for (int g = now; g < before; ++g)
        publish(makeBlock(g, 0, 0, true, this, values.layout, nullptr, &values.data), scope, context);
}

void CAudioParam::applyLoadedRow(CAudioParamStorage& loaded, CAudioParamLockScope* scope,
                                 const CAudioParamSetContext& context, int group, int element, bool toEnd)
{
    const double* row = loaded.rowValues(0);
    const int stride = loaded.layout.stride();
    CInlineArray<double, 16> extended;
    CAudioParamValueBlock block = makeBlock(group, 0, 1, true, this, loaded.layout, row, &loaded.data);
    // With element -1 the loaded row replaces the group from element 0.
    if (element == -1) {
        block.count = loaded.elementCount(0);
    } else if (group != CAudioParamValueBlock::allGroups) {
        block.firstElement = element;
        block.toEnd = toEnd ? 1 : 0;
    } else if (element >= 1) {
        // For all groups only the element just past the default row is accepted. Example: 3
        // defaults and element 3 give the 3 defaults followed by the loaded one, count 4.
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
        // Group 0 takes the default row, and groups 1 and up are emptied.
        const int groups = values.groupCount() > 1 ? values.groupCount() : 1;
        setValues(defaultRow, &held, context);
        for (int g = 1; g < groups; ++g)
            setValues(makeBlock(g, 0, 0, true, this, layout, nullptr, &values.data), &held, context);
    } else if (element == -1) {
        // Reloading all groups uses the first default group of the info; a concrete group other
        // than 0 is emptied.
        if (group == CAudioParamValueBlock::allGroups && first != nullptr)
            setValues(makeBlock(group, 0, first->count() / stride, true, this, layout, first->data(), &info.data), &held,
                      context);
        else if (group == 0)
            setValues(defaultRow, &held, context);
        else if (group != CAudioParamValueBlock::allGroups)
            setValues(makeBlock(group, 0, 0, true, this, layout, nullptr, &values.data), &held, context);
    } else if (group == CAudioParamValueBlock::allGroups && element >= 1) {
        if (element != values.defaultElementCount() || first == nullptr || first->count() < stride) {
            logUnexpected("Unexpected Element %i (expected %i), param '%s'.", element, values.defaultElementCount(), *name);
            return;
        }
        CAudioParamData items;
        CInlineArray<double, 16> row;
        // e is the element's own index in the first default group when that group has one, and 0
        // when it does not.
        const int e = element < first->count() / stride ? element : 0;
        for (int i = 0; i < element * stride; ++i)
            row.append(layout.isDataTyped() ? items.copyItem(values.data, roundToInt32(values.defaultValues[i]))
                                            : values.defaultValues[i]);
        for (int j = 0; j < stride; ++j)
            row.append(layout.isDataTyped() ? items.copyItem(info.data, roundToInt32((*first)[e * stride + j]))
                                            : (*first)[e * stride + j]);
        setValues(makeBlock(group, 0, element + 1, true, this, layout, row.data(), &items), &held, context);
    } else if (group == CAudioParamValueBlock::allGroups) {
        // For all groups with element 0 the first element of the first default group is written.
        if (first != nullptr && first->count() >= stride)
            setValues(makeBlock(group, 0, 1, true, this, layout, first->data(), &info.data), &held, context);
    } else if (values.defaultElement(0) != nullptr) {
        // A concrete element is set from default element 0, whatever its index.
        setValues(makeBlock(group, element, 1, toEnd, this, layout, values.defaultElement(0), &values.data), &held,
                  context);
    }
}

} // namespace drl
