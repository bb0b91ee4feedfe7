/*
 * Carries a view through its life cycle. init binds the window shared data and the hit-test
 * redirection, reads the view's flags, builds or borrows the colour set, finds the root and parent
 * views and creates the two built-in regions. initChilds binds the scroller bars and, for a root
 * view with an area, lays the tree out and tells the window. detach stops drags, frees an owned
 * colour set and takes the view out of the root's sector map. registerMembers adds this level's
 * attribute and event handlers after the base level's.
 */
#include "UI/CView.h"

#include "UI/CSectorMap.h"
#include "UI/CWindowSharedData.h"

namespace drl {

namespace {

// A tile is one square sector of the sector map, so a view's sector width and height both start at
// this size.
constexpr int tileSize = CSectorMap::sectorSize;

} // namespace

CView::CView() = default;

CView::~CView()
{
    // Only the region list is emptied here; the colour set is released by detach, not by the
    // destructor.
    regions.clear();
}

// --- Life cycle ------------------------------------------------------------------------------

CErrorList* CView::init()
{
    // A failure of the base level stops init, wrapped with this view's full name.
    if (CErrorList* errors = CViewBaseCtlEvents::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    redirectTarget.setup(this, emptyString, emptyString, nullptr, "redirect-get-view-at");
    windowSharedData.setup(this, "ui.window-shared-data", emptyString, nullptr, emptyString);
    windowSharedData.isRequired = true;
    isAutoRatio = getAttrBool("is-auto-ratio");
    debugArea = getAttrBool("debug-area");
    // Without shared data the scratch pointers stay null and drawing goes
    // straight into the tile.
    if (CWindowSharedData* shared = windowSharedData.get()) {
        opacityScratch = &shared->opacityScratch;
        morphFromScratch = &shared->morphFromScratch;
        morphToScratch = &shared->morphToScratch;
    }
    sectorWidth = tileSize;
    sectorHeight = tileSize;
    drawRangeName = baseVisual.imageSetRange;
    // initColors runs before the root lookup, so colors is already set, owned or borrowed, if a
    // later step fails.
    if (CErrorList* errors = initColors())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The root view must be a CView, or init fails.
    root = dynamic_cast<CView*>(rootView);
    if (root == nullptr)
        return addError(nullptr, DRL_HERE, fullName, "@drlstr_CView_init_NoRootView Unable to find root view.");
    // A view without a parent placement is a root: it binds its palette and reads window dragging.
    // Any other view must have a CView parent, kept as parentView.
    if (parentPlacement == nullptr) {
        if (CErrorList* errors = initRootColors())
            return addError(errors, DRL_HERE, fullName, emptyString);
        isWindowDraggable = getAttrBool("is-window-draggable");
        parentView = nullptr;
    } else {
        parentView = dynamic_cast<CView*>(parent);
        if (parentView == nullptr)
            return addError(nullptr, DRL_HERE, fullName, "@drlstr_CView_init_NoSectorMap Unable to find sector map.");
    }
    // Region 1 is clipped to region 0. With two regions, lastBuiltinRegion is 1, so regions added
    // later by addRegion come after the built-in ones.
    regions.push();
    regions.push()->clipRegion = regions[0];
    lastBuiltinRegion = regions.count() - 1;
    // A borrowed set was already set up by its owner, so the root colours, base name, colour state
    // and slots are applied only to an own set.
    if (isColorShared)
        return nullptr;
    colors->rootColors = root->colors;
    colors->setBaseName("Panel");
    colors->selectColorState(baseVisual.colorState);
    initColorSlots();
    return nullptr;
}

// The colour set: borrowed from the view named by "shared-color" (not for a
// root view), else a new one of the view's own.
CErrorList* CView::initColors()
{
    const CDualString sharedPath(getAttrString("shared-color"));
    if (parentPlacement != nullptr && !sharedPath.isEmpty()) {
        // A view initialised later has no colour set yet: refused as well.
        const CView* owner = dynamic_cast<CView*>(findObject(sharedPath));
        if (owner == nullptr || owner->colors == nullptr)
            return addError(nullptr, DRL_HERE, fullName, "@drlstr_CView_init_NoSharedColor Unable to find shared color.");
        colors = owner->colors;
        isColorShared = true;
        return nullptr;
    }
    // The new set is owned; isColorShared false lets detach delete it.
    colors = new CViewColors();
    isColorShared = false;
    return nullptr;
}

// A root view binds the palette that "palette" names. Without one it would
// need a dynamic palette at "ui.palette", which no class of the system
// provides, so the lookup always fails there.
CErrorList* CView::initRootColors()
{
    if (!getAttrString("palette").isEmpty())
        return updatePalette();
    const CDualString path("ui.palette");
    CDualString resolved;
    // Both branches return an error: a find error when nothing is at the path, a cast error when
    // something is there.
    if (findObject(path) == nullptr)
        return addError(nullptr, DRL_HERE, fullName, "@drlstr_CObject_findObjectChecked_FindError Unable to find object '%1' ('%2')",
                        path, resolveName(resolved, path));
    return addError(nullptr, DRL_HERE, fullName, "@drlstr_CObject_findObjectChecked_CastError Incompatible type of object '%1' ('%2')",
                    path, resolveName(resolved, path));
}

// "color-slots": names separated by "|", empty pieces skipped, "." the empty name.
void CView::initColorSlots()
{
    const CDualString text(getAttrString("color-slots"));
    if (text.isEmpty())
        return;
    CDualStringList pieces;
    // For "a||.|b" the pieces are a, . and b, so slot 0 gets a, slot 1 the empty name and slot 2
    // b. A skipped empty piece takes no slot index.
    text.split(pieces, '|', true);
    for (int k = 0; k < pieces.count(); ++k)
        colors->setSlotColorName(k, pieces[k]->equals(".") ? emptyString : *pieces[k]);
}

CErrorList* CView::applyPendingAttributes()
{
    if (CErrorList* errors = CObject::applyPendingAttributes())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The compact size is recomputed only after the base level has applied the pending attributes,
    // so it sees their new values.
    if (CErrorList* errors = updateCompactSize())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CView::initChilds()
{
    if (CErrorList* errors = CViewBaseState::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Scroller bars are bound by relative path only for scrollable views; other views leave both
    // targets unset.
    if (isScrollable) {
        scrollerBarH.setup(this, ".scroller-h.bar", emptyString, nullptr, emptyString);
        scrollerBarV.setup(this, ".scroller-v.bar", emptyString, nullptr, emptyString);
    }
    // Only a root view with an area lays the whole tree out. It then runs content-ready on its
    // window object, if the root names one.
    if (parentPlacement == nullptr && area != nullptr) {
        if (CErrorList* errors = area->updateLayout())
            return addError(errors, DRL_HERE, fullName, emptyString);
        if (CObject* window = findWindowObject()) {
            if (CErrorList* errors = window->runEvent("content-ready"))
                return addError(errors, DRL_HERE, fullName, emptyString);
        }
    }
    // view-ready is sent by every view once its children are initialised.
    if (CErrorList* errors = sendEvent("view-ready", false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CObject* CView::findWindowObject() const
{
    const CDualString path(windowName());
    // An empty window name gives null without a lookup.
    return path.isEmpty() ? nullptr : findObject(path);
}

void CView::detach()
{
    // A drag still running would stay in the mouse record's listeners.
    stopDrags();
    // A borrowed set belongs to its owner and is left alone. Setting colors to null means a second
    // detach deletes nothing.
    if (!isColorShared && colors != nullptr) {
        delete colors;
        colors = nullptr;
    }
    // The view leaves the root's sector map at its area's clip rectangle; this step is skipped
    // without a root, a sector map or an area.
    if (root != nullptr && root->sectorMap != nullptr && area != nullptr)
        root->sectorMap->removeView(this, area->clipRect);
    // The base detach runs last, after this level has released its own state.
    CObject::detach();
}

// --- Registration ------------------------------------------------------------------------------

void CView::registerMembers(CClassDescriptor* descriptor)
{
    CViewBaseCtlEvents::registerMembers(descriptor);
    descriptor->setAttrHandler("brush-set", &attrBrushSetHandler);
    descriptor->setAttrHandler("color", &attrColorHandler);
    descriptor->setAttrHandler("image-set", &attrImageSetHandler);
    descriptor->setAttrHandler("image-set-range", &attrImageSetRangeHandler);
    descriptor->setAttrHandler("is-gradient-animated", &attrIsGradientAnimatedHandler);
    descriptor->setAttrHandler("palette", &attrPaletteHandler);
    descriptor->setEventHandler("close-window", &onCloseWindowHandler);
    descriptor->setEventHandler("dynamic-palette-updated", &onDynamicPaletteUpdatedHandler);
    descriptor->setEventHandler("gradient-timer", &onGradientTimerHandler);
    descriptor->setEventHandler("pre-close-window", &onPreCloseWindowHandler);
    descriptor->setEventHandler("popup-closed", &onPopupClosedHandler);
    descriptor->setEventHandler("popup-created", &onPopupCreatedHandler);
    descriptor->setEventHandler("popup-result", &onPopupResultHandler);
    descriptor->setEventHandler("popup-toggle", &onPopupToggleHandler);
    descriptor->setEventHandler("request-view-area-updates", &onRequestViewAreaUpdatesHandler);
}

} // namespace drl
