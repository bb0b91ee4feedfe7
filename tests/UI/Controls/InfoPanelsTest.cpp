// The information panels: the what's-new list built from the shared
// document's version records, the plug-in information list stepping
// through its entries, and the last-check date with its stored date, its
// title and the version-check link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/CClock.h"
#include "Support/TestStoreFolders.h"
#include "UI/CDynListWhatsNew.h"
#include "UI/Controls/CLastCheckDate.h"
#include "UI/Controls/CLastCheckDateText.h"
#include "UI/Controls/CPluginInfoList.h"
#include "UI/ViewTestSupport.h"

namespace drl {
namespace {

using namespace test;

// prefix followed by n, appended piece by piece (the Windows cross
// compiler's overlap check rejects a literal + std::string).
std::string infoNumbered(const char* prefix, int n)
{
    std::string text(prefix);
    text += std::to_string(n);
    return text;
}

DRL_TEST_STORE_FOLDERS();

// Copies each entry through str into plain strings, in list order, so EXPECT_EQ can compare a
// whole list against a vector literal and print both sides on failure.
std::vector<std::string> texts(const CDualStringList& list)
{
    std::vector<std::string> out;
    for (const CDualString* text : list)
        out.push_back(str(*text));
    return out;
}

// --- What's-new list -----------------------------------------------------------

// A record: its name, attributes, and per group the lines of its entries.
struct Record {
    const char* name;
    std::vector<std::pair<const char*, const char*>> attrs;
    // Each inner vector becomes one child "p" of the record, with one "content" child per line; an
    // empty inner vector still makes its "p" child, only with no lines.
    std::vector<std::vector<const char*>> groups;
};

class WhatsNew : public TreeTest<CObject> {
protected:
    // Puts the process-wide root back if a test left it swapped, before the base tear-down runs.
    void TearDown() override
    {
        if (savedShared != nullptr)
            sharedRootObject = savedShared;
        TreeTest::TearDown();
    }

    // Makes a stand-in shared root holding the records, in order.
    void useSharedRoot(const std::vector<Record>& records)
    {
        // The previous root must already be destroyed and restored by the caller; this only
        // replaces the pointer.
        root = newRoot<CObject>();
        for (const Record& record : records) {
            // Attributes are set between add and buildAdded so the record's build already sees its
            // version and date.
            CObject* made = add(root, "core:object", record.name);
            for (const auto& [attr, text] : record.attrs)
                EXPECT_EQ(made->setAttribute(attr, text, false), nullptr);
            EXPECT_EQ(buildAdded(made), nullptr);
            for (const auto& lines : record.groups) {
                CObject* group = build(made, "core:object", "p");
                for (const char* line : lines) {
                    CObject* entry = add(group, "core:object", "content");
                    EXPECT_EQ(entry->setAttribute("value", line, false), nullptr);
                    EXPECT_EQ(buildAdded(entry), nullptr);
                }
            }
        }
        // The caller restores sharedRootObject before each later call, so savedShared always ends
        // up holding the real root and never a tree made here.
        savedShared = sharedRootObject;
        sharedRootObject = root;
    }

    std::vector<std::string> items(std::int32_t listId)
    {
        // Built afresh on every call and destroyed after, so each call reads whatever records the
        // shared root holds right now.
        auto* list = buildFromDocument<CDynListWhatsNew>(root, "ui:dynlist-whats-new", "dynlist-whats-new", {});
        CDualStringList out;
        // A seeded entry that no expected result contains: it shows getItems replaces the list's
        // contents rather than appending to them.
        out.addCopy(CDualString("left over"));
        list->getItems(listId, out);
        CObject::destroyTree(list);
        return texts(out);
    }

    CObject* savedShared = nullptr;
};

// Expected text of the separator line between two records.
const std::string rule = "[IMG=is.button#HR:Action]";
// Expected prefix of every entry line, followed by the line's text.
const std::string marker = "[IMG=is.button#DynListCircle:ListItemMarker] ";

// The cases show a root with no version records gives an empty list, an empty group adds no lines,
// a record without version or date still gives a heading with blanks, and a separator comes first
// when another child precedes the first record.
TEST_F(WhatsNew, RecordsBecomeHeadingsAndLinesWithRulesBetween)
{
    const struct {
        const char* what;
        std::vector<Record> records;
        std::vector<std::string> expected;
    } cases[] = {
        {"no record", {{"other", {}, {{"x"}}}}, {}},
        {"records first",
         {{"whatsnew25", {{"version", "2.5"}, {"date", "10-mar-2011"}}, {{"One", "Two"}, {}, {"Three"}}},
          {"whatsnew24", {}, {{"Four"}}},
          {"other", {{"version", "9"}}, {{"x"}}}},
         {"[B]Version 2.5, 10-mar-2011[/B]", marker + "One", marker + "Two", marker + "Three", rule,
          "[B]Version , [/B]", marker + "Four"}},
        {"a first match after another child",
         {{"pal", {}, {}}, {"whatsnew20", {{"version", "2"}, {"date", "1-jan-2010"}}, {}}},
         {rule, "[B]Version 2, 1-jan-2010[/B]"}},
    };
    for (const auto& c : cases) {
        useSharedRoot(c.records);
        EXPECT_EQ(items(0), c.expected) << c.what;
        EXPECT_EQ(items(7), c.expected) << c.what << ": every list id gives the whole history";
        // Restored before the tree is destroyed so the shared root never points at freed objects;
        // root is nulled so the fixture keeps no pointer to it.
        sharedRootObject = savedShared;
        CObject::destroyTree(root);
        root = nullptr;
    }
}

// --- Views under the test window ------------------------------------------------

// A URL opener that notes the addresses it is asked to open, and starts a
// browser when browserStarts.
class CRecordingOpener : public CURLOpener {
public:
    bool openAddress() override
    {
        // Records the opener's "url" attribute; the return value tells the caller whether a
        // browser started.
        opened.push_back(str(getAttrString("url")));
        return browserStarts;
    }
    // Static so a test can read and set them without reaching the opener inside a panel; SetUp
    // resets both.
    static std::vector<std::string> opened;
    static bool browserStarts;
};
std::vector<std::string> CRecordingOpener::opened;
bool CRecordingOpener::browserStarts = true;

class InfoViews : public ViewTreeTest {
protected:
    static void SetUpTestSuite()
    {
        ViewTreeTest::SetUpTestSuite();
        // SetUpTestSuite runs again on each repeat of the suite; the class must be registered only
        // once per process.
        static bool registered = false;
        if (!registered) {
            registered = true;
            registerTestClass<CRecordingOpener>("test:url-opener");
        }
    }

    void SetUp() override
    {
        // The store keeps what it read for the life of the process: settle
        // the key before the blocks in use are counted.
        ASSERT_EQ(CLastCheckDateText::store(CDualString(), nullptr), nullptr);
        (void)CLastCheckDateText::readStored();
        // Reset before the base SetUp so nothing from an earlier test is seen.
        CRecordingOpener::opened.clear();
        CRecordingOpener::browserStarts = true;
        ViewTreeTest::SetUp();
    }

    void TearDown() override
    {
        // Clears the date a test set so it does not carry into the next test.
        CClock::setVirtualDate(0, 0, 0);
        ViewTreeTest::TearDown();
    }

    // An object of tag under "win" with its children made by fill before it is built.
    template <class T, class F>
    T* makeWith(const char* tag, const char* name, const AttrTexts& attrs, F fill, CErrorList** errors = nullptr)
    {
        auto* made = dynamic_cast<T*>(add(root->findObject("ui.win"), tag, name));
        for (const auto& [attr, text] : attrs)
            EXPECT_EQ(made->setAttribute(attr, text, false), nullptr);
        // Children are added after the attributes and before the build, so the object finds them
        // while it builds.
        fill(made);
        CErrorList* built = buildAdded(made);
        // A caller asking for errors checks them itself; otherwise any error fails the test and
        // message prints it.
        if (errors != nullptr)
            *errors = built;
        else
            EXPECT_EQ(built, nullptr) << message(built);
        return made;
    }

    static void addEntry(CObject* plugins, const AttrTexts& attrs)
    {
        CObject* entry = add(plugins, "core:object", "plugin-infolist-item");
        for (const auto& [attr, text] : attrs)
            EXPECT_EQ(entry->setAttribute(attr, text, false), nullptr);
        EXPECT_EQ(buildAdded(entry), nullptr);
    }

    // The list with entries "T<i>" / "Title <i>" / "http://x/<i>" (entry 1 without url).
    CPluginInfoList* infoList(int count, CErrorList** errors = nullptr)
    {
        return makeWith<CPluginInfoList>("ui:plugin-infolist", "infolist", {}, [&](CObject* list) {
            // A negative count makes no "plugins" child at all; zero makes an empty one.
            // PluginInfoListNeedsEntries uses both.
            if (count < 0)
                return;
            CObject* plugins = build(list, "core:object", "plugins");
            for (int i = 0; i < count; ++i) {
                // These strings outlive addEntry within the iteration, as the attribute list holds
                // only their c_str pointers.
                const std::string text = infoNumbered("T", i);
                const std::string title = infoNumbered("Title ", i);
                const std::string url = infoNumbered("http://x/", i);
                AttrTexts attrs{{"text", text.c_str()}, {"title", title.c_str()}};
                // Entry 1 gets no url, so its shown text ends in an empty field, as in "T1|Title
                // 1|".
                if (i != 1)
                    attrs.push_back({"url", url.c_str()});
                addEntry(plugins, attrs);
            }
        }, errors);
    }

    static std::string shown(CObject* list)
    {
        // The bars keep empty attributes visible: a list with nothing current shows "||".
        return attrText(list, "current-text") + "|" + attrText(list, "current-title") + "|" + attrText(list, "current-url");
    }

    CLastCheckDate* lastCheckDate(const char* title, const char* openerTag = "test:url-opener")
    {
        return makeWith<CLastCheckDate>("ui:last-check-date", "last-check-date",
                                        {{"title", title}, {"is-read-only", "true"}}, [&](CObject* panel) {
                                            // With the default tag the child records what it
                                            // opens; "core:object" gives the panel a child of that
                                            // name that opens nothing.
                                            CObject* opener = add(panel, openerTag, "url-opener");
                                            EXPECT_EQ(opener->setAttribute("url", "https://example.invalid/check", false), nullptr);
                                            EXPECT_EQ(buildAdded(opener), nullptr);
                                        });
    }
};

// From entry 0, sel-prev wraps to the last entry 2, and sel-next from 2 wraps back to 0; with one
// entry every step stays on it.
TEST_F(InfoViews, PluginInfoListStepsWithWrapAround)
{
    CPluginInfoList* list = infoList(3);
    EXPECT_EQ(shown(list), "T0|Title 0|http://x/0");
    const struct {
        const char* event;
        const char* expected;
    } steps[] = {
        {"sel-prev", "T2|Title 2|http://x/2"}, {"sel-next", "T0|Title 0|http://x/0"},
        {"sel-next", "T1|Title 1|"},           {"sel-next", "T2|Title 2|http://x/2"},
        {"sel-next", "T0|Title 0|http://x/0"},
    };
    for (const auto& step : steps) {
        ASSERT_EQ(list->runEvent(step.event), nullptr);
        EXPECT_EQ(shown(list), step.expected) << step.event;
    }
    // Destroyed first because the next list is made under "win" with the same name "infolist".
    CObject::destroyTree(list);

    CPluginInfoList* single = infoList(1);
    for (const char* event : {"sel-next", "sel-prev", "sel-prev"}) {
        ASSERT_EQ(single->runEvent(event), nullptr);
        EXPECT_EQ(shown(single), "T0|Title 0|http://x/0") << event;
    }
}

TEST_F(InfoViews, PluginInfoListNeedsEntries)
{
    CErrorList* errors = nullptr;
    CPluginInfoList* list = infoList(-1, &errors);
    // With no "plugins" child the build reports it by relative and full path.
    EXPECT_EQ(message(errors), "Unable to find object '.plugins' ('ui.win.infolist.plugins')");
    CObject::destroyTree(list);
    list = infoList(0, &errors);
    EXPECT_EQ(message(errors), "No plugins on the plugin info list.");
    // Stepping a list with no entries gives no error and leaves all three fields empty.
    EXPECT_EQ(list->runEvent("sel-next"), nullptr);
    EXPECT_EQ(shown(list), "||");
}

TEST_F(InfoViews, LastCheckDateShowsAndStoresTheCheckDay)
{
    CLastCheckDate* panel = lastCheckDate("(last checked on %date%)");
    // SetUp stored an empty text, so the title stays empty instead of showing the template.
    EXPECT_EQ(attrText(panel, "title"), "") << "nothing stored: nothing shown";

    CClock::setVirtualDate(2026, 12, 5);
    // A check opens the opener's url, stores the virtual day and builds the title by putting the
    // day in place of %date%.
    ASSERT_EQ(panel->runEvent("check"), nullptr);
    EXPECT_EQ(CRecordingOpener::opened, (std::vector<std::string>{"https://example.invalid/check"}));
    EXPECT_EQ(attrText(panel, "title"), "(last checked on Dec 5, 2026)");
    EXPECT_EQ(str(CLastCheckDateText::readStored()), "Dec 5, 2026");

    CClock::setVirtualDate(2026, 12, 12);
    // A later check overwrites both the stored day and the shown title.
    ASSERT_EQ(panel->runEvent("check"), nullptr);
    EXPECT_EQ(attrText(panel, "title"), "(last checked on Dec 12, 2026)");
    CObject::destroyTree(panel);

    // A new panel reads the stored date; the template is taken as first set.
    const struct {
        const char* titleTemplate;
        const char* title;
    } cases[] = {
        {"(last checked on %date%)", "(last checked on Dec 12, 2026)"},
        {"Checked", "Checked"},
        {"%date% / %date%", "Dec 12, 2026 / Dec 12, 2026"},
    };
    for (const auto& c : cases) {
        // Each new panel reads the day stored by the last check: text without %date% is kept as
        // written, and every %date% is replaced.
        panel = lastCheckDate(c.titleTemplate);
        EXPECT_EQ(attrText(panel, "title"), c.title) << c.titleTemplate;
        CObject::destroyTree(panel);
    }
}

// A check that started no browser (none could be started, or the panel
// has no opener) leaves the date stored and shown as it was.
TEST_F(InfoViews, LastCheckDateIsRecordedOnlyWhenTheBrowserStarted)
{
    CLastCheckDate* panel = lastCheckDate("on %date%");
    CClock::setVirtualDate(2026, 12, 5);
    // Stores an earlier day that each case below must leave unchanged.
    ASSERT_EQ(panel->runEvent("check"), nullptr);
    CObject::destroyTree(panel);
    const struct {
        const char* what;
        const char* openerTag;
        bool browserStarts;
        std::vector<std::string> opened;
    } cases[] = {
        {"no browser started", "test:url-opener", false, {"https://example.invalid/check"}},
        {"no opener", "core:object", true, {}},
    };
    // A later day than the stored one, so an unchanged title and store show that nothing was
    // recorded.
    CClock::setVirtualDate(2026, 12, 12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRecordingOpener::opened.clear();
        // Set before the panel is made; in the no-opener case the recording opener is never
        // called, so its list stays empty.
        CRecordingOpener::browserStarts = c.browserStarts;
        panel = lastCheckDate("on %date%", c.openerTag);
        ASSERT_EQ(panel->runEvent("check"), nullptr);
        EXPECT_EQ(CRecordingOpener::opened, c.opened);
        EXPECT_EQ(attrText(panel, "title"), "on Dec 5, 2026");
        EXPECT_EQ(str(CLastCheckDateText::readStored()), "Dec 5, 2026");
        CObject::destroyTree(panel);
    }
}

} // namespace
} // namespace drl
