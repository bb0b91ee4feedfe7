/*
 * Splits a process's input into frequency bands and runs one instance of the definition per band.
 * Band 0 reads the wrapper's input and band k reads band k-1's high-pass. A low-pass, optionally
 * followed by a pre process, feeds each band instance; with a high-pass definition the last band
 * takes the high-pass remainder unfiltered. update rebuilds ports, band count and run order when a
 * band parameter or the format changes, and process runs that order each step.
 */
#include "Audio/CAudioProcessMB.h"

#include <algorithm>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioProcessDefBase.h"

namespace drl {

namespace {

// Entry p of a list, null beyond its end.
CAudioProcessBase* entryAt(const CAudioProcessMB::CProcessList& list, std::int32_t p)
{
    return p < list.count() ? list[p] : nullptr;
}

void setEntry(CAudioProcessMB::CProcessList& list, std::int32_t p, CAudioProcessBase* process)
{
    if (list.count() <= p)
        list.resize(p + 1);
    list[p] = process;
}

// Disconnects a process from everything and deletes it.
void dropProcess(CAudioProcessMB::CProcessList& list, std::int32_t p)
{
    if (CAudioProcessBase* process = entryAt(list, p)) {
        // Disconnecting before deleting leaves no neighbour linked to the deleted process, and the
        // nulled slot reads as absent afterwards.
        process->disconnectAll();
        delete process;
        list[p] = nullptr;
    }
}

void connect(CAudioProcessBase* from, CAudioProcessBase* to, std::int32_t port)
{
    if (from != nullptr && to != nullptr)
        from->connectTo(to, port, 0);
}

void disconnectPair(CAudioProcessBase* from, CAudioProcessBase* to, std::int32_t port)
{
    if (from != nullptr && to != nullptr)
        from->disconnect(to, port, 0);
}

} // namespace

CAudioProcessMB::CBand::~CBand()
{
    delete instance;
    for (CProcessList* list : {&highPass, &lowPass, &pre})
        for (CAudioProcessBase* process : *list)
            delete process;
}

CAudioProcessMB::CAudioProcessMB()
{
    isTerminal = 0;
}

CAudioProcessMB::~CAudioProcessMB()
{
    for (int i = bands.count() - 1; i >= 0; --i)
        delete bands[i];
}

CErrorList* CAudioProcessMB::init()
{
    // Both parameter names are required and resolve relative to the wrapper's name, so "^count"
    // reads a parameter of its parent.
    if (def->multibandFreqParam.isEmpty())
        return addError(nullptr, DRL_HERE, *name,
                        "@drlstr_CAudioProcessMB_init_NoMBFreqParamDefined No 'multiband-freq-param' attribute defined.");
    if (def->multibandCountParam.isEmpty())
        return addError(nullptr, DRL_HERE, *name,
                        "@drlstr_CAudioProcessMB_init_NoMBCountParamDefined No 'multiband-count-param' attribute "
                        "defined.");
    CDualString full;
    CAudioProcessDefBase::resolveParamName(full, def->multibandFreqParam, *name);
    if (CErrorList* errors = listenParam(full, freqBinding, false, false))
        return addError(errors, DRL_HERE, *name, emptyString);
    CAudioProcessDefBase::resolveParamName(full, def->multibandCountParam, *name);
    if (CErrorList* errors = listenParam(full, countBinding, false, false))
        return addError(errors, DRL_HERE, *name, emptyString);
    // The pre and high-pass definitions are optional and stay null when not found or not process
    // definitions; only the low-pass lookup can fail init.
    preDef = dynamic_cast<CAudioProcessDefBase*>(def->findObject(def->getAttrString("multiband-pre")));
    if (CErrorList* errors = def->findObjectByAttr(lowPassDef, "multiband-lp", true))
        return addError(errors, DRL_HERE, *name, emptyString);
    highPassDef = dynamic_cast<CAudioProcessDefBase*>(def->findObject(def->getAttrString("multiband-hp")));
    const struct {
        CDualString* out;
        const char* suffix;
    } names[] = {{&lowPassName, ".lp"}, {&highPassName, ".hp"}, {&preName, ".pre"}, {&bandName, ".mod"}};
    // Every band process of a kind shares one of these names, and each process keeps a pointer to
    // it, so these strings must live as long as the wrapper.
    for (const auto& n : names) {
        *n.out = *name;
        n.out->append(n.suffix);
    }
    return nullptr;
}

CAudioProcessBase* CAudioProcessMB::createBandProcess(CAudioProcessDefBase* from, const CDualString& processName,
                                                      std::int32_t band)
{
    CAudioProcessBase* process = nullptr;
    // The band number serves as element shift and the wrapper's group index is reused; both
    // element flags give the definition's own kind without remaps or parameter definitions.
    CErrorList* errors =
        from->createProcess(&process, processName, context, time, index, band, true, bindGroup != 0, true);
    if (errors != nullptr) {
        // A band process that could not be made does not run.
        logAndDeleteErrors(errors);
        delete process;
        process = nullptr;
    }
    return process;
}

void CAudioProcessMB::connectInput(const CBand* band, std::int32_t port, CAudioProcessBase* target,
                                   std::int32_t targetPort)
{
    if (target == nullptr)
        return;
    // Band 0 reads port p through a forward from the wrapper; band k reads port p of band k-1's
    // high-pass, and a missing high-pass leaves the target unconnected.
    if (band->index == 0)
        addForward(port, target, targetPort);
    else
        connect(entryAt(bands[band->index - 1]->highPass, port), target, targetPort);
}

void CAudioProcessMB::disconnectInput(const CBand* band, std::int32_t port, CAudioProcessBase* target,
                                      std::int32_t targetPort)
{
    if (target == nullptr)
        return;
    if (band->index == 0)
        removeForward(port, target, targetPort);
    else
        disconnectPair(entryAt(bands[band->index - 1]->highPass, port), target, targetPort);
}

void CAudioProcessMB::addBandPort(CBand* band, std::int32_t p)
{
    const std::int32_t k = band->index;
    // The last band of a chain gets no filters: its instance reads the previous high-pass, or the
    // wrapper's input if it is the only band.
    if (highPassDef != nullptr && band->isLast != 0) {
        connectInput(band, p, band->instance, p);
        return;
    }
    if (highPassDef == nullptr && k == 0 && band->isLast != 0) {
        addForward(p, band->instance, p);
        return;
    }
    CAudioProcessBase* lowPass = createBandProcess(lowPassDef, lowPassName, k);
    setEntry(band->lowPass, p, lowPass);
    // Unchained, each band's low-pass reads wrapper port p on its input 0 and feeds the instance's
    // port p.
    if (highPassDef == nullptr) {
        if (lowPass != nullptr)
            addForward(p, lowPass, 0);
        connect(lowPass, band->instance, p);
        return;
    }
    CAudioProcessBase* highPass = createBandProcess(highPassDef, highPassName, k);
    setEntry(band->highPass, p, highPass);
    connectInput(band, p, lowPass, 0);
    connectInput(band, p, highPass, 0);
    if (preDef == nullptr) {
        connect(lowPass, band->instance, p);
        return;
    }
    CAudioProcessBase* pre = createBandProcess(preDef, preName, k);
    setEntry(band->pre, p, pre);
    connect(lowPass, pre, 0);
    connect(pre, band->instance, p);
}

void CAudioProcessMB::removeBandPort(CBand* band, std::int32_t p)
{
    const std::int32_t k = band->index;
    CAudioProcessBase* lowPass = entryAt(band->lowPass, p);
    if (highPassDef != nullptr && band->isLast != 0) {
        disconnectInput(band, p, band->instance, p);
        return;
    }
    if (highPassDef == nullptr && k == 0 && band->isLast != 0) {
        removeForward(p, band->instance, p);
        return;
    }
    if (highPassDef == nullptr) {
        if (lowPass != nullptr)
            removeForward(p, lowPass, 0);
        disconnectPair(lowPass, band->instance, p);
        dropProcess(band->lowPass, p);
        return;
    }
    // Unhooks both filters from the band input before dropping them, so neither the previous
    // high-pass nor the forward keeps pointing at them.
    disconnectInput(band, p, lowPass, 0);
    disconnectInput(band, p, entryAt(band->highPass, p), 0);
    if (CAudioProcessBase* pre = entryAt(band->pre, p)) {
        disconnectPair(lowPass, pre, 0);
        disconnectPair(pre, band->instance, p);
        dropProcess(band->pre, p);
    } else {
        disconnectPair(lowPass, band->instance, p);
    }
    dropProcess(band->highPass, p);
    dropProcess(band->lowPass, p);
}

void CAudioProcessMB::syncBand(CBand* band, const CPortMap& map, bool adding)
{
    // Covers ports present in either map. Each pass acts in one direction only: with adding false
    // it removes ports that are set but not wanted and leaves additions to the adding pass.
    const int length = std::max(band->portMap.count(), map.count());
    for (std::int32_t p = 0; p < length; ++p) {
        const bool want = p < map.count() && map[p] != 0;
        const bool have = p < band->portMap.count() && band->portMap[p] != 0;
        if (want == have || want != adding)
            continue;
        if (band->portMap.count() <= p)
            band->portMap.resize(p + 1);
        band->portMap[p] = want ? 1 : 0;
        if (want)
            addBandPort(band, p);
        else
            removeBandPort(band, p);
    }
    // Trims trailing unused ports and shrinks non-empty filter lists to match: portMap {1,0,1}
    // against a wanted {1} removes port 2 and ends at length 1.
    int used = band->portMap.count();
    while (used > 0 && band->portMap[used - 1] == 0)
        --used;
    band->portMap.resize(used);
    for (CProcessList* list : {&band->pre, &band->lowPass, &band->highPass})
        if (!list->isEmpty())
            list->resize(used);
}

void CAudioProcessMB::tearDownFrom(std::int32_t first)
{
    const CPortMap none{};
    // Highest band first, since each band reads from the one below. Every port is removed and the
    // instance leaves the outputs before the band's destructor deletes its processes.
    for (int j = bands.count() - 1; j >= first; --j) {
        CBand* band = bands[j];
        syncBand(band, none, false);
        if (band->instance != nullptr) {
            removeOutputProcess(band->instance);
            band->instance->disconnectAll();
        }
        delete band;
        bands.resize(j);
    }
}

void CAudioProcessMB::appendBand(std::int32_t k, std::int32_t n)
{
    auto* band = new CBand;
    band->index = k;
    band->isLast = k == n - 1 ? 1 : 0;
    band->instance = createBandProcess(def, bandName, k);
    bands.append(band);
    syncBand(band, portMap, true);
    if (band->instance != nullptr)
        addOutputProcess(band->instance);
}

void CAudioProcessMB::setBandCount(std::int32_t n)
{
    const std::int32_t b = bands.count();
    if (n == b)
        return;
    const bool chained = highPassDef != nullptr;
    if (n < b) {
        // Chained, the new last band must lose its filters, so band n-1 is rebuilt as last: 5 down
        // to 3 removes bands 2 to 4 and appends band 2. Unchained, only a single remaining band
        // changes wiring.
        const std::int32_t first = chained || n < 2 ? n - 1 : n;
        tearDownFrom(first);
        if (chained || n == 1)
            appendBand(first, n);
        return;
    }
    // Growing makes the old last band an inner one, so it is rebuilt with filters when chained or
    // when it was alone: chained 3 to 5 removes band 2, then appends 2, 3 and 4.
    if (b == 1 || (chained && b > 0))
        tearDownFrom(b - 1);
    for (std::int32_t k = bands.count(); k < n; ++k)
        appendBand(k, n);
}

std::int32_t CAudioProcessMB::bandCountNow() const
{
    // The count comes from the group's first stored value, else the first default element, else 1,
    // and is rounded half away from zero.
    const std::int32_t g = def->isGroup0 != 0 ? 0 : index;
    double limit = 1.0;
    const CAudioParamStorage& counts = countBinding.storage;
    if (counts.hasLayout != 0) {
        if (counts.elementCount(g) > 0)
            limit = counts.rowValues(g)[0];
        else if (const double* fallback = counts.defaultElement(0))
            limit = *fallback;
    }
    const double d = roundHalfAway(limit);
    const CAudioParamStorage& freqs = freqBinding.storage;
    const bool stored = freqs.hasLayout != 0 && freqs.elementCount(g) > 0;
    const int available = freqs.hasLayout == 0 ? 0 : stored ? freqs.elementCount(g) : freqs.defaultElementCount();
    const int stride = std::max<int>(1, freqs.layout.esize);
    int i = 0;
    double previous = 0.0;
    // Takes crossovers in order while fewer than d-1 are taken, stopping at one at or above half
    // the sample rate or below the previous one. d 4 with 200, 2000 and 30000 at 44100 gives 3
    // bands; d at or below 1 gives 1.
    while (i < available && i + 1 < d) {
        const double f = stored ? freqs.rowValues(g)[i * stride] : *freqs.defaultElement(i);
        if (f >= sampleRate * 0.5 || previous > f)
            break;
        previous = f;
        ++i;
    }
    return i + 1;
}

void CAudioProcessMB::update()
{
    bool changed = false;
    takeDueChanges([this, &changed](const CAudioParamChange& change) {
        // Only the frequency and count parameters are stored; this handler ignores other due
        // changes.
        if (change.param == freqBinding.param) {
            freqBinding.storage.assign(change.block);
            changed = true;
        } else if (change.param == countBinding.param) {
            countBinding.storage.assign(change.block);
            changed = true;
        }
    });
    if (!changed && formatChanged == 0)
        return;
    std::int32_t highest = -1;
    for (const CAudioProcessPort* p : ports)
        highest = std::max(highest, p->number);
    portMap.clear();
    portMap.resize(highest + 1);
    for (const CAudioProcessPort* p : ports)
        portMap[p->number] = 1;
    // Removals from the last band down, so that a band's input still exists;
    // additions from the first band up, so that it already exists.
    for (int j = bands.count() - 1; j >= 0; --j)
        syncBand(bands[j], portMap, false);
    for (CBand* band : bands)
        syncBand(band, portMap, true);
    // Ports are synced before the count so that bands built by setBandCount take the new map.
    setBandCount(bandCountNow());
    runList.clear();
    // Run order follows the signal: a band's low-pass runs before its pre and instance, and band
    // k-1's high-pass runs before band k reads it. Failed processes are left out.
    for (const CBand* band : bands) {
        for (const CProcessList* list : {&band->lowPass, &band->pre, &band->highPass})
            for (CAudioProcessBase* process : *list)
                if (process != nullptr)
                    runList.append(process);
        if (band->instance != nullptr)
            runList.append(band->instance);
    }
}

void CAudioProcessMB::process()
{
    bool ready = beginPreparedStep();
    while (ready) {
        // Time advances by step over sampleRate: a step of 441 at 44100 adds 0.01.
        time += static_cast<double>(step) / sampleRate;
        const bool drained = endStep();
        for (CAudioProcessBase* process : runList)
            process->process();
        if (drained)
            return;
        ready = beginPreparedStep();
    }
}

void CAudioProcessMB::reset()
{
    CAudioProcessBase::reset();
    for (CAudioProcessBase* process : runList)
        process->reset();
}

void CAudioProcessMB::disconnectAll()
{
    for (CAudioProcessBase* process : runList)
        process->disconnectAll();
    CAudioProcessBase::disconnectAll();
}

} // namespace drl
