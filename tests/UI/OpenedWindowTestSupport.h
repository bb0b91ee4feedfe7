#pragma once
// Tooling of the editor tests: the window an opener made.
#include "Core/CObject.h"
#include "UI/CView.h"

namespace drl::test {

// The newest window root opened as a child of the opener, or null.
inline CView* newestWindowOf(CObject* opener)
{
    if (opener == nullptr)
        return nullptr;
    for (int i = opener->children.count() - 1; i >= 0; --i) {
        auto* view = dynamic_cast<CView*>(opener->children[i]);
        if (view != nullptr && view->getAttrBool("is-root-view"))
            return view;
    }
    return nullptr;
}

} // namespace drl::test
