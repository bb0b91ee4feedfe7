#pragma once
// The class registry: registry tags of the documents ("audio:param",
// "ui:knob", ...) to the creator of their class, and per class a record of
// the attribute handlers and event handlers it answers by name. Filled once
// from the library's class table (classRegistryTable, Audio/VST) when the
// application initialises; read only after.
#include <cstdint>

#include "Core/CAttrValue.h"
#include "Core/CCheckedObject.h"
#include "Core/CDualString.h"
#include "Core/CErrorList.h"
#include "Core/CInlineArray.h"
#include "Core/CTreeMap.h"

namespace drl {

class CClassDescriptor;
class CObject;

using CEventHandlerNoParams = CErrorList* (*)(CObject* object);
using CEventHandlerWithParams = CErrorList* (*)(CObject* object, CAttrMap& params);

// An event handler of a class, in one of two forms; takesParams tells which one to call.
struct CEventHandler {
    CEventHandlerNoParams handlerNoParams = nullptr;
    CEventHandlerWithParams handlerWithParams = nullptr;
    bool takesParams = false;

    bool operator==(const CEventHandler& other) const = default;
};

// Makes a new, constructed object of a class for the descriptor of its tag.
using CObjectCreator = CObject* (*)(CClassDescriptor* descriptor);
using CMemberRegistration = void (*)(CClassDescriptor* descriptor);

class CClassDescriptor : public CCheckedObject {
public:
    void setAttrHandler(const CDualString& name, CAttrHandler handler);
    void setEventHandler(const CDualString& name, CEventHandlerWithParams handler);
    void setEventHandler(const CDualString& name, CEventHandlerNoParams handler);

    CTreeMap<CDualString, CAttrHandler> attributeHandlers;
    CTreeMap<CDualString, CEventHandler> eventHandlers;
};

// One row of the registry table; the table ends with a row whose create is null.
struct CClassRegistryEntry {
    const char* tag;
    CObjectCreator create;
    CMemberRegistration registerMembers;
};

struct CClassRegistration {
    CObjectCreator creator = nullptr;
    CClassDescriptor* descriptor = nullptr;
};

extern CTreeMap<CDualString, CClassRegistration>& classRegistry;
// Owns every descriptor made by registration, in table order.
extern COwningArray<CClassDescriptor, 4>& classDescriptors;
// Used by roots and by plain objects made for tags that are not registered.
extern CClassDescriptor& defaultClassDescriptor;

// Registers "release-child-bridged" on the default descriptor, then every row
// of the table until the end row. A tag that is already registered stops the
// registration with an error.
CErrorList* registerClassTable(const CClassRegistryEntry* table);

// Library unload: destroys the shared tree, empties the registry, deletes the
// descriptors last first and empties the default descriptor.
void releaseClassRegistry();

} // namespace drl

// Handlers that the registry calls. Each is declared inside its class and
// calls exactly one operation of the class; an error gets a location line of
// the declaring header without context.
#define DRL_ATTR_HANDLER(Class, operation)                                                           \
    static ::drl::CErrorList* operation##Handler(::drl::CObject* object, ::drl::CAttrValue& value) \
    {                                                                                                \
        ::drl::CErrorList* errors = static_cast<Class*>(object)->operation(value);                  \
        return errors != nullptr ? ::drl::addError(errors, DRL_HERE, ::drl::emptyString, ::drl::emptyString) \
                                 : nullptr;                                                          \
    }

#define DRL_EVENT_HANDLER(Class, operation)                                                          \
    static ::drl::CErrorList* operation##Handler(::drl::CObject* object, ::drl::CAttrMap& params)   \
    {                                                                                                \
        ::drl::CErrorList* errors = static_cast<Class*>(object)->operation(params);                 \
        return errors != nullptr ? ::drl::addError(errors, DRL_HERE, ::drl::emptyString, ::drl::emptyString) \
                                 : nullptr;                                                          \
    }

#define DRL_EVENT_HANDLER_NO_PARAMS(Class, operation)                                                \
    static ::drl::CErrorList* operation##Handler(::drl::CObject* object)                            \
    {                                                                                                \
        ::drl::CErrorList* errors = static_cast<Class*>(object)->operation();                       \
        return errors != nullptr ? ::drl::addError(errors, DRL_HERE, ::drl::emptyString, ::drl::emptyString) \
                                 : nullptr;                                                          \
    }
