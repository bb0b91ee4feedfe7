#pragma once
// Font objects (tag "font"): the styles of one typeface. Each child with
// "is-font-style" true names its style ("bold", "bold-italic", "italic",
// "regular" or "superscript") and the font file ("file") for that style's
// place; a later child of a style wins. The files are decoded when a style
// is first asked for (getStyle), like the other graphics resources.
#include "Core/CObject.h"
#include "Other/CFont.h"

namespace drl {

class CFontObject : public CObject {
public:
    static constexpr int styleCount = 5;
    // The style names, in the order of their places.
    static const char* const styleNames[styleCount];

    ~CFontObject() override;

    // Records the styles' files from the children after CObject's
    // initChilds; an unknown style name fails here.
    CErrorList* initChilds() override;

    // The font of the style place (null for a style no child gives or an
    // index out of range). The first call decodes the recorded files in
    // child order; a file that fails ends the decode with its error, leaves
    // the partly read font in its place and the later places empty, and is
    // not tried again.
    CErrorList* getStyle(int index, CFont*& out);

    // Style index of the name (exact), or -1.
    static int styleIndex(const CDualString& name);

    // Exactly five places once initialised, indexed as styleNames; null for
    // a style no child gives or not decoded yet. Read through getStyle.
    CInlineArray<CFont*, 4> styles;

private:
    CErrorList* decodePendingStyles();

    // The file of each place still to decode (empty: none), and the places
    // in the order of their children, the order they decode in.
    CDualString pendingFiles[styleCount];
    CInlineArray<int, styleCount> pendingOrder;
};

} // namespace drl
