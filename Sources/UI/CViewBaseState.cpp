/*
 * Adds named states to a view. Each CViewState lists in "state-attrs" the attributes it overrides,
 * and registerState records the view's own current values of those attributes as base values.
 * setStates, unsetStates and toggleStates edit the set of active names and call applyStates.
 * applyStates rebuilds the values from the base values and merges each active registered state in
 * the map's iteration order. It then starts morphs for opacity, width and height, schedules a look
 * change for color-state and image-set-range, and sets every other key directly.
 */
#include "UI/CViewBaseState.h"

#include <initializer_list>

#include "Core/CDualStringList.h"
#include "UI/CViewState.h"

namespace drl {

namespace {

// Calls apply for each blank-separated word of names (empty words skipped).
template <class F>
void forEachWord(const CDualString& names, F apply)
{
    CDualStringList words;
    names.split(words, ' ', true);
    for (CDualString* word : words)
        apply(*word);
}

bool isReservedStateAttr(const CDualString& name)
{
    // Names that a state's state-attrs list may not contain; addViewState reads duration and
    // morph-duration separately.
    for (const char* reserved : {"full-name", "state-attrs", "state-name", "duration", "morph-duration"})
        if (name.equals(reserved))
            return true;
    return false;
}

} // namespace

CViewBaseState::CViewBaseState() = default;

CViewBaseState::~CViewBaseState() = default;

CErrorList* CViewBaseState::init()
{
    if (CErrorList* errors = CViewBasePlacement::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Shown, target and latest visuals all start as copies of this base: an empty name plus the
    // view's own color-state and image-set-range.
    baseVisual.name = emptyString;
    baseVisual.colorState = getAttrString("color-state");
    baseVisual.imageSetRange = getAttrString("image-set-range");
    shownVisual = baseVisual;
    targetVisual = baseVisual;
    latestVisual = baseVisual;
    return nullptr;
}

CErrorList* CViewBaseState::initChilds()
{
    if (CErrorList* errors = CObject::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The first application runs only after all children are initialised, and it is not immediate,
    // so merged durations are kept.
    if (CErrorList* errors = applyStates(false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// --- Registry of states ------------------------------------------------------------------

CErrorList* CViewBaseState::registerState(const CDualString& name, CViewState* state)
{
    // Registering again under the same name replaces the earlier state pointer.
    viewStates.findOrInsert(name)->value = state;
    CAttrMap values;
    if (CErrorList* errors = addViewState(state, values))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // For each key the state covers, including duration and morph-duration, the view's current
    // attribute text becomes its base value. A later registration naming the same key reads it
    // again.
    for (auto it = values.begin(); !it.isEnd(); ++it)
        baseValues.findOrInsert(it.key())->value.setFromText(getAttrString(it.key()));
    return nullptr;
}

void CViewBaseState::unregisterState(const CDualString& name)
{
    // Only the registry entry goes. The name may stay active, and applyStates then skips it while
    // still listing it in the visual name; the base values it added remain.
    viewStates.erase(name);
}

CErrorList* CViewBaseState::addViewState(CViewState* state, CAttrMap& out)
{
    out.clear();
    CDualStringList parts;
    state->getAttrString("state-attrs").split(parts, ' ', false);
    if (parts.isEmpty() || state->getAttrString("state-attrs").isEmpty())
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CViewBaseState_addViewState_NoStateAttrs The state-attrs attribute is empty in %1",
                        state->fullName);
    // Both durations are always included, read from the state object itself.
    out.at("duration").setReal(state->getAttrDouble("duration"));
    out.at("morph-duration").setReal(state->getAttrDouble("morph-duration"));
    for (CDualString* part : parts) {
        // A reserved name stops the collection with an error; entries copied so far stay in out.
        if (isReservedStateAttr(*part))
            return addError(nullptr, DRL_HERE, fullName,
                            "@drlstr_CViewBaseState_addViewState_ReservedStateName Reserved attribute name specified in "
                            "state-attrs in %1",
                            state->fullName);
        out.findOrInsert(*part)->value.setFromText(state->getAttrString(*part));
    }
    return nullptr;
}

// --- Switching states ----------------------------------------------------------------------

CErrorList* CViewBaseState::setStates(const CDualString& names, bool immediate)
{
    // An empty text changes nothing and does not reapply states.
    if (names.isEmpty())
        return nullptr;
    // The map holds one entry per name, so setting an active name again changes nothing before the
    // reapply.
    forEachWord(names, [this](const CDualString& word) { activeStates.findOrInsert(word)->value = true; });
    if (CErrorList* errors = applyStates(immediate))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CViewBaseState::unsetStates(const CDualString& names, bool immediate)
{
    if (names.isEmpty())
        return nullptr;
    forEachWord(names, [this](const CDualString& word) { activeStates.erase(word); });
    if (CErrorList* errors = applyStates(immediate))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CViewBaseState::toggleStates(const CDualString& names, bool immediate)
{
    if (names.isEmpty())
        return nullptr;
    // The whole text is looked up as one name: a text of several names is
    // never found, so toggling it always sets them.
    return activeStates.contains(names) ? unsetStates(names, immediate) : setStates(names, immediate);
}

CErrorList* CViewBaseState::onSetState(CAttrMap& params)
{
    // Event handlers take the names from the "state" parameter and never apply immediately.
    return setStates(params.at("state").toString(), false);
}

CErrorList* CViewBaseState::onUnsetState(CAttrMap& params)
{
    return unsetStates(params.at("state").toString(), false);
}

// --- The merge -----------------------------------------------------------------------------

CErrorList* CViewBaseState::mergeState(CViewState* state, CAttrMap& merged, double& duration, double& morphDuration)
{
    CAttrMap values;
    if (CErrorList* errors = addViewState(state, values))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Each merged state overwrites both durations, so the last registered active state in
    // iteration order decides them.
    duration = state->getAttrDouble("duration");
    morphDuration = state->getAttrDouble("morph-duration");
    for (auto it = values.begin(); !it.isEnd(); ++it) {
        const CDualString& key = it.key();
        if (key.equals("duration") || key.equals("morph-duration"))
            continue;
        if (key.equals("color-state")) {
            const CDualString text(it.value().toString());
            CAttrValue& colorState = merged.at("color-state");
            // A leading '/' replaces the accumulated color-state with the rest; otherwise the text
            // is appended without a separator. Accumulated "button" with "-hover" gives
            // "button-hover", and then "/pressed" gives "pressed".
            if (!text.isEmpty() && text.unitAt(0) == '/') {
                colorState.setFromText(text.mid(1, text.length() - 1));
            } else {
                CDualString joined(colorState.toString());
                joined.append(text);
                colorState.setFromText(joined);
            }
            continue;
        }
        // Any other key is overwritten, so a later state in iteration order wins.
        merged.findOrInsert(key)->value = it.value();
    }
    return nullptr;
}

CErrorList* CViewBaseState::applyStates(bool immediate)
{
    // Calls made before this lifecycle point do nothing and are not queued. Names activated
    // meanwhile take effect on the next call.
    if (state <= stateAttributesApplied)
        return nullptr;
    // Starting from the base values returns keys of states that are no longer active to the view's
    // recorded values.
    CAttrMap merged(baseValues);
    double duration = baseValues.at("duration").getReal(0.0);
    double morph = baseValues.at("morph-duration").getReal(0.0);
    CDualString combined;
    // combined lists every active name, registered or not, separated by blanks; it becomes the
    // target visual's name.
    for (auto it = activeStates.begin(); !it.isEnd(); ++it) {
        if (!combined.isEmpty())
            combined.append(" ");
        combined.append(it.key());
        CViewState** registered = viewStates.findValue(it.key());
        if (registered == nullptr)
            continue;
        if (CErrorList* errors = mergeState(*registered, merged, duration, morph))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    // Immediate switches keep the merged values but start the morphs and the look change with zero
    // durations.
    if (immediate) {
        duration = 0.0;
        morph = 0.0;
    }
    // Colour and image range default to what is shown now, so states without them keep the current
    // look.
    CVisualState target{combined, shownVisual.colorState, shownVisual.imageSetRange};
    bool lookChanged = false;
    for (auto it = merged.begin(); !it.isEnd(); ++it) {
        const CDualString& key = it.key();
        const CDualString text(it.value().toString());
        CErrorList* errors = nullptr;
        if (key.equals("color-state")) {
            target.colorState = text;
            // lookChanged is set whenever merged holds the key, even if the text equals the shown
            // value.
            lookChanged = true;
        } else if (key.equals("image-set-range")) {
            target.imageSetRange = text;
            lookChanged = true;
        } else if (key.equals("opacity")) {
            errors = startMorph(opacityMorph, key, text, duration);
        } else if (key.equals("width")) {
            errors = startMorph(widthMorph, key, text, duration);
        } else if (key.equals("height")) {
            errors = startMorph(heightMorph, key, text, duration);
        } else {
            errors = setAttribute(key, text, true);
        }
        // The first failing key stops the loop: later keys are not applied and the look change is
        // not scheduled.
        if (errors != nullptr)
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    if (lookChanged)
        if (CErrorList* errors = scheduleStateChange(target, morph))
            return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CViewBaseState::registerMembers(CClassDescriptor* descriptor)
{
    // The placement attributes are registered first; the three event handlers are added after
    // them.
    CViewBasePlacement::registerMembers(descriptor);
    descriptor->setEventHandler("set-state", &onSetStateHandler);
    descriptor->setEventHandler("timer", &onTimerHandler);
    descriptor->setEventHandler("unset-state", &onUnsetStateHandler);
}

} // namespace drl
