#pragma once
// The interface scale selector ("ui:selector-scale"): one button per title
// of its title list ("80%", "100%", "125%"); a button's value is its title
// without "%", read as a decimal number and divided by 100. A click stores
// the value with four decimals through the shared attribute named by
// "shared-attribute"; the stored factor comes back through the attribute
// "scale", which the document links to the shared attribute's value, and
// makes the button nearest to the size the editor is drawn at for the stored
// text (acceptedUiScale) active (the earlier one on a tie).
// User-interface thread only; no lock.
#include "UI/CTarget.h"
#include "UI/Controls/CSelector.h"

namespace drl {

class CSharedAttribute;

class CSelectorScale : public CSelector {
public:
    ~CSelectorScale() override;

    // Builds the row and shows the stored choice.
    CErrorList* initChilds() override;
    CErrorList* applySelection(int index, bool fromUser) override;
    bool storedText(int index, CDualString& text) override;
    virtual CErrorList* attrScale(CAttrValue& value);

    DRL_ATTR_HANDLER(CSelectorScale, attrScale)
    static void registerMembers(CClassDescriptor* descriptor);

    // Makes the button whose value lies nearest to scale active.
    CErrorList* selectScale(double scale);
    // The size the editor is drawn at for the stored text: that of the
    // shared attribute when one is found, else attributeText.
    double shownScale(const CDualString& attributeText);
    // The value of a title: without "%", an optional "-", digits, optionally
    // "." or "," and digits, divided by 100; 0 for any other text. The whole
    // part saturates instead of overflowing.
    static double titleValue(const CDualString& title);

    CTarget<CSharedAttribute*> sharedAttribute;
};

} // namespace drl
