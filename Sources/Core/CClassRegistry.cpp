// Class registry: descriptors, registration of the table and teardown.
#include "Core/CObject.h"
#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"

namespace drl {

namespace {

// The registry's containers sit in static holders of the classRegistry order group, so their
// construction and destruction are placed relative to the other static groups rather than left to
// the order of translation units.
DRL_STATIC_ORDER(staticOrder::classRegistry) CStaticHolder<CTreeMap<CDualString, CClassRegistration>> classRegistryHolder;
DRL_STATIC_ORDER(staticOrder::classRegistry) CStaticHolder<COwningArray<CClassDescriptor, 4>> classDescriptorsHolder;
DRL_STATIC_ORDER(staticOrder::classRegistry) CStaticHolder<CClassDescriptor> defaultClassDescriptorHolder;

} // namespace

// With constinit these references are bound during constant initialisation, so code that runs in
// any dynamic initialiser already reaches the holders' storage through them.
constinit CTreeMap<CDualString, CClassRegistration>& classRegistry = classRegistryHolder.get();
constinit COwningArray<CClassDescriptor, 4>& classDescriptors = classDescriptorsHolder.get();
constinit CClassDescriptor& defaultClassDescriptor = defaultClassDescriptorHolder.get();

namespace {

// Destroyed before the registry: the objects of the shared tree point at
// their descriptors, so the tree goes first, then the registry is emptied.
struct CClassRegistryHolder {
    // Emptying the registry here rather than in each container's own destructor fixes the order:
    // shared tree first, then registry, then descriptors.
    ~CClassRegistryHolder() { releaseClassRegistry(); }
};

DRL_STATIC_ORDER(staticOrder::classRegistry) CStaticHolder<CClassRegistryHolder> registryHolder;

} // namespace

void CClassDescriptor::setAttrHandler(const CDualString& name, CAttrHandler handler)
{
    attributeHandlers[name] = handler;
}

void CClassDescriptor::setEventHandler(const CDualString& name, CEventHandlerWithParams handler)
{
    // Only the with-params pointer is filled and takesParams is true; the caller reads takesParams
    // to know which of the two pointers to call.
    eventHandlers[name] = CEventHandler{nullptr, handler, true};
}

void CClassDescriptor::setEventHandler(const CDualString& name, CEventHandlerNoParams handler)
{
    eventHandlers[name] = CEventHandler{handler, nullptr, false};
}

CErrorList* registerClassTable(const CClassRegistryEntry* table)
{
    // The default descriptor gets CObject's own members before any table row, so roots and
    // unregistered tags answer them too.
    CObject::registerMembers(&defaultClassDescriptor);
    for (const CClassRegistryEntry* row = table; row->create != nullptr; ++row) {
        const CDualString tag(row->tag);
        // The descriptor is pushed into classDescriptors before the tag is checked, so on a
        // duplicate tag it stays owned there and releaseClassRegistry frees it; rows before the
        // failing one stay registered.
        CClassDescriptor* descriptor = classDescriptors.push();
        row->registerMembers(descriptor);
        if (CErrorList* errors = CObject::registerCreator(tag, row->create, descriptor))
            return errors;
    }
    return nullptr;
}

void releaseClassRegistry()
{
    if (CObject* shared = sharedRootObject) {
        // The global is cleared before the tree is destroyed, so it never points at a tree being
        // torn down.
        sharedRootObject = nullptr;
        CObject::destroyTree(shared);
    }
    classRegistry.clear();
    // Descriptors are deleted only after the registry that points at them has been emptied.
    classDescriptors.clear();
    // The default descriptor is not in classDescriptors and is not deleted; only its handler maps
    // are emptied.
    defaultClassDescriptor.attributeHandlers.clear();
    defaultClassDescriptor.eventHandlers.clear();
}

} // namespace drl
