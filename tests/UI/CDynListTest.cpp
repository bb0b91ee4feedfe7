// Dynamic lists: the interface defaults, the not-available marks and their
// cache, and the item-list binding of a control to a dynamic list or, through
// the value-list wrapper, to a value list.
#include <gtest/gtest.h>

#include "Core/EventTestSupport.h"
#include "Core/ObjectTestSupport.h"
#include "UI/CControlArray.h"
#include "UI/CDynListObject.h"
#include "UI/CDynListValueList.h"
#include "UI/CValueList.h"

namespace drl {
namespace {

using namespace test;

// List 0 holds `itemCount` texts "i<n>" and marks item 2; list 1 holds one
// text; other lists are empty. Counts its getItems calls.
class CMarkingList : public CDynListObject {
public:
    // Every call is counted, including calls for lists that stay empty. List 1 gets its one text
    // and returns, and list 0 is filled with itemCount texts. Any other id returns with out
    // untouched.
    void getItems(std::int32_t listId, CDualStringList& out) override
    {
        ++calls;
        if (listId == 1)
            out.addCopy(CDualString("only"));
        if (listId != 0)
            return;
        for (int i = 0; i < itemCount; ++i)
            out.addCopy(CDualString((std::string("i") + std::to_string(i)).c_str()));
        // The mark is set only after list 0 is filled, so it exists only once a getItems run for
        // list 0 has happened.
        setItemNotAvailable(0, 2);
    }
    int calls = 0;
    int itemCount = 3;
};

// A control with an item-list target; notes each run of "item-list-updated".
class CListOwner : public CObject {
public:
    ~CListOwner() override { itemList.reset(); }
    // Returning nullptr reports no error, so each announcement the target forwards adds exactly
    // one to updates.
    CErrorList* onItemListUpdated()
    {
        ++updates;
        return nullptr;
    }
    DRL_EVENT_HANDLER_NO_PARAMS(CListOwner, onItemListUpdated)
    static void registerMembers(CClassDescriptor* descriptor)
    {
        CObject::registerMembers(descriptor);
        // The tests pass this same event name to CControlArray::init, which is how list
        // announcements reach onItemListUpdated.
        descriptor->setEventHandler("item-list-updated", &onItemListUpdatedHandler);
    }

    CTarget<CDynListObject*> itemList;
    int updates = 0;
};

// SetUp runs once per test, but the static flag is per T, so each class is registered only once in
// the process.
template <class T>
void registerOnce(const char* tag)
{
    static bool registered = false;
    if (!registered) {
        registerTestClass<T>(tag);
        registered = true;
    }
}

class DynListTest : public BridgedTreeTest {
protected:
    void SetUp() override
    {
        // Event support and both test classes must exist before the base SetUp builds the tree
        // that later builds objects of these tags.
        ensureEventSupport();
        registerOnce<CMarkingList>("test:marking-list");
        registerOnce<CListOwner>("test:list-owner");
        BridgedTreeTest::SetUp();
        makeRootAndBridge();
        // A run-time template without a document makes an object of its own tag.
        ui->templates[CDualString("ui:dynlist-value-list")] = ui;
    }

    CMarkingList* markingList(const char* name = "dyn")
    {
        // dynamic_cast yields nullptr if the tag builds some other class, so a broken registration
        // shows up as a null list.
        return dynamic_cast<CMarkingList*>(build(ui, "test:marking-list", name));
    }

    CValueList* valueList(std::initializer_list<const char*> items)
    {
        auto* list = dynamic_cast<CValueList*>(build(ui, "ui:value-list-manual", "values"));
        setItems(list, items);
        return list;
    }
    static void setItems(CValueList* list, std::initializer_list<const char*> items)
    {
        // The list is cleared first, so the given items replace the previous ones rather than
        // being appended to them.
        list->items.clear();
        for (const char* item : items)
            list->items.addCopy(CDualString(item));
    }

    CListOwner* owner(const char* itemList)
    {
        // Only the attributes are set here; resolving "item-list" is left to each test's own
        // CControlArray::init call.
        auto* made = dynamic_cast<CListOwner*>(add(ui, "test:list-owner", "owner"));
        EXPECT_EQ(made->setAttribute("item-list", itemList, false), nullptr);
        EXPECT_EQ(made->setAttribute("dynlist-value-list-tag", "ui:dynlist-value-list", false), nullptr);
        EXPECT_EQ(made->build(), nullptr);
        return made;
    }

    static std::vector<std::string> items(CDynList& list, std::int32_t listId)
    {
        CDualStringList out;
        list.getItems(listId, out);
        std::vector<std::string> texts;
        for (const CDualString* text : out)
            texts.push_back(str(*text));
        return texts;
    }
};

TEST_F(DynListTest, DefaultsAndNotAvailableMarks)
{
    CMarkingList* list = markingList();
    // Defaults: the root parent (-1) maps any item to list 0, any other parent to -1, and no list
    // has an active item.
    EXPECT_EQ(list->getChildListId(-1, 7), 0);
    EXPECT_EQ(list->getChildListId(0, 3), -1);
    EXPECT_EQ(list->getActiveIndex(0), -1);
    EXPECT_EQ(list->getActiveIndex(-1), -1);

    struct Row {
        std::int32_t listId;
        std::int32_t item;
        bool marked;
    };
    // Only item 2 of list 0 is marked. Item 99, past the end, reads false rather than failing, and
    // list 42 builds empty.
    for (const Row& row : {Row{0, 2, true}, Row{0, 1, false}, Row{0, 99, false}, Row{1, 0, false}, Row{42, 0, false}})
        EXPECT_EQ(list->findItems(row.listId, row.item), row.marked) << row.listId << "/" << row.item;

    // List 0 has its entry now; lists without marks are rebuilt on every query.
    list->calls = 0;
    list->findItems(0, 2);
    // Zero calls, because the first round already cached list 0's marks.
    EXPECT_EQ(list->calls, 0);
    list->findItems(1, 0);
    list->findItems(1, 0);
    // Two calls for two queries, because list 1 has no marks and so no cache entry to reuse.
    EXPECT_EQ(list->calls, 2);

    // An announced update empties the cache: the next query rebuilds.
    ASSERT_EQ(list->notifyListUpdated(), nullptr);
    EXPECT_TRUE(list->itemStates.isEmpty());
    list->calls = 0;
    EXPECT_TRUE(list->findItems(0, 2));
    // Exactly one rebuild after the cache was emptied, and the mark comes back with it.
    EXPECT_EQ(list->calls, 1);

    // updateItems keeps only the marks (the scratch strings are freed: the
    // fixture counts the blocks).
    list->clearCache();
    // With 500 texts the scratch list is large, so any strings updateItems failed to free would
    // show in the fixture's block count.
    list->itemCount = 500;
    list->updateItems(0);
    EXPECT_TRUE(list->findItems(0, 2));
}

TEST_F(DynListTest, BindingToDynamicAndValueLists)
{
    // Empty attribute, not required: success, nothing resolved, nothing listened.
    {
        CListOwner* control = owner("");
        // With an empty event name nothing subscribes, which is what the empty listeners check
        // below relies on.
        EXPECT_EQ(CControlArray::init(control, control->itemList, "item-list", "", false), nullptr);
        EXPECT_EQ(control->itemList.resolve(), nullptr);
        EXPECT_TRUE(control->itemList.listeners.isEmpty());
        CObject::destroyTree(control);
    }
    // A dynamic list: resolved, and its announcements reach the owner.
    {
        CMarkingList* list = markingList();
        CListOwner* control = owner("^dyn");
        EXPECT_EQ(CControlArray::init(control, control->itemList, "item-list", "item-list-updated", false), nullptr);
        EXPECT_EQ(control->itemList.resolve(), list);
        control->updates = 0;
        ASSERT_EQ(list->notifyListUpdated(), nullptr);
        // One notifyListUpdated gives exactly one handler run on the owner.
        EXPECT_EQ(control->updates, 1);
        CObject::destroyTree(control);
        CObject::destroyTree(list);
    }
    // A value list: one wrapper child that lists the items and follows the list.
    {
        CValueList* values = valueList({"---", "a", "b"});
        CListOwner* control = owner("^values");
        // Required this time (true), so a path that resolved to nothing would be an error rather
        // than a silent success.
        EXPECT_EQ(CControlArray::init(control, control->itemList, "item-list", "item-list-updated", true), nullptr);
        control->updates = 0;
        ASSERT_EQ(control->children.count(), 1);
        CObject* wrapper = control->children[0];
        EXPECT_EQ(str(wrapper->fullName), "ui.owner.dynlist-value-list");
        // The wrapper names the value list by its full path, "ui.values", not by the "^values"
        // written on the owner.
        EXPECT_EQ(attrText(wrapper, "value-list"), "ui.values");
        CDynListObject* resolved = control->itemList.resolve();
        ASSERT_EQ(resolved, wrapper);
        // The wrapper shows the value list's items in order as list 0. List 1 is empty, and the
        // root parent still maps item 0 to list 0.
        EXPECT_EQ(items(*resolved, 0), (std::vector<std::string>{"---", "a", "b"}));
        EXPECT_TRUE(items(*resolved, 1).empty());
        EXPECT_EQ(resolved->getChildListId(-1, 0), 0);
        EXPECT_EQ(control->updates, 0) << "reading the items announces nothing";

        // The items are replaced and "values-changed" is sent by hand. The wrapper must turn that
        // event into one item-list announcement and read the new items.
        setItems(values, {"c"});
        ASSERT_EQ(values->sendEvent("values-changed", false), nullptr);
        EXPECT_EQ(control->updates, 1);
        EXPECT_EQ(items(*resolved, 0), (std::vector<std::string>{"c"}));
        CObject::destroyTree(control);
        CObject::destroyTree(values);
    }
}

TEST_F(DynListTest, BindingErrors)
{
    struct Row {
        const char* path;
        const char* tag;
        std::string first;
    };
    const std::string noList("Name attribute 'item-list' refers to invalid dynamic/value list '%' (in 'ui.owner').");
    auto expected = [&](const char* path) {
        std::string text = noList;
        // The path is put in place of the single '%' in the template, so the empty path gives
        // "list ''".
        text.replace(text.find('%'), 1, path);
        return text;
    };
    CValueList* values = valueList({"a"});
    // An object of another class, so "^other" resolves but is neither a dynamic list nor a value
    // list.
    CObject* other = build(ui, "test:other", "other");
    for (const Row& row : {Row{"", "ui:dynlist-value-list", expected("")},
                           Row{"^missing", "ui:dynlist-value-list", expected("^missing")},
                           Row{"^other", "ui:dynlist-value-list", expected("^other")},
                           Row{"^values", "no-such-template", "Run-time template 'no-such-template' does not exist."}}) {
        CListOwner* control = owner(row.path);
        // The tag is changed after build, so init reads this row's tag and not the one owner()
        // set.
        ASSERT_EQ(control->setAttribute("dynlist-value-list-tag", row.tag, true), nullptr);
        CErrorList* errors = CControlArray::init(control, control->itemList, "item-list", "item-list-updated", true);
        const Strings lines = withoutLines(entries(errors));
        ASSERT_FALSE(lines.empty()) << row.path;
        EXPECT_EQ(lines.front(), row.first) << row.path;
        // Whatever the first line says, the last error line names CDynListValueList.
        EXPECT_NE(lines.back().find("CDynListValueList"), std::string::npos) << lines.back();
        // Not required: the same paths are accepted.
        if (std::string(row.tag) != "no-such-template") {
            control->itemList.reset();
            EXPECT_EQ(CControlArray::init(control, control->itemList, "item-list", "", false), nullptr) << row.path;
        }
        CObject::destroyTree(control);
    }
    CObject::destroyTree(other);
    CObject::destroyTree(values);
}

} // namespace
} // namespace drl
