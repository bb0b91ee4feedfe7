#pragma once
// Shared attributes (registry tag "core:shared-attribute"): one attribute
// whose text lives in a settings store under a key, so that it persists from
// one use of the plug-in to the next and is the same in every object bound to
// that store and key, in every plug-in instance of the process.
//
// Document attributes: "attribute" (required) names the attribute of this
// object that carries the value; "data-name" is the key (this object's own
// name when empty); "def-value" is the text used while the store holds
// nothing; "is-global" true binds to the maker-wide store, else to the
// product's store; "visual-name" is the caption of the panel that sets it,
// which the store's messages name the value by.
//
// storeValue writes the store; the store then tells every bound object, this
// one included, through its bridge, which posts "update" to its owner; the
// owner reads the value back on its event bridge's thread. Setting the
// carrying attribute any other way changes this object alone.
#include "Core/CApplicationData.h"
#include "Core/CBridge.h"
#include "Core/CObject.h"

namespace drl {

class CSharedAttribute;

// Told by the settings store when the owner's key was written; posts
// "update" to the owner.
class CSharedAttributeBridge : public CApplicationDataBridge<CSharedAttribute> {
public:
    explicit CSharedAttributeBridge(CSharedAttribute* owner) : CApplicationDataBridge<CSharedAttribute>(owner) {}

    void onNotify(const CBridgeMessage* message) override;
};

class CSharedAttribute : public CObject {
public:
    CSharedAttribute();
    ~CSharedAttribute() override;

    // Chooses the store, reads the names, attaches the bridge under the key
    // and gives the attribute its current value.
    CErrorList* init() override;
    // Detaches the bridge, so that no write reaches an object being destroyed.
    void release() override;

    // Handler of "update": sets the carrying attribute (handler and live
    // links included) to the stored text, or to the default when the store
    // holds none (CApplicationData::readString).
    virtual CErrorList* onUpdate();

    // Writes text to the store under the key; every bound object receives it
    // through its own "update". A text that cannot be stored returns the
    // store's error: the stored value, and every bound object, stay as they
    // were.
    CErrorList* storeValue(const CDualString& text);
    // The text onUpdate gives the carrying attribute: the stored one, or the
    // default while the store holds none (or before init).
    CDualString storedText() const;

    DRL_EVENT_HANDLER_NO_PARAMS(CSharedAttribute, onUpdate)

    static void registerMembers(CClassDescriptor* descriptor);

    CSharedAttributeBridge bridge;
    // The store that holds the value; null until init.
    CApplicationData* store = nullptr;
    // The name of this object's attribute that carries the value.
    CDualString attributeName;
    // The key of the value in the store.
    CDualString dataName;
    // The text used while the store holds nothing for the key.
    CDualString defaultValue;
    // The store names the key by "visual-name" until release.
    CValueNaming naming;
};

} // namespace drl
