// Value lists: their items from the document, the leading items, capacity,
// separators and the change detection; the not-available marker.
#include <gtest/gtest.h>

#include "Core/EventTestSupport.h"
#include "Core/ObjectTestSupport.h"
#include "UI/CValueList.h"

namespace drl {
namespace {

using namespace test;
using Items = std::vector<std::string>;

// Fixture that puts an event bridge named ui under a fresh root with a listener named events below
// it. Events raised by lists added under ui reach the listener, and each one it hears shows up in
// journal() as "ui.events tap".
class ValueListTest : public TreeTest<CObject, EventTest> {
protected:
    void SetUp() override
    {
        TreeTest<CObject, EventTest>::SetUp();
        root = newRoot<CObject>();
        // Listeners hear events only below an event bridge.
        ui = build(root, "ui:ui-event-bridge", "ui");
        // build returns a plain CObject, so the cast gives access to listenObject; the listener's
        // path ui.events is the name the journal lines carry.
        events = dynamic_cast<CListener*>(build(ui, "test:listener", "events"));
    }

    // A list read as from a document: attributes, then paragraphs with their
    // texts (a "|" in a text splits it into two content children with a line
    // break between them), then the build.
    CValueList* list(const AttrTexts& attrs, const std::vector<std::string>& paragraphs)
    {
        // Added under ui with the name list, so its path is ui.list, which the subscriptions below
        // name.
        auto* made = dynamic_cast<CValueList*>(add(ui, "ui:value-list-manual", "list"));
        for (const auto& [name, text] : attrs)
            EXPECT_EQ(made->setAttribute(name, text, false), nullptr);
        // Subscribed before the paragraphs are added and before build, so the values-changed and
        // value-list-ready events that build raises are heard; UpdatesAnnounceOnlyRealChanges
        // expects both.
        events->listenObject("ui.list", "values-changed", "tap");
        events->listenObject("ui.list", "value-list-ready", "tap");
        for (const std::string& text : paragraphs) {
            CObject* paragraph = add(made, "ui:textview-p", "p");
            // find gives npos when there is no bar, and substr(0, npos) keeps the whole text, so
            // one content child is made. For "one|two" the bar is at 3, which gives content "one",
            // a br, then content "two"; the list reads that as "one[BR]two".
            const std::size_t bar = text.find('|');
            content(paragraph, text.substr(0, bar));
            if (bar != std::string::npos) {
                add(paragraph, "ui:textview-br", "br");
                content(paragraph, text.substr(bar + 1));
            }
        }
        // Paragraphs and their content are built before the list's own build, so the list reads
        // children that are already built.
        for (int i = 0; i < made->children.count(); ++i)
            buildChildren(made->children[i]);
        CErrorList* errors = made->build();
        // On failure, message(errors) prints the error texts next to the assertion.
        EXPECT_EQ(errors, nullptr) << message(errors);
        return made;
    }

    static void content(CObject* parent, const std::string& text)
    {
        CObject* child = add(parent, "content", "content");
        EXPECT_EQ(child->setAttribute("value", text.c_str(), false), nullptr);
    }

    // Builds depth first: every child is built before its parent, and each build must return no
    // error.
    static void buildChildren(CObject* object)
    {
        for (int i = 0; i < object->children.count(); ++i)
            buildChildren(object->children[i]);
        EXPECT_EQ(object->build(), nullptr);
    }

    // Turns the list's dual strings into std::string through str so whole lists compare with one
    // EXPECT_EQ.
    static Items texts(const CDualStringList& items)
    {
        Items out;
        for (const CDualString* item : items)
            out.push_back(str(*item));
        return out;
    }

    CObject* ui = nullptr;
    CListener* events = nullptr;
};

TEST_F(ValueListTest, LeadingItemsCapacityAndSeparators)
{
    // items is the expected items list, full the expected fullItems (empty means equal to items),
    // and leading the expected leadingCount.
    struct Row {
        AttrTexts attrs;
        std::vector<std::string> paragraphs;
        Items items;
        Items full;
        int leading;
    };
    // add-empty-value prepends "---" as one leading item. With is-add-manual-items all three
    // paragraphs count as leading. Capacity 2 keeps "---" plus the first two of four texts, so the
    // leading item is not counted against it, and INT_MAX behaves like no limit. A separator cuts
    // at its last occurrence only in items ("a;b;c" gives "a;b", ";" gives ""), while fullItems
    // keep the text. "x:y" has no "::" and stays whole.
    const std::vector<Row> rows = {
        {{{"add-empty-value", "true"}}, {"80%", "100%", "125%"}, {"---", "80%", "100%", "125%"}, {}, 1},
        {{{"is-add-manual-items", "true"}}, {"80%", "100%", "125%"}, {"80%", "100%", "125%"}, {}, 3},
        {{{"add-empty-value", "true"}, {"max-capacity", "2"}}, {"a", "b", "c", "d"}, {"---", "a", "b"}, {}, 1},
        {{{"add-empty-value", "true"}, {"max-capacity", "2147483647"}}, {"a", "b"}, {"---", "a", "b"}, {}, 1},
        {{{"separator-char", ";"}}, {"Bass;2", "a;b;c", ";", "plain"}, {"Bass", "a;b", "", "plain"},
         {"Bass;2", "a;b;c", ";", "plain"}, 0},
        {{{"separator-char", "::"}}, {"a::b::c", "x:y"}, {"a::b", "x:y"}, {"a::b::c", "x:y"}, 0},
        {{}, {"one|two"}, {"one[BR]two"}, {}, 0},
    };
    for (const Row& row : rows) {
        journal().clear();
        CValueList* made = list(row.attrs, row.paragraphs);
        EXPECT_EQ(texts(made->items), row.items);
        EXPECT_EQ(texts(made->fullItems), row.full.empty() ? row.items : row.full);
        EXPECT_EQ(made->leadingCount, row.leading);
        // Removes the row's list before the next row adds another one under the same name.
        CObject::destroyTree(made);
    }
}

TEST_F(ValueListTest, UpdatesAnnounceOnlyRealChanges)
{
    CValueList* made = list({}, {"a", "b"});
    // Building a two-item list raises values-changed, then value-list-ready.
    EXPECT_EQ(journal(), (std::vector<std::string>{"ui.events tap", "ui.events tap"})) << "changed, then ready";
    journal().clear();
    CAttrMap params;
    // Updating twice with unchanged paragraphs announces nothing.
    EXPECT_EQ(made->runEvent("update-values", params), nullptr);
    EXPECT_EQ(made->runEvent("update-values", params), nullptr);
    EXPECT_TRUE(journal().empty());
    // The test states that 0 is the capacity the list already has, so no event follows. Capacity 1
    // then cuts the items to "a" and raises exactly one event.
    EXPECT_EQ(made->setAttribute("max-capacity", "0", true), nullptr);
    EXPECT_TRUE(journal().empty()) << "the same capacity";
    EXPECT_EQ(made->setAttribute("max-capacity", "1", true), nullptr);
    EXPECT_EQ(texts(made->items), (Items{"a"}));
    EXPECT_EQ(journal().size(), 1u);

    CObject::destroyTree(made);
    journal().clear();
    // An empty list still reports ready, but its empty items are no change, so only one tap is
    // heard.
    made = list({}, {});
    EXPECT_EQ(journal(), (std::vector<std::string>{"ui.events tap"})) << "ready without a change";
}

TEST_F(ValueListTest, ParagraphTextsAndLooseContent)
{
    // Built by hand instead of through list(), so no listener is subscribed here.
    auto* made = dynamic_cast<CValueList*>(add(ui, "ui:value-list-manual", "list"));
    CObject* paragraph = add(made, "ui:textview-p", "p");
    // The paragraph's content attribute and its content child become two separate items, "title"
    // and "body". Loose content directly under the list, joined across the br, forms one item,
    // "loose[BR]text". The child of type other adds nothing.
    EXPECT_EQ(paragraph->setAttribute("content", "title", false), nullptr);
    content(paragraph, "body");
    content(made, "loose");
    add(made, "ui:textview-br", "br");
    content(made, "text");
    add(made, "other", "skipped");
    buildChildren(made);
    EXPECT_EQ(texts(made->items), (Items{"title", "body", "loose[BR]text"}));
}

TEST(NotAvailableMarker, AddsOnceAndStrips)
{
    // The "[N/A]" prefix is added only when missing. Passing true strips it, and stripping
    // unmarked text leaves the text as it was. A wide input stays wide.
    EXPECT_EQ(str(applyNotAvailableMarker("Drums")), "[N/A]Drums");
    EXPECT_EQ(str(applyNotAvailableMarker("[N/A]Drums")), "[N/A]Drums");
    EXPECT_EQ(str(applyNotAvailableMarker("[N/A]Drums", true)), "Drums");
    EXPECT_EQ(str(applyNotAvailableMarker("Bass", true)), "Bass");
    EXPECT_TRUE(applyNotAvailableMarker(CDualString(u"\u0125")).isWide());
}

} // namespace
} // namespace drl
