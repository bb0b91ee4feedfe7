#pragma once
// A colour swatch (tag "ui:color-swatch"): colour names by colour index,
// taken once from its children (plain objects with "is-color", "index" and
// "color") when they are complete. Controls read a name by their index.
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/CObject.h"
#include "Core/CTreeMap.h"

namespace drl {

class CColorSwatch : public CObject {
public:
    ~CColorSwatch() override;
    CErrorList* initChilds() override;

    CTreeMap<std::int32_t, CDualString> colors;
};

} // namespace drl
