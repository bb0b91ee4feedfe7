// Moving values between the bound parameters and presets: applying and
// capturing presets and banks, the program operations on streams, the
// factory presets, the default preset and the master reset.
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/StreamErrors.h"

namespace drl {

namespace {

// Whether an item blob reads into a parameter of this layout.
CErrorList* checkBlob(const CByteBlock& blob, const CAudioParamLayout& layout)
{
    // A blob holds the item name followed by the stored values; the values load into throwaway
    // storage, so checking changes no parameter.
    CMemoryReader reader(blob.data(), static_cast<std::uint64_t>(blob.size()));
    CDualString itemName;
    CErrorList* errors = reader.readString(itemName);
    if (errors != nullptr)
        return errors;
    CAudioParamStorage storage;
    storage.setLayout(layout);
    return storage.load(reader);
}

// Storable values are always written; persistent ones only when the caller asks for them.
bool isWritten(const CAudioParamInfo& info, bool withPersistent)
{
    return info.isStorable || (withPersistent && info.isPersistent);
}

} // namespace

bool CAudioParamRegistry::takesItem(CAudioParam* param, CAudioParamLockScope& scope, bool withPersistent,
                                    const CAudioParamSetContext& context)
{
    // The info is read only after ensureInfo has succeeded, so an item whose info cannot be set up
    // is never taken.
    return param->ensureInfo(defNameRemaps, &scope, context) && isWritten(param->info, withPersistent);
}

// Items are keyed by name without the registry prefix, while the collector and the definitions use
// the full name. Acquiring the parameter and merging brings it into boundParams, and the second
// lookup can still find nothing and return null.
CAudioParam* CAudioParamRegistry::findItemParam(const CDualString& itemName)
{
    if (CAudioParam* const* bound = boundParams.findValue(itemName))
        return *bound;
    // Only a name with a definition makes a parameter: a damaged or foreign
    // preset must not fill the collector with parameters that never go away.
    CDualString full(prefix);
    full.append(itemName);
    const CAudioParamInfo* definition = nullptr;
    if (!findParamDefinition(defNameRemaps, full, &definition))
        return nullptr;
    collector->acquireParam(full);
    mergeBoundParams();
    CAudioParam* const* bound = boundParams.findValue(itemName);
    return bound != nullptr ? *bound : nullptr;
}

// Runs the same test as findItemParam but never creates a parameter.
bool CAudioParamRegistry::isKnownItem(const CDualString& itemName)
{
    if (boundParams.contains(itemName))
        return true;
    CDualString full(prefix);
    full.append(itemName);
    const CAudioParamInfo* definition = nullptr;
    return findParamDefinition(defNameRemaps, full, &definition);
}

void CAudioParamRegistry::dropUnknownItems(CAudioPreset& preset)
{
    CCriticalSectionLock held(boundLock);
    mergeBoundParams();
    // The iterator moves on before the erase, so erasing the current entry does not break the
    // loop.
    for (auto it = preset.items.begin(); !it.isEnd();) {
        auto at = it;
        ++it;
        if (!isKnownItem(at.key()))
            preset.items.erase(at);
    }
}

CErrorList* CAudioParamRegistry::checkPreset(const CAudioPreset& preset, bool withPersistent)
{
    // Checks against the bound parameter or, for an item whose parameter does
    // not exist yet, against its definition: a refused preset must not leave
    // new parameters in the collector.
    CErrorList* notes = nullptr;
    for (auto it = preset.items.begin(); !it.isEnd(); ++it) {
        CAudioParamLayout layout;
        if (CAudioParam* const* bound = boundParams.findValue(it.key())) {
            CAudioParam* param = *bound;
            CAudioParamLockScope scope(param->lock, nullptr);
            if (!takesItem(param, scope, withPersistent, CAudioParamSetContext()))
                continue;
            layout = param->values.layout;
        } else {
            CDualString full(prefix);
            full.append(it.key());
            const CAudioParamInfo* definition = nullptr;
            if (!findParamDefinition(defNameRemaps, full, &definition)) {
                // An unknown item is only noted and skipped; the notes are logged when the whole
                // preset passes.
                notes = addError(notes, DRL_HERE, fullName,
                                 "@drlstr_CAudioParamRegistry_applyPreset_UnknownItem Preset item '%1' names no parameter; ignored.",
                                 it.key());
                continue;
            }
            if (!isWritten(*definition, withPersistent))
                continue;
            layout = definition->layout();
        }
        if (CErrorList* errors = checkBlob(it.value(), layout)) {
            // The item error replaces the collected notes, so they are dropped instead of logged.
            delete notes;
            return addError(errors, DRL_HERE, fullName,
                            "@drlstr_CAudioParamRegistry_applyPreset_ItemError Preset item '%1' cannot be read.", it.key());
        }
    }
    logAndDeleteErrors(notes);
    return nullptr;
}

// Items are loaded first, and then every bound parameter that no item named gets its defaults,
// unless the preset is loaded as defaults. The own change list, if any, is queued only when every
// item loads.
CErrorList* CAudioParamRegistry::applyPreset(const CAudioPreset& preset, bool asDefaults, bool withPersistent,
                                             const CAudioParamSetContext& context, int group, int element, bool toEnd)
{
    CCriticalSectionLock held(boundLock);
    mergeBoundParams();
    // Every item is read and checked first: a damaged item fails the whole
    // preset and nothing is applied.
    if (CErrorList* errors = checkPreset(preset, withPersistent))
        return here(errors, __LINE__);
    CAudioParamSetContext copy = context;
    CAudioParamChangeList* own = ownChangeList(copy);
    // Records each parameter that an item reached, so the defaults pass skips it.
    CTreeMap<CAudioParam*, std::uint8_t> visited;
    CErrorList* errors = nullptr;
    for (auto it = preset.items.begin(); errors == nullptr && !it.isEnd(); ++it) {
        CAudioParam* param = findItemParam(it.key());
        if (param == nullptr)
            continue;
        visited[param] = 1;
        CAudioParamLockScope scope(param->lock, nullptr);
        if (takesItem(param, scope, withPersistent, copy))
            errors = param->loadItem(it.value(), &scope, asDefaults, copy, group, element, toEnd);
    }
    if (errors != nullptr) {
        // On an item error the own change list is deleted without being queued.
        delete own;
        return here(errors, __LINE__);
    }
    // Loading as defaults leaves parameters that are absent from the preset as they are.
    for (auto at = boundParams.begin(); !asDefaults && !at.isEnd(); ++at) {
        CAudioParam* param = at.value();
        if (visited.contains(param))
            continue;
        CAudioParamLockScope scope(param->lock, nullptr);
        if (takesItem(param, scope, withPersistent, copy))
            param->loadDefaults(group, element, toEnd, &scope, copy);
    }
    finishChanges(own);
    return nullptr;
}

// Writes one item per defined, storable or persistent parameter. With a group other than -1, a
// parameter lacking a layout, that group, or any element in it is skipped; for example, group 2 of
// a parameter with 2 groups is skipped.
void CAudioParamRegistry::captureInto(CAudioPreset& preset, int group, bool persistentToAllPrograms)
{
    CCriticalSectionLock held(boundLock);
    mergeBoundParams();
    for (auto at = boundParams.begin(); !at.isEnd(); ++at) {
        CAudioParam* param = at.value();
        CAudioParamLockScope scope(param->lock, nullptr);
        const CAudioParamInfo& info = param->info;
        if (!info.isDefined || !(info.isStorable || info.isPersistent))
            continue;
        const CAudioParamStorage& values = param->values;
        if (group != -1 && (values.hasLayout == 0 || values.groupCount() <= group || values.elementCount(group) < 1))
            continue;
        CByteBlock& blob = preset.insertItem(at.key());
        param->saveItem(blob, &scope, group, defNamePrefix.length());
        // Spreading a persistent value into every other program keeps it the same whatever program
        // is active.
        if (!persistentToAllPrograms || !info.isPersistent)
            continue;
        for (int i = 0; i < sessionBank->presets.count(); ++i)
            if (i != currentProgram)
                sessionBank->presets[i]->insertItem(at.key()) = blob;
    }
}

void CAudioParamRegistry::capturePreset(CAudioPreset& preset, bool withProgramName, int group)
{
    preset.clear();
    // Only a master registry has a session bank to take the program name from.
    if (withProgramName && isMaster)
        preset.name = sessionBank->presets[currentProgram]->name;
    captureInto(preset, group, false);
}

void CAudioParamRegistry::captureBank(CAudioPreset& currentPreset, bool withProgramName)
{
    currentPreset.clear();
    if (withProgramName && isMaster)
        currentPreset.name = sessionBank->presets[currentProgram]->name;
    // A master registry also copies persistent items into the other programs, so a saved bank
    // carries them everywhere.
    captureInto(currentPreset, -1, isMaster);
}

void CAudioParamRegistry::activateRomPreset(int index)
{
    // An index outside the factory presets, or a non-master registry, is ignored without error.
    if (!isMaster || index < 0 || index >= factoryRom->presets.count())
        return;
    programLock.enter();
    // A single undo entry records both the values and the program name, so undoing an activation
    // restores both.
    CAudioParamUndoEntry* entry = newEntry(CDualString("ROM preset activate"));
    CAudioParamSetContext context;
    context.undoEntry = entry;
    const CAudioPreset& preset = *factoryRom->presets[index];
    // Apply errors are logged, not returned, and the program name is set even so.
    logApply(applyPreset(preset, false, false, context, -1, -1, false));
    setProgramName(preset.name, false, true, true, this, entry, 0);
    addEntry(entry);
    leaveProgramLock();
}

CErrorList* CAudioParamRegistry::activatePreset(CInputStream& in, bool withPersistent, int group)
{
    CAudioPreset preset;
    if (CErrorList* errors = preset.load(in))
        return here(errors, __LINE__);
    CDualString presetId, presetName;
    // The stored name carries an id that must equal this registry's id, so a preset made for
    // another registry is refused before anything is read into parameters.
    splitPresetName(preset.name, presetId, presetName);
    if (CDualString::compare(presetId, id) != 0)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CAudioParamRegistry_activatePreset_IncompatiblePreset Incompatible preset.");
    CDualString text(presetNaming);
    text.append(" activate");
    // For a group the undo text gains its name or its number counted from 1; for example, an
    // unnamed group 0 gives " (1)".
    if (group != -1) {
        // A group without a name (or without the names parameter) shows its number.
        const CDualString groupName(groupNamesParam != nullptr ? groupNamesParam->getString(0, group) : CDualString());
        text.append(" (");
        text.append(groupName.isEmpty() ? decimalText(group + 1) : groupName);
        text.append(")");
    }
    // The entry is made before the lock is taken and is deleted if the apply fails; it is added
    // only after the lock is released.
    CAudioParamUndoEntry* entry = newEntry(text);
    CAudioParamSetContext context;
    context.undoEntry = entry;
    programLock.enter();
    // A preset that cannot be applied whole is refused with its error and
    // nothing changes, the program name included.
    if (CErrorList* errors = applyPreset(preset, false, withPersistent, context, group, -1, false)) {
        leaveProgramLock();
        delete entry;
        return here(errors, __LINE__);
    }
    setProgramName(preset.name, false, true, true, this, entry, group == -1 ? 0 : group);
    leaveProgramLock();
    addEntry(entry);
    return nullptr;
}

CErrorList* CAudioParamRegistry::checkBank(const CAudioPresetBank& bank, int count)
{
    // The ids of all presets are compared before boundLock is taken. The items are then checked
    // with persistent values included, so any bad preset refuses the whole bank.
    for (int i = 0; i < count; ++i) {
        CDualString presetId, presetName;
        splitPresetName(bank.presets[i]->name, presetId, presetName);
        if (CDualString::compare(presetId, id) != 0)
            return addError(nullptr, DRL_HERE, fullName,
                            "@drlstr_CAudioParamRegistry_activateBank_IncompatibleBank Incompatible bank.");
    }
    CCriticalSectionLock held(boundLock);
    mergeBoundParams();
    for (int i = 0; i < count; ++i)
        if (CErrorList* errors = checkPreset(*bank.presets[i], true))
            return here(errors, __LINE__);
    return nullptr;
}

CErrorList* CAudioParamRegistry::activateBank(CInputStream& in, bool withPersistent)
{
    // Only a master registry has programs to load a bank into.
    if (!isMaster)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CAudioParamRegistry_activateBank_NonMasterRegistry Activating a bank in a non-master registry is an error.");
    // The session bank keeps its length, so the presets past it are only read.
    CAudioPresetBank bank;
    const int programs = sessionBank->presets.count();
    // The load is given the program count. storedCount is how many presets the file holds and
    // count is how many were kept; for example, 130 stored into 128 programs logs a note and fills
    // 128.
    if (CErrorList* errors = bank.load(in, programs))
        return here(errors, __LINE__);
    programLock.enter();
    const int count = bank.presets.count();
    if (CErrorList* errors = checkBank(bank, count)) {
        leaveProgramLock();
        return errors;
    }
    // The session bank keeps its length: surplus presets are dropped, and the log says so.
    if (bank.storedCount > programs)
        logAndDeleteErrors(addError(nullptr, DRL_HERE, fullName,
                                    "@drlstr_CAudioParamRegistry_activateBank_TooManyPresets The bank holds %1 presets; only the first %2 were loaded.",
                                    decimalText(bank.storedCount), decimalText(programs)));
    // Items that name no parameter (a damaged file, or one that an earlier
    // version stored with them) are ignored, so they stay out of the programs.
    for (int i = 0; i < count; ++i) {
        // Each program's undo history is cleared with its values, since the old steps no longer
        // fit them.
        sessionBank->presets[i]->assign(*bank.presets[i]);
        dropUnknownItems(*sessionBank->presets[i]);
        delete *programUndoHistories.at(i);
        *programUndoHistories.at(i) = nullptr;
    }
    // A bank shorter than the current program number leaves the live values alone and only reports
    // a program change.
    if (currentProgram < count) {
        if (paramUndo != nullptr)
            paramUndo->clearHistory();
        const CAudioPreset& program = *sessionBank->presets[currentProgram];
        logApply(applyPreset(program, false, withPersistent, CAudioParamSetContext(), -1, -1, false));
        setProgramName(program.name, false, true, true, this, nullptr, 0);
    } else {
        notifyProgramChange(this);
    }
    leaveProgramLock();
    return nullptr;
}

CErrorList* CAudioParamRegistry::acquirePreset(bool fromFactoryRom, int index, int group, COutputStream& out)
{
    if (isMaster && fromFactoryRom) {
        if (index < 0 || index >= factoryRom->presets.count())
            return addError(nullptr, DRL_HERE, fullName,
                            "@drlstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index %1 specified.",
                            decimalText(index));
        CErrorList* errors = factoryRom->presets[index]->save(out);
        return errors != nullptr ? here(errors, __LINE__) : nullptr;
    }
    programLock.enter();
    CErrorList* errors = nullptr;
    if (isMaster) {
        // An index of -1 means the current program, which is captured first so that the saved
        // preset holds the live values.
        const int at = index == -1 ? currentProgram : index;
        if (at < 0 || at >= sessionBank->presets.count()) {
            errors = addError(nullptr, DRL_HERE, fullName,
                              "@drlstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index %1 specified.",
                              decimalText(index));
        } else {
            if (at == currentProgram)
                capturePreset(*sessionBank->presets[at], true, -1);
            errors = sessionBank->presets[at]->save(out);
        }
    } else {
        // A non-master registry has no programs, so its live values, limited to the given group,
        // are saved.
        CAudioPreset captured;
        capturePreset(captured, true, group);
        errors = captured.save(out);
    }
    leaveProgramLock();
    return errors != nullptr ? here(errors, __LINE__) : nullptr;
}

CErrorList* CAudioParamRegistry::acquireBank(bool fromFactoryRom, COutputStream& out)
{
    if (!isMaster)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CAudioParamRegistry_acquirePreset_NonMasterRegistry Acquiring bank in a non-master registry is an error.");
    if (fromFactoryRom) {
        CErrorList* errors = factoryRom->save(out);
        return errors != nullptr ? here(errors, __LINE__) : nullptr;
    }
    programLock.enter();
    // The current program is refreshed with captureBank, which also spreads the persistent values
    // into the other programs before the whole bank is saved.
    captureBank(*sessionBank->presets[currentProgram], true);
    CErrorList* errors = sessionBank->save(out);
    leaveProgramLock();
    return errors != nullptr ? here(errors, __LINE__) : nullptr;
}

void CAudioParamRegistry::applyPresetStream(CInputStream& in)
{
    if (!isMaster)
        return;
    CAudioPreset preset;
    // A stream that cannot be loaded is ignored silently.
    if (CErrorList* errors = preset.load(in)) {
        delete errors;
        return;
    }
    programLock.enter();
    // The preset is loaded as defaults, with no undo, so parameters not named in it keep their
    // values.
    logApply(applyPreset(preset, true, false, CAudioParamSetContext(), -1, -1, false));
    leaveProgramLock();
}

void CAudioParamRegistry::masterReset()
{
    if (!isMaster)
        return;
    CAudioParamUndoEntry* entry = newEntry(CDualString("Master reset"));
    // All resets write into this one list, which is queued once at the end; since the context
    // carries the list, no parameter queues its own change.
    auto* list = new CAudioParamChangeList();
    CAudioParamSetContext context;
    context.undoEntry = entry;
    context.changeList = list;
    {
        CCriticalSectionLock held(boundLock);
        for (auto at = boundParams.begin(); !at.isEnd(); ++at) {
            CAudioParam* param = at.value();
            CAudioParamLockScope scope(param->lock, nullptr);
            // Only defined, storable parameters are reset; persistent-only ones keep their values.
            if (param->info.isDefined && param->info.isStorable)
                param->resetToDefault(-1, -1, &scope, context, false);
        }
    }
    // After boundLock: the name bridge may rename the program, which takes
    // programLock, the outer lock.
    if (presetNameParam != nullptr)
        presetNameParam->resetToDefault(-1, -1, nullptr, context, false);
    collector->queueChanges(list);
    delete list;
    addEntry(entry);
}

} // namespace drl
