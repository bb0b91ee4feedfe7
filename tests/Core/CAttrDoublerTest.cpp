/*
 * Tests the attribute doubler, which copies its "value" attribute into the attribute named by
 * "attr" on each object listed in "target". The fixture builds a small tree, and makeDoubler
 * creates a doubler under "view" the way a document does: attributes are queued first and take
 * effect when the object is built. The tests cover copying once after the build and again on every
 * change, and splitting the target list at blanks. They also cover the errors for missing or
 * unknown targets, the cases that copy nothing, stopping at the first refusing target, and loops
 * of doublers.
 */
#include "Core/CAttrDoubler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ObjectTestSupport.h"

namespace drl {
namespace {

using namespace test;

// root > "panel" > "view" > "doubler", and root > "other".
class AttrDoublerTest : public TreeTest<> {
protected:
    void SetUp() override
    {
        // The base setup runs before this tree is built on top of it.
        ObjectTest::SetUp();
        root = newRoot<CObject>();
        panel = build(root, "core:object", "panel");
        view = build(panel, "core:object", "view");
        other = build(root, "core:object", "other");
    }
    // A doubler below view read as from a document: attributes queued, then built.
    CAttrDoubler* makeDoubler(const AttrTexts& attrs, CErrorList** errorsOut = nullptr)
    {
        // When errorsOut is given it receives the build's errors, and the doubler is still
        // returned, which the error tests rely on.
        return buildFromDocument<CAttrDoubler>(view, "core:attr-doubler", "doubler", attrs, errorsOut);
    }

    CObject* panel = nullptr;
    CObject* view = nullptr;
    CObject* other = nullptr;
};

TEST_F(AttrDoublerTest, ForwardsALinkedValueToItsGrandparent)
{
    ASSERT_EQ(view->setAttribute("width", "120", true), nullptr);
    // The doubler sits under view under panel, so "^" resolves to view and "^^" to panel. The
    // value follows view's width, as the later change from 120 to 96 shows.
    CAttrDoubler* doubler = makeDoubler({{"value", "{*/^ width}"}, {"target", "^^"}, {"attr", "scroller-width"}});
    ASSERT_NE(doubler, nullptr);
    ASSERT_EQ(doubler->targets.count(), 1);
    EXPECT_EQ(doubler->targets[0], panel);
    EXPECT_EQ(attrText(panel, "scroller-width"), "120") << "the queued handler copies once after init";

    // The change reaches panel through the link and the doubler with no further call.
    ASSERT_EQ(view->setAttribute("width", "96", true), nullptr);
    EXPECT_EQ(attrText(panel, "scroller-width"), "96") << "every later change of the link copies at once";
    EXPECT_EQ(panel->getAttrInt("scroller-width"), 96) << "the target parses the text again";
}

TEST_F(AttrDoublerTest, TargetListsSplitAtBlanks)
{
    // Blanks at either end and between names are skipped. A target listed twice is kept twice, so
    // "/other ^^ /other" yields three entries, and "/other" resolves from the root.
    const struct {
        const char* target;
        std::vector<CObject*> expected;
    } cases[] = {
        {"^^", {panel}},
        {"  ^   ^^ ", {view, panel}},
        {"/other ^^ /other", {other, panel, other}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        CAttrDoubler* doubler = makeDoubler({{"target", c.target}, {"attr", "copy"}, {"value", "v"}});
        ASSERT_NE(doubler, nullptr);
        EXPECT_EQ(std::vector<CObject*>(doubler->targets.begin(), doubler->targets.end()), c.expected);
        for (CObject* target : c.expected)
            EXPECT_EQ(attrText(target, "copy"), "v");
        // The doubler is removed before the next case builds another one named "doubler" under
        // view.
        CObject::destroyTree(doubler);
    }
}

TEST_F(AttrDoublerTest, MissingTargetsAreErrors)
{
    // An empty list and an all-blank list give the same error. The second line carries the
    // doubler's full name as context.
    for (const char* target : {"", "   "}) {
        CErrorList* errors = nullptr;
        CAttrDoubler* doubler = makeDoubler({{"target", target}, {"attr", "copy"}}, &errors);
        ASSERT_NE(doubler, nullptr);
        const Strings lines = entries(errors);
        ASSERT_EQ(lines.size(), 2u) << "target '" << target << "'";
        EXPECT_EQ(lines[0], "No target objects specified.");
        EXPECT_NE(lines[1].find(" ) // panel.view.doubler"), std::string::npos) << lines[1];
        CObject::destroyTree(doubler);
    }

    CErrorList* errors = nullptr;
    // Resolution stops at "nowhere": "^^" is already kept, "/other" is never reached, and "attr"
    // is left unread.
    CAttrDoubler* doubler = makeDoubler({{"target", "^^ nowhere /other"}, {"attr", "copy"}}, &errors);
    ASSERT_NE(doubler, nullptr);
    const Strings lines = entries(errors);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Target object 'nowhere' not found.");
    EXPECT_EQ(doubler->targets.count(), 1) << "the targets found before it stay";
    EXPECT_TRUE(doubler->targetAttr.isEmpty()) << "attr is not read";
}

TEST_F(AttrDoublerTest, ValuesBeforeInitAndEmptyAttrSetNothing)
{
    // Set at once on a doubler not yet built: no targets, nothing copied.
    auto* early = dynamic_cast<CAttrDoubler*>(add(view, "core:attr-doubler", "early"));
    ASSERT_NE(early, nullptr);
    // Nothing is copied because an unbuilt doubler has resolved no targets.
    ASSERT_EQ(early->setAttribute("value", "x", true), nullptr);
    EXPECT_EQ(early->targets.count(), 0);

    // Without "attr" every copy is a no-op.
    CAttrDoubler* doubler = makeDoubler({{"target", "^^"}, {"value", "y"}});
    ASSERT_NE(doubler, nullptr);
    ASSERT_EQ(doubler->setAttribute("value", "z", true), nullptr);
    const Strings names = [&] {
        Strings out;
        for (auto it = panel->attributes.begin(); !it.isEnd(); it.next())
            out.push_back(str(it.key()));
        return out;
    }();
    EXPECT_EQ(names, (Strings{"full-name", "name"}));
}

TEST_F(AttrDoublerTest, TheFirstFailingTargetStopsTheCopy)
{
    // The recorder's handler refuses "bad" for "fail". The text is still stored on the recorder,
    // but the error stops the copy before "after".
    CObject* recorder = build(panel, "test:recorder", "recorder");
    CObject* after = build(panel, "core:object", "after");
    CAttrDoubler* doubler = makeDoubler({{"target", "/panel.recorder /panel.after"}, {"attr", "fail"}});
    ASSERT_NE(doubler, nullptr);
    // The returned list holds the refusal first and ends with the doubler's context line.
    const Strings lines = entries(doubler->setAttribute("value", "bad", true));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Handler refused 'bad'.");
    EXPECT_NE(lines.back().find(" ) // panel.view.doubler"), std::string::npos) << lines.back();
    EXPECT_EQ(attrText(recorder, "fail"), "bad");
    EXPECT_FALSE(after->attributes.contains("fail")) << "the later target is not set";
}

// A copy that comes back to the doubler itself stops with an error instead
// of recursing until the stack overflows.
TEST_F(AttrDoublerTest, CyclesOfDoublersAreErrors)
{
    CErrorList* errors = nullptr;
    // Target "." is the doubler itself and "attr" is "value", so copying value writes value again
    // and re-enters the copy.
    CAttrDoubler* self = makeDoubler({{"target", "."}, {"attr", "value"}, {"value", "1"}}, &errors);
    ASSERT_NE(self, nullptr);
    Strings lines = entries(errors);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Attribute links form a cycle at 'value' of 'panel.view.doubler'.");
    CObject::destroyTree(self);

    // Two doublers that target each other: the second one's first copy runs
    // round to itself, and so does every later copy of either.
    auto* first = dynamic_cast<CAttrDoubler*>(add(view, "core:attr-doubler", "first"));
    auto* second = dynamic_cast<CAttrDoubler*>(add(view, "core:attr-doubler", "second"));
    ASSERT_TRUE(first != nullptr && second != nullptr);
    for (CObject* doubler : {static_cast<CObject*>(first), static_cast<CObject*>(second)})
        ASSERT_EQ(doubler->setAttribute("attr", "value", false), nullptr);
    ASSERT_EQ(first->setAttribute("target", "^second", false), nullptr);
    ASSERT_EQ(second->setAttribute("target", "^first", false), nullptr);
    ASSERT_EQ(second->setAttribute("value", "2", false), nullptr);
    // Building first copies nothing, since first has no value set.
    ASSERT_EQ(buildAdded(first), nullptr);
    // Building second copies "2" into first, first copies it back into second, and the cycle is
    // caught at second.
    lines = entries(buildAdded(second));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Attribute links form a cycle at 'value' of 'panel.view.second'.");
    // Setting first copies "3" into second, and second then copies back into first, where the
    // cycle is caught.
    lines = entries(first->setAttribute("value", "3", true));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Attribute links form a cycle at 'value' of 'panel.view.first'.");
    EXPECT_EQ(attrText(second, "value"), "3") << "the copy reached the other doubler before the cycle closed";
}

} // namespace
} // namespace drl
