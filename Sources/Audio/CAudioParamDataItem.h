#pragma once
// Items of a parameter's keyed pool: the text or bytes that the values of a
// non-numeric parameter refer to by key. Each kind writes and reads its
// payload in the pool's stream form.
#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CDualString.h"
#include "Core/CInlineBuffer.h"

namespace drl {

class CErrorList;
class CInputStream;
class COutputStream;

class CAudioParamDataItem : public CCheckedObject {
public:
    static constexpr std::int32_t typeString = 1;
    static constexpr std::int32_t typeRaw = 2;

    virtual ~CAudioParamDataItem() = default;
    // A new item of the same kind and content, owned by the caller.
    virtual CAudioParamDataItem* clone() const = 0;
    virtual CErrorList* save(COutputStream& out) const = 0;
    // Replaces the content by a payload read from the stream.
    virtual CErrorList* load(CInputStream& in) = 0;
    virtual std::int32_t getType() const = 0;
};

// A text; the copy keeps its code-unit width. Payload: u32 byte count, UTF-8.
class CAudioParamDataItemString : public CAudioParamDataItem {
public:
    CAudioParamDataItem* clone() const override;
    CErrorList* save(COutputStream& out) const override;
    CErrorList* load(CInputStream& in) override;
    std::int32_t getType() const override { return typeString; }

    CDualString text;
};

// A byte block. Payload: u32 byte count, then the bytes.
class CAudioParamDataItemRaw : public CAudioParamDataItem {
public:
    CAudioParamDataItem* clone() const override;
    CErrorList* save(COutputStream& out) const override;
    // A count with the top bit set, or more bytes than the stream holds,
    // fails; the bytes are read in pieces, so a damaged count cannot make
    // the item reserve memory that the stream does not back.
    CErrorList* load(CInputStream& in) override;
    std::int32_t getType() const override { return typeRaw; }

    CByteBlock bytes;
};

} // namespace drl
