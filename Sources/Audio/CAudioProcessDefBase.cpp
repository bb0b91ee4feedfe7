/*
 * Holds what every process definition shares. init reads the common attributes and rejects a
 * negative stack index shift. initChilds files parameter allocations by index, remappings, and
 * parameters (direct ones and those one level inside core:object children) under names relative to
 * the process. createProcess picks the process class, fills in its fields, registers remaps and
 * defines global parameters for an outermost process, then initialises it in place of any previous
 * one.
 */
#include "Audio/CAudioProcessDefBase.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessMB.h"
#include "Audio/CAudioProcessStack.h"

namespace drl {

CAudioProcessDefBase::~CAudioProcessDefBase() = default;

CErrorList* CAudioProcessDefBase::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    isStacked = getAttrBool("is-stacked");
    isSmoothUpdate = getAttrBool("is-smooth-update");
    multibandFreqParam = getAttrString("multiband-freq-param");
    multibandCountParam = getAttrString("multiband-count-param");
    stackParam = getAttrString("stack-param");
    stackIndexShift = getAttrInt("stack-index-shift");
    isMultiband = getAttrBool("is-multiband");
    isChannelStack = getAttrBool("is-channel-stack");
    isTerminalWhole = getAttrBool("is-terminal-whole");
    isPrototype = getAttrBool("is-prototype");
    isOutOfOrder = getAttrBool("is-outoforder");
    isGroup0 = getAttrBool("is-group0");
    isElement0 = getAttrBool("is-element0");
    bypassStateId = getAttrInt("bypass-state-id");
    useAllParamGroups = getAttrBool("use-all-param-groups");
    useAllParamElements = getAttrBool("use-all-param-elements");
    useTimeShift = getAttrBool("use-time-shift");
    isWeightedInput = getAttrBool("is-weighted-input");
    if (stackIndexShift < 0)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CAudioProcessDefBase_init_InvalidStackIndexShift Invalid stack index shift value '%1' "
                        "specified.",
                        CDualString::fromInt(stackIndexShift, 0, 10));
    return nullptr;
}

void CAudioProcessDefBase::addParamRecord(CAudioParamDef* paramDef, const CDualString& prefix)
{
    // The relative name is prefix plus document name: prefix ".fx." and parameter "gain#2" give
    // ".fx.gain".
    CAudioProcessDefParam* record = params.push();
    record->def = paramDef;
    record->name = prefix;
    record->name.append(documentName(paramDef));
}

CErrorList* CAudioProcessDefBase::initChilds()
{
    if (CErrorList* errors = CObject::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    CTreeMap<CDualString, CAudioParamAllocDef*> byName;
    for (CObject* child : children) {
        if (auto* alloc = dynamic_cast<CAudioParamAllocDef*>(child)) {
            // A repeated index or parameter name keeps the later allocation; byName is local and
            // serves only the two name lookups below.
            allocs[alloc->index] = alloc;
            byName[*alloc->paramName] = alloc;
        } else if (auto* remap = dynamic_cast<CAudioParamRemapDef*>(child)) {
            remaps.append(remap);
        } else if (child->tag.equals("core:object")) {
            CDualString prefix(".");
            prefix.append(documentName(child));
            prefix.append(".");
            for (CObject* member : child->children)
                if (auto* paramDef = dynamic_cast<CAudioParamDef*>(member))
                    addParamRecord(paramDef, prefix);
        } else if (auto* paramDef = dynamic_cast<CAudioParamDef*>(child)) {
            addParamRecord(paramDef, ".");
        }
    }
    CDualStringList names;
    getAttrString("smooth-update-params").split(names, ',', true);
    // Names that match no allocation are skipped without error; each match adds that allocation's
    // index.
    for (const CDualString* part : names)
        if (CAudioParamAllocDef** alloc = byName.findValue(*part))
            smoothUpdateIndexes.append((*alloc)->index);
    // Matches by the bare document name, not the prefixed one, so a parameter inside a core:object
    // binds to an allocation of the same short name, and a later record overwrites an earlier
    // match.
    for (const CAudioProcessDefParam* record : params)
        if (CAudioParamAllocDef** alloc = byName.findValue(documentName(record->def)))
            (*alloc)->paramDef = record->def;
    return nullptr;
}

CDualString CAudioProcessDefBase::documentName(const CObject* object)
{
    const CDualString& full = object->fullName;
    // Cuts after the last dot, then before any '#': "main.eq.gain#3" gives "gain".
    const CDualString last = full.mid(full.findLast(".", 1, full.length()) + 1, -1);
    const int hash = last.findChar('#', 0);
    return hash < 0 ? last : last.mid(0, hash);
}

void CAudioProcessDefBase::resolveParamName(CDualString& out, const CDualString& name, const CDualString& base)
{
    // A leading '/' makes the name absolute: "/main.gain" gives "main.gain" whatever the base.
    if (name.length() > 0 && name.unitAt(0) == '/') {
        out = name.mid(1, -1);
        return;
    }
    CDualString s(base);
    int at = 0;
    // Each leading '^' drops the base's last segment, and a base with no dot left becomes empty.
    // With base "main.eq", "gain" gives "main.eq.gain", "^gain" and "^.gain" both give
    // "main.gain", and "^^x" gives ".x".
    while (at < name.length() && name.unitAt(at) == '^') {
        const int dot = s.findLast(".", 1, s.length());
        s = dot < 0 ? CDualString() : s.mid(0, dot);
        ++at;
    }
    const CDualString rest = name.mid(at, -1);
    out = s;
    if (rest.isEmpty())
        return;
    if (rest.unitAt(0) != '.')
        out.append(".");
    out.append(rest);
}

void CAudioProcessDefBase::defineParams(const CDualString& processName, CAudioParamCollector* collector, double time)
{
    for (const CAudioProcessDefParam* record : params) {
        // Only global parameters are defined, under the process name plus the relative name
        // ("main.eq" and ".gain" give "main.eq.gain"); a name that is already remapped is skipped.
        if (!record->def->info.isGlobal)
            continue;
        CDualString full(processName);
        full.append(record->name);
        if (collector->isRemapped(full))
            continue;
        CAudioParamSetContext setContext;
        setContext.immediate = 1;
        setContext.time = time;
        collector->acquireParam(full)->setInfo(record->def->info, nullptr, setContext);
    }
}

void CAudioProcessDefBase::registerRemaps(CAudioProcessBase* process, CAudioParamCollector* collector)
{
    for (const CAudioParamRemapDef* remap : remaps) {
        for (const CDualStringPair* pair : remap->remaps) {
            CDualString orig;
            CDualString renamed;
            // Both sides resolve against the process's own name, so either side may be absolute,
            // climb with '^' or be relative; the original key is also recorded on the process.
            resolveParamName(orig, pair->first, *process->name);
            resolveParamName(renamed, pair->second, *process->name);
            process->remapKeys.append(new CDualString(orig));
            collector->addRemap(orig, renamed);
        }
    }
}

CErrorList* CAudioProcessDefBase::createProcess(CAudioProcessBase** out, const CDualString& processName,
                                                CAudioProcessContext* context, double time, std::int32_t groupIndex,
                                                std::int32_t elementShift, bool isStackElement, bool bindGroup,
                                                bool isBandElement)
{
    CAudioProcessBase* process = nullptr;
    // A band element skips the multiband check and a stack element skips the stacked one. Bands
    // are requested with both flags set, so they get the definition's own kind.
    if (isMultiband != 0 && !isBandElement)
        process = new CAudioProcessMB;
    else if (isStacked != 0 && !isStackElement)
        process = new CAudioProcessStack;
    else
        process = createProcessObject();
    // Only a pointer is kept, so processName must outlive the process.
    process->name = &processName;
    process->def = this;
    process->context = context;
    process->time = time;
    process->index = groupIndex;
    // The definition's shift is added to the caller's: element 2 with stack-index-shift 1 gets 3.
    process->elementShift = elementShift + stackIndexShift;
    process->useAllParamGroups = useAllParamGroups;
    process->useAllParamElements = useAllParamElements;
    process->useTimeShift = useTimeShift;
    process->bindGroup = bindGroup ? 1 : 0;
    process->env = context->env;
    process->engine = context->engine;
    process->sampleRate = 44100.0;
    process->samplePeriod = 1.0 / 44100.0;
    process->mainPort = process->port(0);
    // Only the outermost process registers remaps and defines parameters. Remaps go first so that
    // defineParams already sees them through isRemapped.
    if (!isStackElement && !isBandElement) {
        registerRemaps(process, context->collector);
        defineParams(processName, context->collector, time);
    }
    process->beforeInit();
    // out takes the new process before init, so the caller holds it even when init fails, while
    // the old process is already deleted.
    if (*out != nullptr) {
        // The old process's targets would otherwise wait for its input forever.
        (*out)->disconnectAll();
        delete *out;
    }
    *out = process;
    if (CErrorList* errors = process->init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
