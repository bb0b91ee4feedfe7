/*
 * Checks how a CObject finds other objects by path: findObject, resolveName, findChild selectors,
 * the ancestry checks, template lookup, and the error lists of findObjectByAttr and
 * findObjectChecked. The fixture builds the same small tree before each test. Two helpers turn a
 * lookup into a string, so table-driven cases can compare plain text. Most cases start from gain,
 * so relative paths are read from plugin.modMain.gain. A test that swaps or fills the shared root
 * puts it back before it ends.
 */
#include "Core/CObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ObjectTestSupport.h"

namespace drl {
namespace {

using namespace test;

// Text that found returns for a null result, so tables can expect "no object" as a string.
constexpr const char* none = "<null>";

class ObjectPaths : public TreeTest<> {
protected:
    void SetUp() override
    {
        // Runs ObjectTest's setup first, then builds the tree the tests share.
        test::ObjectTest::SetUp();
        // root > plugin > modMain > {gain, knob, knob#1, knob#2 > leaf}, root > ui
        root = newRoot<CObject>();
        plugin = add(root, "core:object", "plugin");
        modMain = add(plugin, "core:object", "modMain");
        gain = add(modMain, "test:recorder", "gain");
        // The same name added three times yields knob, knob#1 and knob#2, which the selector and
        // path tables below rely on.
        for (int i = 0; i < 3; ++i)
            knobs.push_back(add(modMain, "core:object", "knob"));
        // The leaf sits under knob#2, so "plugin.modMain.knob#2.leaf" is the deepest reachable
        // path.
        add(knobs[2], "core:object", "leaf");
        add(root, "core:object", "ui");
    }

    // A null result becomes "<null>" and the tree root becomes "<root>". The root's full name is
    // empty, and that text could not be told apart in the tables. Every other object is shown by
    // its full name.
    static std::string found(const CObject* from, const char* path)
    {
        const CObject* object = from->findObject(path);
        return object == nullptr ? std::string(none) : object == object->root ? std::string("<root>") : str(object->fullName);
    }

    // The output starts as "stale" so that a result which leaves it untouched is visible. The
    // check on the returned reference proves that resolveName returns its out argument, not a
    // copy.
    static std::string resolved(const CObject* from, const char* path)
    {
        CDualString out("stale");
        const CDualString& result = from->resolveName(out, path);
        EXPECT_EQ(&result, &out);
        return str(out);
    }

    // These point into the tree built by SetUp and are reset for each test.
    CObject* plugin = nullptr;
    CObject* modMain = nullptr;
    CObject* gain = nullptr;
    std::vector<CObject*> knobs;
};

TEST_F(ObjectPaths, Grammar)
{
    struct Case {
        const char* path;
        std::string expected;
    };
    // From gain: "." and ".." stay on gain, and each "^" climbs one parent, so "^^^" reaches the
    // root and "^^^^" runs past it. A name after "^" is looked up in that ancestor. "plugin.."
    // stays at plugin, but a single trailing dot fails. ".leaf" fails because leaf is not a child
    // of gain. "/ui" finds the root's child ui, also after "^" or "shared::". "Shared::" in
    // capitals is not taken as the prefix.
    const Case cases[] = {
        {"", none},
        {".", "plugin.modMain.gain"},
        {"..", "plugin.modMain.gain"},
        {"^", "plugin.modMain"},
        {"^.", "plugin.modMain"},
        {"^^", "plugin"},
        {"^^^", "<root>"},
        {"^^^^", none},
        {"^^modMain", "plugin.modMain"},
        {"^.knob#1", "plugin.modMain.knob#1"},
        {"^knob#1", "plugin.modMain.knob#1"},
        {"^gain^modMain", "plugin.modMain"}, // a "^" drops the pending segment
        {".leaf", none},
        {"plugin.modMain", "plugin.modMain"},
        {"plugin..modMain", "plugin.modMain"},
        {"plugin..", "plugin"},
        {"plugin.", none},
        {"plugin.modMain.knob#2.leaf", "plugin.modMain.knob#2.leaf"},
        {"plugin.nope.gain", none},
        {"/ui", "ui"},
        {"^/ui", "ui"},
        {"shared::/ui", "ui"},
        {"Shared::ui", none},
    };
    // The path is streamed into the failure message, so a broken case names itself.
    for (const Case& c : cases)
        EXPECT_EQ(found(gain, c.path), c.expected) << c.path;
    // The root has no parent, so climbing from it finds nothing.
    EXPECT_EQ(found(root, "^"), none);
}

TEST_F(ObjectPaths, SharedPrefixStartsAtTheSharedRoot)
{
    // The shared root is saved and cleared, so "shared::" has nothing to start from. Both lookup
    // and resolution then give an empty result.
    CObject* shared = sharedRootObject;
    sharedRootObject = nullptr;
    EXPECT_EQ(found(gain, "shared::ui"), none);
    EXPECT_EQ(resolved(gain, "shared::ui"), "");

    // A fresh shared root with audio.modMain shows that the prefix starts at the shared root, not
    // at gain's own root. The prefix alone names no object, and resolveName drops the prefix from
    // the name.
    sharedRootObject = newRoot<CObject>();
    add(add(sharedRootObject, "core:object", "audio"), "core:object", "modMain");
    EXPECT_EQ(gain->findObject("shared::audio.modMain"), sharedRootObject->children[0]->children[0]);
    EXPECT_EQ(found(gain, "shared::"), none);
    EXPECT_EQ(resolved(gain, "shared::audio.modMain"), "audio.modMain");
    // The temporary shared root is destroyed before the saved one is put back, so later tests see
    // the original.
    CObject::destroyTree(sharedRootObject);
    sharedRootObject = shared;
}

TEST_F(ObjectPaths, ChildSelectors)
{
    struct Case {
        const char* selector;
        int knob; // index into knobs, -1 for none
    };
    // The number after '#' is a name index, and "#+N" means the same. "#-N" counts down from the
    // highest index, so with three knobs "#-0" is knob#2 and "#-1" is knob#1. A bare "#" or "#-"
    // picks the highest index, while "#+" or a non-number like "#x" picks index 0. "0x2" reads as
    // 2. Indexes past the ends give null.
    const Case cases[] = {
        {"knob", 0}, {"knob#+0", 0}, {"knob#+", 0}, {"knob#x", 0}, {"knob#0", 0},
        {"knob#1", 1}, {"knob#+1", 1}, {"knob#-1", 1},
        {"knob#2", 2}, {"knob#+2", 2}, {"knob#-0", 2}, {"knob#-", 2}, {"knob#", 2}, {"knob#0x2", 2},
        {"knob#+3", -1}, {"knob#-3", -1}, {"knob#3", -1}, {"knobs", -1}, {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modMain->findChild(c.selector), c.knob < 0 ? nullptr : knobs[c.knob]) << c.selector;

    // An explicit index first, then the plain name: index 0 is still free.
    CObject* first = add(plugin, "core:object", "dial#5");
    // The earlier explicit "dial#5" leaves index 0 free, so this plain "dial" takes it and needs
    // no suffix. "#-0" then picks dial#5, the highest index, even though dial was added later.
    CObject* second = add(plugin, "core:object", "dial");
    EXPECT_EQ(str(second->fullName), "plugin.dial");
    EXPECT_EQ(plugin->findChild("dial"), second);
    EXPECT_EQ(plugin->findChild("dial#-0"), first);
}

TEST_F(ObjectPaths, ResolveName)
{
    struct Case {
        const CObject* from;
        const char* path;
        const char* expected;
    };
    // resolveName builds the full name even when no object exists: "^knob#9" gives
    // plugin.modMain.knob#9, and missing middle segments are kept as written. "^knob#" takes the
    // highest existing index, 2. A bare "x" resolves to ".x". "plugin." and any climb above the
    // root give an empty result.
    const Case cases[] = {
        {gain, "", ""},
        {gain, "x", ".x"},
        {gain, "plugin.modMain.gain", "plugin.modMain.gain"},
        {gain, "plugin.modMain.nope.gain", "plugin.modMain.nope.gain"},
        {gain, "plugin.nope..x", "plugin.nope..x"},
        {gain, "^knob#9", "plugin.modMain.knob#9"},
        {gain, "^knob#", "plugin.modMain.knob#2"},
        {gain, "^", "plugin.modMain"},
        {gain, ".", "plugin.modMain.gain"},
        {gain, "plugin.", ""},
        {root, "^", ""},
        {root, "^x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolved(c.from, c.path), c.expected) << c.path;
}

// Ancestry is matched on whole name segments. ab.c does not descend from "a" even though "ab"
// begins with "a". The empty path is the root, which every object descends from. An object is not
// its own descendant; isSelfOrDescendantOf accepts itself, and the root matches "".
TEST_F(ObjectPaths, AncestryTests)
{
    CObject* a = add(root, "core:object", "a");
    CObject* ab = add(a, "core:object", "b");
    CObject* abc = add(add(root, "core:object", "ab"), "core:object", "c");
    EXPECT_TRUE(a->isDescendantOf(""));
    EXPECT_FALSE(a->isDescendantOf("a"));
    EXPECT_TRUE(ab->isDescendantOf("a"));
    EXPECT_FALSE(abc->isDescendantOf("a"));
    EXPECT_TRUE(abc->isDescendantOf("ab"));
    EXPECT_FALSE(a->isDescendantOf("a.b"));
    EXPECT_TRUE(a->isSelfOrDescendantOf("a"));
    EXPECT_TRUE(ab->isSelfOrDescendantOf("a"));
    EXPECT_TRUE(root->isSelfOrDescendantOf(""));
    EXPECT_FALSE(abc->isSelfOrDescendantOf("a"));
}

TEST_F(ObjectPaths, TemplatesAreFoundThroughAncestorsAndTheSharedRoot)
{
    // hasTemplate looks in the object and its ancestors, then in the shared root. The root does
    // not see plugin's template because the search only climbs upward.
    plugin->templates[CDualString("plugin-template")] = knobs[0];
    sharedRootObject->templates[CDualString("shared-template")] = knobs[1];
    EXPECT_TRUE(gain->hasTemplate("plugin-template"));
    EXPECT_TRUE(gain->hasTemplate("shared-template"));
    EXPECT_FALSE(root->hasTemplate("plugin-template"));
    EXPECT_FALSE(gain->hasTemplate("nothing"));
    // The shared root outlives this test, so its entry pointing at this tree's knob is removed.
    sharedRootObject->templates.clear();
}

TEST_F(ObjectPaths, FindObjectByAttrMessages)
{
    CObject* out = gain;
    // A missing attribute that is not required is no error, and the output is set to null. When
    // the attribute is required, the missing value becomes an error.
    EXPECT_EQ(gain->findObjectByAttr(out, "bridge", false), nullptr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(message(gain->findObjectByAttr(out, "bridge", true)), "Object name attribute 'bridge' cannot be empty.");

    ASSERT_EQ(gain->setAttribute("bridge", "^knob#7", false), nullptr);
    out = gain;
    // A path to a missing object gives the message plus a location line that ends with the
    // caller's full name. The output keeps its old value in this case.
    std::vector<std::string> errors = entries(gain->findObjectByAttr(out, "bridge", true));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Name attribute 'bridge' refers to a non-existent object '^knob#7' ('plugin.modMain.knob#7')");
    EXPECT_NE(errors[1].find("Sources/Core/CObject.h( "), std::string::npos);
    EXPECT_NE(errors[1].find(" ) // plugin.modMain.gain"), std::string::npos);
    EXPECT_EQ(out, gain) << "out keeps its value after a failed find";

    ASSERT_EQ(gain->setAttribute("bridge", "^knob#1", false), nullptr);
    CRecorder* typed = nullptr;
    // knob#1 is a plain CObject, so a CRecorder output fails the type check and is set to null.
    // The same path into a CObject output succeeds.
    EXPECT_EQ(message(gain->findObjectByAttr(typed, "bridge", true)),
              "Name attribute 'bridge' refers to object '^knob#1' ('plugin.modMain.knob#1') of incompatible type.");
    EXPECT_EQ(typed, nullptr);
    ASSERT_EQ(gain->findObjectByAttr(out, "bridge", true), nullptr);
    EXPECT_EQ(out, knobs[1]);
}

TEST_F(ObjectPaths, FindObjectCheckedMessages)
{
    CObject* out = nullptr;
    // The message quotes the path as given, then in brackets as resolved.
    EXPECT_EQ(message(gain->findObjectChecked(out, "plugin.nope.x")), "Unable to find object 'plugin.nope.x' ('plugin.nope.x')");
    COtherObject* other = nullptr;
    EXPECT_EQ(message(gain->findObjectChecked(other, "^gain")),
              "Incompatible type of object '^gain' ('plugin.modMain.gain')");
    CRecorder* recorder = nullptr;
    // gain was made with the test:recorder tag, so a CRecorder output accepts it.
    ASSERT_EQ(modMain->findObjectChecked(recorder, ".gain"), nullptr);
    EXPECT_EQ(recorder, gain);
}

} // namespace
} // namespace drl
