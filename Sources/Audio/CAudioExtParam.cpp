/*
 * Connects a host parameter to one element of a runtime parameter found through the collector.
 * init binds them and caches the normalised value, setNormalized pushes host values into the
 * parameter, and onNotify refreshes the cache when the parameter changes elsewhere and defers the
 * host report. The text methods convert between normalised values and text through the parameter's
 * first converter, under the parameter's lock. valueAt keeps a logarithmic mapping's terms between
 * calls and recomputes them when the converter, the description's revision or the range moves.
 */
#include "Audio/CAudioExtParam.h"

#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/Converters/CAudioParamConverter.h"

#include <cmath>

namespace drl {

namespace {

// Turns the parameter's address into the 64-bit key passed to connect.
std::int64_t paramKey(const CAudioParam* param)
{
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(param));
}

// The first component of the element's default (the first default when the
// element has none); 0 without defaults.
double defaultValue(const CAudioParam& param, int element)
{
    const double* value = param.values.defaultElement(element);
    return value != nullptr ? value[0] : 0.0;
}

} // namespace

CErrorList* CAudioExtParam::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    cachedNormalized = 0.0;
    hostBridge = nullptr;
    if (CErrorList* errors = findObjectByAttr(collector, CDualString("param-collector"), true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    extName = getAttrString(CDualString("ext-name"));
    // An empty name, or one longer than maxNameLength (7), fails init before the parameter is
    // acquired.
    if (extName.length() < 1 || extName.length() > maxNameLength)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CAudioExtParam_attrExtName_LongName Externalized parameter name '%1' is too long", extName);
    elementIndex = getAttrInt(CDualString("element-index"));
    group = getAttrInt(CDualString("group"));
    param = collector->acquireParam(getAttrString(CDualString("param-name")));
    connect(collector, paramKey(param));
    CAudioParamLockScope held(param->lock, nullptr);
    if (const CAudioParamConverter* cvt = converter())
        cachedNormalized = currentNormalized(*cvt);
    return nullptr;
}

void CAudioExtParam::release()
{
    connect(nullptr, 0);
    CObject::release();
}

const CAudioParamConverter* CAudioExtParam::converter() const
{
    if (!param->info.isDefined || param->info.converters.isEmpty())
        return nullptr;
    return param->info.converters[0];
}

double CAudioExtParam::currentNormalized(const CAudioParamConverter& cvt) const
{
    const CAudioParamStorage& values = param->values;
    const int stride = values.layout.stride();
    // An element outside the group's row falls back to its default. Inside it, the first component
    // sits at elementIndex * stride, e.g. element 3 with stride 2 reads index 6.
    const double value = elementIndex >= 0 && elementIndex < values.elementCount(group)
                             ? values.rowValues(group)[elementIndex * stride]
                             : defaultValue(*param, elementIndex);
    return cvt.toNormalized(param->info, 0, value);
}

CDualString CAudioExtParam::displayText(double x) const
{
    CDualString text;
    if (const CAudioParamConverter* cvt = converter())
        cvt->valueToText(text, param->info, 0, cvt->fromNormalized(param->info, 0, x), param->info.data,
                         CAudioParamConverter::modeHost);
    return text;
}

void CAudioExtParam::setNormalized(double x)
{
    // A host may send anything: values outside 0..1 are clamped and a NaN changes nothing.
    if (std::isnan(x))
        return;
    // e.g. 1.5 becomes 1.0 and -0.2 becomes 0.0.
    x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
    CAudioParamLockScope held(param->lock, nullptr);
    const CAudioParamConverter* cvt = converter();
    // A value equal to the cache, or a parameter without a converter, sets nothing and reports
    // nothing.
    if (cvt == nullptr || x == cachedNormalized.load(std::memory_order_relaxed))
        return;
    // Relaxed: it is written under the lock, and its lock-free readers read it relaxed.
    cachedNormalized.store(x, std::memory_order_relaxed);
    const double value = valueAt(*cvt, x);
    // The block names this object as its source, so onNotify skips the change notice it causes
    // unless the block covers all groups.
    param->setValues(makeBlock(group, elementIndex, 1, false, this, param->info.layout(), &value, &param->info.data),
                     &held, {});
}

double CAudioExtParam::valueAt(const CAudioParamConverter& cvt, double x)
{
    // The terms hold while the converter, the description and the range stay.
    const CAudioParamInfo& info = param->info;
    const double min = CAudioParamConverter::minOf(info, 0);
    const double max = CAudioParamConverter::maxOf(info, 0);
    // Only the converter's logTerms decides whether the mapping is logarithmic; otherwise each
    // value goes through fromNormalized.
    if (&cvt != termsConverter || info.revision != termsRevision || min != termsMin || max != termsMax) {
        termsConverter = &cvt;
        termsRevision = info.revision;
        termsMin = min;
        termsMax = max;
        logMapping = cvt.logTerms(info, 0, &logMin, &logSpan);
    }
    return logMapping ? CAudioParamConverter::logFromTerms(logMin, logSpan, x) : cvt.fromNormalized(info, 0, x);
}

CDualString CAudioExtParam::getLabel()
{
    CCriticalSectionLock held(param->lock);
    const CAudioParamConverter* cvt = converter();
    return cvt != nullptr ? cvt->label : CDualString();
}

CDualString CAudioExtParam::getDisplay()
{
    CCriticalSectionLock held(param->lock);
    return displayText(cachedNormalized.load(std::memory_order_relaxed));
}

CDualString CAudioExtParam::normalizedToText(double x)
{
    CCriticalSectionLock held(param->lock);
    return displayText(x);
}

double CAudioExtParam::textToNormalized(const CDualString& text)
{
    CCriticalSectionLock held(param->lock);
    const CAudioParamConverter* cvt = converter();
    if (cvt == nullptr)
        return 0.5;
    bool ok = false;
    double value = cvt->textToValue(param->info, 0, text, &ok);
    if (!ok)
        value = defaultValue(*param, elementIndex);
    return cvt->toNormalized(param->info, 0, value);
}

void CAudioExtParam::onNotify(const CBridgeMessage* message)
{
    const auto* change = static_cast<const CAudioParamChangeMessage*>(message);
    const CAudioParamValueBlock& block = *change->block;
    // A block for all groups always leads to a recompute. Otherwise, the host parameter's own
    // blocks, other groups and blocks not covering its element are ignored; e.g. firstElement 2
    // with count 3 covers elements 2 to 4.
    if (block.group != CAudioParamValueBlock::allGroups) {
        if (block.source == static_cast<const void*>(this) || block.group != group)
            return;
        if (elementIndex < block.firstElement || elementIndex >= block.firstElement + block.count)
            return;
    }
    const CAudioParamConverter* cvt = converter();
    if (cvt == nullptr)
        return;
    const double n = currentNormalized(*cvt);
    // An unchanged normalised value reports nothing to the host.
    if (n == cachedNormalized.load(std::memory_order_relaxed))
        return;
    cachedNormalized.store(n, std::memory_order_relaxed);
    if (hostBridge != nullptr)
        change->scope->defer(hostBridge, hostIndex, n);
}

} // namespace drl
