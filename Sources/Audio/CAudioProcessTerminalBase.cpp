/*
 * Binds one parameter allocation to this process under the name "<process name>.<param name>". If
 * the collector remaps that name or its definition is global, the shared collector parameter gets
 * a record and a listener; otherwise a local slot gets a record with storage set up from the
 * definition. Each non-null change mask is kept in changedMasks.
 */
#include "Audio/CAudioProcessTerminalBase.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioProcessDefBase.h"

namespace drl {

CErrorList* CAudioProcessTerminalBase::bindParam(const CAudioParamAllocDef* alloc, CAudioProcessParam** slot,
                                                 std::uint32_t* changed)
{
    const std::uint8_t group0 = def->isGroup0;
    const std::uint8_t element0 = def->isElement0;
    CDualString full(*name);
    full.append(".");
    full.append(*alloc->paramName);
    CAudioParamCollector* collector = context->collector;
    const bool shared =
        collector->isRemapped(full) || (alloc->paramDef != nullptr && alloc->paramDef->info.isGlobal);
    if (shared) {
        CAudioParam* param = collector->acquireRemappedParam(full);
        // A repeat binding of the same shared parameter returns no error and leaves *slot
        // unchanged.
        if (params.contains(param))
            return nullptr;
        CAudioProcessParam& entry = params[param];
        entry.param = param;
        entry.isGroup0 = group0;
        entry.isElement0 = element0;
        entry.changed = changed;
        if (changed != nullptr)
            changedMasks.append(changed);
        *slot = &entry;
        // -1 means no single group. With bindGroup 0, useAllParamGroups set or isGroup0 set, the
        // result is -1; otherwise it is this process's index.
        const int group = bindGroup == 0 || useAllParamGroups != 0 || group0 != 0 ? -1 : index;
        const int element = useAllParamElements != 0 || element0 != 0 ? -1 : elementShift;
        return attachListener(param, entry, group, element, full);
    }
    std::int32_t* local = takeLocalSlot();
    // takeLocalSlot returns null once local slots run out.
    if (local == nullptr)
        return addError(nullptr, DRL_HERE, *name,
                        "@drlstr_CAudioProcessTerminalBase_bindParam_TooManyLocals More than 256 local parameters in one "
                        "process.");
    CAudioProcessParam& entry = params[local];
    entry.param = local;
    entry.isGroup0 = group0;
    entry.isElement0 = element0;
    entry.changed = changed;
    if (changed != nullptr)
        changedMasks.append(changed);
    *slot = &entry;
    // Without a definition, the local storage is left without setup.
    if (alloc->paramDef != nullptr)
        entry.storage.setup(alloc->paramDef->info, index, elementShift);
    return nullptr;
}

} // namespace drl
