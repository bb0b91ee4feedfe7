#pragma once
// Tooling of the layout tests: the log written to a temporary file and read
// back as lines, the global user-interface scale set for a test and restored,
// and views reduced to a recording update handler that owns its area.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Core/Application.h"
#include "Core/Log.h"
#include "Support/TestFiles.h"
#include "Support/TestStrings.h"
#include "Support/TestSupport.h"
#include "UI/CViewArea.h"

namespace drl::test {

// Points the log at a temporary file while it lives.
class LogCapture {
public:
    LogCapture()
    {
        saved = logFilePath;
        logFilePath = pathString(folder / "layout.log");
        logFileFresh = true;
    }
    // A path string keeps its heap block when emptied: the restored path is
    // a fresh string, so that tests can count allocator blocks.
    ~LogCapture()
    {
        logFilePath.~CDualString();
        ::new (static_cast<void*>(&logFilePath)) CDualString(saved);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines written so far, without their CR LF.
    Strings lines() const
    {
        Strings out;
        const std::string text = readText(folder / "layout.log");
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find("\r\n", start);
            out.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 2;
        }
        return out;
    }

private:
    TempFolder folder;
    CDualString saved;
};

// Sets the user-interface scale while it lives.
class ScaleGuard {
public:
    explicit ScaleGuard(double scale) : saved(uiScale) { uiScale = scale; }
    ~ScaleGuard() { uiScale = saved; }
    ScaleGuard(const ScaleGuard&) = delete;
    ScaleGuard& operator=(const ScaleGuard&) = delete;

private:
    double saved;
};

// A view reduced to its layout part: owns its area and records every call of
// the layout pass; hooks can act inside the calls.
class CRecordingView : public CViewAreaUpdateHandler {
public:
    CRecordingView(CRecordingView* parentView, bool scrollable)
        : area(new CViewArea(this, parentView != nullptr ? parentView->area : nullptr, scrollable))
    {
    }
    ~CRecordingView() override { delete area; }

    CErrorList* handleViewAreaUpdate(const CLayoutRect& newTotal, const CLayoutRect& newClip) override
    {
        ++updates;
        total = newTotal;
        clip = newClip;
        CErrorList* errors = CViewAreaUpdateHandler::handleViewAreaUpdate(newTotal, newClip);
        return errors == nullptr && onUpdate ? onUpdate() : errors;
    }
    CErrorList* updateCompactSize() override
    {
        ++measures;
        return onMeasure ? onMeasure() : nullptr;
    }

    CViewArea* area;
    int updates = 0;
    int measures = 0;
    CLayoutRect total;
    CLayoutRect clip;
    std::function<CErrorList*()> onUpdate;
    std::function<CErrorList*()> onMeasure;
};

// A tree of recording views; views are destroyed children first (last made first).
class ViewTree {
public:
    ~ViewTree()
    {
        while (!views.empty())
            views.pop_back();
    }

    CRecordingView* add(CRecordingView* parent, bool scrollable = false)
    {
        views.push_back(std::make_unique<CRecordingView>(parent, scrollable));
        return views.back().get();
    }
    // A child with a placement kind and a fixed size (a negative size sets no rule).
    CRecordingView* add(CRecordingView* parent, int placement, double width, double height, bool scrollable = false)
    {
        CRecordingView* view = add(parent, scrollable);
        view->area->setPlacement(placement);
        if (width >= 0)
            view->area->setFixedWidth(width);
        if (height >= 0)
            view->area->setFixedHeight(height);
        return view;
    }
    CRecordingView* root(double width, double height)
    {
        CRecordingView* view = add(nullptr);
        view->area->setFixedWidth(width);
        view->area->setFixedHeight(height);
        return view;
    }
    // Destroys one view without children before the others.
    void destroy(CRecordingView* view)
    {
        for (auto it = views.begin(); it != views.end(); ++it)
            if (it->get() == view) {
                views.erase(it);
                return;
            }
    }

private:
    std::vector<std::unique_ptr<CRecordingView>> views;
};

struct Box {
    float x, y, width, height;
    bool operator==(const Box&) const = default;
};

inline Box boxOf(const CViewArea* area)
{
    return Box{area->value(CViewArea::varX), area->value(CViewArea::varY), area->value(CViewArea::varWidth),
               area->value(CViewArea::varHeight)};
}

inline std::ostream& operator<<(std::ostream& out, const Box& b)
{
    return out << "(" << b.x << ", " << b.y << ", " << b.width << ", " << b.height << ")";
}

inline bool sameRect(const CLayoutRect& r, double x, double y, double width, double height)
{
    return r.x == x && r.y == y && r.width == width && r.height == height;
}

inline std::string rectText(const CLayoutRect& r)
{
    return str(formatRect(r));
}

} // namespace drl::test
