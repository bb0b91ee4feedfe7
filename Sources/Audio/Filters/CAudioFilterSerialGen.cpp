/*
 * Chains generators. Each item's "adjust" text is parsed once into per-position factors.
 * generateTasks multiplies a copy of the values by those factors before calling the item's
 * generator, so all items' stages land in one list in item order.
 */
#include "Audio/Filters/CAudioFilterSerialGen.h"

namespace drl {

namespace {

// A decimal with an optional leading "-" and one "." or "," before the fraction; 1 when malformed.
double parseFactor(const CDualString& text, int start, int end)
{
    int i = start;
    const bool negative = i < end && text.unitAt(i) == '-';
    if (negative)
        ++i;
    double whole = 0.0;
    double fraction = 0.0;
    double scale = 1.0;
    bool inFraction = false;
    bool digits = false;
    for (; i < end; ++i) {
        const unsigned u = text.unitAt(i);
        if (u >= '0' && u <= '9') {
            digits = true;
            // Digits after the separator build an integer fraction and its power of ten: "1.25"
            // gives whole 1, fraction 25 and scale 100, so 1.25.
            if (inFraction) {
                scale *= 10.0;
                fraction = fraction * 10.0 + (u - '0');
            } else {
                whole = whole * 10.0 + (u - '0');
            }
        } else if ((u == '.' || u == ',') && !inFraction) {
            inFraction = true;
        } else {
            // A second separator, a space or any other character makes the whole piece read 1, as
            // does a lone "-".
            return 1.0;
        }
    }
    if (!digits)
        return 1.0;
    const double value = whole + fraction / scale;
    return negative ? -value : value;
}

} // namespace

CErrorList* CAudioFilterSerialGenItem::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = findObjectByAttr(generator, "fltgen", true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    const CDualString text(getAttrString("adjust"));
    int start = 0;
    // Running up to length itself treats the end as one more comma: "2,,0.5" gives pieces "2", ""
    // (skipped) and "0.5", so adjust is [2, 0.5] and 0.5 applies at position 1.
    for (int i = 0; i <= text.length(); ++i) {
        if (i < text.length() && text.unitAt(i) != ',')
            continue;
        if (i > start)
            adjust.append(parseFactor(text, start, i));
        start = i + 1;
    }
    return nullptr;
}

CErrorList* CAudioFilterSerialGen::initChilds()
{
    if (CErrorList* errors = CObject::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    for (CObject* child : children)
        if (auto* item = dynamic_cast<CAudioFilterSerialGenItem*>(child))
            items.append(item);
    return nullptr;
}

void CAudioFilterSerialGen::generateTasks(CAudioFilterStageList& stages, double sampleRate, const double* values,
                                          std::int32_t valueCount, const CAudioFilterValueIndex& valueIndexByName,
                                          CDCDAWContext* engine) const
{
    CInlineArray<double, 4> scratch;
    // A negative count sizes the buffer to 0, so no value is read.
    scratch.resize(valueCount > 0 ? valueCount : 0);
    for (const CAudioFilterSerialGenItem* item : items) {
        if (item->generator == nullptr)
            continue;
        // Each item scales the original values afresh, not the previous item's results: values
        // [1000] with adjust [2] reach the generator as 2000.
        for (int k = 0; k < valueCount; ++k)
            scratch[k] = values[k] * (k < item->adjust.count() ? item->adjust[k] : 1.0);
        item->generator->generateTasks(stages, sampleRate, scratch.data(), valueCount, valueIndexByName, engine);
    }
}

} // namespace drl
