#pragma once
// A parameter remapping of the shared document (tag "audio:param-remap"):
// pairs of parameter names (orig, new) that rename a child module's
// parameter into its container's namespace. One pair comes from the
// attributes "orig" and "new", further pairs from the element's text as
// blank-separated "orig=new" words.
#include "Core/CDualStringPair.h"
#include "Core/CInlineArray.h"
#include "Core/CObject.h"

namespace drl {

class CAudioParamRemapDef : public CObject {
public:
    // Collects the pairs once the text children exist; at least one is required.
    CErrorList* initChilds() override;

    COwningArray<CDualStringPair, 4> remaps;

private:
    CErrorList* addTextPairs(const CDualString& text);
    void addPair(const CDualString& orig, const CDualString& renamed);
};

} // namespace drl
