/*
 * Delays each channel through a CModUtilDelay line that update rebuilds on rebind and retunes when
 * a time parameter changes. update relies on place having read the latency attributes, because it
 * turns them into latencySamples and the output's reported latency. readTimeParams caches the
 * time, sample and mode values, and longestDelaySamples sizes a new line's ring from them. process
 * and processScaled write the line's output into a fresh buffer each step, and resetState flushes
 * the line.
 */
#include "Audio/Processes/CModDelay.h"

#include <algorithm>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioProcessDefBase.h"

namespace drl {

namespace {

// The key order matches the params and paramChanged arrays and the keys registered in setupModule.
enum { keyTime, keySamples, keyTransTime, keyBlockSize, keySteadyValue, keyTimeMode };

// What each key reads when its parameter is not bound.
constexpr double unboundValues[CModDelayModule::paramCount] = {0.0, 0.0, 0.01, 64.0, 0.0, 0.0};
constexpr double metresPerSecond = 340.29;
constexpr double feetPerSecond = 1116.437;
constexpr double longestDelay = 3.0;
constexpr double smallestBlock = 64.0;
constexpr double shortestTransition = 0.0001;

// The delay that a time value stands for in its time mode (1 and 2: a distance that sound travels).
double modeSeconds(double t, int timeMode)
{
    // modeSeconds(3.4029, 1) returns 3.4029 * 1000 / 340.29 = 10.0. Any mode other than 1 or 2
    // returns t unchanged.
    if (timeMode == 1)
        return t * 1000.0 / metresPerSecond;
    if (timeMode == 2)
        return t * 1000.0 / feetPerSecond;
    return t;
}

} // namespace

CModDelayModule::~CModDelayModule()
{
    delete line;
}

void CModDelayModule::setupModule()
{
    for (int k = 0; k < paramCount; ++k) {
        changedFlags[k] = &paramChanged[k];
        terminal->regModuleParam(k, &params[k]);
    }
}

void CModDelayModule::readLatencyAttributes()
{
    // Negative latency attributes clamp to zero, so latencySamples is never negative.
    isLatencySeconds = def->getAttrBool("is-latency-seconds");
    if (isLatencySeconds)
        latencySeconds = std::max(0.0, def->getAttrDouble("latency"));
    else
        latencyInt = std::max(0, static_cast<int>(def->getAttrInt("latency")));
    isLatencyPositive = def->getAttrBool("is-latency-positive");
}

void CModDelayModule::update()
{
    auto value = [this](int key) { return paramValue(params[key], unboundValues[key]); };
    if (rebind != 0) {
        delete line;
        line = new CModUtilDelay;
        // The block size is at least 64 and the transition at least 0.0001 times the sample rate.
        // At 48000 Hz the unbound 0.01 gives a 480-sample transition.
        const std::int32_t blockSize = roundToInt(std::max(smallestBlock, value(keyBlockSize)));
        const std::int32_t transition = roundToInt(std::max(shortestTransition, value(keyTransTime)) * sampleRate);
        line->configure(engine, blockSize, transition, value(keySteadyValue), false);
        latencySamples = isLatencySeconds ? roundToInt(sampleRate * latencySeconds) : latencyInt;
        outputs[0].latency = latency + latencySamples;
    }
    const bool timeChanged =
        paramChanged[keyTime] != 0 || paramChanged[keySamples] != 0 || paramChanged[keyTimeMode] != 0;
    // This must run before reserveRing, because longestDelaySamples reads the cached time values.
    if (rebind != 0 || timeChanged)
        readTimeParams();
    // A new line's ring has room for every delay the host can ask for.
    if (rebind != 0)
        line->reserveRing(longestDelaySamples());
    if (!timeChanged)
        return;
    // At 48000 Hz, mode 0, time 0.5 and no shift, c is 24000. With latencySamples 30000, d is
    // 6000, or 54000 when the latency is positive. A negative d, for example from latency 100, is
    // clamped to 0.
    const double t = modeSeconds(timeValue, timeMode) + sampleShift;
    const std::int32_t c = roundToInt(std::min(longestDelay, t) * sampleRate);
    std::int32_t d = c;
    if (latencySamples >= 1)
        d = isLatencyPositive ? latencySamples + c : latencySamples - c;
    // With atOnce the line jumps straight to the new delay; otherwise setDelay moves it there.
    if (atOnce != 0)
        line->jumpToDelay(std::max(0, d));
    else
        line->setDelay(std::max(0, d));
}

std::int32_t CModDelayModule::longestDelaySamples() const
{
    // A parameter counts as shared only when it is bound to a param that the terminal does not
    // hold as local. Local and unbound ones give nullptr, so their current value is used.
    const auto shared = [this](int key) {
        const CAudioProcessParam* param = params[key];
        return param != nullptr && param->param != nullptr && terminal != nullptr &&
                       !terminal->isLocalParam(param->param)
                   ? static_cast<const CAudioParam*>(param->param)
                   : nullptr;
    };
    // Returns the larger of the standing value and the parameter's first maximum, or the standing
    // value when no maximum exists.
    const auto largest = [](const CAudioParam* param, double standing) {
        return param != nullptr && param->info.maxValues.count() > 0 ? std::max(standing, param->info.maxValues[0])
                                                                     : standing;
    };
    // A shared time mode may switch units, so the line's 3-second limit is assumed.
    double t = shared(keyTimeMode) != nullptr ? longestDelay
                                              : modeSeconds(largest(shared(keyTime), timeValue), timeMode);
    t += largest(shared(keySamples), sampleShift * sampleRate) / sampleRate;
    const std::int32_t c = roundToInt(std::min(longestDelay, t) * sampleRate);
    // Mirrors update: a positive latency adds the time, otherwise the longest delay is the larger
    // of the time and the latency.
    if (latencySamples >= 1 && isLatencyPositive)
        return latencySamples + c;
    return std::max(c, latencySamples);
}

void CModDelayModule::readTimeParams()
{
    const bool all = rebind != 0;
    if (all || paramChanged[keyTime] != 0)
        timeValue = paramValue(params[keyTime], unboundValues[keyTime]);
    if (all || paramChanged[keySamples] != 0)
        sampleShift = roundHalfAway(paramValue(params[keySamples], unboundValues[keySamples])) / sampleRate;
    if (all || paramChanged[keyTimeMode] != 0)
        timeMode = roundToInt(paramValue(params[keyTimeMode], unboundValues[keyTimeMode]));
    // Counts updates in which at least one time parameter kept its earlier value.
    if (!all && (paramChanged[keyTime] == 0 || paramChanged[keySamples] == 0 || paramChanged[keyTimeMode] == 0))
        ++keptTimeReads;
}

void CModDelayModule::process()
{
    const std::int32_t out = engine->acquireBuffer(frames);
    outputs[0].handle = out;
    if (out != dcdawNoBuffer && line != nullptr)
        line->process(inputHandle(0), out, frames);
}

void CModDelayModule::processScaled(double factor)
{
    const std::int32_t out = engine->acquireBuffer(frames);
    outputs[0].handle = out;
    if (out != dcdawNoBuffer && line != nullptr)
        line->processScaled(inputHandle(0), out, frames, factor);
}

void CModDelayModule::resetState()
{
    if (line != nullptr)
        line->flush();
}

} // namespace drl
