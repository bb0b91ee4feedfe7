#pragma once
// The records the control surface shares between its model, its layers, its
// hit tests and its drawing: point references, cached points, per-layer
// records and the drawn point, segment and slider records.
#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CDualString.h"
#include "Core/CInlineArray.h"
#include "UI/CTarget.h"

namespace drl {

class CColorSwatch;
class CMinMax;
class CUIParam;

// A pair of doubles (a position).
struct CPoint2D {
    double x = 0.0;
    double y = 0.0;
};

class CControlSurfaceStructs {
public:
    // Addresses a point: layer index and point index within the layer; -1 none.
    struct CPointRef {
        std::int32_t layer = -1;
        std::int32_t point = -1;

        bool isValid() const { return layer != -1 && point != -1; }
        bool operator==(const CPointRef& other) const { return layer == other.layer && point == other.point; }
        bool operator!=(const CPointRef& other) const { return !(*this == other); }
    };

    // One cached point of a layer (also the layer's template for new points).
    // x and y are normalised 0 .. 1 over the layer's view ranges, y upwards.
    struct CPointData {
        double bandwidth = 0.0;
        // Character code of point 0's label ("1").
        std::int32_t basePointNum = 49;
        std::int32_t colorIndex = 0;
        // 0 point, 3 anchor.
        std::int32_t kind = 0;
        std::uint8_t isEnabled = 1;
        std::uint8_t isFixedX = 0;
        std::uint8_t isFixedY = 0;
        double x = 0.0;
        double y = 0.0;
    };

    static constexpr int valueParamCount = 7;

    // One layer's record, owned by the surface; index = the layer's index.
    struct CLayerData : public CCheckedObject {
        CTarget<CColorSwatch*> colorSwatch;
        CPointData pointTemplate;
        CDualString filterModeValueList;
        double freeformDistanceThreshold = 0.05;
        std::int32_t freeformPointCount = 60;
        std::uint8_t isInactive = 0;
        std::uint8_t isDragSegments = 0;
        std::uint8_t isEditable = 0;
        std::uint8_t isFreeformDrawing = 0;
        std::uint8_t arePointsHidden = 0;
        std::uint8_t isSorted = 0;
        std::uint8_t isVertical = 0;
        std::uint8_t isVisible = 1;
        CDualString linkedLayerName;
        double minDistance = -1.0;
        CTarget<CMinMax*> minMaxX;
        CTarget<CMinMax*> minMaxY;
        CTarget<CMinMax*> minMaxYAlt;
        std::uint8_t hasMinMaxYAlt = 0;
        CDualString name;
        std::int32_t pointCount = 0;
        CInlineArray<std::int32_t, 8> pointOrder;
        CUIParam* uiParamCount = nullptr;
        CUIParam* uiParamXY = nullptr;
        CUIParam* uiParamX = nullptr;
        CUIParam* uiParamY = nullptr;
        CUIParam* uiParamBw = nullptr;
        CUIParam* uiParamDyn = nullptr;
        CUIParam* uiParamFilterMode = nullptr;
        CUIParam* uiParamPrevFilterMode = nullptr;
        CUIParam* uiParamSel = nullptr;
        CUIParam* uiParamReset = nullptr;
        CUIParam* uiParamFreeformDrawing = nullptr;
        CUIParam* uiParamHidePoints = nullptr;
        CInlineArray<CPointData, 1> points;

        // Cached point i; the cache grows on demand with copies of pointTemplate.
        CPointData& getPoint(int i);
        // The seven value parameters (xy, x, y, bw, dyn, filter mode, previous filter mode), any null.
        void valueParams(CUIParam* (&out)[valueParamCount]) const;
    };

    // A drawn point (view pixels).
    struct CPointVisual : public CCheckedObject {
        double x = 0.0;
        double y = 0.0;
        CDualString colorName;
        std::int32_t pixelX = 0;
        std::int32_t pixelY = 0;
        std::uint8_t isAnchor = 0;
        std::int32_t imageIndex = 0;
        std::uint8_t isInRange = 0;
        std::int32_t layer = -1;
        std::int32_t point = -1;
        double left = 0.0;
        double top = 0.0;
        double width = 0.0;
        double height = 0.0;

        bool holds(double px, double py) const
        {
            return left <= px && px < left + width && top <= py && py < top + height;
        }
    };

    // A drawn segment between two consecutive points; its polyline holds the
    // two end positions in window pixels.
    struct CSegmentVisual : public CCheckedObject {
        std::int32_t color = 0;
        CPointRef from;
        CPointRef to;
        CInlineArray<CPoint2D, 2> polyline;
    };

    struct CAutoBandType : public CCheckedObject {
        std::int32_t type = 0;
        std::int32_t low = 0;
        std::int32_t high = 0;
    };

    // A move queued for a point of a linked layer.
    struct CLinkedMove {
        double dx = 0.0;
        double dy = 0.0;
        std::uint8_t moveX = 0;
        std::uint8_t moveY = 0;
        std::int32_t layer = -1;
        std::int32_t point = -1;
    };

    // What a slider bar was last drawn with.
    struct CSliderState : public CCheckedObject {
        double x = 0.0;
        double y = 0.0;
        std::int32_t layer = -1;
        std::int32_t point = -1;
        std::uint8_t isHovered = 0;
        std::uint8_t isSelected = 0;
    };

    struct CSliderBar {
        std::int32_t imageIndex = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t regionIndex = 0;
        std::int32_t x2 = 0;
        std::int32_t y2 = 0;
    };

    struct CRect2D {
        double x = 0.0;
        double y = 0.0;
        double width = 0.0;
        double height = 0.0;
    };

    struct CIntPair {
        std::int32_t a = 0;
        std::int32_t b = 0;
    };

    using CPointRefList = CInlineArray<CPointRef, 4>;

    // True when list holds ref.
    static bool contains(const CPointRefList& list, const CPointRef& ref) { return list.indexOf(ref) >= 0; }
};

} // namespace drl
