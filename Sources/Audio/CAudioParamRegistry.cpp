/*
 * Sets a registry up from its attributes, binds runtime parameters by name prefix, switches and
 * renames the host's programs, and follows the preset-name parameter. init reads the attributes
 * and loads either the banks (master) or the stored preset list (enumerated), and initChilds then
 * connects the name bridge and registers with the collector. bindParam queues a parameter under
 * pendingLock, and mergeBoundParams later moves it into boundParams. Program calls run under
 * programLock and leave it through leaveProgramLock, which first applies any rename the name
 * bridge parked meanwhile.
 */
#include "Audio/CAudioParamRegistry.h"

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamUndo.h"
#include "Core/CApplicationData.h"
#include "Core/CDualStringList.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"

namespace drl {

namespace {

// Whether a full name ends with the text.
bool endsWithText(const CDualString& name, const CDualString& tail)
{
    // A tail longer than the name gives a negative start and returns false without calling mid. An
    // empty tail gives start equal to the length and matches.
    const int start = name.length() - tail.length();
    return start >= 0 && CDualString::compare(name.mid(start, -1), tail) == 0;
}

} // namespace

// The name must spell the definition's own path: an object path that only
// leads to it ("delay1#ain", "a..b", "b.^b") names no parameter, or a damaged
// preset item would make a second parameter of one definition.
bool findParamDefinition(const COwningArray<CDualStringPair, 4>& remaps, const CDualString& fullName,
                         const CAudioParamInfo** out)
{
    // Any remap whose left side begins the name is tried in order; an empty left side matches
    // every name. For a remap "a." = "b." and the name "a.x", rest is "x" and the lookup path is
    // "b.x".
    for (const CDualStringPair* remap : remaps) {
        const int n = remap->first.length();
        if (n > fullName.length() || CDualString::compare(fullName.mid(0, n), remap->first) != 0)
            continue;
        const CDualString rest(fullName.mid(n, -1));
        CDualString path(remap->second);
        path.append(rest);
        auto* def = sharedRootObject != nullptr ? dynamic_cast<CAudioParamDef*>(sharedRootObject->findObject(path))
                                                : nullptr;
        // The found definition must itself end with the remainder, so a path that only resolves
        // through other objects is refused; the first accepted remap wins.
        if (def != nullptr && endsWithText(def->fullName, rest)) {
            *out = &def->info;
            return true;
        }
    }
    return false;
}

bool CAudioParam::ensureInfo(const COwningArray<CDualStringPair, 4>& remaps, CAudioParamLockScope* scope,
                             const CAudioParamSetContext& context)
{
    // Enters lock only when no outer scope is given; held is passed on so that setInfo shares the
    // one hold.
    CAudioParamLockScope held(lock, scope);
    if (info.isDefined)
        return true;
    const CAudioParamInfo* found = nullptr;
    if (!findParamDefinition(remaps, *name, &found))
        return false;
    setInfo(*found, &held, context);
    return true;
}

void CAudioParamRegistryNameBridge::onNotify(const CBridgeMessage* message)
{
    const auto* change = static_cast<const CAudioParamChangeMessage*>(message);
    // Ignores changes the registry made itself, changes to groups other than 0, and messages
    // without a block or scope.
    if (owner == nullptr || change == nullptr || change->block == nullptr || change->scope == nullptr ||
        change->block->source == owner || change->block->group != 0 || owner->presetNameParam == nullptr)
        return;
    // The rename is queued in the owning scope and runs from automate after the parameter lock is
    // left; several edits under one hold coalesce into one entry.
    change->scope->defer(this, 0, 0.0);
}

void CAudioParamRegistryNameBridge::automate(int, double)
{
    CAudioParam* param = owner->presetNameParam;
    if (param == nullptr || !param->info.isDefined)
        return;
    // For an id "synth" and a string value "Lead", the full name is "synth:Lead".
    CDualString full(owner->id);
    full.append(":");
    full.append(param->getString(0, 0));
    // tryEnter avoids waiting on programLock. With setParam false, only the program is renamed,
    // and the parameter is not written back.
    if (owner->programLock.tryEnter()) {
        owner->setProgramName(full, false, true, false, owner, nullptr, 0);
        owner->leaveProgramLock();
        return;
    }
    // A later parked name overwrites an earlier one, so only the latest is applied when the holder
    // calls leaveProgramLock.
    CCriticalSectionLock held(owner->renameLock);
    owner->parkedName = full;
    owner->hasParkedName = true;
}

CAudioParamRegistry::~CAudioParamRegistry()
{
    delete enumList;
    delete abUndoHistory;
    delete abPreset;
    delete sessionBank;
    delete factoryRom;
}

CErrorList* CAudioParamRegistry::here(CErrorList* errors, int line) const
{
    // Tags the list with this file, the given line and the registry's full name.
    return addError(errors, "Sources/Audio/CAudioParamRegistry", line, fullName, emptyString);
}

CErrorList* CAudioParamRegistry::init()
{
    if (CErrorList* errors = CObject::init())
        return here(errors, __LINE__);
    // bindParam matches full names against this prefix; for the hierarchy "fx" it is "fx.".
    prefix = getAttrString(CDualString("hierarchy"));
    prefix.append(".");
    // readRemaps already tags its error, so the error is returned as it is.
    if (CErrorList* errors = readRemaps())
        return errors;
    isMaster = getAttrBool(CDualString("is-master"));
    isEnumerated = getAttrBool(CDualString("is-enumerated"));
    isElementEnum = getAttrBool(CDualString("is-element-enum"));
    id = getAttrString(CDualString("id"));
    if (CErrorList* errors = findObjectByAttr(collector, CDualString("param-collector"), true))
        return here(errors, __LINE__);
    presetNaming = getAttrString(CDualString("preset-naming"));
    // programLock is held for the rest of init.
    CCriticalSectionLock held(programLock);
    currentProgram = 0;
    // paramUndo stays null when the attribute names no undo object, and each undo path then checks
    // for null.
    paramUndo = dynamic_cast<CAudioParamUndo*>(findObject(getAttrString(CDualString("param-undo"))));
    const CDualString nameParam(getAttrString(CDualString("preset-name-param")));
    presetNameParam = nameParam.isEmpty() ? nullptr : collector->acquireParam(nameParam);
    const CDualString groupNames(getAttrString(CDualString("group-names-param")));
    groupNamesParam = groupNames.isEmpty() ? nullptr : collector->acquireParam(groupNames);
    // A master registry loads only banks; only a non-master enumerated registry with a store name
    // loads a stored list.
    if (isMaster) {
        loadBanks();
        return nullptr;
    }
    const CDualString storeName(getAttrString(CDualString("store-name")));
    if (isEnumerated && !storeName.isEmpty())
        return loadEnumList(storeName);
    return nullptr;
}

CErrorList* CAudioParamRegistry::readRemaps()
{
    const CDualString namePrefix(getAttrString(CDualString("def-name-prefix")));
    // Pushed first with an empty left side, this entry matches every name and is tried before the
    // listed remaps.
    if (!namePrefix.isEmpty()) {
        CDualStringPair* pair = defNameRemaps.push();
        pair->second = namePrefix;
        defNamePrefix = namePrefix;
        defNamePrefix.append(".");
    }
    const CDualString text(getAttrString(CDualString("def-name-remap")));
    CDualStringList parts;
    text.split(parts, ' ', true);
    for (int i = 0; i < parts.count(); ++i) {
        CDualStringList sides;
        parts[i]->split(sides, '=', true);
        // Each space-separated part must be exactly one left=right pair. "a=b=c" or a lone "a"
        // fails init and reports the whole text, and pairs pushed before it stay.
        if (sides.count() != 2)
            return here(addError(nullptr, DRL_HERE, fullName,
                                 "@drlstr_CAudioParamRegistry_init_InvalidRemap Invalid remapping string '%1' defined.", text),
                        __LINE__);
        CDualStringPair* pair = defNameRemaps.push();
        pair->first = *sides[0];
        pair->second = *sides[1];
    }
    return nullptr;
}

void CAudioParamRegistry::loadBanks()
{
    // If the file fails to load, the factory bank becomes a copy of the empty session bank. If it
    // loads, the session bank becomes a copy of the factory bank. Without a file, both stay empty.
    delete factoryRom;
    delete sessionBank;
    factoryRom = new CAudioPresetBank();
    sessionBank = new CAudioPresetBank();
    const CDualString file(getAttrString(CDualString("file")));
    if (!file.isEmpty()) {
        if (CErrorList* errors = factoryRom->loadResource(file)) {
            // Without its factory bank the plug-in still runs on one empty
            // program; the user learns of it from the log.
            logAndDeleteErrors(here(errors, __LINE__));
            factoryRom->assign(*sessionBank);
        } else {
            sessionBank->assign(*factoryRom);
        }
    }
    factoryRom->name = "Factory ROM";
    sessionBank->name = "Session Bank";
    // Only the session bank gets the default program; an empty factory bank stays empty, and
    // getProgramCount then reports 1.
    if (sessionBank->presets.isEmpty()) {
        CAudioPreset* preset = sessionBank->addPreset();
        preset->name = id;
        preset->name.append(":Default");
    }
    // Slot i holds the parked undo history of program i, so the slot count must equal the session
    // program count.
    programUndoHistories.resize(0);
    for (int i = 0; i < sessionBank->presets.count(); ++i)
        programUndoHistories.append(nullptr);
    const CDualString key("default-preset");
    CByteBlock stored;
    CErrorList* errors = localData.readValue(key, stored, CApplicationData::typePreset, false);
    // A stored default replaces program 0 only when it is read and parsed. A read error or an
    // empty block leaves the bank as it is, and any error list is deleted at the end.
    if (errors == nullptr && stored.size() > 0) {
        CMemoryReader reader(stored.data(), static_cast<std::uint64_t>(stored.size()));
        CAudioPreset preset;
        errors = preset.load(reader);
        if (errors == nullptr) {
            sessionBank->presets[0]->assign(preset);
            dropUnknownItems(*sessionBank->presets[0]);
        } else {
            // The factory default stands in for it; the editor tells the user.
            localData.noteUnread(key);
        }
    }
    delete errors;
}

CErrorList* CAudioParamRegistry::loadEnumList(const CDualString& storeName)
{
    // A leading '/' picks the global store and is stripped: "/lists" reads "lists" from
    // globalData.
    const bool global = storeName.unitAt(0) == '/';
    CApplicationData& store = global ? static_cast<CApplicationData&>(globalData) : localData;
    CByteBlock stored;
    CErrorList* errors = store.readValue(global ? storeName.mid(1, -1) : storeName, stored, CApplicationData::typeList, false);
    // A missing or empty stored value means no list, not an error.
    if (errors != nullptr || stored.size() == 0) {
        delete errors;
        return nullptr;
    }
    CMemoryReader reader(stored.data(), static_cast<std::uint64_t>(stored.size()));
    std::uint32_t count = 0;
    if (CErrorList* failed = reader.readInt32(count))
        return here(failed, __LINE__);
    // A count of zero, or one that is negative as a signed value, leaves enumList null.
    if (static_cast<std::int32_t>(count) <= 0)
        return nullptr;
    enumList = new CAudioPresetBank();
    if (CErrorList* failed = enumList->load(reader))
        return here(failed, __LINE__);
    return nullptr;
}

CErrorList* CAudioParamRegistry::initChilds()
{
    if (CErrorList* errors = CObject::initChilds())
        return here(errors, __LINE__);
    if (presetNameParam != nullptr) {
        nameBridge.owner = this;
        // The bridge is connected with the preset-name parameter's address as its value.
        nameBridge.connect(collector, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(presetNameParam)));
    }
    collector->addRegistry(this);
    return nullptr;
}

void CAudioParamRegistry::release()
{
    if (presetNameParam != nullptr) {
        // Undoes what bindParam added, under the same conditions. Pending parameters are merged
        // first so that they are covered too. boundLock, then pendingLock, then dependentsLock
        // follows the header's lock order.
        if (!isEnumerated && !isMaster) {
            CCriticalSectionLock held(boundLock);
            mergeBoundParams();
            for (auto at = boundParams.begin(); !at.isEnd(); ++at) {
                CAudioParam* param = at.value();
                if (param == presetNameParam)
                    continue;
                CCriticalSectionLock dependents(param->dependentsLock);
                const int index = param->dependents.indexOf(presetNameParam);
                if (index >= 0)
                    param->dependents.removeAt(index);
            }
        }
        nameBridge.connect(nullptr, 0);
    }
    if (collector != nullptr)
        collector->removeRegistry(this);
    CObject::release();
}

bool CAudioParamRegistry::bindParam(const CDualString& fullName, CAudioParam* param)
{
    const int n = prefix.length();
    // The name must be strictly longer than the prefix: with "fx.", "fx.gain" binds but "fx." does
    // not.
    if (fullName.length() <= n || CDualString::compare(fullName.mid(0, n), prefix) != 0)
        return false;
    CCriticalSectionLock held(pendingLock);
    // Only a pointer to the name is kept, so the caller's string must outlive the next
    // mergeBoundParams.
    pendingParams.append({param, &fullName});
    if (!isMaster && !isEnumerated && presetNameParam != nullptr && param != presetNameParam) {
        CCriticalSectionLock dependents(param->dependentsLock);
        // The check keeps the name parameter from being added twice to a parameter's dependents.
        if (param->dependents.indexOf(presetNameParam) < 0)
            param->dependents.append(presetNameParam);
    }
    return true;
}

void CAudioParamRegistry::mergeBoundParams()
{
    CInlineArray<CPendingParam, 3> taken;
    {
        CCriticalSectionLock held(pendingLock);
        // The queue is copied and cleared under pendingLock, and the map is updated after the lock
        // is left.
        taken = pendingParams;
        pendingParams.clear();
    }
    const int n = prefix.length();
    // The loop runs from last to first, so the earliest queued entry for a name is written last
    // and wins. Keys drop the prefix: "fx.gain" becomes "gain".
    for (int i = taken.count() - 1; i >= 0; --i)
        boundParams[taken[i].fullName->mid(n, -1)] = taken[i].param;
}

int CAudioParamRegistry::getProgramCount() const
{
    if (!isMaster || factoryRom == nullptr)
        return 0;
    // An empty factory bank counts as the one default program that loadBanks adds to the session
    // bank.
    return factoryRom->presets.isEmpty() ? 1 : factoryRom->presets.count();
}

int CAudioParamRegistry::getProgram()
{
    CCriticalSectionLock held(programLock);
    return currentProgram;
}

CDualString CAudioParamRegistry::getProgramName()
{
    return getProgramNameIndexed(getProgram());
}

CDualString CAudioParamRegistry::getProgramNameIndexed(int index)
{
    if (!isMaster)
        return CDualString();
    CCriticalSectionLock held(programLock);
    if (index < 0 || index >= sessionBank->presets.count())
        return CDualString();
    return sessionBank->presets[index]->name;
}

void CAudioParamRegistry::getProgramNames(bool fromFactoryRom, CDualStringList& out, int& current)
{
    out.clear();
    current = -1;
    if (!isMaster)
        return;
    // The factory list is read without programLock, and current stays -1.
    if (fromFactoryRom) {
        for (const CAudioPreset* preset : factoryRom->presets)
            out.addCopy(preset->name);
        return;
    }
    CCriticalSectionLock held(programLock);
    for (const CAudioPreset* preset : sessionBank->presets)
        out.addCopy(preset->name);
    current = currentProgram;
}

void CAudioParamRegistry::notifyProgramChange(const void* sender)
{
    CBridgeMessage message{sender, 0};
    notify(&message);
}

void CAudioParamRegistry::storeProgramHistory(int index)
{
    // The active history is stored in the current program's slot, replacing and deleting what was
    // there. The target program's history becomes active and its slot is nulled, so each history
    // has one holder. This must run before currentProgram changes.
    CCriticalSectionLock held(paramUndo->undoLock);
    CAudioParamUndoHistory*& slot = *programUndoHistories.at(currentProgram);
    delete slot;
    slot = paramUndo->history;
    paramUndo->history = *programUndoHistories.at(index);
    *programUndoHistories.at(index) = nullptr;
    paramUndo->sendUndoHistory();
}

void CAudioParamRegistry::setProgram(int index, const void* sender)
{
    if (!isMaster)
        return;
    programLock.enter();
    // A negative, current or out-of-range index changes nothing. Every path leaves through
    // leaveProgramLock.
    if (index < 0 || index == currentProgram || index >= sessionBank->presets.count()) {
        leaveProgramLock();
        return;
    }
    // The current values are saved into the program being left, so its edits survive the switch.
    capturePreset(*sessionBank->presets[currentProgram], false, -1);
    if (paramUndo != nullptr)
        storeProgramHistory(index);
    currentProgram = index;
    CAudioPreset program;
    program.assign(*sessionBank->presets[index]);
    logApply(applyPreset(program, false, false, CAudioParamSetContext(), -1, -1, false));
    if (presetNameParam != nullptr) {
        CDualString programId, presetName;
        splitPresetName(program.name, programId, presetName);
        // Passing this as the source makes the name bridge ignore the change, so a switch renames
        // nothing.
        presetNameParam->setString(0, 0, presetName, this, nullptr, nullptr);
    }
    notifyProgramChange(sender);
    leaveProgramLock();
}

void CAudioParamRegistry::setPresetNameParam(const CDualString& fullProgramName, CAudioParamUndoEntry* entry, int group)
{
    CDualString programId, presetName;
    splitPresetName(fullProgramName, programId, presetName);
    presetNameParam->setString(group, 0, presetName, this, entry, nullptr);
}

void CAudioParamRegistry::setProgramName(const CDualString& fullProgramName, bool withUndo, bool renameProgram,
                                         bool setParam, const void* sender, CAudioParamUndoEntry* entry, int group)
{
    // Only a master renames the current session program and tells observers.
    if (isMaster && renameProgram) {
        sessionBank->presets[currentProgram]->name = fullProgramName;
        notifyProgramChange(sender);
    }
    if (!setParam || presetNameParam == nullptr)
        return;
    // With undo asked for and no entry given, an entry of its own is made (null without an undo
    // owner) and added after the write.
    if (withUndo && entry == nullptr) {
        CAudioParamUndoEntry* own = newEntry(CDualString("Program name change"));
        setPresetNameParam(fullProgramName, own, group);
        addEntry(own);
    } else {
        setPresetNameParam(fullProgramName, entry, group);
    }
}

void CAudioParamRegistry::renameProgram(int index, const CDualString& presetName, const void* sender)
{
    if (!isMaster)
        return;
    programLock.enter();
    CDualString full(id);
    full.append(":");
    full.append(presetName);
    // The current program is renamed and its name parameter set with undo. Other valid indexes
    // only rename the bank entry, and invalid ones are ignored.
    if (index == currentProgram) {
        setProgramName(full, true, true, true, sender, nullptr, 0);
    } else if (index >= 0 && index < sessionBank->presets.count()) {
        sessionBank->presets[index]->name = full;
        notifyProgramChange(sender);
    }
    leaveProgramLock();
}

void CAudioParamRegistry::applyStartProgram()
{
    if (!isMaster)
        return;
    programLock.enter();
    const CAudioPreset& first = *sessionBank->presets[0];
    // Program 0 is applied twice, first with persistent items and then as defaults.
    logApply(applyPreset(first, false, true, CAudioParamSetContext(), -1, -1, false));
    logApply(applyPreset(first, true, false, CAudioParamSetContext(), -1, -1, false));
    // Program 0 may be a stored default preset with a name of its own: the
    // preset name shown by the editor starts as that program's name.
    if (presetNameParam != nullptr)
        setPresetNameParam(first.name, nullptr, 0);
    leaveProgramLock();
}

void CAudioParamRegistry::leaveProgramLock()
{
    // renameLock is held only while the parked name is read and cleared, and the rename runs under
    // programLock alone. A name parked during that rename is taken on the next pass.
    for (;;) {
        CDualString name;
        {
            CCriticalSectionLock held(renameLock);
            if (!hasParkedName)
                break;
            name = parkedName;
            hasParkedName = false;
        }
        setProgramName(name, false, true, false, this, nullptr, 0);
    }
    programLock.leave();
}

CAudioParamUndoEntry* CAudioParamRegistry::newEntry(const CDualString& text) const
{
    return paramUndo != nullptr ? new CAudioParamUndoEntry(text) : nullptr;
}

void CAudioParamRegistry::addEntry(CAudioParamUndoEntry* entry)
{
    // The entry passes to the undo owner, or is freed when there is none.
    if (paramUndo != nullptr)
        paramUndo->addEntry(entry, false);
    else
        delete entry;
}

void CAudioParamRegistry::logApply(CErrorList* errors)
{
    logAndDeleteErrors(errors);
}

} // namespace drl
