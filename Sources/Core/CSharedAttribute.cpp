// Shared attributes: an attribute kept in a settings store and followed by
// every object bound to the same store and key.
#include "Core/CSharedAttribute.h"

#include "Core/CErrorList.h"

namespace drl {

// The message is ignored. Each notification posts "update", with no parameters, to the owner's own
// full name.
void CSharedAttributeBridge::onNotify(const CBridgeMessage*)
{
    CAttrMap params;
    owner->postEvent(owner->fullName, CDualString("update"), params);
}

CSharedAttribute::CSharedAttribute() : bridge(this) {}

CSharedAttribute::~CSharedAttribute()
{
    // Normally release did this already.
    bridge.connect(nullptr, 0);
}

void CSharedAttribute::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    // "update" events are routed to onUpdate through its handler wrapper.
    descriptor->setEventHandler(CDualString("update"), &onUpdateHandler);
}

CErrorList* CSharedAttribute::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // When "is-global" is false or absent, localData is used.
    if (getAttrBool(CDualString("is-global")))
        store = &globalData;
    else
        store = &localData;
    attributeName = getAttrString(CDualString("attribute"));
    if (attributeName.isEmpty())
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CSharedAttribute_init_NoAttribute No attached attribute name specified.");
    dataName = getAttrString(CDualString("data-name"));
    // An empty "data-name" falls back to this object's "name" attribute.
    if (dataName.isEmpty())
        dataName = getAttrString(CDualString("name"));
    defaultValue = getAttrString(CDualString("def-value"));
    naming.name(*store, dataName, getAttrString(CDualString("visual-name")));
    // The bridge is connected only after dataName is set, and the address of dataName is passed as
    // its key.
    bridge.connect(store, reinterpret_cast<std::intptr_t>(&dataName));
    // The carrying attribute gets its current value at once rather than waiting for the first
    // notification.
    if (CErrorList* errors = onUpdate())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CSharedAttribute::release()
{
    // The bridge is disconnected before the naming ends and before the base release, so no
    // notification reaches a half-released object.
    bridge.connect(nullptr, 0);
    naming.end();
    CObject::release();
}

CErrorList* CSharedAttribute::onUpdate()
{
    // An "update" run before init has no store to read from.
    if (store == nullptr)
        return nullptr;
    if (CErrorList* errors = setAttribute(attributeName, storedText(), true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CDualString CSharedAttribute::storedText() const
{
    // readString returns defaultValue when the store holds nothing for dataName.
    return store != nullptr ? store->readString(dataName, defaultValue) : defaultValue;
}

CErrorList* CSharedAttribute::storeValue(const CDualString& text)
{
    // Before init there is no store, and the write is skipped without an error.
    if (store == nullptr)
        return nullptr;
    if (CErrorList* errors = store->writeString(dataName, text, this))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
