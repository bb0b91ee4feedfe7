// The command interpreter of every view: the "ui:view-command" children bound
// per event name and the steps each of them takes when its event runs.
#include "Core/CDualStringList.h"
#include "Core/CSharedAttribute.h"
#include "Core/Log.h"
#include "UI/CViewBaseState.h"
#include "UI/CViewCommand.h"

namespace drl {

void CViewBaseState::bindCommand(const CDualString& eventName, CViewCommand* command)
{
    // A command already bound to this event is not appended again, so binding twice keeps one
    // entry at its first position.
    CInlineArray<CViewCommand*, 4>& list = commands.findOrInsert(eventName)->value;
    if (list.indexOf(command) < 0)
        list.append(command);
}

void CViewBaseState::unbindCommand(const CDualString& eventName, CViewCommand* command)
{
    CInlineArray<CViewCommand*, 4>* list = commands.findValue(eventName);
    if (list == nullptr)
        return;
    const int at = list->indexOf(command);
    if (at >= 0)
        list->removeAt(at);
    // An event whose last command is unbound loses its entry, so runCommand finds no list and
    // returns at once.
    if (list->isEmpty())
        commands.erase(eventName);
}

// The first failing command ends the run with this view's name added to its errors; for commands
// [A, B, C] where B fails, C never runs.
CErrorList* CViewBaseState::runCommand(const CDualString& eventName, CAttrMap* params)
{
    // The list is looked up again before each command: a command may bind or unbind others.
    for (int i = 0;; ++i) {
        CInlineArray<CViewCommand*, 4>* list = commands.findValue(eventName);
        if (list == nullptr || i >= list->count())
            return nullptr;
        if (CErrorList* errors = runStepsOf((*list)[i], eventName, params))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
}

CErrorList* CViewBaseState::runFailureCommand(const CDualString& eventName, CErrorList* errors)
{
    // With null errors the commands still run, only without "title-message"; the errors are
    // consumed here, so the caller must not touch them after the call.
    CAttrMap params;
    if (errors != nullptr) {
        params.at("title-message").setFromText(firstError(errors).trim());
        logAndDeleteErrors(errors);
    }
    return runCommand(eventName, &params);
}

// A command with neither condition always runs; one with a condition is skipped, not deferred,
// while any state or attribute morph runs, and otherwise needs the set-state name active and the
// unset-state name inactive.
bool CViewBaseState::conditionsHold(CViewCommand* command)
{
    const CDualString& whenSet = command->getAttrString("condition-state-set");
    const CDualString& whenUnset = command->getAttrString("condition-state-unset");
    if (whenSet.isEmpty() && whenUnset.isEmpty())
        return true;
    if (isStateMorphing || isAttrMorphing)
        return false;
    if (!whenSet.isEmpty() && !activeStates.contains(whenSet))
        return false;
    return whenUnset.isEmpty() || !activeStates.contains(whenUnset);
}

// Steps run in a fixed order (event, then state switches, then attributes), and the first error
// skips the remaining steps of this command.
CErrorList* CViewBaseState::runStepsOf(CViewCommand* command, const CDualString& eventName, CAttrMap* params)
{
    if (!conditionsHold(command))
        return nullptr;
    if (CErrorList* errors = runEventStep(command, eventName, params))
        return errors;
    if (CErrorList* errors = runStateSteps(command))
        return errors;
    return runAttrSteps(command);
}

// A missing params object gives no params and no error; any child not tagged "ui:param-data" fails
// the whole event step.
CErrorList* CViewBaseState::collectParams(CViewCommand* command, CAttrMap& out)
{
    CObject* source = command->findObject(command->getAttrString("run-event-params"));
    if (source == nullptr)
        return nullptr;
    for (CObject* child : source->children) {
        if (!child->tag.equals("ui:param-data"))
            return addError(nullptr, DRL_HERE, fullName,
                            "@drlstr_CViewBaseState_runCommand_NoParamData Unexpected tag '%1', expected <param>.",
                            child->tag);
        // A later child with the same attr overwrites an earlier one.
        out.findOrInsert(child->getAttrString("attr"))->value.setFromText(child->getAttrString("value"));
    }
    const CDualString& popupTag = source->getAttrString("popup-tag");
    // "popup-tag" of the params object is set last, so it overrides a child that named the same
    // attr.
    if (!popupTag.isEmpty())
        out.at("popup-tag").setFromText(popupTag);
    return nullptr;
}

CErrorList* CViewBaseState::runEventStep(CViewCommand* command, const CDualString& commandEvent, CAttrMap* params)
{
    const CDualString eventName(command->getAttrString("run-event"));
    if (eventName.isEmpty())
        return nullptr;
    CDualStringList targets;
    // Targets are blank-separated object paths; each receives its own freshly built parameter map.
    command->getAttrString("run-event-target").split(targets, ' ', true);
    CDualStringList forwarded;
    command->getAttrString("run-event-forward-params").split(forwarded, ' ', true);
    const bool bridged = command->getAttrBool("is-run-event-bridged");
    for (CDualString* path : targets) {
        CObject* target = findObject(*path);
        CAttrMap eventParams;
        // Params are collected before the target check, so a bad params object fails the step even
        // for a target that is missing.
        if (CErrorList* errors = collectParams(command, eventParams))
            return errors;
        // Forwarded names copy the caller's values over collected ones of the same name; a name
        // the caller did not pass is skipped.
        if (params != nullptr)
            for (CDualString* name : forwarded)
                if (CAttrValue* value = params->findValue(*name))
                    eventParams.findOrInsert(*name)->value = *value;
        if (target == nullptr) {
            logMessage(fullName, "Target not found: '%s' (command %s)", narrowCopy(*path).narrowData(),
                       narrowCopy(commandEvent).narrowData());
            // A missing target is only logged; the remaining targets still get the event.
            continue;
        }
        // A bridged event is posted and its outcome never comes back here; a direct run returns
        // its first error and skips the remaining targets.
        if (bridged) {
            target->postEvent(fullName, eventName, eventParams);
        } else if (CErrorList* errors = target->runEvent(eventName, eventParams)) {
            return errors;
        }
    }
    return nullptr;
}

CErrorList* CViewBaseState::runStateSteps(CViewCommand* command)
{
    using Switch = CErrorList* (CViewBaseState::*)(const CDualString&, bool);
    static constexpr struct {
        const char* attr;
        Switch apply;
    } steps[] = {{"set-state", &CViewBaseState::setStates},
                 {"unset-state", &CViewBaseState::unsetStates},
                 {"toggle-state", &CViewBaseState::toggleStates}};
    // Set, unset and toggle run in that order, each non-immediate, on the object named by
    // "state-target"; an object that is not a view state level is silently skipped.
    for (const auto& step : steps) {
        const CDualString names(command->getAttrString(step.attr));
        if (names.isEmpty())
            continue;
        auto* target = dynamic_cast<CViewBaseState*>(findObject(command->getAttrString("state-target")));
        if (target == nullptr)
            continue;
        if (CErrorList* errors = (target->*step.apply)(names, false))
            return errors;
    }
    return nullptr;
}

CErrorList* CViewBaseState::runAttrSteps(CViewCommand* command)
{
    // An empty or unresolved target path falls back to this view itself.
    const auto targetOf = [this, command](const char* attr) {
        const CDualString& path = command->getAttrString(attr);
        CObject* found = path.isEmpty() ? nullptr : findObject(path);
        return found != nullptr ? found : static_cast<CObject*>(this);
    };
    const CDualString setName(command->getAttrString("set-attr"));
    if (!setName.isEmpty())
        if (CErrorList* errors = targetOf("set-attr-target")->setAttribute(setName, command->getAttrString("set-attr-value"), true))
            return errors;
    const CDualString toggleName(command->getAttrString("toggle-attr"));
    if (!toggleName.isEmpty()) {
        CObject* target = targetOf("toggle-attr-target");
        CAttrValue flipped;
        // The attribute's current boolean is read and its opposite written back as text.
        flipped.setFromText(target->getAttrBool(toggleName) ? "false" : "true");
        if (CErrorList* errors = target->setAttributeValue(toggleName, flipped, true))
            return errors;
    }
    // The shared attribute's default, stored whatever the class of this view
    // base; the class decides how a failure is told (storeCommandSetting).
    const CDualString resetPath(command->getAttrString("reset-shared-attr"));
    // A path that does not name a shared attribute is skipped without error.
    if (!resetPath.isEmpty())
        if (auto* shared = dynamic_cast<CSharedAttribute*>(findObject(resetPath)))
            if (CErrorList* errors = storeCommandSetting(shared, shared->getAttrString("def-value")))
                return errors;
    return nullptr;
}

CErrorList* CViewBaseState::storeCommandSetting(CSharedAttribute* shared, const CDualString& text)
{
    // This base version hands the store failure back, which ends the command and the event run.
    return shared->storeValue(text);
}

} // namespace drl
