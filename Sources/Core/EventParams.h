#pragma once
// The reserved parameters of named events ("sender", "event-name",
// "listener", "listener-id", "listener-proc"): written by the notification
// server, postEvent and releaseChildBridged, read where a posted event
// arrives.
//
// Names are stored as text values whatever their form: a full name such as
// "#1" or "0x10" must come back as the same text, not as a number that
// reads back as "1" or "16". The empty name is the empty value.
#include <cstdint>

#include "Core/CAttrValue.h"
#include "Core/CDualString.h"

namespace drl {

// Stores text in value as a text value (the empty value for empty text).
inline void setNameValue(CAttrValue& value, const CDualString& text)
{
    // A name held as text alone is overwritten in place: a map whose names
    // are set again and again makes no new string.
    if (!text.isEmpty() && value.type == CAttrValue::typeString && value.text != nullptr &&
        (value.flags & CAttrValue::formFlags) == CAttrValue::hasText) {
        value.text->assign(text);
        return;
    }
    value.setFromText(emptyString); // drops the old forms, keeps the queue state
    if (text.isEmpty())
        return;
    value.type = CAttrValue::typeString;
    value.flags |= CAttrValue::hasText;
    value.text = new CDualString(text);
}

inline void setNameParam(CAttrMap& params, const char* key, const CDualString& name)
{
    setNameValue(params.at(key), name);
}

// The parameter's text form; empty when absent or not convertible.
inline CDualString paramText(CAttrMap& params, const char* key)
{
    CAttrValue* value = params.findValue(CDualString(key));
    return value != nullptr ? value->toString() : CDualString();
}

// The parameter's integer form; 0 when absent or not convertible.
inline std::int32_t paramInt(CAttrMap& params, const char* key)
{
    CAttrValue* value = params.findValue(CDualString(key));
    return value != nullptr ? value->getInt(0) : 0;
}

// Sets "listener", "listener-id" and "listener-proc" for a posted delivery.
inline void setListenerParams(CAttrMap& params, const CDualString& listener, std::int32_t listenerId,
                              const CDualString& handlerName)
{
    setNameParam(params, "listener", listener);
    params.at("listener-id").setInt(listenerId);
    setNameParam(params, "listener-proc", handlerName);
}

} // namespace drl
