#pragma once
// Typed attribute values and the maps that hold them. A value has one type
// (bool, real, integer, string or empty) and can be read as bool, real,
// integer or text; a form other than its own is produced once by the
// conversion table and cached inside the value until it is set again.
// Attributes of objects and parameters of named events are CAttrMaps.
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/CTreeMap.h"

namespace drl {

class CAttrValue;
class CErrorList;
class CObject;

// The decimal syntax of attribute numbers and the stored user-interface
// scale: an optional leading "-", decimal digits, optionally one "." or ","
// followed by digits, nothing else; the empty text is 0. ok (may be null)
// tells whether the text has the syntax; the value is 0 when it has not.
// Over-long digit runs wrap.
double parseDecimal(const CDualString& text, bool* ok);

// Attribute handler of a class: applies a value to an object of the class.
using CAttrHandler = CErrorList* (*)(CObject* object, CAttrValue& value);

class CAttrValue {
public:
    enum Type : std::int32_t {
        typeBool = 0,
        typeReal = 1,
        typeInt = 2,
        typeString = 3,
        typeReserved = 4, // no operation creates it; every conversion from or to it fails
        typeEmpty = 5,
    };
    static constexpr int typeCount = 6;

    enum Flag : std::uint32_t {
        hasBool = 0x01,
        hasReal = 0x02,
        hasInt = 0x04,
        hasText = 0x08,
        hasPayload = 0x10,
        isQueued = 0x20,        // on the owning object's pending list
        handlerLookedUp = 0x40, // handler holds the looked-up attribute handler
    };
    static constexpr std::uint32_t queueFlags = isQueued | handlerLookedUp;
    static constexpr std::uint32_t formFlags = hasBool | hasReal | hasInt | hasText | hasPayload;

    // Form bit of a type (none for the empty type).
    static constexpr std::uint32_t formBitOf(std::int32_t type) { return type < typeEmpty ? 1u << type : 0u; }

    CAttrValue() = default;
    // A copy as map copies make it: no queue link, no handler, no queue flags.
    CAttrValue(const CAttrValue& other) { *this = other; }
    // Copies type and forms; keeps this value's queue link, handler and queue flags.
    CAttrValue& operator=(const CAttrValue& other);
    ~CAttrValue() { dropText(); }

    // Types the text: integer, empty, "true"/"false", otherwise string.
    void setFromText(const CDualString& text);
    void setFromText(const char* text);
    void setInt(int value);
    void setReal(double value);

    // The value in a form, converted once and cached; the fallback when it cannot be converted.
    bool getBool(bool fallback);
    int getInt(int fallback);
    double getReal(double fallback);
    // The text form, owned by the value until it is set again; emptyString when it cannot be converted.
    const CDualString& toString();

    CAttrValue* nextPending = nullptr;
    CAttrHandler handler = nullptr;
    std::uint32_t flags = 0;
    std::int32_t type = typeEmpty;
    std::uint8_t boolValue = 0;
    double realValue = 0.0;
    std::int32_t intValue = 0;
    CDualString* text = nullptr;
    std::uint8_t payload[8] = {};

private:
    void beginSet(std::int32_t newType);
    void dropText();
    bool convertInto(std::int32_t form, void* place) const;
};

// Conversion of a value to one form: writes the form at place (a bool, a
// double, a 32-bit integer or a CDualString) and tells whether it succeeded.
using CAttrValueConverter = bool (*)(const CAttrValue& source, void* place);

// Row: the value's type; column: the requested form. Null cells are never consulted.
extern const CAttrValueConverter attrValueConverters[CAttrValue::typeCount][CAttrValue::typeCount];

// Attribute name to value, ordered by name.
class CAttrMap : public CTreeMap<CDualString, CAttrValue> {
public:
    using CTreeMap<CDualString, CAttrValue>::CTreeMap;

    // The value under name, inserted empty when absent.
    CAttrValue& at(const char* name) { return findOrInsert(CDualString(name))->value; }
    // The entry (key and value) under name, inserted empty when absent.
    CNode* entryAt(const char* name) { return findOrInsert(CDualString(name)); }
};

} // namespace drl
