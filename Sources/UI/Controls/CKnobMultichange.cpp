// The knob's multi-group display: while Alt was held at the press, the
// controller edits every active audio group and the view named by
// "knob-multichange" lists each group's name with the element's value text
// there (items from its "multichange-item-tag" template under ".items").
#include <algorithm>

#include "Core/Application.h"
#include "Core/CAttrValue.h"
#include "Core/CDualStringList.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CUIParamController.h"

namespace drl {

namespace {

// The non-empty pieces before each ";" and always the rest after the last one.
void splitGroupEntry(const CDualString& text, CDualStringList& parts)
{
    // Example: "Bus;2" gives "Bus" and "2". ";;x" gives only "x". "a;" gives "a" and an empty
    // piece.
    int start = 0;
    for (int i = 0; i < text.length(); ++i) {
        if (text.unitAt(i) != ';')
            continue;
        if (i > start)
            parts.addCopy(text.mid(start, i - start));
        start = i + 1;
    }
    parts.addCopy(text.mid(start, -1));
}

} // namespace

CErrorList* CKnob::setMultichangeShown(CKnob* knob, bool show)
{
    CView* view = knob->multichangeView.resolve();
    if (view == nullptr)
        return nullptr;
    const CDualString state("show");
    if (CErrorList* errors = show ? view->setStates(state, false) : view->unsetStates(state, false))
        return addError(errors, DRL_HERE, knob->fullName, emptyString);
    // The controller edits every active group exactly while the view shows.
    if (knob->controller != nullptr)
        knob->controller->useActiveGroups = show;
    knob->isMultichangeShown = show;
    return nullptr;
}

CErrorList* CKnob::showLinkedState(bool show)
{
    // Nothing happens when the view is missing or already in the wanted state.
    if (multichangeView.resolve() == nullptr || show == isMultichangeShown)
        return nullptr;
    return setMultichangeShown(this, show);
}

CErrorList* CKnob::spreadMultichange(bool spread)
{
    for (CTarget<CKnob*>* link : linkedKnobs) {
        CKnob* knob = link->resolve();
        // Linked knobs without a view, or already in the wanted state, are skipped.
        if (knob == nullptr || knob->multichangeView.resolve() == nullptr || knob->isMultichangeShown == spread)
            continue;
        if (CErrorList* errors = setMultichangeShown(knob, spread))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    return nullptr;
}

CErrorList* CKnob::hideLinkedMultichange()
{
    return spreadMultichange(false);
}

CErrorList* CKnob::collectMultichangeValues(CDualStringList& names, CDualStringList& values)
{
    names.clear();
    values.clear();
    // Without a parameter both lists stay empty, so every existing item is released.
    if (uiParam == nullptr)
        return nullptr;
    CValueList* list = nullptr;
    if (CErrorList* errors = findObjectByAttr(list, CDualString("active-audio-groups"), true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    for (const CDualString* entry : list->fullItems) {
        CDualStringList parts;
        splitGroupEntry(*entry, parts);
        // Only entries with exactly two pieces, a name and a group number, produce an item.
        if (parts.count() != 2)
            continue;
        CAttrValue number;
        number.setFromText(*parts[1]);
        // The group number in the text is 1-based. "2" gives group 1, and text that is not an
        // integer gives -1.
        const int group = number.type == CAttrValue::typeInt ? number.intValue - 1 : -1;
        names.addCopy(*parts[0]);
        CDualString text;
        values.addCopy(uiParam->getValueText(element, text, 0, group, 0));
    }
    return nullptr;
}

CErrorList* CKnob::buildMultichangeItems()
{
    CView* view = multichangeView.resolve();
    if (view == nullptr || !isMultichangeShown)
        return nullptr;
    CDualStringList names;
    CDualStringList values;
    if (CErrorList* errors = collectMultichangeValues(names, values))
        return addError(errors, DRL_HERE, fullName, emptyString);
    const int n = names.count();
    CView* items = nullptr;
    if (CErrorList* errors = view->findObjectChecked(items, CDualString(".items")))
        return addError(errors, DRL_HERE, fullName, emptyString);
    CInlineArray<CObject*, 8> live;
    // Existing items are reused in order. Only their count changes.
    collectLiveItems(items, live);
    const int c = live.count();
    const CDualString itemTag(view->getAttrString("multichange-item-tag"));
    // Missing items are created from the view's template, one per group beyond those that exist.
    for (int i = c; i < n; ++i) {
        CView* item = nullptr;
        if (CErrorList* errors = items->createChild(item, itemTag, CDualString("item"), true, nullptr, nullptr))
            return addError(errors, DRL_HERE, fullName, emptyString);
        live.append(item);
    }
    // Surplus items are released from the end. Their serials are kept because they remain among
    // the children until the bridge destroys them.
    for (int i = c - 1; i >= n; --i) {
        releasedItems.append(live[i]->serial);
        live[i]->releaseChildBridged();
    }
    // names and values always have the same count, since both are added together.
    for (int i = 0; i < n; ++i) {
        CObject* item = live[i];
        if (CErrorList* errors = item->setAttribute(CDualString("group-name"), *names[i], true))
            return addError(errors, DRL_HERE, fullName, emptyString);
        if (CErrorList* errors = item->setAttribute(CDualString("value"), *values[i], true))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    return placeMultichange(view);
}

// The items' children in order, without those released earlier; serials of
// released items that the bridge has destroyed meanwhile are forgotten.
void CKnob::collectLiveItems(CView* items, CInlineArray<CObject*, 8>& live)
{
    CInlineArray<std::uint64_t, 4> stillThere;
    for (CObject* child : items->children) {
        if (releasedItems.indexOf(child->serial) >= 0)
            stillThere.append(child->serial);
        else
            live.append(child);
    }
    // Only serials still present are kept, so the list cannot grow past the released items that
    // still exist.
    releasedItems = stillThere;
}

// Centred above the knob, kept inside the root view (its right edge wins),
// and higher when the scale labels may show.
CErrorList* CKnob::placeMultichange(CView* view)
{
    if (area == nullptr || view->area == nullptr)
        return nullptr;
    // The layout is updated first so that totalRect is current.
    if (CErrorList* errors = area->updateLayout())
        return addError(errors, DRL_HERE, fullName, emptyString);
    const double kx = area->totalRect.x;
    const double kw = area->totalRect.width;
    const double mw = view->area->totalRect.width;
    const double rw = root != nullptr && root->area != nullptr ? root->area->totalRect.width : 0.0;
    const double centred = (kw - mw) * 0.5;
    // The offset is relative to the knob. The lower bound keeps the view's left edge at the root's
    // left, and the upper bound (applied last, so it wins) keeps the right edge inside. Example:
    // kx 10, kw 40, mw 100, rw 500 gives centred -30, then max(-10, -30) = -10, then min(390, -10)
    // = -10.
    const double left = std::min(rw - kx - mw, std::max(-kx, centred));
    CGlobalSettings* settings = globalSettings.resolve();
    const bool labelsMayShow = settings == nullptr || settings->isShowKnobLabels;
    view->area->setOuterBorderLeft(left);
    // The view is raised further, -62 instead of -50 scaled pixels, when the labels may show.
    view->area->setOuterBorderTop((labelsMayShow ? -62.0 : -50.0) * uiScale);
    return nullptr;
}

} // namespace drl
