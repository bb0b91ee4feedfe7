// The 32 layout attribute handlers and the border syntax. Numbers use the
// decimal syntax of attribute values (parseDecimal); a malformed number
// counts as the handler's default and raises no error. Pixel lengths are
// multiplied by the user-interface scale, percentages, ratios, offsets and
// opacities are not.
#include <cmath>

#include "Core/Application.h"
#include "Core/CDualStringList.h"
#include "Core/Log.h"
#include "UI/CSectorMap.h"
#include "UI/CViewBasePlacement.h"

namespace drl {

namespace {

// Tolerance under which a new right or bottom inner border counts as equal to the current one in
// attrInnerBorder. A side that differs from the stored value only by rounding is then treated as
// unchanged.
constexpr double sideEpsilon = 0x1p-52;

// The number of a text; the fallback when the text is not a number.
double numberOf(const CDualString& text, double fallback)
{
    // The ok flag decides, not the value. Any text that parseDecimal rejects yields the fallback,
    // so each caller chooses whether a bad number means 0, 1 or something else.
    bool ok = false;
    const double value = parseDecimal(text, &ok);
    return ok ? value : fallback;
}

// A pixel length is the number times the user-interface scale, or 0 when malformed. For example,
// "12" at scale 1.5 gives 18.
double lengthOf(const CDualString& text)
{
    return numberOf(text, 0.0) * uiScale;
}

// Only the last unit is checked, so "50%" counts. An empty text is never a percentage, so
// fractionOf is only reached with at least one unit to drop.
bool isPercent(const CDualString& text)
{
    return text.length() > 0 && text.unitAt(text.length() - 1) == '%';
}

// "N%" as the fraction N / 100 (0 when N is not a number).
double fractionOf(const CDualString& text)
{
    // Drops the trailing '%' before parsing. "50%" gives 0.5 and "150%" gives 1.5; clamping is
    // left to the caller.
    return numberOf(text.mid(0, text.length() - 1), 0.0) / 100.0;
}

double clampUnit(double value)
{
    // Pins a factor to the range 0 to 1: -0.2 gives 0 and 3 gives 1.
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

bool isBorderNumberUnit(unsigned unit)
{
    // The units a border number may contain after its side prefix and optional '+'. A token with
    // any other unit, such as "4px", ends the whole parse.
    return (unit >= '0' && unit <= '9') || unit == '.' || unit == '-';
}

// Pairs a placement word with its CViewArea placement kind.
struct CPlacementKeyword {
    const char* text;
    int kind;
};

// attrPlacement compares the whole value with each word. "overlay" and "window-overlay" therefore
// cannot be confused.
constexpr CPlacementKeyword placementKeywords[] = {
    {"inline", CViewArea::placeInline},         {"full", CViewArea::placeFull},
    {"top", CViewArea::placeTop},               {"bottom", CViewArea::placeBottom},
    {"left", CViewArea::placeLeft},             {"right", CViewArea::placeRight},
    {"overlay", CViewArea::placeOverlay},       {"window-overlay", CViewArea::placeWindowOverlay},
    {"match", CViewArea::placeMatch},           {"scroller-h", CViewArea::placeScrollerH},
    {"scroller-v", CViewArea::placeScrollerV},  {"scroller-p", CViewArea::placeScrollerP},
};

} // namespace

// --- Border syntax --------------------------------------------------------------------

void CViewBasePlacement::parseBorder(const CObject* owner, const CDualString& text, double& left, double& top,
                                     double& right, double& bottom, bool round, bool scale)
{
    // All four sides are reset first, so an empty text, or one whose first token is invalid,
    // yields zero borders.
    left = top = right = bottom = 0.0;
    double* const sides[4] = {&left, &top, &right, &bottom};
    CDualStringList tokens;
    // Each blank-separated token is an optional run of side letters L, T, R, B (any case) and '*',
    // then an optional '+', then a number.
    text.split(tokens, ' ', true);
    for (const CDualString* token : tokens) {
        bool named[4] = {};
        bool anyNamed = false;
        bool adds = false;
        int i = 0;
        // Reads the prefix. Each side letter names that side, '*' makes the token add to the
        // side's current value instead of replacing it, and the first other unit ends the prefix.
        for (; i < token->length(); ++i) {
            const unsigned unit = token->unitAt(i);
            const int side = (unit == 'L' || unit == 'l')   ? 0
                             : (unit == 'T' || unit == 't') ? 1
                             : (unit == 'R' || unit == 'r') ? 2
                             : (unit == 'B' || unit == 'b') ? 3
                                                            : -1;
            if (side >= 0) {
                named[side] = true;
                anyNamed = true;
            } else if (unit == '*') {
                adds = true;
            } else {
                break;
            }
        }
        // A token made only of prefix units, such as "LT", carries no number and is ignored.
        if (i == token->length())
            continue;
        if (token->unitAt(i) == '+')
            ++i;
        for (int k = i; k < token->length(); ++k) {
            if (!isBorderNumberUnit(token->unitAt(k))) {
                CDualString text8(text);
                text8.narrow();
                // Parsing stops at the first bad token. Sides set by earlier tokens keep their
                // values, later tokens are not read, and no error reaches the attribute handler.
                logMessage(owner->fullName, "Invalid border syntax: '%s' (2)", text8.narrowData());
                return;
            }
        }
        // Text that passed the unit check but that parseDecimal rejects counts as 0.
        double value = numberOf(token->mid(i, -1), 0.0);
        // Scaling happens before rounding. At scale 1.5, a "3" becomes 4.5, and then 5 when
        // rounding is on.
        if (scale)
            value *= uiScale;
        if (round)
            value = roundHalfAway(value);
        // Without side letters, the value goes to all four sides. At scale 1, "4 T*2" sets every
        // side to 4 and then top to 6, and "4 L8" gives left 8 and the rest 4. Tokens apply left
        // to right, so a later plain token overrides earlier ones.
        for (int side = 0; side < 4; ++side)
            if (named[side] || !anyNamed)
                *sides[side] = adds ? *sides[side] + value : value;
    }
}

// --- Alignment, border and visibility ---------------------------------------------------

CErrorList* CViewBasePlacement::setAlignment(CAttrValue& value, const char* start, const char* end,
                                             void (CViewArea::*setter)(int), const char* message) const
{
    const CDualString& text = value.toString();
    // Maps the start word to -1, "center" to 0 and the end word to 1. Any other text gives 2,
    // which only marks the error case.
    const int alignment = text.equals(start) ? -1 : text.equals("center") ? 0 : text.equals(end) ? 1 : 2;
    // The word is checked even when the view has no area, so a bad word is always reported; the
    // text fills %1 of the message.
    if (alignment == 2)
        return addError(nullptr, DRL_HERE, fullName, message, text);
    if (area != nullptr)
        (area->*setter)(alignment);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrAlignmentH(CAttrValue& value)
{
    return setAlignment(value, "left", "right", &CViewArea::setAlignmentH,
                        "@drlstr_CViewBasePlacement_attrAlignmentH_InvalidAlignmentH Invalid alignment-h '%1'.");
}

CErrorList* CViewBasePlacement::attrAlignmentV(CAttrValue& value)
{
    return setAlignment(value, "top", "bottom", &CViewArea::setAlignmentV,
                        "@drlstr_CViewBasePlacement_attrAlignmentV_InvalidAlignmentV Invalid alignment-v '%1'.");
}

CErrorList* CViewBasePlacement::attrInlineAlignmentH(CAttrValue& value)
{
    return setAlignment(value, "left", "right", &CViewArea::setInlineAlignmentH,
                        "@drlstr_CViewBasePlacement_attrInlineAlignmentH_InvalidAlignment Invalid inline-alignment-h '%1'.");
}

CErrorList* CViewBasePlacement::attrInlineAlignmentV(CAttrValue& value)
{
    return setAlignment(value, "top", "bottom", &CViewArea::setInlineAlignmentV,
                        "@drlstr_CViewBasePlacement_attrInlineAlignmentV_InvalidAlignment Invalid inline-alignment-v '%1'.");
}

CErrorList* CViewBasePlacement::attrDrawOpacity(CAttrValue& value)
{
    // Unlike opacity, no percentage form is recognised here, and a malformed value counts as 1.
    // The clamped factor goes through setFactor, which also refreshes cumulativeDrawOpacity down
    // the tree.
    setFactor(clampUnit(numberOf(value.toString(), 1.0)), &CViewBasePlacement::drawOpacity,
              &CViewBasePlacement::cumulativeDrawOpacity);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrOpacity(CAttrValue& value)
{
    const CDualString& text = value.toString();
    // "50%" gives 0.5, a bare number is used as is, and a malformed one gives 0. The result is
    // clamped to 0..1 before setOpacity.
    setOpacity(clampUnit(isPercent(text) ? fractionOf(text) : numberOf(text, 0.0)));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrHint(CAttrValue& value)
{
    // Stored as given, with no parsing or validation.
    hint = value.toString();
    return nullptr;
}

// Sides in the order left, top, right, bottom; each pair is stored in the
// order that keeps the inner box from turning negative on the way: the side
// that grows goes last.
CErrorList* CViewBasePlacement::attrInnerBorder(CAttrValue& value)
{
    // Without an area the text is not even parsed, so no border syntax error is logged.
    if (area == nullptr)
        return nullptr;
    double side[4];
    // Inner borders are scaled and rounded to whole pixels.
    parseBorder(this, value.toString(), side[0], side[1], side[2], side[3], true, true);
    const auto storePair = [](CViewArea* a, double first, double second, float current,
                              void (CViewArea::*setFirst)(double), void (CViewArea::*setSecond)(double)) {
        // Here, current is the area's present right or bottom value. For example, with current
        // right 10 and a new left 20, right 30: right grows, so left is set first. With a new
        // right of 5, right is set first.
        if (second > current || std::fabs(second - current) <= sideEpsilon) {
            (a->*setFirst)(first);
            (a->*setSecond)(second);
        } else {
            (a->*setSecond)(second);
            (a->*setFirst)(first);
        }
    };
    // The horizontal pair is checked against the current right inner value; the vertical pair
    // below is checked against the current bottom.
    storePair(area, side[0], side[2], area->value(CViewArea::varInnerRight), &CViewArea::setInnerBorderLeft,
              &CViewArea::setInnerBorderRight);
    storePair(area, side[1], side[3], area->value(CViewArea::varInnerBottom), &CViewArea::setInnerBorderTop,
              &CViewArea::setInnerBorderBottom);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrOuterBorder(CAttrValue& value)
{
    if (area == nullptr)
        return nullptr;
    double left, top, right, bottom;
    // Rounded to whole pixels and scaled, like the inner border.
    parseBorder(this, value.toString(), left, top, right, bottom, true, true);
    area->setOuterBorderRight(right);
    area->setOuterBorderBottom(bottom);
    area->setOuterBorderLeft(left);
    area->setOuterBorderTop(top);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrSpread(CAttrValue& value)
{
    if (area == nullptr)
        return nullptr;
    double left, top, right, bottom;
    // Spread is scaled but not rounded, so it may hold fractional pixels: "1" at scale 1.5 stays
    // 1.5.
    parseBorder(this, value.toString(), left, top, right, bottom, false, true);
    area->setSpreadLeft(left);
    area->setSpreadRight(right);
    area->setSpreadTop(top);
    area->setSpreadBottom(bottom);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrIsDisabled(CAttrValue& value)
{
    // getBool's default here is false. An error from setDisabled is wrapped with this view's name.
    if (CErrorList* errors = setDisabled(value.getBool(false)))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrIsHidden(CAttrValue& value)
{
    const bool hidden = value.getBool(false);
    // Nothing happens without an area or when visibility already matches, so repeating the same
    // value triggers no layout pass.
    if (area == nullptr || hidden == !area->ownVisible)
        return nullptr;
    // What a static view covered must be drawn again.
    if (hidden && !isDynamic && rootView != nullptr && rootView->sectorMap != nullptr)
        rootView->sectorMap->invalidateRect(area->totalRect);
    // Visibility changes before the layout pass so updateViewArea sees it. Showing a view marks
    // nothing for redraw here.
    area->setVisible(!hidden);
    if (CErrorList* errors = updateViewArea())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrIsVisible(CAttrValue& value)
{
    // is-visible keeps no state of its own: true is written as is-hidden 0 and false as is-hidden
    // 1.
    return setAttr<std::int32_t>("is-hidden", value.getBool(false) ? 0 : 1, true);
}

CErrorList* CViewBasePlacement::attrIsInlineVertical(CAttrValue& value)
{
    if (area != nullptr)
        area->setInlineVertical(value.getBool(false));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrIsNewInlineRow(CAttrValue& value)
{
    if (area != nullptr)
        area->setNewInlineRow(value.getBool(false));
    return nullptr;
}

// --- Size and placement -------------------------------------------------------------------

CErrorList* CViewBasePlacement::attrCompactWidth(CAttrValue& value)
{
    const CDualString& text = value.toString();
    // "auto" leaves the compact width as it is rather than resetting it. Any other text is a
    // scaled length, 0 when malformed.
    if (area != nullptr && !text.equals("auto"))
        area->setCompactWidth(lengthOf(text));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrCompactHeight(CAttrValue& value)
{
    const CDualString& text = value.toString();
    if (area != nullptr && !text.equals("auto"))
        area->setCompactHeight(lengthOf(text));
    return nullptr;
}

// "min-width" and "max-width" (and their height twins): keywords (minimum
// only), a percentage of the available space, or a length.
CErrorList* CViewBasePlacement::attrBound(CAttrValue& value, int axis, bool isMax)
{
    if (area == nullptr)
        return nullptr;
    const CDualString& text = value.toString();
    const bool h = axis == CViewArea::axisH;
    // Only minimums accept the keywords; a maximum reads every non-percentage text as a length.
    if (!isMax && text.equals("balanced")) {
        h ? area->setMinWidthBalanced() : area->setMinHeightBalanced();
    } else if (!isMax && text.equals("compact")) {
        h ? area->setMinWidthCompact() : area->setMinHeightCompact();
    } else if (isPercent(text)) {
        // "25%" gives 0.25 of the available space. The fraction is not clamped, so "150%" passes
        // 1.5.
        const double fraction = fractionOf(text);
        if (isMax)
            h ? area->setMaxWidthPercent(fraction) : area->setMaxHeightPercent(fraction);
        else
            h ? area->setMinWidthPercent(fraction) : area->setMinHeightPercent(fraction);
    } else {
        // A length, for example "100" at scale 2, gives 200.
        const double length = lengthOf(text);
        if (isMax)
            h ? area->setMaxWidth(length) : area->setMaxHeight(length);
        else
            h ? area->setMinWidth(length) : area->setMinHeight(length);
    }
    return nullptr;
}

CErrorList* CViewBasePlacement::attrMaxWidth(CAttrValue& value) { return attrBound(value, CViewArea::axisH, true); }
CErrorList* CViewBasePlacement::attrMaxHeight(CAttrValue& value) { return attrBound(value, CViewArea::axisV, true); }
CErrorList* CViewBasePlacement::attrMinWidth(CAttrValue& value) { return attrBound(value, CViewArea::axisH, false); }
CErrorList* CViewBasePlacement::attrMinHeight(CAttrValue& value) { return attrBound(value, CViewArea::axisV, false); }

CErrorList* CViewBasePlacement::attrMinRatioX(CAttrValue& value)
{
    // The minimum ratio is read by getReal with 0.0001 as its default rather than by numberOf, and
    // it is not scaled.
    if (area != nullptr)
        area->setMinRatioX(value.getReal(0.0001));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrMinRatioY(CAttrValue& value)
{
    if (area != nullptr)
        area->setMinRatioY(value.getReal(0.0001));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrOffsetX(CAttrValue& value)
{
    // Offsets are passed unscaled.
    if (area != nullptr)
        area->setOffsetX(value.getReal(0.0));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrOffsetY(CAttrValue& value)
{
    if (area != nullptr)
        area->setOffsetY(value.getReal(0.0));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrRatioX(CAttrValue& value)
{
    // A malformed ratio counts as 1, while a minimum ratio falls back to 0.0001.
    if (area != nullptr)
        area->setRatioX(numberOf(value.toString(), 1.0));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrRatioY(CAttrValue& value)
{
    if (area != nullptr)
        area->setRatioY(numberOf(value.toString(), 1.0));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrScrollerWidth(CAttrValue& value)
{
    // Scroller sizes are scaled pixel lengths, read through getReal with default 0.
    if (area != nullptr)
        area->setScrollerWidth(value.getReal(0.0) * uiScale);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrScrollerHeight(CAttrValue& value)
{
    if (area != nullptr)
        area->setScrollerHeight(value.getReal(0.0) * uiScale);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrPlacement(CAttrValue& value)
{
    // A view without a parent, or without an area, ignores placement and reports nothing, even for
    // an unknown word.
    if (parentPlacement == nullptr || area == nullptr)
        return nullptr;
    const CDualString& text = value.toString();
    for (const CPlacementKeyword& keyword : placementKeywords) {
        if (!text.equals(keyword.text))
            continue;
        // "match" needs a "placement-match" path naming a placement object that has an area. An
        // empty or unresolved path leaves the placement unchanged and returns an error.
        if (keyword.kind == CViewArea::placeMatch) {
            const CDualString matchPath(getAttrString("placement-match"));
            const CViewBasePlacement* target =
                matchPath.isEmpty() ? nullptr : dynamic_cast<const CViewBasePlacement*>(findObject(matchPath));
            if (target == nullptr || target->area == nullptr)
                return addError(nullptr, DRL_HERE, fullName,
                                "@drlstr_CViewBasePlacement_attrPlacement_InvalidMatch Invalid match '%1'.", matchPath);
            // The target is set before the placement kind, so the area switches to match with its
            // target already known.
            area->setMatchTarget(target->area);
        }
        area->setPlacement(keyword.kind);
        return nullptr;
    }
    // Reached only when no keyword equals the text.
    return addError(nullptr, DRL_HERE, fullName,
                    "@drlstr_CViewBasePlacement_attrPlacement_InvalidPlacement Invalid placement '%1'.", text);
}

// "width" and "height": nothing while the view matches another one.
CErrorList* CViewBasePlacement::attrSize(CAttrValue& value, int axis)
{
    // A size set while the view matches another is dropped, not kept for later.
    if (area == nullptr || area->placement == CViewArea::placeMatch)
        return nullptr;
    const CDualString& text = value.toString();
    const bool h = axis == CViewArea::axisH;
    if (text.equals("full")) {
        // "full" behaves like "100%": both call the full setter with a fraction, 1.0 here.
        h ? area->setWidthFull(1.0) : area->setHeightFull(1.0);
    } else if (text.equals("balanced")) {
        h ? area->setWidthBalanced() : area->setHeightBalanced();
    } else if (text.equals("compact")) {
        h ? area->setWidthCompact() : area->setHeightCompact();
    } else if (text.equals("full-compact")) {
        // An inline view that fills across becomes a dock instead.
        if (getAttrString("placement").equals("inline"))
            if (CErrorList* errors = setAttribute("placement", h ? "top" : "left", true))
                return addError(errors, DRL_HERE, fullName, emptyString);
        // Width turns an inline view into a top dock and height into a left dock before this line.
        // A failing placement change returns first, so the size is then left unset.
        h ? area->setWidthFullCompact() : area->setHeightFullCompact();
    } else if (isPercent(text)) {
        const double fraction = fractionOf(text);
        h ? area->setWidthFull(fraction) : area->setHeightFull(fraction);
    } else {
        // "80" at scale 1.25 gives a fixed 100; a malformed length gives a fixed 0.
        const double length = lengthOf(text);
        h ? area->setFixedWidth(length) : area->setFixedHeight(length);
    }
    return nullptr;
}

CErrorList* CViewBasePlacement::attrWidth(CAttrValue& value) { return attrSize(value, CViewArea::axisH); }
CErrorList* CViewBasePlacement::attrHeight(CAttrValue& value) { return attrSize(value, CViewArea::axisV); }

} // namespace drl
