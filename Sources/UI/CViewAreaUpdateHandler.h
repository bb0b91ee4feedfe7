#pragma once
// The layout pass's callback interface into the view that owns an area (the
// second base of every view): told when the area's rectangles changed, and
// asked to measure the view's content.
#include "Core/CDualString.h"
#include "Core/CErrorList.h"

namespace drl {

// A layout rectangle in root (window) pixels.
struct CLayoutRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    // Empty: width or height below 1e-5.
    bool isEmpty() const { return width < 1e-5 || height < 1e-5; }
};

// The debug form "(x y; width x height)", two decimals each.
CDualString formatRect(const CLayoutRect& rect);

class CViewAreaUpdateHandler {
public:
    CViewAreaUpdateHandler() = default;
    CViewAreaUpdateHandler(const CViewAreaUpdateHandler&) = delete;
    CViewAreaUpdateHandler& operator=(const CViewAreaUpdateHandler&) = delete;

    virtual ~CViewAreaUpdateHandler() = default;
    // The area's rectangles changed (a hidden area gets two zero rectangles).
    // The default writes a debug line when the debug flag is set.
    virtual CErrorList* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip);
    // Measures the content and sets the area's compact sizes; the default does nothing.
    virtual CErrorList* updateCompactSize() { return nullptr; }

    bool isDebug = false;
    CDualString debugName;
};

} // namespace drl
