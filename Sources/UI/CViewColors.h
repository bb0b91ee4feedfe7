#pragma once
// The colour set of a view: a base colour name, colour-name suffixes by
// colour index, slot colour names that tint image layers, and every colour
// state the view has been in. The set composes palette names from them
// ("Button" + "Text" + "_Hover"), resolves all of them at once through the
// root view's palette and keeps the results in tables indexed by colour
// state, so that drawing is a table lookup. Colours belong to the palette.
//
// User-interface thread only.
#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CDualString.h"
#include "Core/CDualStringList.h"
#include "Core/CInlineArray.h"

namespace drl {

class CColor;
class CPalette;

class CViewColors : public CCheckedObject {
public:
    // One empty colour name, slot name and colour state (selected); dirty.
    CViewColors();
    CViewColors(const CViewColors&) = delete;
    CViewColors& operator=(const CViewColors&) = delete;
    ~CViewColors();

    // Grows the list to index + 1 with empty names when needed, then sets the
    // name; either change marks the set dirty. Negative indexes are ignored.
    void setColorName(int index, const CDualString& name);
    void setSlotColorName(int slot, const CDualString& name);
    // Replaces the base name (dirty when it differs).
    void setBaseName(const CDualString& name);
    // Makes the state current; a new one is appended and marks the set dirty.
    void selectColorState(const CDualString& name);
    // Rebuilds the tables when dirty or when the root's palette changed.
    void resolve();
    // The colour of an index (or slot) in the current state; an index outside
    // the names logs and gives the default colour.
    CColor* getColor(int index);
    CColor* getSlotColor(int slot);
    // The palette's default colour; null without a palette.
    CColor* getDefaultColor() const;
    // The palette name for a suffix in a colour state ("/Name" is absolute).
    CDualString composeName(const CDualString& suffix, const CDualString& state) const;

    CDualString baseName;
    CInlineArray<CColor*, 4> resolvedColors;  // index + state x names
    CDualStringList colorNames;
    CDualStringList slotColorNames;
    CDualStringList colorStates;
    std::int32_t currentState = 0;
    CColor* disabledColor = nullptr;
    CColor* disabledTextColor = nullptr;
    double position = 0.0;
    bool isDirty = true;
    CPalette* palette = nullptr;
    CViewColors* rootColors = nullptr;
    CInlineArray<CColor*, 4> resolvedSlotColors; // slot + state x slots

private:
    static void setName(CDualStringList& list, int index, const CDualString& name, bool& dirty);
    CColor* findColor(const CDualString& name, double at) const;
    void fillTable(CInlineArray<CColor*, 4>& table, const CDualStringList& names);
    CColor* lookup(const CInlineArray<CColor*, 4>& table, const CDualStringList& names, int index,
                   bool isSlot);
};

} // namespace drl
