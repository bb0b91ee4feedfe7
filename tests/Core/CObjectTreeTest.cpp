/*
 * Checks the life cycle of CObject trees. This covers the build steps and their queued attribute
 * handlers, the "#N" indexes given to same-named children, full names, the order of destroyTree,
 * the read-only state without a shared root, listener ids from the notify server, class lookup by
 * tag, createChild and events. Recorder objects write each step into the shared journal, so tests
 * compare the order of calls as a list of strings. Each test destroys the trees it builds.
 */
#include "Core/CObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "Core/Log.h"
#include "ObjectTestSupport.h"

namespace drl {
namespace {

using namespace test;

class ObjectTree : public test::ObjectTest {};

TEST_F(ObjectTree, BuildRunsQueuedHandlersMostRecentFirst)
{
    // setAttribute with false only queues handlers. The build steps init, applyPendingAttributes
    // and initChilds must then run in that order, moving state from 0 to 3.
    CRecorder* root = newRoot();
    CObject* knob = add(root, "test:recorder", "knob");
    EXPECT_EQ(knob->state, 0);
    for (const auto& [name, value] : {std::pair{"a", "1"}, {"b", "2"}, {"c", "3"}, {"a", "4"}, {"plain", "5"}})
        ASSERT_EQ(knob->setAttribute(name, value, false), nullptr);
    EXPECT_TRUE(journal().empty()) << "handlers only queued";

    ASSERT_EQ(knob->init(), nullptr);
    EXPECT_EQ(knob->state, 1);
    ASSERT_EQ(knob->applyPendingAttributes(), nullptr);
    EXPECT_EQ(knob->state, 2);
    EXPECT_EQ(knob->pendingAttributes, nullptr);
    ASSERT_EQ(knob->initChilds(), nullptr);
    EXPECT_EQ(knob->state, 3);
    // An object built while a shared root exists stays writable. Compare the read-only test below.
    EXPECT_EQ(knob->isReadOnly, 0) << "a shared root exists";
    // "a" was queued first and set again later: it keeps its place and runs once with its latest value.
    EXPECT_EQ(journal(), (Strings{"knob init", "knob apply", "knob c=3", "knob b=2", "knob a=4", "knob initChilds"}));
    CObject::destroyTree(root);
}

TEST_F(ObjectTree, FailingQueuedHandlerStopsTheWalk)
{
    CRecorder* root = newRoot();
    CObject* knob = add(root, "test:recorder", "knob");
    // The queue is walked from the most recent entry, so c runs, fail stops the walk, and a is
    // never reached.
    knob->setAttribute("a", "1", false);
    knob->setAttribute("fail", "x", false);
    knob->setAttribute("c", "3", false);

    const Strings errors = entries(knob->applyPendingAttributes());
    // The operation's message and line, the handler's line, then the queue walk and applyPendingAttributes.
    ASSERT_EQ(errors.size(), 5u);
    // The five entries are the refusal, its location, the handler's own line without context, then
    // the queue walk and applyPendingAttributes, each tagged with the object's full name.
    EXPECT_EQ(errors[0], "Handler refused 'x'.");
    EXPECT_NE(errors[2].find("ObjectTestSupport.h( "), std::string::npos) << "the handler's declaration";
    EXPECT_PRED_FORMAT2(endsWith, errors[2], " )") << "handler lines have no context";
    EXPECT_NE(errors[3].find(" ) // knob"), std::string::npos);
    EXPECT_NE(errors[4].find(" ) // knob"), std::string::npos);
    EXPECT_EQ(journal(), (Strings{"knob apply", "knob c=3", "knob fail=x"}));
    // Only applyPendingAttributes ran, never init, so the state is still 0.
    EXPECT_EQ(knob->state, 0) << "the object stays in the state it reached";

    // The value that was not reached is no longer queued and queues again when set.
    journal().clear();
    // The unreached value was dropped from the queue with the failed walk. Setting a again queues
    // only this new value.
    knob->setAttribute("a", "2", false);
    ASSERT_EQ(knob->applyPendingAttributes(), nullptr);
    EXPECT_EQ(journal(), (Strings{"knob apply", "knob a=2"}));
    CObject::destroyTree(root);
}

// Names passed to add, in order, and the full names they must produce.
struct NamingCase {
    Strings requested;
    Strings expected;
};

TEST_F(ObjectTree, SameNamedChildrenGetIndexes)
{
    // A repeated name takes the next index: knob, knob#1 and so on. The cases also cover names
    // that mix in an explicit "#5". An empty or non-numeric index is dropped ("a#x" and "a#"
    // become "a"). A hex index is read as a number ("a#0x10" becomes "a#16"). A second "a#-1" ends
    // up as plain "a". Names made of "#" alone become "", "#1" and "#2".
    const NamingCase cases[] = {
        {{"knob", "knob", "knob", "knob", "knob"}, {"knob", "knob#1", "knob#2", "knob#3", "knob#4"}},
        {{"knob", "knob", "knob#5", "knob", "knob"}, {"knob", "knob#1", "knob#5", "knob#2", "knob#3"}},
        {{"knob#5", "knob", "knob"}, {"knob#5", "knob", "knob#6"}},
        {{"#", "#", ""}, {"", "#1", "#2"}},
        {{"a#x"}, {"a"}},
        {{"a#"}, {"a"}},
        {{"a#0x10"}, {"a#16"}},
        {{"a#-1", "a#-1"}, {"a#-1", "a"}},
    };
    for (const NamingCase& c : cases) {
        CObject* root = newRoot<CObject>();
        Strings names;
        for (const std::string& requested : c.requested) {
            CObject* child = add(root, "core:object", requested.c_str());
            names.push_back(str(child->fullName));
            // The attributes hold the names typed by the text rule ("#1" reads as the integer 1).
            CAttrValue typed;
            // The full name is typed the way attribute text is, so "#1" becomes an integer. The
            // name attributes must hold that typed value, and for the root's children the full
            // name equals the name.
            typed.setFromText(child->fullName);
            EXPECT_EQ(str(child->getAttrString("name")), str(typed.toString()));
            EXPECT_EQ(str(child->getAttrString("full-name")), str(typed.toString())) << "children of a root";
        }
        EXPECT_EQ(names, c.expected);
        CObject::destroyTree(root);
    }
}

TEST_F(ObjectTree, FullNamesRunBelowTheRoot)
{
    CObject* root = newRoot<CObject>();
    CObject* ui = add(root, "core:object", "ui");
    CObject* main = add(ui, "core:object", "main");
    CObject* knob = add(main, "core:object", "knob");
    // The root's full name is empty, so names of its descendants start at its first child without
    // a leading dot.
    EXPECT_EQ(str(root->fullName), "");
    EXPECT_EQ(str(ui->fullName), "ui");
    EXPECT_EQ(str(main->fullName), "ui.main");
    EXPECT_EQ(str(knob->getAttrString("full-name")), "ui.main.knob");
    EXPECT_EQ(str(knob->getAttrString("name")), "knob");
    EXPECT_EQ(knob->root, root);
    EXPECT_EQ(knob->parent, main);
    EXPECT_EQ(str(knob->tag), "core:object");
    CObject::destroyTree(root);
}

TEST_F(ObjectTree, RemovedIndexIsReusedOnlyWhenAskedFor)
{
    CObject* root = newRoot<CObject>();
    add(root, "core:object", "knob");
    CObject* second = add(root, "core:object", "knob");
    ASSERT_EQ(str(second->fullName), "knob#1");
    // Removing knob#1 does not make 1 the next automatic index. A plain "knob" gets #2, and only
    // an explicit "knob#1" takes 1 back.
    CObject::destroyTree(second);
    EXPECT_EQ(root->children.count(), 1);
    EXPECT_EQ(str(add(root, "core:object", "knob")->fullName), "knob#2");
    EXPECT_EQ(str(add(root, "core:object", "knob#1")->fullName), "knob#1");
    CObject::destroyTree(root);
}

TEST_F(ObjectTree, RemovingAChildWithANumericNameFreesItsIndex)
{
    // "007" is typed as the integer 7, so its attribute "name" reads back as "7".
    CObject* root = newRoot<CObject>();
    CObject* child = add(root, "core:object", "007");
    // "007" is stored as an integer, yet findChild("007") still finds it. Destroying it must empty
    // nameIndex, so the freed index does not depend on the attribute's text.
    EXPECT_EQ(child->attributes.findValue("name")->type, CAttrValue::typeInt);
    EXPECT_EQ(root->findChild("007"), child);
    CObject::destroyTree(child);
    EXPECT_EQ(root->findChild("007"), nullptr);
    EXPECT_TRUE(root->nameIndex.isEmpty());
    CObject::destroyTree(root);
}

TEST_F(ObjectTree, DestroyTreeReleasesTopDownAndDeletesLastChildFirst)
{
    CRecorder* root = newRoot();
    CObject* parent = add(root, "test:recorder", "p");
    for (const char* name : {"c1", "c2", "c3"})
        add(parent, "test:recorder", name);
    add(parent->children[2], "test:recorder", "g");
    journal().clear();

    // Each node is released first, then its children are destroyed from last to first, each one in
    // the same order. The node is detached and deleted last. The parent's child list and nameIndex
    // lose p.
    CObject::destroyTree(parent);
    const Strings expected{
        "p release",
        "p.c3 release", "p.c3.g release", "p.c3.g detach", "p.c3.g delete", "p.c3 detach", "p.c3 delete",
        "p.c2 release", "p.c2 detach", "p.c2 delete",
        "p.c1 release", "p.c1 detach", "p.c1 delete",
        "p detach", "p delete",
    };
    EXPECT_EQ(journal(), expected);
    EXPECT_EQ(root->children.count(), 0);
    EXPECT_TRUE(root->nameIndex.isEmpty());

    journal().clear();
    // The explicit detach only writes "<root> detach". destroyTree then writes the root's release,
    // detach and delete.
    root->detach(); // a root has no parent: nothing happens
    CObject::destroyTree(root);
    EXPECT_EQ(journal(), (Strings{"<root> detach", "<root> release", "<root> detach", "<root> delete"}));
}

TEST_F(ObjectTree, WithoutSharedRootInitialisedObjectsBecomeReadOnly)
{
    CObject* shared = sharedRootObject;
    sharedRootObject = nullptr;
    CObject* root = newRoot<CObject>();
    // The object is built while no shared root exists, which leaves it read-only. The shared root
    // is put back before any assertion can end the test early.
    CObject* frozen = build(root, "test:recorder", "frozen");
    sharedRootObject = shared;

    EXPECT_EQ(frozen->isReadOnly, 1);
    CObject* child = nullptr;
    // Adding a child fails with a message and a location, and the output pointer is cleared.
    const Strings errors = entries(frozen->addChild(child, "core:object", "x", false));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Error adding child to read-only object.");
    EXPECT_NE(errors[1].find(" ) // frozen"), std::string::npos);
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(frozen->children.count(), 0);

    journal().clear();
    // Attribute writes on a read-only object return no error but change nothing: no value is
    // stored and no handler runs.
    EXPECT_EQ(frozen->setAttribute("a", "1", true), nullptr);
    EXPECT_EQ(frozen->setAttr("a", 2, true), nullptr);
    EXPECT_FALSE(frozen->attributes.contains("a"));
    EXPECT_TRUE(journal().empty());
    CObject::destroyTree(root);
}

TEST_F(ObjectTree, ListenerIdsAndServers)
{
    CObject* first = newRoot<CObject>();
    CObject* second = newRoot<CObject>();
    // Each new root takes the next server id. Listener ids start at 0 for the root and count up in
    // order of creation, and children share the root's server.
    EXPECT_EQ(second->getNotifyServerId(), first->getNotifyServerId() + 1);
    EXPECT_EQ(first->listenerId, 0);
    EXPECT_EQ(add(first, "core:object", "a")->listenerId, 1);
    EXPECT_EQ(add(first, "core:object", "b")->listenerId, 2);
    EXPECT_EQ(first->children[1]->notifyServer, first->notifyServer);

    CObject* serverless = new CObject();
    serverless->makeRoot();
    // With no server attached, the root and its children get listener id -1.
    serverless->attachNotifyServer(nullptr);
    EXPECT_EQ(serverless->listenerId, -1);
    EXPECT_EQ(add(serverless, "core:object", "a")->listenerId, -1);
    for (CObject* root : {first, second, serverless})
        CObject::destroyTree(root);
}

TEST_F(ObjectTree, ReleaseWithoutServerEmptiesListening)
{
    CObject* root = new CObject();
    root->makeRoot();
    CObject* listener = add(root, "core:object", "l");
    listener->listenedEvents[CDualString("ui.sender")][CDualString("tick")] = CEventHandler{};
    // After release without a server, the sender's entry is still listed, but its map of events is
    // empty.
    listener->release();
    ASSERT_EQ(listener->listenedEvents.count(), 1);
    EXPECT_TRUE(listener->listenedEvents.begin().value().isEmpty());
    CObject::destroyTree(root);
}

TEST_F(ObjectTree, UnregisteredTagsMakeLoggedPlainObjects)
{
    const char* path = "/tmp/miravel-e-tree.log";
    std::remove(path);
    // Logging to the file is on only while the tree is built, and it is turned off again before
    // the file is read.
    logFilePath = path;
    logFileFresh = true;
    CObject* root = newRoot<CObject>();
    CObject* main = add(add(root, "core:object", "ui"), "core:object", "main");
    CObject* plain = add(main, "foo:bar", "thing");
    // Objects tagged "template" or "content" write no log line, so the only entry is the one for
    // the unregistered foo:bar tag.
    add(main, "template", "ui:button");
    add(main, "content", "content");
    logFilePath = CDualString();

    // An unregistered tag yields a plain CObject that uses the default descriptor and its handler
    // table.
    EXPECT_EQ(typeid(*plain), typeid(CObject));
    EXPECT_EQ(plain->classDescriptor, &defaultClassDescriptor);
    EXPECT_EQ(plain->eventHandlers, &defaultClassDescriptor.eventHandlers);
    EXPECT_EQ(str(plain->tag), "foo:bar");
    std::ifstream log(path, std::ios::binary);
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_EQ(text.str(), "Creating CObject \"thing\" (tag \"foo:bar\") // ui.main\r\n");
    std::remove(path);
    CObject::destroyTree(root);
}

TEST_F(ObjectTree, RegisteredTagsMakeObjectsOfTheirClass)
{
    CObject* root = newRoot<CObject>();
    CObject* recorder = add(root, "test:recorder", "r");
    EXPECT_NE(dynamic_cast<CRecorder*>(recorder), nullptr);
    // A registered tag creates its registered class, and the object's handler table points into
    // that class's descriptor.
    EXPECT_EQ(recorder->classDescriptor, classRegistry.findValue("test:recorder")->descriptor);
    EXPECT_EQ(recorder->eventHandlers, &recorder->classDescriptor->eventHandlers);
    EXPECT_EQ(recorder->templateObject, nullptr);
    CObject::destroyTree(root);
}

TEST_F(ObjectTree, CreateChildBuildsAndChecksTheClass)
{
    CRecorder* root = newRoot();
    CRecorder* made = nullptr;
    // With the fourth argument true, the tag is looked up as a run-time template. An unknown one
    // adds no child and leaves the output null.
    EXPECT_EQ(message(root->createChild(made, "nope", "x", true, nullptr, nullptr)),
              "Run-time template 'nope' does not exist.");
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(root->children.count(), 0);

    CAttrMap attrs;
    attrs.at("a").setFromText("from-attrs");
    attrs.at("b").setFromText("from-attrs");
    CAttrMap overrides;
    overrides.at("a").setFromText("override");
    // Override values replace attribute values with the same name, so a comes from overrides. The
    // journal shows the queue run from the most recent entry, b then a, and state 3 means all
    // three build steps ran.
    ASSERT_EQ(root->createChild(made, "test:recorder", "made", false, &overrides, &attrs), nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->state, 3);
    EXPECT_EQ(str(made->getAttrString("a")), "override");
    EXPECT_EQ(journal(), (Strings{"made init", "made apply", "made b=from-attrs", "made a=override", "made initChilds"}));

    COtherObject placeholder;
    COtherObject* other = &placeholder; // must be cleared
    // The child is built as a CRecorder, which does not fit the COtherObject output. The child is
    // destroyed, and the output is cleared even though it pointed somewhere.
    const Strings errors = entries(root->createChild(other, "test:recorder", "wrong", false, nullptr, nullptr));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Object of invalid class created (child tag 'test:recorder', child name 'wrong').");
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(root->children.count(), 1) << "the wrong child is destroyed";

    CObject* plain = nullptr;
    // An unknown tag with the flag false is no error and gives a plain CObject.
    ASSERT_EQ(root->createChild(plain, "unknown:tag", "p", false, nullptr, nullptr), nullptr);
    EXPECT_EQ(typeid(*plain), typeid(CObject));
    CObject::destroyTree(root);
}

TEST_F(ObjectTree, EventsRunTheClassHandlers)
{
    CRecorder* root = newRoot();
    CObject* r = add(root, "test:recorder", "r");
    CAttrMap params;
    // The handler gets typed parameters: "0x1F" is read as 31.
    params.at("x").setFromText("0x1F");
    EXPECT_EQ(r->runEvent("ping", params), nullptr);
    EXPECT_EQ(r->runEvent("poke"), nullptr);
    EXPECT_EQ(journal(), (Strings{"r ping 31", "r poke"}));

    const Strings errors = entries(r->runEvent("nope"));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Unknown event 'nope'.");
    EXPECT_NE(errors[1].find(" ) // r"), std::string::npos);
    CObject::destroyTree(root);
}

TEST_F(ObjectTree, ReleaseChildBridgedDestroysTheNamedObject)
{
    CObject* root = newRoot<CObject>();
    CObject* parent = add(root, "core:object", "p");
    add(parent, "core:object", "c");
    CAttrMap params;
    // The sender is matched by full name. A name that finds no object is no error and removes
    // nothing, while "p.c" destroys c.
    params.at("sender").setFromText("p.nothing");
    EXPECT_EQ(parent->runEvent("release-child-bridged", params), nullptr);
    EXPECT_EQ(parent->children.count(), 1);
    params.at("sender").setFromText("p.c");
    EXPECT_EQ(parent->runEvent("release-child-bridged", params), nullptr);
    EXPECT_EQ(parent->children.count(), 0);
    CObject::destroyTree(root);
}

} // namespace
} // namespace drl
