#pragma once
// Base of every object that the documents describe. Objects form trees: a
// root owns its children, which own theirs; every object knows its parent,
// its root, its name among its siblings and its full name below the root,
// carries the record of its class from the class registry, its typed
// attributes, the events it listens to, its live attribute links and the
// run-time templates it holds.
//
// Build order everywhere: attributes are stored with their handlers queued,
// then init, applyPendingAttributes (queued handlers, the most recently
// queued first), the children, initChilds. Objects are destroyed only
// through destroyTree: release, children last first, detach, delete.
#include <cstdint>
#include <type_traits>

#include "Core/CAttrValue.h"
#include "Core/CCheckedObject.h"
#include "Core/CClassDescriptor.h"
#include "Core/CDualString.h"
#include "Core/CErrorList.h"
#include "Core/CInlineArray.h"
#include "Core/CTreeMap.h"

namespace drl {

class CDocumentContent;
class CDocumentStrings;
class CNotifyServer;
class CObjectEventBridge;

class CObject : public CCheckedObject {
public:
    // Lifecycle states.
    static constexpr std::int32_t stateCreated = 0;
    static constexpr std::int32_t stateInitialised = 1;       // init ran
    static constexpr std::int32_t stateAttributesApplied = 2; // applyPendingAttributes ran
    static constexpr std::int32_t stateChildsInitialised = 3; // initChilds ran
    static constexpr std::int32_t stateRead = 4;              // read completely from a document

    CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // Virtual operations, in slot order.
    virtual ~CObject();
    virtual CErrorList* init();
    virtual CErrorList* applyPendingAttributes();
    virtual CErrorList* initChilds();
    virtual CErrorList* onChildAdded(CObject* child);
    virtual void removeChild(CObject* child);
    virtual void onChildRemoved(CObject* child);
    virtual void release();
    virtual void detach();
    virtual CErrorList* setLinkedAttribute(CObject* source, const CDualString& name, const CAttrValue& value);
    virtual CErrorList* onReleaseChildBridged(CAttrMap& params);

    // The build of an added object: init, the queued attribute handlers,
    // initChilds; stops at the first error and returns it.
    CErrorList* build();

    // --- Tree and lifecycle ---------------------------------------------------

    // Prepares a new object as the root of a tree.
    void makeRoot();
    // Stores the tree's server (roots only) and draws the root's listener id from it.
    void attachNotifyServer(CNotifyServer* server);
    // Id of the object's notification server; the object must have one.
    std::int32_t getNotifyServerId() const;
    // Destroys obj and its subtree: release, children last first, detach, delete.
    static void destroyTree(CObject* obj);
    // A count that grows whenever a tree of the process changes shape (an
    // object added, moved, removed or deleted, a root made): while it stays
    // the same, a path resolved earlier designates the same object, still alive.
    static std::uint64_t treeStamp();
    // Moves the count on; for code outside CObject that relinks objects.
    static void noteTreeChange();

    // --- Class registry ---------------------------------------------------------

    static CErrorList* registerCreator(const CDualString& tag, CObjectCreator creator, CClassDescriptor* descriptor);
    // Member registration of CObject: the handler of "release-child-bridged".
    static void registerMembers(CClassDescriptor* descriptor);
    DRL_EVENT_HANDLER(CObject, onReleaseChildBridged)

    // --- Children, documents and templates ----------------------------------------

    // Creates one child by tag (or by template), links and names it; does not build it.
    CErrorList* addChild(CObject*& out, const CDualString& tag, const CDualString& name, bool useTemplates);
    // Creates and completely builds one child from a template or a tag and checks that it is a T.
    template <class T>
    CErrorList* createChild(T*& out, const CDualString& tagOrTemplate, const CDualString& name, bool requireTemplate,
                            const CAttrMap* overrides, CAttrMap* attrs);
    // The object holding the template of that name: this object's templates,
    // then its ancestors', then the shared root's; null when none has it.
    CObject* findTemplate(const CDualString& name) const;
    // Reads the compiled document of that resource name into this object (its
    // attributes and children); with initRoot this object is built too. A
    // document that fails checkDocument is refused before anything is read.
    CErrorList* loadFromResource(const CDualString& name, bool initRoot);
    // Reads one node at the cursor into this object and advances the cursor.
    // The bytes must belong to a checked document (or a template's copy of it).
    CErrorList* readNode(const std::uint8_t*& cursor, CDocumentStrings* strings, bool inPlace, bool runInit,
                         bool skipPrefix, bool skipAttributes, bool skipChildren);

    // --- Attributes -------------------------------------------------------------

    // Typed reads; an absent attribute reads as false, 0, 0.0 or the empty text and is not inserted.
    bool getAttrBool(const CDualString& name);
    std::int32_t getAttrInt(const CDualString& name);
    double getAttrDouble(const CDualString& name);
    const CDualString& getAttrString(const CDualString& name);

    // Expands the references of text, types and stores it, then handler and links.
    CErrorList* setAttribute(const CDualString& name, const CDualString& text, bool applyNow);
    CErrorList* setAttributeValue(const CDualString& name, const CAttrValue& value, bool applyNow);
    CErrorList* setAttributes(const CAttrMap& attrs, bool applyNow);
    // Stores a 32-bit integer or a double without expansion or typing, then handler and links.
    template <class T>
    CErrorList* setAttr(const CDualString& name, T value, bool applyNow);

    CErrorList* applyAttributeHandler(const CDualString& name, CAttrValue& value, bool applyNow);
    CErrorList* updateAttrLinks(const CDualString& name, const CAttrValue& value);
    const CDualString& lookupAttrReference(const CDualString& ref, const CDualString& ownName,
                                           const CDualString& fallback, bool ownOnly);
    const CDualString& linkAttribute(const CDualString& ownName, const CDualString& linkText);

    // --- Paths and lookup ---------------------------------------------------------

    CObject* findObject(const CDualString& path) const;
    CObject* findChild(const CDualString& selector) const;
    CDualString& resolveName(CDualString& out, const CDualString& path) const;
    bool isDescendantOf(const CDualString& ancestorFullName) const;
    bool isSelfOrDescendantOf(const CDualString& ancestorFullName) const;
    bool hasTemplate(const CDualString& name) const { return findTemplate(name) != nullptr; }
    template <class T>
    CErrorList* findObjectByAttr(T*& out, const CDualString& attrName, bool required);
    template <class T>
    CErrorList* findObjectChecked(T*& out, const CDualString& path) const;

    // --- Events -----------------------------------------------------------------

    // Runs this object's handler of that name on the calling thread.
    CErrorList* runEvent(const CDualString& name);
    CErrorList* runEvent(const CDualString& name, CAttrMap& params);

    // Listens to the event of the object with that full name (it need not
    // exist yet) with this object's handler of handlerName. A pair listened
    // to already keeps its first handler.
    void listenObject(const CDualString& sender, const CDualString& event, const CDualString& handlerName);
    void unlistenObject(const CDualString& sender, const CDualString& event);

    // Announces an event of this object to its listeners through the tree's
    // notification server; nothing happens without a server.
    CErrorList* sendEvent(const CDualString& name, bool post);
    CErrorList* sendEvent(const CDualString& name, CAttrMap& params, bool post);

    // Runs this object's handler of eventName later, on the thread of the
    // nearest event-bridge object; nothing happens without one.
    void postEvent(const CDualString& senderName, const CDualString& eventName, CAttrMap& params);

    // Asks the parent to destroy this object later, on its bridge's thread.
    void releaseChildBridged();

    // The nearest event-bridge object at or above start with its thread id
    // and transport; null (outputs unchanged) when there is none.
    static CObject* findEventBridge(CObject* start, std::int32_t& threadId, CObjectEventBridge*& transport);

    // --- Data -------------------------------------------------------------------

    CClassDescriptor* classDescriptor = nullptr;
    CAttrMap attributes;
    CAttrValue* pendingAttributes = nullptr;
    CInlineArray<CObject*, 4> children;
    CObjectEventBridge* eventTransport = nullptr;
    const CTreeMap<CDualString, CEventHandler>* eventHandlers = nullptr;
    CDualString fullName;
    std::int32_t state = stateCreated;
    std::uint8_t isReadOnly = 0;
    CDocumentContent* content = nullptr;
    const CAttrMap* overrides = nullptr;
    CObject* templateObject = nullptr;
    CTreeMap<CDualString, std::int32_t> nameCounters;
    CTreeMap<CDualString, CTreeMap<std::int32_t, CObject*>> nameIndex;
    CTreeMap<CDualString, CTreeMap<CDualString, CEventHandler>> listenedEvents;
    CNotifyServer* notifyServer = nullptr;
    CObject* parent = nullptr;
    CObject* root = nullptr;
    std::int32_t listenerId = -1;
    CDualString tag;
    CTreeMap<CDualString, CObject*> templates;
    std::int32_t bridgeThreadId = 0;
    std::uint8_t isNotEventBridge = 1;
    CTreeMap<CObject*, CTreeMap<CDualString, CDualString>> linkDependents;
    CTreeMap<CObject*, std::int32_t> linkSources;
    // Creation number, unique in the process and never reused (0 stands for
    // no object): tells a new object from a destroyed one that had the same
    // address.
    std::uint64_t serial = 0;

private:
    CObject* makeChildObject(const CDualString& classTag, const CDualString& name);
    void nameChild(CObject* child, const CDualString& requestedName);
    void freeChildIndex(CObject* child);
    CDualString childName(const CObject* child) const;
    CErrorList* runPendingList();
    CErrorList* storeText(const CDualString& name, const CDualString& text, bool applyNow);
    CErrorList* storeNumber(const CDualString& name, std::int32_t value, bool applyNow);
    CErrorList* storeNumber(const CDualString& name, double value, bool applyNow);
    CErrorList* afterStore(const CDualString& name, CAttrValue& value, bool applyNow);
    CDualString expandReferences(const CDualString& name, const CDualString& text, bool& replaced);
    CObject* findNamedSource(const CDualString& word) const;
};

// Creator of a registered class: a new object of class T carrying the descriptor.
template <class T>
CObject* createObjectOfClass(CClassDescriptor* descriptor)
{
    T* object = new T();
    object->classDescriptor = descriptor;
    object->eventHandlers = &descriptor->eventHandlers;
    object->pendingAttributes = nullptr;
    return object;
}

// Root of the shared tree; null until the application creates it.
extern CObject* sharedRootObject;

template <class T>
CErrorList* CObject::setAttr(const CDualString& name, T value, bool applyNow)
{
    static_assert(std::is_same_v<T, std::int32_t> || std::is_same_v<T, double>, "integer or double attributes only");
    return storeNumber(name, value, applyNow);
}

template <class T>
CErrorList* CObject::createChild(T*& out, const CDualString& tagOrTemplate, const CDualString& name,
                                 bool requireTemplate, const CAttrMap* overridesMap, CAttrMap* attrs)
{
    if (requireTemplate && !hasTemplate(tagOrTemplate))
        return addError(nullptr, DRL_HERE, fullName, "@drlstr_CObject_createChild_NoTemplate Run-time template '%1' does not exist.",
                        tagOrTemplate);
    out = nullptr;
    CObject* child = nullptr;
    if (CErrorList* errors = addChild(child, tagOrTemplate, name, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    T* typed = dynamic_cast<T*>(child);
    if (typed == nullptr) {
        destroyTree(child);
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CObject_createChild_InvalidObjectClass Object of invalid class created (child tag '%1', child name '%2').",
                        tagOrTemplate, name);
    }
    out = typed;
    child->overrides = overridesMap;
    CErrorList* errors = attrs != nullptr ? child->setAttributes(*attrs, false) : nullptr;
    if (errors == nullptr)
        errors = child->build();
    return errors != nullptr ? addError(errors, DRL_HERE, fullName, emptyString) : nullptr;
}

template <class T>
CErrorList* CObject::findObjectByAttr(T*& out, const CDualString& attrName, bool required)
{
    const CDualString text(getAttrString(attrName));
    if (text.isEmpty()) {
        out = nullptr;
        if (!required)
            return nullptr;
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CObject_findObjectByAttr_AttrEmpty Object name attribute '%1' cannot be empty.", attrName);
    }
    CObject* found = findObject(text);
    CDualString resolved;
    if (found == nullptr)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CObject_findObjectByAttr_FindError Name attribute '%1' refers to a non-existent object '%2' ('%3')",
                        attrName, text, resolveName(resolved, text));
    out = dynamic_cast<T*>(found);
    if (out == nullptr)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CObject_findObjectByAttr_CastError Name attribute '%1' refers to object '%2' ('%3') of incompatible type.",
                        attrName, text, resolveName(resolved, text));
    return nullptr;
}

template <class T>
CErrorList* CObject::findObjectChecked(T*& out, const CDualString& path) const
{
    CObject* found = findObject(path);
    CDualString resolved;
    if (found == nullptr)
        return addError(nullptr, DRL_HERE, fullName, "@drlstr_CObject_findObjectChecked_FindError Unable to find object '%1' ('%2')",
                        path, resolveName(resolved, path));
    out = dynamic_cast<T*>(found);
    if (out == nullptr)
        return addError(nullptr, DRL_HERE, fullName, "@drlstr_CObject_findObjectChecked_CastError Incompatible type of object '%1' ('%2')",
                        path, resolveName(resolved, path));
    return nullptr;
}

} // namespace drl
