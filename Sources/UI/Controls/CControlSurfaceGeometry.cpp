// The control surface's axis mapping between cached positions and parameter
// values, and its hit tests on the drawn records.
#include <cfloat>
#include <cmath>

#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceBase.h"
#include "UI/Controls/CMinMax.h"

namespace drl {

namespace {

// Tolerance for treating range ends, spans and squared lengths as equal or zero.
constexpr double eps = DBL_EPSILON;
// Larger than any pixel distance, so a candidate left at this value never beats a hit threshold;
// findSegmentAt uses it for segments whose ends are too close to the cursor.
constexpr double noDistance = 1e10;

// Returns lo below the range and hi above it; a NaN input fails both comparisons and comes back
// unchanged.
double clamped(double v, double lo, double hi)
{
    return lo > v ? lo : (hi < v ? hi : v);
}

} // namespace

// The parameter runs linearly (or logarithmically on a logarithmic range)
// between its display ends a and b; the display position is the skewed
// fraction of the range. Ranges whose ends are equal or whose logarithms do
// not exist give the input back.
double CControlSurfaceBase::mapAxisValue(bool yAxis, int layer, double value, bool toParam)
{
    // In simple XY mode with min/max ignored, values pass through unchanged in both directions.
    if (isSimpleXYParamMode && isSimpleXYIgnoreMinMax)
        return value;
    CLayerData* record = layers[layer];
    CUIParam* param = record->uiParamXY;
    // A combined xy param holds x in component 0 and y in component 1, while separate x or y
    // params hold their value in component 0.
    int component = yAxis ? 1 : 0;
    if (param == nullptr) {
        param = yAxis ? record->uiParamY : record->uiParamX;
        component = 0;
    }
    const CMinMax* range = yAxis ? record->minMaxY.resolve() : record->minMaxX.resolve();
    if (range == nullptr || param == nullptr)
        return value;
    // a and b are the param's display values at normalized 0 and 1; low and high are the range the
    // surface axis shows.
    const double a = param->getDisplayNumber(0.0, component);
    const double b = param->getDisplayNumber(1.0, component);
    const double low = range->min();
    const double high = range->max();
    const double skew = range->skew();
    const bool bent = std::fabs(skew - 1.0) > eps;
    if (toParam) {
        // Undoes the skew applied in the other direction: with skew 2, position 0.25 gives s =
        // 0.5.
        const double s = bent ? std::pow(value, 1.0 / skew) : value;
        if (!range->isLog())
            return std::fabs(b - a) <= eps || std::fabs(high - low) <= eps ? value : (low + (high - low) * s - a) / (b - a);
        // On a log range, a display end of zero makes every position map to 0.
        if (std::fabs(a) <= eps)
            return 0.0;
        if (!(low > 0.0 && high > 0.0 && a > 0.0 && b > 0.0) || std::fabs(b - a) <= eps)
            return value;
        // Log interpolation and back: low 10, high 1000, s 0.5 gives v = 100; with a 1 and b 10000
        // the result is log(100)/log(10000) = 0.5.
        const double v = std::exp(std::log(high / low) * s + std::log(low));
        return (std::log(v) - std::log(a)) / std::log(b / a);
    }
    // Display direction; t stays 0 for a log range whose low end is zero.
    double t = 0.0;
    if (!range->isLog()) {
        if (std::fabs(high - low) <= eps)
            return value;
        // Inverse of the linear case above: a 0, b 200, value 0.25 gives 50, which is t = 0.5 on a
        // 0..100 range.
        t = (a + (b - a) * value - low) / (high - low);
    } else if (std::fabs(low) > eps) {
        if (!(low > 0.0 && high > 0.0 && a > 0.0 && b > 0.0) || std::fabs(high - low) <= eps)
            return value;
        const double v = std::exp(std::log(b / a) * value + std::log(a));
        t = (std::log(v) - std::log(low)) / std::log(high / low);
    }
    if (!bent)
        return t;
    // A negative t is clamped to 0 before pow, because pow of a negative base with a non-integer
    // skew is NaN; t above 1 is not clamped.
    return t < 0.0 ? 0.0 : std::pow(t, skew);
}

// Gives the pixel position of the dragged point, or of the dragged spot on a segment. It returns
// false when neither can be found, and out is still written from (0, 0).
bool CControlSurfaceBase::getDragPointPosition(double out[2])
{
    double x = 0.0;
    double y = 0.0;
    bool found = false;
    // Segment dragging applies only with a valid dragSegment and exactly two picked ends;
    // otherwise dragPoint is used.
    if (dragSegment < 0 || pickedSegmentEnds.count() != 2) {
        if (const CPointData* point = getPointData(dragPoint)) {
            x = point->x;
            y = point->y;
            found = true;
        }
    } else {
        const CPointData* first = getPointData(pickedSegmentEnds[0]);
        const CPointData* second = getPointData(pickedSegmentEnds[1]);
        if (first != nullptr && second != nullptr) {
            double t = dragSegmentParam;
            if (dragSegment < segmentVisuals.count()) {
                const CSegmentVisual* segment = segmentVisuals[dragSegment];
                // When neither end of the drawn segment matches the picked order, dragSegmentParam
                // is measured from the other end, so it is flipped.
                if (segment->from != pickedSegmentEnds[0] && segment->to != pickedSegmentEnds[1])
                    t = 1.0 - t;
            }
            x = first->x + (second->x - first->x) * t;
            y = first->y + (second->y - first->y) * t;
            found = true;
        }
    }
    // Point coordinates are fractions clamped to 0..1. Pixel y grows downward, so y is flipped: y
    // 0.25, plotHeight 200, marginY 10 gives 160.
    out[0] = clamped(x, 0.0, 1.0) * plotWidth + marginX;
    out[1] = (1.0 - clamped(y, 0.0, 1.0)) * plotHeight + marginY;
    return found;
}

int CControlSurfaceBase::findPointAt(double x, double y, bool editableOnly, bool xOnly) const
{
    double best = noDistance;
    int result = -1;
    // The loop walks backwards and the test is strict, so of two equally distant visuals the one
    // with the higher index wins.
    for (int i = pointVisuals.count() - 1; i >= 0; --i) {
        const CPointVisual* visual = pointVisuals[i];
        if (editableOnly) {
            const CLayerData* record = layers[visual->layer];
            if (!record->isEditable || record->isInactive || record->arePointsHidden)
                continue;
        }
        double distance = 0.0;
        // xOnly skips the hit shape and y entirely, so the point nearest in x that passes the
        // filter is always found.
        if (xOnly) {
            distance = std::fabs(visual->x - x);
        } else {
            if (!visual->holds(x, y))
                continue;
            distance = std::hypot(x - visual->x, y - visual->y);
        }
        if (distance < best) {
            best = distance;
            result = i;
        }
    }
    return result;
}

// A segment counts when it passes within less than 6 pixels of the cursor
// while the cursor is at least 12 pixels from both ends (those belong to the
// point hit test).
int CControlSurfaceBase::findSegmentAt(double x, double y, bool editableOnly) const
{
    // The polylines sit in the same space as the area's totalRect, so the view cursor is shifted
    // by its origin.
    const double originX = area != nullptr ? area->totalRect.x : 0.0;
    const double originY = area != nullptr ? area->totalRect.y : 0.0;
    const double cx = x + originX;
    const double cy = y + originY;
    double best = 6.0;
    int result = -1;
    for (int i = 0; i < segmentVisuals.count(); ++i) {
        const CSegmentVisual* segment = segmentVisuals[i];
        // Only the first two polyline points form the tested line.
        if (segment->polyline.count() < 2)
            continue;
        if (editableOnly) {
            const CLayerData* record = layers[segment->from.layer];
            if (!record->isEditable || record->isInactive || record->arePointsHidden)
                continue;
        }
        const CPoint2D& s = segment->polyline[0];
        const CPoint2D& e = segment->polyline[1];
        const double d0 = std::hypot(cx - s.x, cy - s.y);
        const double d1 = std::hypot(cx - e.x, cy - e.y);
        double distance = noDistance;
        // Near either end the distance stays at noDistance, which leaves those positions to the
        // point hit test.
        if (d0 >= 12.0 && d1 >= 12.0) {
            const double ux = e.x - s.x;
            const double uy = e.y - s.y;
            const double dot = (cx - s.x) * ux + (cy - s.y) * uy;
            const double length2 = ux * ux + uy * uy;
            // Clamps the projection to the segment's ends. For s (0,0), e (100,0) and cursor
            // (50,4): dot 5000, length2 10000, foot (50,0), distance 4, which is a hit below 6.
            if (dot <= 0.0)
                distance = d0;
            else if (dot >= length2)
                distance = d1;
            else if (length2 > eps)
                distance = std::hypot(cx - s.x - ux * dot / length2, cy - s.y - uy * dot / length2);
        }
        // Of all the segments within 6 pixels, the nearest one wins.
        if (distance < best) {
            best = distance;
            result = i;
        }
    }
    return result;
}

// Returns how far out lies along the segment, in view coordinates. Segment (0,0)-(100,0) and x 30
// give out (30,0) and 0.3. out is only written when the projection falls strictly inside the
// segment; otherwise it keeps the caller's values and the fraction is measured from them. Short
// polylines and lengths under 0.001 give 0.
double CControlSurfaceBase::projectOntoSegment(double x, double y, const CSegmentVisual& segment, double out[2]) const
{
    if (segment.polyline.count() < 2)
        return 0.0;
    const double originX = area != nullptr ? area->totalRect.x : 0.0;
    const double originY = area != nullptr ? area->totalRect.y : 0.0;
    const double sx = segment.polyline[0].x - originX;
    const double sy = segment.polyline[0].y - originY;
    const double ux = segment.polyline[1].x - originX - sx;
    const double uy = segment.polyline[1].y - originY - sy;
    const double dot = (x - sx) * ux + (y - sy) * uy;
    const double length2 = ux * ux + uy * uy;
    if (dot > 0.0 && dot < length2 && std::fabs(length2) > eps) {
        out[0] = sx + ux * dot / length2;
        out[1] = sy + uy * dot / length2;
    }
    const double length = std::sqrt(length2);
    if (length < 0.001)
        return 0.0;
    return std::hypot(out[0] - sx, out[1] - sy) / length;
}

bool CControlSurfaceBase::isOverSelectedPoint(double x, double y) const
{
    // True only when the cursor is inside the hit shape of a point that is also in the selection.
    for (const CPointVisual* visual : pointVisuals)
        if (visual->holds(x, y) && contains(selection, CPointRef{visual->layer, visual->point}))
            return true;
    return false;
}

bool CControlSurfaceBase::isInSelectionArea(double x, double y) const
{
    CRect2D r = selectionAreaRect;
    // A non-degenerate rubber band grows by 7 pixels on each side to give grab tolerance. A
    // degenerate one is tested as it is, and with zero width or height the half-open test never
    // matches.
    if (r.width >= 1e-5 && r.height >= 1e-5) {
        r.x -= 7.0;
        r.y -= 7.0;
        r.width += 14.0;
        r.height += 14.0;
    }
    return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
}

bool CControlSurfaceBase::isPointSelected(CUIParam* param, int element) const
{
    // An empty selection counts every point as selected.
    if (selection.isEmpty())
        return true;
    for (int i = 0; i < layers.count(); ++i) {
        const CLayerData* record = layers[i];
        // Matches layers whose xy or y param is this param; element is taken as the point index in
        // that layer.
        if ((record->uiParamXY == param || record->uiParamY == param) && contains(selection, CPointRef{i, element}))
            return true;
    }
    return false;
}

} // namespace drl
