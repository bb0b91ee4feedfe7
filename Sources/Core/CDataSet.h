#pragma once
// Base of the data files that are loaded by resource name (brush sets, image
// sets, fonts, palettes).
#include <cstdint>

#include "Core/CCheckedObject.h"

namespace drl {

class CDualString;
class CErrorList;
class CInputStream;
class COutputStream;

class CDataSet : public CCheckedObject {
public:
    virtual ~CDataSet() = default;
    // The derived class's four-character tag.
    virtual std::uint32_t getTypeTag() = 0;
    virtual CErrorList* read(CInputStream& stream) = 0;
    virtual CErrorList* write(COutputStream& stream) = 0;

    // Opens the named resource and reads the data set from it.
    CErrorList* load(const CDualString& name);
};

} // namespace drl
