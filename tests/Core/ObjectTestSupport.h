#pragma once
// Test tooling for the object model: a recording object class whose
// lifecycle operations, attribute handlers and event handlers write to a
// journal, the registry set up once per process with a shared root, a
// fixture that checks that every test gives back all allocator blocks, and
// one for tests on a single tree.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Audio/VST/ClassRegistryTable.h"
#include "Core/CErrorList.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Support/TestStrings.h"
#include "Support/TestSupport.h"

namespace drl::test {

inline std::vector<std::string>& journal()
{
    static std::vector<std::string> lines;
    return lines;
}

// How the journal names an object: its full name, "<root>" for a root.
inline std::string objectLabel(const CObject& object)
{
    return object.fullName.isEmpty() ? std::string("<root>") : str(object.fullName);
}

class CRecorder : public CObject {
public:
    ~CRecorder() override { note("delete"); }
    CErrorList* init() override
    {
        note("init");
        return CObject::init();
    }
    CErrorList* applyPendingAttributes() override
    {
        note("apply");
        return CObject::applyPendingAttributes();
    }
    CErrorList* initChilds() override
    {
        note("initChilds");
        return CObject::initChilds();
    }
    void release() override
    {
        note("release");
        CObject::release();
    }
    void detach() override
    {
        note("detach");
        CObject::detach();
    }

    CErrorList* attrA(CAttrValue& value) { return noteAttr("a", value); }
    CErrorList* attrB(CAttrValue& value) { return noteAttr("b", value); }
    CErrorList* attrC(CAttrValue& value) { return noteAttr("c", value); }
    CErrorList* attrColor(CAttrValue& value) { return noteAttr("color", value); }
    CErrorList* attrFail(CAttrValue& value)
    {
        noteAttr("fail", value);
        return addError(nullptr, DRL_HERE, emptyString, "@drlstr_CRecorder_attrFail_Failed Handler refused '%1'.",
                        value.toString());
    }
    CErrorList* onPing(CAttrMap& params)
    {
        note("ping " + str(params.at("x").toString()));
        return nullptr;
    }
    CErrorList* onPoke()
    {
        note("poke");
        return nullptr;
    }

    DRL_ATTR_HANDLER(CRecorder, attrA)
    DRL_ATTR_HANDLER(CRecorder, attrB)
    DRL_ATTR_HANDLER(CRecorder, attrC)
    DRL_ATTR_HANDLER(CRecorder, attrColor)
    DRL_ATTR_HANDLER(CRecorder, attrFail)
    DRL_EVENT_HANDLER(CRecorder, onPing)
    DRL_EVENT_HANDLER_NO_PARAMS(CRecorder, onPoke)

    static void registerMembers(CClassDescriptor* descriptor)
    {
        CObject::registerMembers(descriptor);
        descriptor->setAttrHandler("a", &attrAHandler);
        descriptor->setAttrHandler("b", &attrBHandler);
        descriptor->setAttrHandler("c", &attrCHandler);
        descriptor->setAttrHandler("color", &attrColorHandler);
        descriptor->setAttrHandler("fail", &attrFailHandler);
        descriptor->setEventHandler("ping", &onPingHandler);
        descriptor->setEventHandler("poke", &onPokeHandler);
    }

    void note(const std::string& what) { journal().push_back(objectLabel(*this) + " " + what); }

private:
    CErrorList* noteAttr(const char* name, CAttrValue& value)
    {
        note(std::string(name) + "=" + str(value.toString()));
        return nullptr;
    }
};

// A registered class that is not a CRecorder, for type checks.
class COtherObject : public CObject {};

// Set while the registry of ensureRegistry is in place.
inline bool& registryReady()
{
    static bool ready = false;
    return ready;
}

// Registers class T under tag with a descriptor of its own.
template <class T>
void registerTestClass(const char* tag)
{
    CClassDescriptor* descriptor = classDescriptors.push();
    T::registerMembers(descriptor);
    CErrorList* errors = CObject::registerCreator(tag, &createObjectOfClass<T>, descriptor);
    EXPECT_EQ(errors, nullptr) << message(errors);
}

// Registers the table, the test classes ("test:recorder", "test:other") and a
// shared root, once per process (again after releaseClassRegistry when
// registryReady was cleared).
inline void ensureRegistry()
{
    if (registryReady())
        return;
    registryReady() = true;
    CErrorList* errors = registerClassTable(classRegistryTable);
    EXPECT_EQ(errors, nullptr) << message(errors);
    registerTestClass<CRecorder>("test:recorder");
    registerTestClass<COtherObject>("test:other");
    sharedRootObject = new CObject();
    sharedRootObject->makeRoot();
    sharedRootObject->attachNotifyServer(nullptr);
}

// Every test starts with the registry in place and ends with every allocator
// block it took given back.
class ObjectTest : public BlockCountTest {
protected:
    using AttrTexts = std::vector<std::pair<const char*, const char*>>;

    void SetUp() override
    {
        ensureRegistry();
        journal().clear();
        BlockCountTest::SetUp();
    }

    // A root of the given class with a notification server of its own.
    template <class T = CRecorder>
    static T* newRoot()
    {
        T* root = new T();
        root->makeRoot();
        root->attachNotifyServer(new CNotifyServer());
        return root;
    }

    // A child added (linked and named, not built).
    static CObject* add(CObject* parent, const char* tag, const char* name)
    {
        CObject* child = nullptr;
        CErrorList* errors = parent->addChild(child, tag, name, false);
        EXPECT_EQ(errors, nullptr) << message(errors);
        return child;
    }

    // Builds an added object: init, its pending handlers, initChilds; stops
    // at the first failure and returns its errors.
    static CErrorList* buildAdded(CObject* object) { return object->build(); }

    // A child added and built (init, pending handlers, initChilds).
    static CObject* build(CObject* parent, const char* tag, const char* name)
    {
        CObject* child = add(parent, tag, name);
        CErrorList* errors = buildAdded(child);
        EXPECT_EQ(errors, nullptr) << message(errors);
        return child;
    }

    // A child of class T read as from a document: its attributes queued, then
    // built. The build's errors go to errorsOut when given, else must be none.
    // Null when the tag does not make a T.
    template <class T>
    static T* buildFromDocument(CObject* parent, const char* tag, const char* name, const AttrTexts& attrs,
                                CErrorList** errorsOut = nullptr)
    {
        return buildWithChildren<T>(parent, tag, name, attrs, {}, errorsOut);
    }

    // As buildFromDocument, with children (tag and name each) that exist
    // before its initChilds runs, as a document's children do.
    template <class T>
    static T* buildWithChildren(CObject* parent, const char* tag, const char* name, const AttrTexts& attrs,
                                const AttrTexts& children, CErrorList** errorsOut = nullptr)
    {
        auto* object = dynamic_cast<T*>(add(parent, tag, name));
        EXPECT_NE(object, nullptr);
        if (object == nullptr)
            return nullptr;
        for (const auto& [attr, text] : attrs)
            EXPECT_EQ(object->setAttribute(attr, text, false), nullptr);
        CErrorList* errors = object->init();
        if (errors == nullptr)
            errors = object->applyPendingAttributes();
        if (errors == nullptr)
            for (const auto& [childTag, childName] : children)
                build(object, childTag, childName);
        if (errors == nullptr)
            errors = object->initChilds();
        if (errorsOut != nullptr)
            *errorsOut = errors;
        else
            EXPECT_EQ(errors, nullptr) << message(errors);
        return object;
    }

    // An attribute's text.
    static std::string attrText(CObject* object, const char* attr) { return str(object->getAttrString(attr)); }
};

// Tests on one tree whose root the test makes; the tree is destroyed at the
// end of the test, before Base checks the blocks.
template <class Root = CObject, class Base = ObjectTest>
class TreeTest : public Base {
protected:
    void TearDown() override
    {
        if (root != nullptr)
            CObject::destroyTree(root);
        Base::TearDown();
    }

    Root* root = nullptr;
};

} // namespace drl::test
