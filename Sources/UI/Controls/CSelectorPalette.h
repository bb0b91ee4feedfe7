#pragma once
// The colour palette selector ("ui:selector-palette"): one button per
// palette of the shared tree ("shared::pal", in child order), each button
// coloured "PalIcon<name>". A click stores the palette's name through the
// shared attribute named by "shared-attribute"; the stored choice comes back
// (from this click or from anywhere else) through the attribute
// "palette-name", which the document links to the shared attribute's value,
// and only moves the active button. Names compare exactly, case included.
// User-interface thread only; no lock.
#include "Core/CDualStringList.h"
#include "UI/CTarget.h"
#include "UI/Controls/CSelector.h"

namespace drl {

class CSharedAttribute;

class CSelectorPalette : public CSelector {
public:
    ~CSelectorPalette() override;

    // Reads the palette names, builds the row, colours it and shows the stored choice.
    CErrorList* initChilds() override;
    CErrorList* applySelection(int index, bool fromUser) override;
    bool storedText(int index, CDualString& text) override;
    virtual CErrorList* attrPaletteName(CAttrValue& value);

    DRL_ATTR_HANDLER(CSelectorPalette, attrPaletteName)
    static void registerMembers(CClassDescriptor* descriptor);

    // Index of the first palette name equal to name; -1 when none.
    int findPalette(const CDualString& name) const;

    CDualStringList paletteNames;
    CTarget<CSharedAttribute*> sharedAttribute;
};

} // namespace drl
