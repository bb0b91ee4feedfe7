#pragma once
// Test tooling for the object model: a recording object class whose
// lifecycle operations, attribute handlers and event handlers write to a
// journal, the registry set up once per process with a shared root, and a
// fixture that checks that every test gives back all allocator blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Allocator.h"
#include "Core/CErrorList.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"

namespace drl::test {

inline std::vector<std::string>& journal()
{
    static std::vector<std::string> lines;
    return lines;
}

inline std::string str(const CDualString& text)
{
    std::string out;
    for (int i = 0; i < text.length(); ++i)
        out.push_back(static_cast<char>(text.unitAt(i)));
    return out;
}

// The entries of an error list, which is deleted.
inline std::vector<std::string> entries(CErrorList* list)
{
    std::vector<std::string> out;
    if (list == nullptr)
        return out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(str(list->entry(i)));
    delete list;
    return out;
}

// The first entry of an error list (its message), which is deleted.
inline std::string message(CErrorList* list)
{
    const std::vector<std::string> all = entries(list);
    return all.empty() ? std::string("<no error>") : all.front();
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

    void note(const std::string& what) { journal().push_back(label() + " " + what); }

private:
    std::string label() const { return fullName.isEmpty() ? std::string("<root>") : str(fullName); }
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
    CClassDescriptor* recorder = classDescriptors.push();
    CRecorder::registerMembers(recorder);
    EXPECT_EQ(CObject::registerCreator("test:recorder", &createObjectOfClass<CRecorder>, recorder), nullptr);
    CClassDescriptor* other = classDescriptors.push();
    CObject::registerMembers(other);
    EXPECT_EQ(CObject::registerCreator("test:other", &createObjectOfClass<COtherObject>, other), nullptr);
    sharedRootObject = new CObject();
    sharedRootObject->makeRoot();
    sharedRootObject->attachNotifyServer(nullptr);
}

// Every test starts with the registry in place and ends with every allocator
// block it took given back.
class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureRegistry();
        journal().clear();
        blocksBefore = totalBlocksInUse();
    }
    void TearDown() override { EXPECT_EQ(totalBlocksInUse(), blocksBefore) << "allocator blocks leaked"; }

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

    // A child added and built (init, pending handlers, initChilds).
    static CObject* build(CObject* parent, const char* tag, const char* name)
    {
        CObject* child = add(parent, tag, name);
        CErrorList* errors = child->init();
        if (errors == nullptr)
            errors = child->applyPendingAttributes();
        if (errors == nullptr)
            errors = child->initChilds();
        EXPECT_EQ(errors, nullptr) << message(errors);
        return child;
    }

    std::int64_t blocksBefore = 0;
};

} // namespace drl::test
