#pragma once
// A parameter definition of the shared document (tag "audio:param"): builds
// the parameter's description from its attributes once, when the document
// is read, and never changes afterwards. It holds no value; process creation
// and the registries give runtime parameters copies of the description.
#include "Audio/CAudioParamInfo.h"
#include "Core/CObject.h"

namespace drl {

class CAudioParamDef : public CObject {
public:
    // Reads every attribute into info: "element-size", "data-type",
    // the flags, "visual-name", "param-registry", "converter",
    // "converter2"..., "min-values", "max-values", "def-values". A persistent
    // parameter is never storable; a persistent or storable one is global.
    CErrorList* init() override;

    // Left undefined (isDefined false, revision 0): runtime parameters define theirs.
    CAudioParamInfo info;
};

} // namespace drl
