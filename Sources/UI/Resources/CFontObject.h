#pragma once
// Font objects (tag "font"): the styles of one typeface. Each child with
// "is-font-style" true names its style ("bold", "bold-italic", "italic",
// "regular" or "superscript") and the font file ("file") loaded into that
// style's place; a later child of a style wins.
#include "Core/CObject.h"
#include "Other/CFont.h"

namespace drl {

class CFontObject : public CObject {
public:
    static constexpr int styleCount = 5;
    // The style names, in the order of their places.
    static const char* const styleNames[styleCount];

    ~CFontObject() override;

    // Loads the styles from the children after CObject's initChilds.
    CErrorList* initChilds() override;

    // Style index of the name (exact), or -1.
    static int styleIndex(const CDualString& name);

    // Exactly five places once initialised, indexed as styleNames; null for
    // a style no child gives.
    CInlineArray<CFont*, 4> styles;
};

} // namespace drl
