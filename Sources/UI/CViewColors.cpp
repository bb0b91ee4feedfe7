/*
 * Keeps a view's colour names and resolves them lazily: setters only mark the set dirty, and the
 * next lookup rebuilds both tables from the root set's palette. Each table holds one row per
 * colour state, each row as long as its name list, so switching to a known state needs no rebuild.
 * An out-of-range lookup falls back to the palette's default colour.
 */
#include "UI/CViewColors.h"

#include "Core/Log.h"
#include "Other/CPalette.h"

namespace drl {

CViewColors::CViewColors()
{
    // Each list starts with one empty entry, so index 0, slot 0 and the unnamed state 0 exist
    // before any setter runs.
    colorNames.addCopy(emptyString);
    slotColorNames.addCopy(emptyString);
    colorStates.addCopy(emptyString);
}

CViewColors::~CViewColors() = default;

void CViewColors::setName(CDualStringList& list, int index, const CDualString& name, bool& dirty)
{
    if (index < 0)
        return;
    // For a list of one name and index 3, three empty names are appended before index 3 is set.
    if (index >= list.count()) {
        while (list.count() <= index)
            list.addCopy(emptyString);
        dirty = true;
    }
    CDualString& current = *list[index];
    if (CDualString::compare(current, name) != 0) {
        current = name;
        dirty = true;
    }
}

void CViewColors::setColorName(int index, const CDualString& name)
{
    setName(colorNames, index, name, isDirty);
}

void CViewColors::setSlotColorName(int slot, const CDualString& name)
{
    setName(slotColorNames, slot, name, isDirty);
}

void CViewColors::setBaseName(const CDualString& name)
{
    if (CDualString::compare(baseName, name) == 0)
        return;
    baseName = name;
    isDirty = true;
}

void CViewColors::selectColorState(const CDualString& name)
{
    for (int i = 0; i < colorStates.count(); ++i) {
        if (CDualString::compare(*colorStates[i], name) == 0) {
            currentState = i;
            return;
        }
    }
    colorStates.addCopy(name);
    currentState = colorStates.count() - 1;
    isDirty = true;
}

CDualString CViewColors::composeName(const CDualString& suffix, const CDualString& state) const
{
    CDualString name;
    // A leading "/" drops the base name: suffix "/Frame" in state "Hover" gives "Frame_Hover".
    if (!suffix.isEmpty() && suffix.unitAt(0) == '/') {
        name = suffix.mid(1, -1);
    } else {
        name = baseName;
        name.append(suffix);
    }
    if (!state.isEmpty()) {
        name.append("_");
        name.append(state);
    }
    return name;
}

CColor* CViewColors::findColor(const CDualString& name, double at) const
{
    return palette != nullptr ? palette->findColor(name, at) : nullptr;
}

void CViewColors::fillTable(CInlineArray<CColor*, 4>& table, const CDualStringList& names)
{
    const int count = names.count();
    // Row s starts at s * count: with 2 names and 3 states the table has 6 entries, and name 1 in
    // state 2 sits at 1 + 2 * 2 = 5.
    table.resize(count * colorStates.count());
    for (int s = 0; s < colorStates.count(); ++s)
        for (int j = 0; j < count; ++j)
            table[j + s * count] = findColor(composeName(*names[j], *colorStates[s]), position);
}

void CViewColors::resolve()
{
    // The palette always comes from the root set; without a root the tables keep their old
    // entries.
    CViewColors* source = rootColors;
    if (source == nullptr) {
        logLine("RootColors IS NULL");
        return;
    }
    if (!isDirty && palette == source->palette)
        return;
    palette = source->palette;
    // Dirty is cleared before the null-palette check, so a missing palette is retried only after a
    // change of names or of the root's palette.
    isDirty = false;
    if (palette == nullptr) {
        logLine("PALETTE IS NULL");
        return;
    }
    fillTable(resolvedColors, colorNames);
    fillTable(resolvedSlotColors, slotColorNames);
    disabledColor = findColor("Disabled", 0.0);
    disabledTextColor = findColor("DisabledText", 0.0);
}

CColor* CViewColors::lookup(const CInlineArray<CColor*, 4>& table, const CDualStringList& names, int index,
                            bool isSlot)
{
    resolve();
    // An index past the names would reach another state's entry.
    const int k = index + currentState * names.count();
    // The count check also catches a table not rebuilt since a state or name was added, for
    // example while the palette is null.
    if (index >= 0 && index < names.count() && k < table.count())
        return table[k];
    if (isSlot)
        logMessage(emptyString, "WRONG SLOT INDEX %i", index);
    else
        logMessage(emptyString, "WRONG COLOR INDEX %i", index);
    return getDefaultColor();
}

CColor* CViewColors::getColor(int index)
{
    return lookup(resolvedColors, colorNames, index, false);
}

CColor* CViewColors::getSlotColor(int slot)
{
    return lookup(resolvedSlotColors, slotColorNames, slot, true);
}

CColor* CViewColors::getDefaultColor() const
{
    return palette != nullptr ? palette->defaultColor : nullptr;
}

} // namespace drl
