// The timed part of view states: attribute morphs of "opacity", "width" and
// "height", and the cross-fade of the look, both stepped by the window's
// render passes through the "timer" handler.
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "Core/CAttrValue.h"
#include "UI/CViewBaseState.h"
#include "UI/UIClock.h"

namespace drl {

namespace {

// Eased progress of now between start and end: 1 at once for an empty span.
double eased(double start, double end)
{
    const double span = end - start;
    if (span <= 0.0)
        return 1.0;
    double t = (uiClock - start) / span;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return (std::sin(std::numbers::pi * t - std::numbers::pi / 2.0) + 1.0) / 2.0;
}

// Cuts a final "%" and tells whether there was one.
bool cutPercent(CDualString& text)
{
    const int n = text.length();
    if (n == 0 || text.unitAt(n - 1) != '%')
        return false;
    text = text.mid(0, n - 1);
    return true;
}

// Plain decimal text ("-", digits, one "." or ",", digits); anything else is 0.
double readNumber(const CDualString& text)
{
    bool ok = false;
    const double value = parseDecimal(text, &ok);
    return ok ? value : 0.0;
}

constexpr double commitProgress = 0.95;

} // namespace

CDualString CViewBaseState::renderSender() const
{
    return rootView != nullptr ? CDualString(rootView->getAttrString("window")) : CDualString();
}

void CViewBaseState::listenRender()
{
    const CDualString sender(renderSender());
    if (!sender.isEmpty())
        listenObject(sender, "render", "timer");
}

void CViewBaseState::unlistenRender()
{
    const CDualString sender(renderSender());
    if (!sender.isEmpty())
        unlistenObject(sender, "render");
}

// --- Attribute morphs ------------------------------------------------------------------------

CErrorList* CViewBaseState::startMorph(CAttrMorph& morph, const CDualString& name, const CDualString& text,
                                       double duration)
{
    morph.attrName = name;
    morph.isFinished = false;
    morph.startTime = uiClock;
    morph.endTime = uiClock + duration;
    CDualString current(getAttrString(name));
    CDualString requested(text);
    morph.isRelative = cutPercent(current);
    morph.isTargetRelative = cutPercent(requested);
    morph.from = readNumber(current);
    morph.to = readNumber(requested);
    // No interpolation between a percentage and a plain number.
    if (morph.isRelative != morph.isTargetRelative) {
        morph.from = morph.to;
        morph.isRelative = morph.isTargetRelative;
    }
    if (CErrorList* errors = stepAttrMorphs())
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (isAttrMorphing) {
        listenRender();
        return nullptr;
    }
    if (CErrorList* errors = runCommand("state-ready", nullptr))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CViewBaseState::stepAttrMorphs()
{
    isAttrMorphing = false;
    for (CAttrMorph* morph : {&opacityMorph, &widthMorph, &heightMorph})
        if (CErrorList* errors = stepAttrMorph(*morph))
            return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CViewBaseState::stepAttrMorph(CAttrMorph& morph)
{
    if (morph.isFinished)
        return nullptr;
    const double value = morph.from + (morph.to - morph.from) * eased(morph.startTime, morph.endTime);
    if (uiClock > morph.endTime) {
        morph.current = morph.to;
        morph.isFinished = true;
    } else {
        // A falling change applies its end value at once; a rising one follows the curve.
        morph.current = value < morph.to ? value : morph.to;
        isAttrMorphing = true;
    }
    CErrorList* errors = nullptr;
    if (morph.isRelative) {
        CDualString text(CDualString::fromDouble(morph.current, 4));
        text.append("%");
        errors = setAttribute(morph.attrName, text, true);
    } else if (!isReadOnly && !morph.attrName.isEmpty()) {
        errors = setAttr<double>(morph.attrName, morph.current, true);
    }
    if (errors != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// --- Cross-fade of the look ------------------------------------------------------------------

CErrorList* CViewBaseState::scheduleStateChange(const CVisualState& target, double duration)
{
    if (CDualString::compare(shownVisual.name, targetVisual.name) == 0) {
        targetVisual = target;
        morphStart = uiClock;
        morphEnd = uiClock + duration;
    }
    // During a running fade only the latest request is kept; it starts when the fade commits.
    latestVisual = target;
    morphDuration = duration;
    isStateMorphing = true;
    evaluateCrossFade();
    invalidate();
    if (isStateMorphing) {
        listenRender();
        return nullptr;
    }
    if (CErrorList* errors = runCommand("state-ready", nullptr))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CViewBaseState::evaluateCrossFade()
{
    if (CDualString::compare(shownVisual.name, targetVisual.name) == 0) {
        isStateMorphing = false;
        return;
    }
    morphProgress = eased(morphStart, morphEnd);
    if (morphProgress > commitProgress) {
        shownVisual = targetVisual;
        targetVisual = latestVisual;
        morphStart = uiClock;
        morphProgress = 0.0;
        morphEnd = uiClock + morphDuration;
    }
}

CErrorList* CViewBaseState::onTimer()
{
    if (isStateMorphing) {
        evaluateCrossFade();
        invalidate();
    }
    if (isAttrMorphing)
        if (CErrorList* errors = stepAttrMorphs())
            return addError(errors, DRL_HERE, fullName, emptyString);
    if (isStateMorphing || isAttrMorphing)
        return nullptr;
    if (CErrorList* errors = runCommand("state-ready", nullptr))
        return addError(errors, DRL_HERE, fullName, emptyString);
    unlistenRender();
    return nullptr;
}

} // namespace drl
