/*
 * Tests CObject attributes: brace references expanded when a text is set, typed storage of the
 * result, change handlers that run at once or are queued, and live links that forward a source's
 * values to its dependents. The fixture builds root > ui > main > panel > knob plus main > style;
 * panel and knob are recorders that log handler calls to the journal. A reference can name an
 * attribute of this object or an ancestor, one on an object reached by path, or, with a leading
 * star, a live link. Replacement text is never expanded again, links are removed on release, and
 * cycles of links are reported.
 */
#include "Core/CObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ObjectTestSupport.h"

namespace drl {
namespace {

using namespace test;

class ObjectAttributes : public TreeTest<CRecorder> {
protected:
    // Runs the base ObjectTest setup, then builds this tree itself under a CRecorder root.
    void SetUp() override
    {
        test::ObjectTest::SetUp();
        // Tree: root > ui > main > panel > knob, and main > style.
        root = newRoot<CRecorder>();
        ui = add(root, "core:object", "ui");
        main = add(ui, "core:object", "main");
        panel = add(main, "test:recorder", "panel");
        knob = add(panel, "test:recorder", "knob");
        style = add(main, "core:object", "style");
    }

    // Sets the text on obj as attribute name and returns the stored text.
    static std::string expand(CObject* obj, const char* name, const char* text)
    {
        CErrorList* errors = obj->setAttribute(name, text, false);
        EXPECT_EQ(errors, nullptr) << message(errors);
        return str(obj->getAttrString(name));
    }

    static void set(CObject* obj, const char* name, const char* text) { ASSERT_EQ(obj->setAttribute(name, text, false), nullptr); }

    CObject* ui = nullptr;
    CObject* main = nullptr;
    CObject* panel = nullptr;
    CObject* knob = nullptr;
    CObject* style = nullptr;
};

TEST_F(ObjectAttributes, ReferencesToThisObjectAndItsAncestors)
{
    // No object has client-full-name yet, so the reference expands to empty; once main has it,
    // knob finds it through its ancestors.
    EXPECT_EQ(expand(knob, "key", "{client-full-name}.enter-key"), ".enter-key");
    set(main, "client-full-name", "ui.main");
    EXPECT_EQ(expand(knob, "key", "{client-full-name}.enter-key"), "ui.main.enter-key");

    // Text after ? is the default; an integer-looking result is stored as typeInt.
    EXPECT_EQ(expand(knob, "x", "{?-1}"), "-1");
    EXPECT_EQ(knob->attributes.findValue("x")->type, CAttrValue::typeInt);
    EXPECT_EQ(knob->getAttrInt("x"), -1);
    set(ui, "y", "7");
    // A reference with no name means the attribute being set, here y, looked up on knob first,
    // then on its ancestors, then the default.
    EXPECT_EQ(expand(knob, "y", "{?-1}"), "7") << "the nearest ancestor's own attribute";
    set(knob, "y", "5");
    EXPECT_EQ(expand(knob, "y", "{?-1}"), "5") << "this object's earlier value first";

    set(panel, "w", "parent");
    EXPECT_EQ(expand(knob, "from-any", "{w}"), "parent");
    // @ limits the lookup to knob itself, so panel's w is ignored and the default applies.
    EXPECT_EQ(expand(knob, "own-only", "{@w?none}"), "none");
    set(knob, "w", "own");
    EXPECT_EQ(expand(knob, "own-only", "{@w?none}"), "own");
    EXPECT_EQ(expand(knob, "w", "{@}+"), "own+") << "{@} names the attribute being set";
}

TEST_F(ObjectAttributes, PathReferences)
{
    // "/^" starts at knob's parent; title is searched there and on its ancestors, with Panel as
    // the default when it is absent.
    EXPECT_EQ(expand(knob, "title", "{/^?Panel}"), "Panel");
    set(main, "title", "Main");
    EXPECT_EQ(expand(knob, "title", "{/^?Panel}"), "Main") << "found on an ancestor of the path's object";
    // An empty default gives empty text.
    EXPECT_EQ(expand(knob, "b", "{/^ bridge?}"), "");
    set(panel, "bridge", "ui.bridge");
    EXPECT_EQ(expand(knob, "b", "{/^ bridge?}"), "ui.bridge");
    // bridge lives on panel, but @ with a path looks only at ui.main, so the default is used.
    EXPECT_EQ(expand(knob, "b", "{@/ui.main bridge?only}"), "only") << "@ with a path looks at that object only";
    EXPECT_EQ(expand(knob, "b", "{/ui.nothing bridge?gone}"), "gone");

    // Swaps in a temporary shared root so that "shared::" paths resolve into it, then destroys it
    // and restores the old one.
    CObject* shared = sharedRootObject;
    sharedRootObject = newRoot<CObject>();
    set(add(sharedRootObject, "core:object", "project"), "app-version", "2.5");
    EXPECT_EQ(expand(knob, "v", "Version {/shared::project app-version}"), "Version 2.5");
    CObject::destroyTree(sharedRootObject);
    sharedRootObject = shared;
}

TEST_F(ObjectAttributes, NestedAndIncompleteReferences)
{
    set(main, "window-full-name", "ui.main.style");
    set(style, "owner-label", "Styles");
    // The inner reference expands first into a path, and the outer one reads owner-label from that
    // object.
    EXPECT_EQ(expand(knob, "label", "{/{window-full-name} owner-label}"), "Styles");
    // An unclosed brace is kept as literal text, and the value stays a string.
    EXPECT_EQ(expand(knob, "s", "{abc"), "{abc");
    EXPECT_EQ(knob->attributes.findValue("s")->type, CAttrValue::typeString);
    EXPECT_EQ(expand(knob, "s", "a{"), "a{");
    EXPECT_EQ(expand(knob, "s", "{?x} and {open"), "{?x} and {open") << "an unclosed last brace stops expansion";
}

TEST_F(ObjectAttributes, ReplacementsAreNotExpandedAgain)
{
    // Values that hold references themselves (written straight into the map).
    knob->attributes.at("raw").setFromText("{other}");
    knob->attributes.at("other").setFromText("deep");
    knob->attributes.at("self").setFromText("{self}");
    // The replacement {other} is inserted as it stands, not expanded a second time.
    EXPECT_EQ(expand(knob, "copy", "{raw}"), "{other}");
    // self refers to its own earlier text {self}, which comes back unchanged, also when used
    // twice.
    EXPECT_EQ(expand(knob, "self", "{self}"), "{self}");
    EXPECT_EQ(expand(knob, "twice", "{self}{self}"), "{self}{self}");
}

TEST_F(ObjectAttributes, SetAttributeValueRetypesOnlyExpandedStrings)
{
    // A string value with no reference is kept as typeString, even though it reads as a number.
    CAttrValue twelve;
    twelve.type = CAttrValue::typeString;
    twelve.flags = CAttrValue::hasText;
    twelve.text = new CDualString("12");
    ASSERT_EQ(knob->setAttributeValue("s", twelve, false), nullptr);
    EXPECT_EQ(knob->attributes.findValue("s")->type, CAttrValue::typeString);

    set(panel, "n", "12");
    // A text holding a reference is expanded, and the result is retyped: 12 from panel is stored
    // as typeInt.
    twelve.text->assign("{n}");
    ASSERT_EQ(knob->setAttributeValue("t", twelve, false), nullptr);
    EXPECT_EQ(knob->attributes.findValue("t")->type, CAttrValue::typeInt);
    EXPECT_EQ(knob->getAttrInt("t"), 12);

    // Non-string values are stored as given.
    CAttrValue real;
    real.setReal(0.5);
    ASSERT_EQ(knob->setAttributeValue("r", real, false), nullptr);
    EXPECT_DOUBLE_EQ(knob->getAttrDouble("r"), 0.5);
}

TEST_F(ObjectAttributes, HandlersRunAtOnceOrQueueOnce)
{
    // true runs the handler at once.
    ASSERT_EQ(knob->setAttribute("a", "now", true), nullptr);
    EXPECT_EQ(journal(), Strings{"ui.main.panel.knob a=now"});
    journal().clear();

    set(knob, "b", "first");
    set(knob, "b", "second");
    // Two queued sets leave one pending entry holding the last value.
    EXPECT_TRUE(journal().empty());
    // Applying logs an apply entry first, then the queued attribute with its final value.
    ASSERT_EQ(knob->applyPendingAttributes(), nullptr);
    EXPECT_EQ(journal(), (Strings{"ui.main.panel.knob apply", "ui.main.panel.knob b=second"}));
    journal().clear();

    CAttrMap attrs;
    attrs.at("a").setFromText("1");
    attrs.at("b").setFromText("2");
    // setAttributes with true runs the handlers at once, here b before a, and leaves nothing
    // pending.
    ASSERT_EQ(knob->setAttributes(attrs, true), nullptr);
    EXPECT_EQ(journal(), (Strings{"ui.main.panel.knob b=2", "ui.main.panel.knob a=1"}));
    EXPECT_EQ(knob->pendingAttributes, nullptr);
}

TEST_F(ObjectAttributes, HandlerErrorKeepsTheValueAndSkipsLinks)
{
    set(panel, "fail", "old");
    set(knob, "mirror", "{*/^ fail}");
    // mirror is a live link to panel's fail attribute.
    ASSERT_EQ(str(knob->getAttrString("mirror")), "old");
    // The recorder refuses "new"; the last entry of the error list names ui.main.panel.
    const Strings errors = entries(panel->setAttribute("fail", "new", true));
    ASSERT_GE(errors.size(), 3u);
    EXPECT_EQ(errors[0], "Handler refused 'new'.");
    EXPECT_NE(errors.back().find(" ) // ui.main.panel"), std::string::npos);
    // The value is stored despite the error, but links are not followed, so mirror keeps old.
    EXPECT_EQ(str(panel->getAttrString("fail")), "new");
    EXPECT_EQ(str(knob->getAttrString("mirror")), "old");
}

TEST_F(ObjectAttributes, LiveLinksForwardTypedValues)
{
    set(knob, "color", "{*/^ color}");
    // Linking to an attribute the source lacks gives empty text, yet the link is recorded on both
    // sides.
    EXPECT_EQ(str(knob->getAttrString("color")), "") << "the parent has no color yet";
    EXPECT_EQ(panel->linkDependents.count(), 1);
    EXPECT_TRUE(knob->linkSources.contains(panel));
    journal().clear();

    // The parent's own handler is only queued; the dependent's runs at once.
    ASSERT_EQ(panel->setAttr("color", 7, false), nullptr);
    EXPECT_EQ(journal(), Strings{"ui.main.panel.knob color=7"});
    EXPECT_EQ(knob->attributes.findValue("color")->type, CAttrValue::typeInt);
    EXPECT_EQ(knob->getAttrInt("color"), 7);
    // A real value is forwarded as a real.
    ASSERT_EQ(panel->setAttr("color", 0.25, true), nullptr);
    EXPECT_DOUBLE_EQ(knob->getAttrDouble("color"), 0.25);

    // A child base name names the source; its current text is taken.
    set(style, "panel-color", "blue");
    set(knob, "tint", "{*style panel-color}");
    // The link takes style's current text and follows its later changes.
    EXPECT_EQ(str(knob->getAttrString("tint")), "blue");
    set(style, "panel-color", "red");
    EXPECT_EQ(str(knob->getAttrString("tint")), "red");

    // "scheme" links without taking the current text.
    set(style, "scheme", "dark");
    EXPECT_EQ(expand(knob, "scheme", "{*/ui.main.style scheme}"), "");
    set(style, "scheme", "light");
    EXPECT_EQ(str(knob->getAttrString("scheme")), "light");

    // Only mapped attributes are forwarded: one the links do not name
    // creates nothing on the dependent.
    journal().clear();
    // Setting attributes that no link names creates nothing on knob and logs nothing.
    ASSERT_EQ(panel->setAttribute("size", "9", true), nullptr);
    set(style, "width", "40");
    EXPECT_FALSE(knob->attributes.contains("size"));
    EXPECT_FALSE(knob->attributes.contains("width"));
    EXPECT_EQ(journal(), Strings{});
}

TEST_F(ObjectAttributes, LinksThatCannotBeMade)
{
    // Each of these texts expands to empty text and records no link.
    for (const char* text : {"{*sibling}", "{*}", "{*/ui.nothing color}", "{*knob color}", "{*/ui.main.panel.knob color}"})
        EXPECT_EQ(expand(knob, "color", text), "") << text;
    EXPECT_TRUE(knob->linkSources.isEmpty());

    CObject* shared = sharedRootObject;
    sharedRootObject = nullptr;
    // frozen is built while no shared root is set; linking to it, as a read-only source, makes no
    // link.
    CObject* frozen = build(main, "core:object", "frozen");
    sharedRootObject = shared;
    frozen->attributes.at("color").setFromText("grey");
    EXPECT_EQ(expand(knob, "color", "{*/ui.main.frozen color}"), "") << "read-only source";
    EXPECT_TRUE(knob->linkSources.isEmpty());
}

TEST_F(ObjectAttributes, ReleaseRemovesLinksOnBothSides)
{
    set(knob, "color", "{*/^ color}");
    set(style, "color", "{*/ui.main.panel.knob color}");
    // Destroying knob removes it from panel's dependents and removes style's link to it.
    CObject::destroyTree(knob);
    EXPECT_TRUE(panel->linkDependents.isEmpty());
    EXPECT_TRUE(style->linkSources.isEmpty());
    EXPECT_EQ(panel->setAttr("color", 3, true), nullptr);

    // A source released before its dependent goes (a tree torn down from the
    // top) holds no link to it afterwards; setting it forwards nothing.
    CObject* lamp = add(panel, "test:recorder", "lamp");
    set(lamp, "color", "{*/^ color}");
    // panel is released first, which drops its dependent lamp; once lamp is gone, setting color on
    // panel must not reach it.
    panel->release();
    CObject::destroyTree(lamp);
    EXPECT_TRUE(panel->linkDependents.isEmpty());
    EXPECT_EQ(panel->setAttr("color", 4, true), nullptr);
}

TEST_F(ObjectAttributes, CycleOfLiveLinksIsReported)
{
    set(knob, "x", "{*/ui.main.style y}");
    // Linking back closes the cycle: the new value reaches the knob, which would hand it back.
    Strings errors = entries(style->setAttribute("y", "{*/ui.main.panel.knob x}", false));
    // The cycle message names y of style, and a context line names knob.
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Attribute links form a cycle at 'y' of 'ui.main.style'.");
    EXPECT_NE(errors[1].find(" ) // ui.main.panel.knob"), std::string::npos);

    // Setting x also reports the cycle: the value reaches style's y once before the loop comes
    // back to x.
    errors = entries(knob->setAttribute("x", "1", false));
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Attribute links form a cycle at 'x' of 'ui.main.panel.knob'.");
    EXPECT_EQ(style->getAttrInt("y"), 1) << "forwarded once before the cycle closed";
    EXPECT_EQ(knob->getAttrInt("x"), 1);
}

TEST_F(ObjectAttributes, TypedGettersDoNotInsert)
{
    // Absent attributes read as 0, false, 0.0 or the shared emptyString, and none of these getters
    // inserts them.
    EXPECT_EQ(knob->getAttrInt("absent"), 0);
    EXPECT_FALSE(knob->getAttrBool("absent"));
    EXPECT_DOUBLE_EQ(knob->getAttrDouble("absent"), 0.0);
    EXPECT_EQ(&knob->getAttrString("absent"), &emptyString);
    EXPECT_FALSE(knob->attributes.contains("absent"));
    set(knob, "f", "1.5");
    EXPECT_DOUBLE_EQ(knob->getAttrDouble("f"), 1.5);
    // 1.5 is stored as a real, so getAttrInt and getAttrBool give 0 and false for it.
    EXPECT_EQ(knob->getAttrInt("f"), 0);
    EXPECT_FALSE(knob->getAttrBool("f"));
    // An empty name is accepted without error but stores nothing.
    EXPECT_EQ(knob->setAttribute("", "x", true), nullptr);
    EXPECT_FALSE(knob->attributes.contains(""));
}

} // namespace
} // namespace drl
