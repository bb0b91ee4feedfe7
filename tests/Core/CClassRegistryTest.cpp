/*
 * Tests the class registry: a static table maps each tag to a creator and a member-registration
 * function, and ensureRegistry fills classRegistry from it. Each tag gets a descriptor of its own,
 * which holds its attribute and event handlers. The tests check the table's order and terminator,
 * refusal of duplicate tags, replacement of handlers registered under the same name, and full
 * release of the registry and the shared tree. The release test rebuilds the registry at its end,
 * because later tests in the same process depend on it.
 */
#include "Core/CClassDescriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Audio/VST/ClassRegistryTable.h"
#include "ObjectTestSupport.h"

namespace drl {
namespace {

using namespace test;

// Counts rows up to the terminator, which is the first row with a null creator.
int tableRows()
{
    int rows = 0;
    while (classRegistryTable[rows].create != nullptr)
        ++rows;
    return rows;
}

// Strictly ascending order by strcmp also rules out duplicate tags. The terminator row has an
// empty tag and no registration function.
TEST(ClassRegistry, TableHoldsTheSortedTags)
{
    const int rows = tableRows();
    EXPECT_EQ(rows, 98);
    EXPECT_STREQ(classRegistryTable[rows].tag, "");
    EXPECT_EQ(classRegistryTable[rows].registerMembers, nullptr);
    for (int i = 1; i < rows; ++i)
        EXPECT_LT(std::strcmp(classRegistryTable[i - 1].tag, classRegistryTable[i].tag), 0) << classRegistryTable[i].tag;
}

TEST(ClassRegistry, EveryTagHasADescriptorOfItsOwn)
{
    ensureRegistry();
    std::set<const CClassDescriptor*> seen;
    for (int i = 0; i < tableRows(); ++i) {
        const CClassRegistryEntry& row = classRegistryTable[i];
        SCOPED_TRACE(row.tag);
        // Each tag maps to its table row's creator, and a descriptor already seen under another
        // tag fails the set insert.
        const CClassRegistration* entry = classRegistry.findValue(row.tag);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->creator, row.create);
        EXPECT_TRUE(seen.insert(entry->descriptor).second);
        EXPECT_TRUE(entry->descriptor->eventHandlers.contains("release-child-bridged"));
    }
    // Lookup is exact: case and a trailing blank both make a tag unknown.
    for (const char* absent : {"template", "content", "Core:object", "core:object "})
        EXPECT_EQ(classRegistry.findValue(absent), nullptr) << absent;
    // The default descriptor holds no attribute handlers and a single event handler.
    EXPECT_TRUE(defaultClassDescriptor.attributeHandlers.isEmpty());
    EXPECT_EQ(defaultClassDescriptor.eventHandlers.count(), 1);
}

TEST(ClassRegistry, PlainObjectTagsShareContentButNotDescriptors)
{
    ensureRegistry();
    const char* plain[] = {"core:object", "ui:param-data", "ui:state-data", "ui:textview-p"};
    std::set<const CClassDescriptor*> descriptors;
    for (const char* tag : plain) {
        const CClassRegistration* entry = classRegistry.findValue(tag);
        ASSERT_NE(entry, nullptr);
        descriptors.insert(entry->descriptor);
        EXPECT_TRUE(entry->descriptor->attributeHandlers.isEmpty());
        ASSERT_EQ(entry->descriptor->eventHandlers.count(), 1);
        const CEventHandler& handler = entry->descriptor->eventHandlers.begin().value();
        EXPECT_TRUE(handler.takesParams);
        EXPECT_EQ(handler.handlerNoParams, nullptr);
        EXPECT_EQ(handler.handlerWithParams, &CObject::onReleaseChildBridgedHandler);

        // The creator takes the descriptor and ties the new object's event handlers to that
        // descriptor's map.
        CObject* object = entry->creator(entry->descriptor);
        EXPECT_EQ(object->state, 0);
        EXPECT_EQ(object->classDescriptor, entry->descriptor);
        EXPECT_EQ(object->eventHandlers, &entry->descriptor->eventHandlers);
        delete object;
    }
    // All four tags behave alike, yet their descriptors are distinct objects.
    EXPECT_EQ(descriptors.size(), 4u);
}

TEST(ClassRegistry, DuplicateTagIsRefusedAndKeepsTheFirstPair)
{
    ensureRegistry();
    const CClassRegistration before = *classRegistry.findValue("core:timer");
    CClassDescriptor spare;
    const std::vector<std::string> errors =
        entries(CObject::registerCreator("core:timer", &createObjectOfClass<CObject>, &spare));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Creator for 'core:timer' has already been registered.");
    // The error's context line is empty because no object is involved.
    EXPECT_PRED_FORMAT2(endsWith, errors[1], " )") << "no context";
    EXPECT_EQ(classRegistry.findValue("core:timer")->descriptor, before.descriptor);

    // A table that repeats a tag stops at the repetition; the rows before it stay registered.
    const CClassRegistryEntry table[] = {
        {"test:dup-a", &createObjectOfClass<CObject>, &CObject::registerMembers},
        {"test:dup-a", &createObjectOfClass<CObject>, &CObject::registerMembers},
        {"test:dup-b", &createObjectOfClass<CObject>, &CObject::registerMembers},
        {"", nullptr, nullptr},
    };
    // Registration stops at the first error: "test:dup-a" remains registered from its first row,
    // and "test:dup-b" is never reached.
    EXPECT_EQ(message(registerClassTable(table)), "Creator for 'test:dup-a' has already been registered.");
    EXPECT_TRUE(classRegistry.contains("test:dup-a"));
    EXPECT_FALSE(classRegistry.contains("test:dup-b"));
}

CErrorList* baseHandler(CObject*, CAttrValue&) { return nullptr; }
CErrorList* derivedHandler(CObject*, CAttrValue&) { return nullptr; }

TEST(ClassRegistry, LaterRegistrationOfANameReplacesTheHandler)
{
    CClassDescriptor descriptor;
    descriptor.setAttrHandler("color", &baseHandler);
    // Registering a name again replaces its handler.
    descriptor.setAttrHandler("color", &derivedHandler);
    EXPECT_EQ(*descriptor.attributeHandlers.findValue("color"), &derivedHandler);
    descriptor.setEventHandler("update", &CObject::onReleaseChildBridgedHandler);
    // A handler without parameters replaces one with parameters and clears the other pointer.
    descriptor.setEventHandler("update", &test::CRecorder::onPokeHandler);
    const CEventHandler& handler = *descriptor.eventHandlers.findValue("update");
    EXPECT_FALSE(handler.takesParams);
    EXPECT_EQ(handler.handlerWithParams, nullptr);
    EXPECT_EQ(handler.handlerNoParams, &test::CRecorder::onPokeHandler);
}

TEST(ClassRegistry, ReleaseFreesTheSharedTreeTheRegistryAndTheDescriptors)
{
    ensureRegistry();
    // The registry is released, and its ready flag is cleared so ensureRegistry will build it
    // again. The block count measured then is the baseline with nothing registered.
    releaseClassRegistry();
    test::registryReady() = false;
    const std::int64_t released = totalBlocksInUse();

    ensureRegistry();
    CObject* shared = sharedRootObject;
    CObject* child = nullptr;
    // The child shows that releasing the registry also frees the shared root and its subtree.
    ASSERT_EQ(shared->addChild(child, "core:object", "project", false), nullptr);
    releaseClassRegistry();
    EXPECT_EQ(sharedRootObject, nullptr);
    EXPECT_TRUE(classRegistry.isEmpty());
    EXPECT_EQ(classDescriptors.count(), 0);
    EXPECT_TRUE(defaultClassDescriptor.eventHandlers.isEmpty());
    EXPECT_EQ(totalBlocksInUse(), released);

    // The registry is rebuilt for the tests that follow in this process.
    test::registryReady() = false;
    ensureRegistry(); // for the tests that follow in this process
}

} // namespace
} // namespace drl
