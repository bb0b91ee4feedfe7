// The condition language of the state switch: parsing of "if" texts and
// their evaluation against the bound UI parameters.
#include "Audio/Processes/CAudioModule.h"
#include "Core/CDualStringList.h"
#include "Core/Log.h"
#include "UI/CStateSwitch.h"
#include "UI/CUIParam.h"

namespace drl {

// Records one error against this switch's full name, with arg filling the message's %1, and
// returns the new list for the caller to pass on.
CErrorList* CStateSwitch::fail(const char* message, const CDualString& arg) const
{
    return addError(nullptr, DRL_HERE, fullName, message, arg);
}

CErrorList* CStateSwitch::buildExpression(const CDualString& text, CState& state)
{
    CDualStringList groupParts;
    // The top level splits on '|', and each part becomes one group. Example: "a = 1 & b = 2 | c =
    // 0" gives two groups, the first with two conditions.
    text.split(groupParts, '|', true);
    if (groupParts.isEmpty())
        return fail("@drlstr_CStateSwitch_buildExpression_CondGroupsEmpty Condition group list cannot be empty: '%1'", text);
    for (const CDualString* groupText : groupParts) {
        CCondGroup* group = state.groups.push();
        CDualStringList condParts;
        groupText->split(condParts, '&', true);
        if (condParts.isEmpty())
            return fail("@drlstr_CStateSwitch_buildExpression_CondsEmpty Condition list cannot be empty: '%1'", *groupText);
        for (const CDualString* condText : condParts) {
            // The condition is pushed before it is parsed, so parseCondition fills it in place;
            // the first error ends the whole expression.
            CCond* cond = group->conds.push();
            if (CErrorList* errors = parseCondition(*condText, *cond))
                return errors;
            // Binding comes after parsing because it needs the bridge name parsed just above.
            if (CErrorList* errors = bindBridges(*cond))
                return addError(errors, DRL_HERE, fullName, emptyString);
        }
    }
    return nullptr;
}

CErrorList* CStateSwitch::parseCondition(const CDualString& text, CCond& cond)
{
    CDualStringList sides;
    // Without '=' the whole text is the value list for the default bridge; more than one '=' is
    // rejected. Example: "mode != 1 3" splits into "mode !" and " 1 3".
    text.split(sides, '=', true);
    CDualString left;
    CDualString right;
    if (sides.count() == 1) {
        left = defaultBridgeName;
        if (left.isEmpty())
            return fail("@drlstr_CStateSwitch_buildExpression_NoDefBridge Default bridge name is not set.");
        right = sides[0]->trim();
    } else if (sides.count() == 2) {
        left = sides[0]->trim();
        right = sides[1]->trim();
    } else {
        return fail("@drlstr_CStateSwitch_buildExpression_BadSyntax Invalid 'if' attribute syntax.");
    }
    // A trailing '!' on the left side comes from writing "!=": "mode !" becomes "mode" with
    // negation.
    if (!left.isEmpty() && left.unitAt(left.length() - 1) == '!') {
        cond.negated = true;
        left = left.mid(0, left.length() - 1).trim();
    }
    // An index needs both brackets: "gain[3]" gives element 3 and the name "gain". A '[' without a
    // later ']' stays in the name, and element stays 0.
    const int open = left.findChar('[', 0);
    const int close = open >= 0 ? left.findChar(']', open + 1) : -1;
    if (close >= 0) {
        cond.element = left.mid(open + 1, close - open - 1).toInt(0, nullptr);
        left = left.mid(0, open).trim();
    }
    // Negation may also lead the values, as in "mode = !1 2". Writing it on both sides still
    // negates only once, because the flag is only ever set.
    if (!right.isEmpty() && right.unitAt(0) == '!') {
        cond.negated = true;
        right = right.mid(1, right.length() - 1).trim();
    }
    cond.bridgeName = left;
    CDualStringList tokens;
    right.split(tokens, ' ', true);
    if (tokens.isEmpty())
        return fail("@drlstr_CStateSwitch_buildExpression_ValuesEmpty Value list cannot be empty: '%1'", text);
    // Each blank-separated token must be an integer; a '!' inside the list is an error, not a
    // value.
    for (const CDualString* token : tokens) {
        if (token->unitAt(0) == '!')
            return fail("@drlstr_CStateSwitch_buildExpression_NotNotAllowed The '!' sign is only allowed before the list of values: '%1'",
                        right);
        bool ok = false;
        cond.values.append(token->toInt(0, &ok));
        if (!ok)
            return fail("@drlstr_CStateSwitch_buildExpression_InvalidValue Invalid integer value '%1'", *token);
    }
    return nullptr;
}

// An OR of ANDs: a group fails at its first unmet condition, and the first group that fully holds
// answers true. A state with no groups never holds here.
bool CStateSwitch::holds(const CState& state)
{
    for (const CCondGroup* group : state.groups) {
        bool all = true;
        for (const CCond* cond : group->conds) {
            if (!holds(*cond)) {
                all = false;
                break;
            }
        }
        if (all)
            return true;
    }
    return false;
}

// A condition without a bound UI parameter is logged and counts as met.
bool CStateSwitch::holds(const CCond& cond)
{
    // The key is the resolved full name once one is set, else the name as written.
    CUIParam* const* bound = boundParams.findValue(cond.resolvedName.isEmpty() ? cond.bridgeName : cond.resolvedName);
    if (bound == nullptr) {
        const CDualString name(cond.bridgeName);
        CDualString narrow;
        // The name is copied unit by unit, with any unit at or above 0x80 written as '?', so the
        // log line stays plain ASCII.
        for (int i = 0; i < name.length(); ++i) {
            const char unit[2] = {static_cast<char>(name.unitAt(i) < 0x80 ? name.unitAt(i) : '?'), '\0'};
            narrow.append(unit);
        }
        logMessage(fullName, "No UIParam for %s", narrow.narrowData());
        return true;
    }
    const std::int32_t value = roundToInt((*bound)->getValues(cond.element, -1).values[0]);
    bool found = false;
    for (std::int32_t candidate : cond.values) {
        if (candidate == value) {
            found = true;
            break;
        }
    }
    // True when membership differs from negation. Example: with values {1, 3}, a parameter of 2.6
    // rounds to 3 and is found, so a negated condition fails.
    return found != cond.negated;
}

} // namespace drl
