// Attributes of objects: typed reads, setting with reference expansion,
// attribute handlers (run at once or queued) and live links.
#include "Core/CDualStringList.h"
#include "Core/CObject.h"
#include "Platform/CThreadSlot.h"

namespace drl {

namespace {

// One attribute whose value is being forwarded to its linked dependents on
// this thread. The frames of nested forwarding form a stack; meeting an
// attribute that is already on it means the links form a cycle.
struct CLinkFrame {
    // The object whose attribute is being forwarded, compared by address in isBeingForwarded.
    const CObject* object;
    // Points at the name passed to updateAttrLinks, which outlives the frame because the frame is
    // popped before that call returns.
    const CDualString* name;
    // The frame that was on top when this one was pushed, or null for the outermost forwarding on
    // this thread.
    const CLinkFrame* outer;
};

// Declared only, so that this use of CThreadSlot has a type of its own.
struct CLinkFramesTag;
using ActiveLinkFrames = CThreadSlot<const CLinkFrame*, CLinkFramesTag>;

// Walks from the innermost frame outward. Example: A.x links to B.y and B.y links back to A.x.
// Setting A.x pushes (A, x) and forwards to B.y, which pushes (B, y). B then finds (A, x) already
// on the stack, so the link is reported as a cycle instead of recursing.
bool isBeingForwarded(const CObject* object, const CDualString& name)
{
    for (const CLinkFrame* frame = ActiveLinkFrames::get(); frame != nullptr; frame = frame->outer) {
        if (frame->object == object && CDualString::compare(*frame->name, name) == 0)
            return true;
    }
    return false;
}

class CLinkFrameScope {
public:
    // Pushes the frame: it remembers the current top as outer, then makes itself the top.
    CLinkFrameScope(const CObject* object, const CDualString& name)
        : frame{object, &name, ActiveLinkFrames::get()}
    {
        ActiveLinkFrames::set(&frame);
    }
    // Pops back to outer. This is correct only because scopes end in the reverse order of their
    // construction.
    ~CLinkFrameScope() { ActiveLinkFrames::set(frame.outer); }
    // A copy would have a second destructor restoring the slot to a frame that the copy does not
    // own.
    CLinkFrameScope(const CLinkFrameScope&) = delete;
    CLinkFrameScope& operator=(const CLinkFrameScope&) = delete;

private:
    CLinkFrame frame;
};

// The text from start up to (not including) end.
CDualString slice(const CDualString& text, int start, int end)
{
    // Equal or reversed bounds give empty text instead of calling mid with a count of zero or
    // less.
    return end > start ? text.mid(start, end - start) : CDualString();
}

} // namespace

// --- Typed reads --------------------------------------------------------------

bool CObject::getAttrBool(const CDualString& name)
{
    // A missing attribute gives the same default that is passed to the value's own conversion; the
    // other typed reads do the same.
    CAttrValue* value = attributes.findValue(name);
    return value != nullptr ? value->getBool(false) : false;
}

std::int32_t CObject::getAttrInt(const CDualString& name)
{
    CAttrValue* value = attributes.findValue(name);
    return value != nullptr ? value->getInt(0) : 0;
}

double CObject::getAttrDouble(const CDualString& name)
{
    CAttrValue* value = attributes.findValue(name);
    return value != nullptr ? value->getReal(0.0) : 0.0;
}

const CDualString& CObject::getAttrString(const CDualString& name)
{
    CAttrValue* value = attributes.findValue(name);
    // The reference comes from the stored value's toString, or is emptyString when the name is
    // absent.
    return value != nullptr ? value->toString() : emptyString;
}

// --- Setting ------------------------------------------------------------------

CErrorList* CObject::setAttribute(const CDualString& name, const CDualString& text, bool applyNow)
{
    // A read-only object or an empty name is ignored and returns null, just as a successful
    // setting does.
    if (isReadOnly || name.isEmpty())
        return nullptr;
    bool replaced = false;
    // Expansion can have side effects: a "{*...}" reference registers a link. The replaced flag is
    // not needed here, because the text is always parsed anew.
    const CDualString expanded = expandReferences(name, text, replaced);
    // Creates the entry when it is absent. The cached handler and the queue flags live on this
    // stored value.
    CAttrValue& value = attributes[name];
    value.setFromText(expanded);
    return afterStore(name, value, applyNow);
}

CErrorList* CObject::setAttributeValue(const CDualString& name, const CAttrValue& source, bool applyNow)
{
    if (isReadOnly || name.isEmpty())
        return nullptr;
    // Only string values with text are scanned for references; all other values are copied
    // unchanged.
    if (source.type == CAttrValue::typeString && source.text != nullptr) {
        bool replaced = false;
        const CDualString expanded = expandReferences(name, *source.text, replaced);
        CAttrValue& value = attributes[name];
        // Without any expansion the source is copied whole and keeps its type; after an expansion
        // the value is parsed from the new text.
        if (replaced)
            value.setFromText(expanded);
        else
            value = source;
        return afterStore(name, value, applyNow);
    }
    CAttrValue& value = attributes[name];
    value = source;
    return afterStore(name, value, applyNow);
}

// The number overloads store directly, without reference expansion.
CErrorList* CObject::storeNumber(const CDualString& name, std::int32_t number, bool applyNow)
{
    if (isReadOnly || name.isEmpty())
        return nullptr;
    CAttrValue& value = attributes[name];
    value.setInt(number);
    return afterStore(name, value, applyNow);
}

CErrorList* CObject::storeNumber(const CDualString& name, double number, bool applyNow)
{
    if (isReadOnly || name.isEmpty())
        return nullptr;
    CAttrValue& value = attributes[name];
    value.setReal(number);
    return afterStore(name, value, applyNow);
}

// Handler, then links, for a value that has just been stored.
CErrorList* CObject::afterStore(const CDualString& name, CAttrValue& value, bool applyNow)
{
    // The handler comes first, and its error stops the links from being forwarded. With applyNow
    // false the handler is only queued, so the links are forwarded before it runs.
    if (CErrorList* errors = applyAttributeHandler(name, value, applyNow))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = updateAttrLinks(name, value))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CObject::setAttributes(const CAttrMap& attrs, bool applyNow)
{
    if (isReadOnly)
        return nullptr;
    // Every value is stored with its handler queued. On the first error the remaining entries are
    // not set, and the handlers already queued stay pending.
    for (auto it = attrs.begin(); !it.isEnd(); it.next()) {
        if (CErrorList* errors = setAttributeValue(it.key(), it.value(), false))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    // The queued handlers run only when asked, and only if the object is still writable.
    if (!applyNow || isReadOnly)
        return nullptr;
    if (CErrorList* errors = runPendingList())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// The source object is not used. The value is applied at once, so the dependent's handler runs
// before the source's forwarding moves on to the next dependent.
CErrorList* CObject::setLinkedAttribute(CObject*, const CDualString& name, const CAttrValue& value)
{
    if (CErrorList* errors = setAttributeValue(name, value, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// Takes the whole pending list and runs its handlers from the most recently
// queued value to the oldest. After a failing handler the values not reached
// leave the list unqueued, so that a later setting queues them again.
CErrorList* CObject::runPendingList()
{
    CAttrValue* value = pendingAttributes;
    // The list is detached before any handler runs, so values queued by a handler start a new list
    // instead of changing this one.
    pendingAttributes = nullptr;
    while (value != nullptr) {
        CAttrValue* next = value->nextPending;
        value->nextPending = nullptr;
        // Clearing isQueued before the call lets the handler, or settings it causes, queue this
        // value again.
        value->flags &= ~static_cast<std::uint32_t>(CAttrValue::isQueued);
        CErrorList* errors = nullptr;
        // Values are pushed at the head, so the newest runs first. Example: setting a and then b
        // gives the list b→a, so b's handler runs before a's.
        if ((value->flags & CAttrValue::handlerLookedUp) && value->handler != nullptr)
            errors = value->handler(this, *value);
        if (errors != nullptr) {
            for (CAttrValue* rest = next; rest != nullptr; rest = next) {
                next = rest->nextPending;
                rest->nextPending = nullptr;
                rest->flags &= ~static_cast<std::uint32_t>(CAttrValue::isQueued);
            }
            return addError(errors, DRL_HERE, fullName, emptyString);
        }
        value = next;
    }
    return nullptr;
}

CErrorList* CObject::applyAttributeHandler(const CDualString& name, CAttrValue& value, bool applyNow)
{
    // The handler lookup happens once per stored value, and a missing handler is cached as null
    // too.
    if (!(value.flags & CAttrValue::handlerLookedUp)) {
        CAttrHandler* found = classDescriptor != nullptr ? classDescriptor->attributeHandlers.findValue(name) : nullptr;
        value.handler = found != nullptr ? *found : nullptr;
        value.flags |= CAttrValue::handlerLookedUp;
    }
    if (value.handler == nullptr)
        return nullptr;
    if (applyNow) {
        if (CErrorList* errors = value.handler(this, value))
            return addError(errors, DRL_HERE, fullName, emptyString);
        return nullptr;
    }
    // The flag keeps a value from being linked into the list twice. Setting it again while it is
    // queued leaves it in place, and its handler later sees the latest value.
    if (!(value.flags & CAttrValue::isQueued)) {
        value.flags |= CAttrValue::isQueued;
        value.nextPending = pendingAttributes;
        pendingAttributes = &value;
    }
    return nullptr;
}

CErrorList* CObject::updateAttrLinks(const CDualString& name, const CAttrValue& value)
{
    // The frame stays pushed for the whole loop, so every nested forwarding started from here sees
    // (this, name).
    const CLinkFrameScope forwarding(this, name);
    for (auto entry = linkDependents.begin(); !entry.isEnd(); entry.next()) {
        CObject* dependent = entry.key();
        const CTreeMap<CDualString, CDualString>& mappings = entry.value();
        const CDualString* target = &name;
        // An empty mapping forwards every attribute under its own name. Otherwise only mapped
        // names are forwarded, each under its mapped name. Example: with {"width"→"w"}, setting
        // width sets the dependent's w, while height is skipped.
        if (!mappings.isEmpty()) {
            target = mappings.findValue(name);
            if (target == nullptr)
                continue;
        }
        CErrorList* errors = nullptr;
        if (isBeingForwarded(dependent, *target))
            errors = addError(nullptr, DRL_HERE, fullName,
                              "@drlstr_CObject_updateAttrLinks_LinkCycle Attribute links form a cycle at '%1' of '%2'.",
                              *target, dependent->fullName);
        else
            errors = dependent->setLinkedAttribute(this, *target, value);
        // The first error stops the remaining dependents.
        if (errors != nullptr)
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    return nullptr;
}

// --- Reference expansion ------------------------------------------------------

// Replaces the references of text, the last "{" first. Only braces of the
// original text open references: a replacement is never expanded again, so
// a value that contains references cannot make the expansion run forever.
CDualString CObject::expandReferences(const CDualString& name, const CDualString& text, bool& replaced)
{
    CDualString work(text);
    int limit = work.length();
    while (limit > 0) {
        const CDualString opener("{");
        // The search only covers units before limit, and limit moves to each replaced "{".
        // Example: in "a{x}b{y?z}c", "{y?z}" is replaced first, then "{x}".
        const int open = work.findLast(opener, limit - 1);
        // A "{" at the very end cannot enclose anything, so expansion stops there.
        if (open < 0 || open == work.length() - 1)
            break;
        const int close = work.findChar('}', open + 1);
        // An unclosed "{" ends the expansion and leaves every earlier brace unexpanded.
        if (close < 0)
            break;
        int question = work.findChar('?', open + 1);
        // A "?" counts only when it lies inside the braces.
        if (question > close)
            question = -1;
        const CDualString reference = slice(work, open + 1, question >= 0 ? question : close);
        const CDualString fallback = question >= 0 ? slice(work, question + 1, close) : CDualString();

        CDualString replacement;
        // Forms: "{}" or "{?f}" look up the attribute's own name through the ancestors; "{@n}"
        // looks only in this object; "{*src attr}" makes a link and yields the source's current
        // value; any other text is looked up through the ancestors.
        const unsigned first = reference.isEmpty() ? 0u : reference.unitAt(0);
        if (reference.isEmpty())
            replacement = lookupAttrReference(name, name, fallback, false);
        else if (first == '@')
            replacement = lookupAttrReference(slice(reference, 1, reference.length()), name, fallback, true);
        else if (first == '*')
            replacement = linkAttribute(name, slice(reference, 1, reference.length()));
        else
            replacement = lookupAttrReference(reference, name, fallback, false);

        CDualString result = slice(work, 0, open);
        result.append(replacement);
        result.append(slice(work, close + 1, work.length()));
        work = result;
        replaced = true;
        limit = open;
    }
    return work;
}

const CDualString& CObject::lookupAttrReference(const CDualString& ref, const CDualString& ownName,
                                                const CDualString& fallback, bool ownOnly)
{
    const CDualString& wanted = ref.isEmpty() ? ownName : ref;
    CObject* start = this;
    CDualString attrName(wanted);
    // "/a.b color" resolves a.b from the root and reads color from it. Without a blank, the
    // attribute read is ownName. If the object is not found, the fallback is returned.
    if (!wanted.isEmpty() && wanted.unitAt(0) == '/') {
        const int blank = wanted.findChar(' ', 1);
        const CDualString path = slice(wanted, 1, blank >= 0 ? blank : wanted.length());
        attrName = blank >= 0 ? slice(wanted, blank + 1, wanted.length()) : ownName;
        start = findObject(path);
        if (start == nullptr)
            return fallback;
    }
    // With ownOnly the walk stops after start; otherwise it climbs through the parents, and the
    // first object holding the name wins.
    for (CObject* at = start; at != nullptr; at = ownOnly ? nullptr : at->parent) {
        if (CAttrValue* value = at->attributes.findValue(attrName))
            return value->toString();
    }
    return fallback;
}

// The source object of a link named by its first word: a "/" path, or a child
// base name looked up in this object's name index and then in its ancestors'.
CObject* CObject::findNamedSource(const CDualString& word) const
{
    if (word.unitAt(0) == '/')
        return findObject(slice(word, 1, word.length()));
    for (const CObject* at = this; at != nullptr; at = at->parent) {
        // The first child of the nearest object that indexes the base name is returned.
        auto named = at->nameIndex.find(word);
        if (!named.isEnd() && !named.value().isEmpty())
            return named.value().begin().value();
    }
    return nullptr;
}

const CDualString& CObject::linkAttribute(const CDualString& ownName, const CDualString& linkText)
{
    CDualStringList words;
    linkText.split(words, ' ', true);
    // Fewer than two words make no link; words after the second are ignored.
    if (words.count() < 2)
        return emptyString;
    CObject* source = findNamedSource(*words[0]);
    // Links from a read-only source or to this object itself are refused.
    if (source == nullptr || source->isReadOnly || source == this)
        return emptyString;
    const CDualString& sourceAttr = *words[1];
    // The link is recorded on both sides: the source forwards sourceAttr into this object's
    // ownName, and this object lists the source. Linking the same source attribute again replaces
    // its target name.
    source->linkDependents[this][sourceAttr] = ownName;
    linkSources[source] = 0;
    // For "scheme" the link is made, but the expansion yields empty text instead of the current
    // value.
    if (sourceAttr.equals("scheme"))
        return emptyString;
    CAttrValue* current = source->attributes.findValue(sourceAttr);
    return current != nullptr ? current->toString() : emptyString;
}

} // namespace drl
