// The control surface's freeform mode: a layer's xy parameter holds either a
// few control points or a dense curve of evenly spaced points that the
// freehand stroke moves. Switching resamples the points into the curve, or
// simplifies the curve back into control points, as one undo entry.
#include <algorithm>
#include <cmath>

#include "UI/Controls/CControlSurfaceBase.h"
#include "UI/Controls/CCurveInterpolator.h"

namespace drl {

namespace {

// Drops every middle point closer than threshold to the line through its neighbours.
void simplify(CInlineArray<CPoint2D, 8>& points, double threshold)
{
    int j = 0;
    while (j + 2 < points.count()) {
        const CPoint2D& p0 = points[j];
        const CPoint2D& p1 = points[j + 1];
        const CPoint2D& p2 = points[j + 2];
        const double dx = p2.x - p0.x;
        const double dy = p2.y - p0.y;
        const double squared = dx * dx + dy * dy;
        // Coinciding outer points give no line (the distance is not a number): the middle stays.
        const double distance =
            std::fabs((dx * (p0.y - p1.y) - dy * (p0.x - p1.x)) / squared) * std::sqrt(squared);
        if (threshold > distance)
            points.removeAt(j + 1);
        else
            ++j;
    }
}

} // namespace

CErrorList* CControlSurfaceBase::setFreeformDrawing(int layer, bool on)
{
    if (layer < 0 || layer >= layers.count())
        return nullptr;
    CLayerData* record = layers[layer];
    if ((record->isFreeformDrawing != 0) == on)
        return nullptr;
    record->isFreeformDrawing = on ? 1 : 0;
    queueLayout();
    clearSelection(true);
    CUIParam* xy = record->uiParamXY;
    if (xy != nullptr)
        changeGroup.addParam(xy);
    if (CUIParam* mode = record->uiParamFreeformDrawing) {
        changeGroup.addParam(mode);
        mode->setValues(0, CUIParamValues{{on ? 1.0 : 0.0, 0.0, 0.0, 0.0}});
    }
    int count = 0;
    int maxCount = 0;
    if (CErrorList* errors = getPointCount(layer, count, maxCount, -1))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (xy != nullptr) {
        CInlineArray<CPoint2D, 8> points;
        for (int e = 0; e < count; ++e) {
            const CUIParamValues values = xy->getNormValues(e);
            points.append(CPoint2D{values.values[0], values.values[1]});
        }
        CInlineArray<CUIParamValues, 8> records;
        if (on) {
            resampleCurve(points, std::max(2, record->freeformPointCount), records);
        } else {
            simplify(points, record->freeformDistanceThreshold);
            for (const CPoint2D& point : points)
                records.append(CUIParamValues{{point.x, point.y, 0.0, 0.0}});
        }
        if (records.count() > 0)
            xy->setNormValuesRange(0, records.count(), &records[0], true, -1);
    }
    changeGroup.commit(CDualString("Freeform drawing mode toggle"));
    return nullptr;
}

// N evenly spaced points on the Catmull-Rom curve through the control points.
void CControlSurfaceBase::resampleCurve(const CInlineArray<CPoint2D, 8>& points, int N,
                                        CInlineArray<CUIParamValues, 8>& records)
{
    CInlineArray<double, 8> xs;
    CInlineArray<double, 8> ys;
    for (const CPoint2D& point : points) {
        xs.append(point.x);
        ys.append(point.y);
    }
    CInlineArray<double, 8> curve;
    curve.resize(N);
    CCurveInterpolator interpolator;
    interpolator.initSteps(N, 0.5);
    interpolator.interpolate(points.count() > 0 ? &xs[0] : nullptr, points.count() > 0 ? &ys[0] : nullptr,
                             points.count(), &curve[0], N, 0.0);
    for (int k = 0; k < N; ++k)
        records.append(CUIParamValues{{static_cast<double>(k) / (N - 1), curve[k], 0.0, 0.0}});
}

} // namespace drl
