/*
 * Palette selector: reads the palette names from the children of "shared::pal", sizes the row to
 * them, colours each button from its name, and maps palette names to button indices in both
 * directions. A user's choice stores the palette name through the shared attribute; an incoming
 * "palette-name" is turned into an index with findPalette and set as "active-button".
 */
#include "UI/Controls/CSelectorPalette.h"

#include "Core/CAttrValue.h"
#include "Core/CSharedAttribute.h"

namespace drl {

CSelectorPalette::~CSelectorPalette()
{
    sharedAttribute.reset();
}

void CSelectorPalette::registerMembers(CClassDescriptor* descriptor)
{
    CSelector::registerMembers(descriptor);
    descriptor->setAttrHandler(CDualString("palette-name"), &attrPaletteNameHandler);
}

int CSelectorPalette::findPalette(const CDualString& name) const
{
    // Linear search with exact comparison; the first of duplicate names wins.
    for (int i = 0; i < paletteNames.count(); ++i)
        if (CDualString::compare(*paletteNames[i], name) == 0)
            return i;
    return -1;
}

CErrorList* CSelectorPalette::initChilds()
{
    const CObject* palettes = findObject(CDualString("shared::pal"));
    if (palettes == nullptr)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CSelectorPalette_init_NoPalettes Unable to locate palette object 'shared::pal'.");
    // Names are taken in the children's order, which is the order of the buttons.
    paletteNames.clear();
    for (CObject* palette : palettes->children)
        paletteNames.addCopy(palette->getAttrString("name"));
    // Set before the base builds the row, so the "?" fallback count matches the palettes when no
    // title list resolves.
    if (CErrorList* errors = setAttr<std::int32_t>(CDualString("button-count"), paletteNames.count(), false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = CSelector::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Buttons beyond the names (a title list of another length) keep their colour.
    for (int i = 0; i < buttons.count() && i < paletteNames.count(); ++i) {
        // Example: palette "Warm" gives the colour "PalIcon" followed by "Warm".
        CDualString colour("PalIcon");
        colour.append(*paletteNames[i]);
        if (CErrorList* errors = buttons[i]->setAttribute(CDualString("color"), colour, true))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    // Set up after the base initChilds, whose first selection is not a user choice and so needs no
    // store.
    sharedAttribute.setup(this, emptyString, emptyString, nullptr, CDualString("shared-attribute"));
    // An unknown or empty name gives -1, so no button is active.
    const int index = findPalette(getAttrString("palette-name"));
    if (CErrorList* errors = setAttr<std::int32_t>(CDualString("active-button"), index, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CSelectorPalette::applySelection(int index, bool fromUser)
{
    if (CErrorList* errors = selectAndStore(index, fromUser, sharedAttribute))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

bool CSelectorPalette::storedText(int index, CDualString& text)
{
    // Stores the palette's name, not the button's title.
    if (index < 0 || index >= paletteNames.count())
        return false;
    text = *paletteNames[index];
    return true;
}

CErrorList* CSelectorPalette::attrPaletteName(CAttrValue& value)
{
    const int index = findPalette(value.toString());
    if (CErrorList* errors = setAttr<std::int32_t>(CDualString("active-button"), index, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
