// Object tree and lifecycle: construction, build states, children and their
// names, removal, release and destruction of subtrees.
#include "Core/CObject.h"

#include <atomic>

#include "Core/CDocumentContent.h"
#include "Core/CNotifyServer.h"
#include "Core/Log.h"

namespace drl {

// The last place findTemplate searches; while it is null, initChilds marks every object it
// finishes as read-only, so addChild refuses to add children to it.
CObject* sharedRootObject = nullptr;

namespace {

// Objects are made on several threads; serials start at 1.
constinit std::atomic<std::uint64_t> objectSerials{0};
// The count behind treeStamp. Relaxed increments and loads keep the count exact but order no other
// memory.
constinit std::atomic<std::uint64_t> treeChanges{0};

} // namespace

namespace {

// A child's requested or actual name split at its first "#": the base name
// and the index (0 without "#" or for unreadable index text).
struct CNameParts {
    CDualString base;
    std::int32_t index = 0;
};

// Splits at the first "#": "item#3" gives "item" and 3, "item" gives "item" and 0, and "a#b#2"
// gives "a" and the reading of "b#2".
CNameParts splitChildName(const CDualString& name)
{
    CNameParts parts;
    const int hash = name.findChar('#', 0);
    if (hash < 0) {
        parts.base = name;
        return parts;
    }
    parts.base = name.mid(0, hash);
    parts.index = name.mid(hash + 1, -1).toInt(0, nullptr);
    return parts;
}

// makeChildObject creates plain objects for these tags without logging.
bool isDocumentStructureTag(const CDualString& tag)
{
    return tag.equals("template") || tag.equals("content");
}

} // namespace

// fetch_add returns the previous value, so the first object gets serial 1 and 0 stays free to mean
// no object.
CObject::CObject() : serial(objectSerials.fetch_add(1, std::memory_order_relaxed) + 1) {}

CObject::~CObject()
{
    noteTreeChange();
    // addChild copies the root's server pointer into each child, so only a root deletes it.
    if (parent == nullptr && notifyServer != nullptr)
        delete notifyServer;
    delete content;
    // The remaining members are freed in reverse declaration order: link
    // tables, templates, tag, listening, name tables, full name, the storage of
    // the children (not the children) and the attributes.
}

// --- Build states -------------------------------------------------------------

CErrorList* CObject::init()
{
    // With skipAttributes off and skipChildren on, this read takes only the template's attributes.
    // The cursor is a copy because readNode advances it, and the stored data must stay at its
    // start for the next read.
    if (templateObject != nullptr && templateObject->content != nullptr) {
        const CDocumentContent& stored = *templateObject->content;
        const std::uint8_t* cursor = stored.data;
        if (CErrorList* errors = readNode(cursor, stored.strings, stored.isInPlace != 0, false, true, false, true))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    // Overrides are set after the template's attributes, so they win. With applyNow false their
    // handlers are queued, not run.
    if (overrides != nullptr && !isReadOnly) {
        for (auto it = overrides->begin(); !it.isEnd(); it.next()) {
            if (CErrorList* errors = setAttributeValue(it.key(), it.value(), false))
                return addError(errors, DRL_HERE, fullName, emptyString);
        }
    }
    // This is reached only when nothing failed; after an error the state stays where it was.
    state = stateInitialised;
    return nullptr;
}

CErrorList* CObject::applyPendingAttributes()
{
    // A read-only object skips its queued handlers but still moves to the next state.
    if (!isReadOnly) {
        if (CErrorList* errors = runPendingList())
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    state = stateAttributesApplied;
    // This second read of the template skips the attributes init already took and reads only the
    // children. They are added to an object that is already in stateAttributesApplied.
    if (templateObject != nullptr && templateObject->content != nullptr) {
        const CDocumentContent& stored = *templateObject->content;
        const std::uint8_t* cursor = stored.data;
        if (CErrorList* errors = readNode(cursor, stored.strings, stored.isInPlace != 0, false, true, true, false))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    return nullptr;
}

CErrorList* CObject::initChilds()
{
    // This overwrites any earlier flag. init and applyPendingAttributes have already checked it by
    // now.
    isReadOnly = sharedRootObject == nullptr ? 1 : 0;
    state = stateChildsInitialised;
    return nullptr;
}

// The default hook has nothing to refuse. When a hook returns an error, addChild passes it on with
// the child still linked.
CErrorList* CObject::onChildAdded(CObject*)
{
    return nullptr;
}

void CObject::onChildRemoved(CObject*)
{
}

// --- Roots --------------------------------------------------------------------

std::uint64_t CObject::treeStamp()
{
    return treeChanges.load(std::memory_order_relaxed);
}

void CObject::noteTreeChange()
{
    treeChanges.fetch_add(1, std::memory_order_relaxed);
}

// Clearing the template and overrides leaves nothing for init to read or apply. Children take root
// from their parent in addChild.
void CObject::makeRoot()
{
    noteTreeChange();
    parent = nullptr;
    root = this;
    templateObject = nullptr;
    overrides = nullptr;
    classDescriptor = &defaultClassDescriptor;
    eventHandlers = &defaultClassDescriptor.eventHandlers;
    pendingAttributes = nullptr;
}

void CObject::attachNotifyServer(CNotifyServer* server)
{
    // Children created later copy this pointer in addChild; children that exist already keep
    // theirs. Without a server the listener id is -1.
    notifyServer = server;
    listenerId = server != nullptr ? server->drawListenerId() : -1;
}

std::int32_t CObject::getNotifyServerId() const
{
    return notifyServer->getId();
}

// --- Children -----------------------------------------------------------------

CObject* CObject::findTemplate(const CDualString& name) const
{
    // The nearest holder wins, so a template shadows any of the same name further up.
    for (const CObject* at = this; at != nullptr; at = at->parent) {
        if (CObject* const* holder = at->templates.findValue(name))
            return *holder;
    }
    if (sharedRootObject != nullptr) {
        if (CObject* const* holder = sharedRootObject->templates.findValue(name))
            return *holder;
    }
    return nullptr;
}

// A new object for the tag: from the registry, or a plain object (logged
// unless the tag is a document structure tag).
CObject* CObject::makeChildObject(const CDualString& classTag, const CDualString& name)
{
    // A registered tag wins; its creator receives the descriptor stored with it.
    if (const CClassRegistration* entry = classRegistry.findValue(classTag))
        return entry->creator(entry->descriptor);
    CObject* plain = createObjectOfClass<CObject>(&defaultClassDescriptor);
    if (!isDocumentStructureTag(classTag)) {
        const CDualString name8 = narrowCopy(name);
        const CDualString tag8 = narrowCopy(classTag);
        logMessage(fullName, "Creating CObject \"%s\" (tag \"%s\")", name8.narrowData(), tag8.narrowData());
    }
    return plain;
}

CErrorList* CObject::addChild(CObject*& out, const CDualString& childTag, const CDualString& name, bool useTemplates)
{
    // This is checked before anything is created, so a refusal leaves nothing behind.
    if (isReadOnly)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CObject_addChild_ReadOnly Error adding child to read-only object.");
    CObject* fromTemplate = useTemplates ? findTemplate(childTag) : nullptr;
    // A template without stored content is ignored, and the child is made from the tag alone.
    if (fromTemplate != nullptr && fromTemplate->content == nullptr)
        fromTemplate = nullptr;
    // For a template named "ok-button" whose content tag is "button", the registered class
    // "button" is created and the child's tag becomes "button".
    const CDualString& classTag = fromTemplate != nullptr ? fromTemplate->content->tag : childTag;
    CObject* child = makeChildObject(classTag, name);

    noteTreeChange();
    child->parent = this;
    child->notifyServer = notifyServer;
    // Each child draws its own listener id from the shared server.
    child->listenerId = notifyServer != nullptr ? notifyServer->drawListenerId() : -1;
    child->root = root;
    child->tag = classTag;
    child->templateObject = fromTemplate;
    child->overrides = nullptr;
    // out is set before onChildAdded, so on an error the caller still holds the linked child and
    // must dispose of it.
    out = child;

    nameChild(child, name);
    children.append(child);
    if (CErrorList* errors = onChildAdded(child))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CObject::nameChild(CObject* child, const CDualString& requestedName)
{
    // A base name's first use stores its index as the counter. A taken index advances the counter
    // until a free one is found. Requesting "item" three times gives "item", "item#1" and
    // "item#2". A later "item#5" is free, so it is kept and the counter stays at 2. The next
    // "item" gives "item#3".
    CNameParts parts = splitChildName(requestedName);
    if (std::int32_t* counter = nameCounters.findValue(parts.base)) {
        CTreeMap<std::int32_t, CObject*>& used = nameIndex[parts.base];
        while (used.contains(parts.index)) {
            // Wraps instead of overflowing; a full index range cannot occur.
            *counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(*counter) + 1u);
            parts.index = *counter;
        }
        used[parts.index] = child;
    } else {
        nameCounters[parts.base] = parts.index;
        nameIndex[parts.base][parts.index] = child;
    }

    // Index 0 gets no suffix, so a request for "item#0" is named "item".
    CDualString name(parts.base);
    if (parts.index != 0) {
        name.append("#");
        name.append(CDualString::fromInt(parts.index, 0, 10));
    }
    CDualString full;
    // Children of an object with an empty full name get bare names; others are joined with a dot,
    // as in "main.item#2".
    if (!fullName.isEmpty()) {
        full = fullName;
        full.append(".");
    }
    full.append(name);
    child->fullName = full;
    child->attributes[CDualString("name")].setFromText(name);
    child->attributes[CDualString("full-name")].setFromText(full);
}

// The name the child got from this parent, taken from its full name: the
// attribute "name" is typed and may read back in another form ("007" reads
// as "7"), and documents may set it.
CDualString CObject::childName(const CObject* child) const
{
    if (fullName.isEmpty())
        return child->fullName;
    // With parent "main" and child "main.item#2", the text after "main." is "item#2".
    return child->fullName.mid(fullName.length() + 1, -1);
}

void CObject::freeChildIndex(CObject* child)
{
    // The counter is left alone, so automatic numbering does not reuse a freed index; only an
    // explicit request for it can.
    const CNameParts parts = splitChildName(childName(child));
    auto inner = nameIndex.find(parts.base);
    if (inner.isEnd())
        return;
    CTreeMap<std::int32_t, CObject*>& used = inner.value();
    auto slot = used.find(parts.index);
    // An entry is erased only when it points at this child, so another child's entry for the same
    // name is never dropped.
    if (slot.isEnd() || slot.value() != child)
        return;
    used.erase(slot);
    if (used.isEmpty())
        nameIndex.erase(inner);
}

void CObject::removeChild(CObject* child)
{
    noteTreeChange();
    // The hook runs while the child is still in children and the name index.
    onChildRemoved(child);
    const int at = children.indexOf(child);
    if (at >= 0)
        children.removeAt(at);
    freeChildIndex(child);
    // An object holding document content may be listed in templates under its child name. Erasing
    // it keeps findTemplate from returning the removed object.
    if (child->content != nullptr)
        templates.erase(childName(child));
}

void CObject::detach()
{
    if (parent != nullptr)
        parent->removeChild(this);
}

void CObject::release()
{
    // Each pair is unregistered from the server, and every inner map is emptied. The sender keys
    // themselves stay.
    for (auto sender = listenedEvents.begin(); !sender.isEnd(); sender.next()) {
        CTreeMap<CDualString, CEventHandler>& events = sender.value();
        if (notifyServer != nullptr) {
            for (auto event = events.begin(); !event.isEnd(); event.next())
                notifyServer->unregisterListener(this, sender.key(), event.key());
        }
        events.clear();
    }
    for (auto source = linkSources.begin(); !source.isEnd(); source.next())
        source.key()->linkDependents.erase(this);
    for (auto dependent = linkDependents.begin(); !dependent.isEnd(); dependent.next())
        dependent.key()->linkSources.erase(this);
    // A released object forwards nothing more: its dependents no longer name it
    // as their source, so they could not unlink themselves when destroyed later
    // (a tree is released from its top down before its children go).
    linkSources.clear();
    linkDependents.clear();
}

void CObject::destroyTree(CObject* obj)
{
    obj->release();
    // The copy is needed because each child's detach removes it from obj->children while the loop
    // runs.
    const CInlineArray<CObject*, 4> doomed(obj->children);
    for (int i = doomed.count() - 1; i >= 0; --i)
        destroyTree(doomed[i]);
    // obj detaches only after its children are gone, so its parent's removeChild sees an empty
    // subtree.
    obj->detach();
    delete obj;
}

// --- Class registry -----------------------------------------------------------

CErrorList* CObject::registerCreator(const CDualString& tag, CObjectCreator creator, CClassDescriptor* descriptor)
{
    // The first registration of a tag stays; a second one is refused.
    if (classRegistry.contains(tag))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CObject_registerCreator Creator for '%1' has already been registered.", tag);
    CClassRegistration& entry = classRegistry[tag];
    entry.creator = creator;
    entry.descriptor = descriptor;
    return nullptr;
}

void CObject::registerMembers(CClassDescriptor* descriptor)
{
    descriptor->setEventHandler(CDualString("release-child-bridged"), &CObject::onReleaseChildBridgedHandler);
}

CErrorList* CObject::build()
{
    // Each step runs only if the previous one succeeded, so state shows how far the build got.
    CErrorList* errors = init();
    if (errors == nullptr)
        errors = applyPendingAttributes();
    if (errors == nullptr)
        errors = initChilds();
    return errors;
}

} // namespace drl
