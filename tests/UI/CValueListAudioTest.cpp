// The group selector and the audio value lists over the link harness: group
// selection with its parameter and active groups, every list mode, label
// formats, enumerations and routing labels.
#include <gtest/gtest.h>

#include "UI/CParamGroupSelector.h"
#include "UI/CValueListAudio.h"
#include "UI/ParamBridgeTestSupport.h"

namespace drl {
namespace {

using namespace test;
using Items = std::vector<std::string>;

// Copies each item to a narrow string so lists compare as plain vectors.
Items texts(const CDualStringList& items)
{
    Items out;
    for (const CDualString* item : items)
        out.push_back(str(*item));
    return out;
}

// Adds two discrete enumeration converters whose state names the enum parameters use, and a
// listener named events under the editor's ui.
class AudioListLink : public ParamBridgeLink {
protected:
    void SetUp() override
    {
        ParamBridgeLink::SetUp();
        converter("enum-lowhigh", "audio:cvt-enum", {{"state-names", "Low;High"}, {"is-discrete", "true"}});
        converter("enum-reserve", "audio:cvt-enum", {{"state-names", "Reserve;One;Two"}, {"is-discrete", "true"}});
        events = dynamic_cast<CListener*>(build(editor->ui, "test:listener", "events"));
    }

    // Builds an object as the document reader does: attributes, init, the
    // queued handlers, the children (made by addChildren), initChilds.
    template <class T>
    T* buildWith(const char* tag, const char* name, const AttrTexts& attrs, const std::function<void(T*)>& addChildren,
                 CErrorList** errorsOut = nullptr)
    {
        // Attributes are set with false so they queue until applyPendingAttributes runs after
        // init.
        auto* made = dynamic_cast<T*>(add(editor->ui, tag, name));
        for (const auto& [attr, value] : attrs)
            EXPECT_EQ(made->setAttribute(attr, value, false), nullptr);
        // Each step runs only if the one before returned no errors; the first error list is handed
        // out or, without errorsOut, must be null.
        CErrorList* errors = made->init();
        if (errors == nullptr)
            errors = made->applyPendingAttributes();
        if (errors == nullptr) {
            addChildren(made);
            errors = made->initChilds();
        }
        if (errorsOut != nullptr)
            *errorsOut = errors;
        else
            EXPECT_EQ(errors, nullptr) << message(errors);
        return made;
    }

    CValueListAudio* audioList(const char* name, const AttrTexts& attrs, CErrorList** errors = nullptr)
    {
        AttrTexts all = attrs;
        // The list builds its parameter with the ui:ui-param tag.
        all.push_back({"ui-param-tag", "ui:ui-param"});
        return buildFromDocument<CValueListAudio>(editor->ui, "ui:value-list", name, all, errors);
    }

    CListener* events = nullptr;
};

// --- Group selector ---------------------------------------------------------------

class GroupSelectorLink : public AudioListLink {
protected:
    void SetUp() override
    {
        AudioListLink::SetUp();
        // The group parameter ranges -8..7 with default 0; the listener records the index of each
        // group-change the selector sends, -99 when none is given.
        groupsel = param("plugin.groupsel", "Group", {"real"}, 0, true, "0", "-8", "7");
        groupBridge = bridge("groupsel-bridge", "plugin.groupsel");
        events->action = [this](CListener&, CAttrMap& p) {
            heard.push_back(p.at("index").getInt(-99));
            return nullptr;
        };
        events->listenObject("ui.groupsel", "group-change", "hear");
    }

    // group-index 0 matches the initial group; the child ui-param-group binds to bridgePath, and
    // activeList optionally names a list of active groups.
    CParamGroupSelector* selector(const char* bridgePath = "ui.groupsel-bridge", const char* activeList = "")
    {
        return buildWith<CParamGroupSelector>(
            "ui:param-group-selector", "groupsel",
            {{"interface-client", "ui.interface-client"}, {"group-index", "0"}, {"active-groups-list", activeList}},
            [&](CParamGroupSelector* made) { uiParam(made, "ui-param-group", {{"bridge", bridgePath}}); });
    }

    // A manual list of active groups with the given items.
    CValueList* activeGroups(const std::vector<const char*>& items)
    {
        return buildWith<CValueList>("ui:value-list-manual", "active", {}, [&](CValueList* made) {
            for (const char* item : items)
                addItem(made, item);
        });
    }

    static void addItem(CValueList* list, const char* text)
    {
        // Each item is a paragraph whose content is "name;number".
        CObject* paragraph = build(list, "ui:textview-p", "p");
        EXPECT_EQ(paragraph->setAttribute("content", text, false), nullptr);
    }

    CAudioParam* groupsel = nullptr;
    CParamBridge* groupBridge = nullptr;
    std::vector<int> heard;
};

TEST_F(GroupSelectorLink, SelectionWritesTheParameterAndAnnouncesOnce)
{
    CParamGroupSelector* s = selector();
    EXPECT_TRUE(heard.empty()) << "the document's index equals the initial group";
    // Selecting writes the group parameter and announces the new index once.
    EXPECT_EQ(s->selectGroup(3), nullptr);
    EXPECT_EQ(s->currentGroup, 3);
    EXPECT_EQ(row(groupsel->values, 0), (std::vector<double>{3}));
    EXPECT_EQ(heard, (std::vector<int>{3}));
    EXPECT_EQ(s->selectGroup(3), nullptr);
    EXPECT_EQ(heard.size(), 1u) << "the same group sends nothing";

    // Values of the group parameter select the rounded group; negative ones stand.
    for (const auto& [value, group] : std::vector<std::pair<double, int>>{{2.5, 3}, {2.4, 2}, {-0.5, -1}}) {
        // Halves round away from zero: 2.5 gives 3, 2.4 gives 2, -0.5 gives -1.
        groupBridge->setValues(0, 0, &value);
        EXPECT_EQ(s->currentGroup, group) << value;
    }
}

TEST_F(GroupSelectorLink, ActiveGroupsRestrictTheSelection)
{
    // Text without ";" yields 0; the number after the last ";" counts from 1, so "Bass;0x3" yields
    // 2 and "a;b;2" yields 1; an empty, zero or non-numeric number yields -1.
    for (const auto& [item, group] : std::vector<std::pair<const char*, int>>{
             {"Bass", 0}, {"Bass;0", -1}, {"Bass;", -1}, {"Bass;x", -1}, {"Bass;0x3", 2}, {"a;b;2", 1}})
        EXPECT_EQ(CParamGroupSelector::itemGroup(item), group) << item;

    // The listed groups are 0 (Drums;1) and 2 (Keys;3); group 1 is not among them, so selecting it
    // falls back to group 0.
    CValueList* list = activeGroups({"Drums;1", "Keys;3"});
    CParamGroupSelector* s = selector("ui.groupsel-bridge", "ui.active");
    EXPECT_EQ(s->selectGroup(2), nullptr);
    EXPECT_EQ(s->currentGroup, 2);
    EXPECT_EQ(s->selectGroup(1), nullptr);
    EXPECT_EQ(s->currentGroup, 0) << "the first listed group";
    addItem(list, "Bass;2");
    CAttrMap params;
    // Once Bass;2 lists group 1, update-values brings back the earlier request.
    EXPECT_EQ(list->runEvent("update-values", params), nullptr);
    EXPECT_EQ(s->currentGroup, 1) << "the request comes back once its group is listed";
}

TEST_F(GroupSelectorLink, AnInactiveParameterIsNotWritten)
{
    bridge("idle-bridge", "");
    CParamGroupSelector* s = selector("ui.idle-bridge");
    // On an inactive bridge the selection still changes and is announced, but the group parameter
    // stays 0.
    EXPECT_EQ(s->setAttribute("group-index", "2", true), nullptr);
    EXPECT_EQ(s->currentGroup, 2);
    EXPECT_EQ(heard, (std::vector<int>{2}));
    EXPECT_EQ(row(groupsel->values, 0), (std::vector<double>{0}));
}

// --- Audio value lists -------------------------------------------------------------

TEST_F(AudioListLink, ModesFromTheClientsCounts)
{
    param("plugin.group-names", "Group names", {"text"}, CAudioParamInfo::typeString, true, "Drums,Bass,Keys,Pads");
    param("plugin.in-names", "Input names", {"text"}, CAudioParamInfo::typeString, true, "L,R,SL,SR");
    // Bridges with these names supply the group and input channel names the lists show.
    bridge("group-names-bridge", "plugin.group-names");
    bridge("in-channel-names-bridge", "plugin.in-names");
    CValueListAudio* groups = audioList("groups", {{"mode", "audio-groups"}});
    // With no selector found, the current-group list shows "?" until a group-change arrives.
    CValueListAudio* current = audioList("current", {{"mode", "audio-curgroup"}, {"group-selector", "ui.nowhere"}});
    CValueListAudio* channels = audioList("channels", {{"mode", "audio-channels"}});
    CValueListAudio* ins = audioList("ins", {{"mode", "audio-ins"}});
    CValueListAudio* outs = audioList("outs", {{"mode", "audio-outs"}});
    EXPECT_EQ(texts(groups->items), (Items{"Drums", "Bass", "Keys", "Pads"}));
    EXPECT_EQ(texts(current->items), (Items{"?"})) << "no group known";
    CAttrMap change;
    change.at("index").setInt(1);
    EXPECT_EQ(current->runEvent("group-change", change), nullptr);
    EXPECT_EQ(texts(current->items), (Items{"Bass"}));

    // The 27 channels are labelled with letters from "A", so the 27th is "[", the character after
    // "Z".
    client->intChannelCount = 27;
    client->inputChannelCount = 4;
    client->sidechainChannelCount = 2;
    client->outputChannelCount = 0;
    CAttrMap none;
    for (CValueListAudio* list : {channels, ins, outs})
        EXPECT_EQ(list->runEvent("update-values", none), nullptr);
    ASSERT_EQ(channels->items.count(), 27);
    EXPECT_EQ(str(*channels->items[0]), "A");
    EXPECT_EQ(str(*channels->items[26]), "[");
    // Of 4 inputs, the last two are side-chain inputs, shown in parentheses; no outputs give an
    // empty list until the count becomes 2.
    EXPECT_EQ(texts(ins->items), (Items{"L", "R", "(SL)", "(SR)"}));
    EXPECT_TRUE(outs->items.isEmpty());
    client->outputChannelCount = 2;
    EXPECT_EQ(outs->runEvent("update-values", none), nullptr);
    EXPECT_EQ(texts(outs->items), (Items{"OUT1", "OUT2"}));
}

TEST_F(AudioListLink, MinMaxLabels)
{
    bridge("delay1-bridge", "plugin.delay1");
    CValueListAudio* knob = audioList("knob", {{"mode", "audio-min-max"}, {"value-count", "7"},
                                               {"format-id", "knob-circle"}, {"bridge", "ui.delay1-bridge"}});
    // Seven labels evenly spaced over -100..100, steps of 200 / 6, so 33.3 and 66.7 show as "33"
    // and "67".
    EXPECT_EQ(texts(knob->items), (Items{"-100", "-67", "-33", "0", "33", "67", "100"}));
    CValueListAudio* plain = audioList(
        "plain", {{"mode", "audio-min-max"}, {"value-count", "3"}, {"format", "%1.0f"}, {"max-value", "100"}});
    // Without a bridge or min-value the range is 0..100; one label takes the midpoint 50, zero
    // labels none.
    EXPECT_EQ(texts(plain->items), (Items{"0", "50", "100"}));
    EXPECT_EQ(plain->setAttribute("value-count", "1", true), nullptr);
    EXPECT_EQ(texts(plain->items), (Items{"50"}));
    EXPECT_EQ(plain->setAttribute("value-count", "0", true), nullptr);
    EXPECT_TRUE(plain->items.isEmpty());
    // Cut as the enumeration is.
    EXPECT_EQ(plain->setAttribute("value-count", "1000000", true), nullptr);
    EXPECT_EQ(plain->items.count(), CValueListAudio::maxEnumItems);
    EXPECT_EQ(plain->setAttribute("value-count", "2147483647", true), nullptr);
    EXPECT_EQ(plain->items.count(), CValueListAudio::maxEnumItems);

    // A parameter without its description yet: empty, not even the empty item.
    CParamBridge* lateBridge = bridge("late-bridge", "");
    CValueListAudio* late = audioList("late", {{"mode", "audio-min-max"}, {"value-count", "2"},
                                               {"add-empty-value", "true"}, {"bridge", "ui.late-bridge"}});
    EXPECT_TRUE(late->items.isEmpty());
    EXPECT_EQ(lateBridge->setAttribute("param", "plugin.delay1", true), nullptr);
    pump();
    EXPECT_EQ(texts(late->items), (Items{"---", "1.00", "2.00"})) << "element texts of the two positions";
}

TEST_F(AudioListLink, LabelFormatsAcceptOneFloatingConversion)
{
    // Exactly one floating conversion, with flags, width and precision, is used; %s, %n, %d, two
    // conversions, a star width, a length modifier, a huge width, a non-ASCII character or no
    // conversion all fall back to the plain number "2.5", while "%%" prints a percent.
    const std::vector<std::pair<const char16_t*, const char*>> rows = {
        {u"%1.0f", "2"},     {u"%.2e", "2.50e+00"}, {u"%%%g", "%2.5"}, {u"%+08.3f x", "+002.500 x"},
        {u"%s", "2.5"},      {u"%n", "2.5"},        {u"%d", "2.5"},   {u"%f %f", "2.5"},
        {u"abc", "2.5"},     {u"%*f", "2.5"},       {u"\u0125s", "2.5"}, {u"%9999f", "2.5"},
        {u"%lf", "2.5"},
    };
    for (const auto& [format, expected] : rows)
        EXPECT_EQ(str(CValueListAudio::formatLabel(CDualString(format), 2.5)), expected) << str(CDualString(format));
    // A width of 300 is cut to 255 characters.
    const std::string wide = str(CValueListAudio::formatLabel("%300.1f", 1.0));
    EXPECT_EQ(wide.size(), 255u) << "cut at the end of the buffer";
}

TEST_F(AudioListLink, EnumerationsAndParameterValues)
{
    param("plugin.filter", "Filter", {"enum-lowhigh"}, 0, true, "0", "0", "3");
    param("plugin.reserved", "Reserved", {"enum-reserve"}, 0, true, "0", "0", "2");
    param("plugin.wide", "Wide", {"enum"}, 0, true, "0", "0", "2147483647");
    for (const char* name : {"filter", "reserved", "wide"})
        bridge((std::string(name) + "-bridge").c_str(), (std::string("plugin.") + name).c_str());
    struct Row {
        AttrTexts attrs;
        Items items;
    };
    const std::vector<Row> rows = {
        {{{"bridge", "ui.filter-bridge"}}, {"Low", "High", "Reserve", "Reserve"}},
        {{{"bridge", "ui.filter-bridge"}, {"is-hide-reserve", "true"}}, {"Low", "High"}},
        {{{"bridge", "ui.reserved-bridge"}}, {"0", "1", "2"}},
        {{{"bridge", "ui.reserved-bridge"}, {"add-empty-value", "true"}}, {"---", "1", "2"}},
        {{{"bridge", "ui.reserved-bridge"}, {"add-empty-value", "true"}, {"separator-char", ";"}},
         {"---", "1", "2"}},
        {{{"bridge", "ui.filter-bridge"}, {"is-enum-index-mode", "true"}, {"enum-min-index", "1"},
          {"enum-max-index", "1"}},
         {}},
        {{{"bridge", "ui.filter-bridge"}, {"is-enum-index-mode", "true"}, {"enum-min-index", "0"},
          {"enum-max-index", "1"}},
         {"Low", "Low"}},
        {{}, {}},
    };
    int n = 0;
    for (const Row& row : rows) {
        AttrTexts attrs = row.attrs;
        attrs.push_back({"mode", "audio-enum-value"});
        CValueListAudio* list = audioList((std::string("enum") + std::to_string(n++)).c_str(), attrs);
        EXPECT_EQ(texts(list->items), row.items) << n;
        // n was already incremented, so 5 is the fifth row, with separator ";", whose full items
        // join each text to its value.
        if (n == 5) {
            EXPECT_EQ(texts(list->fullItems), (Items{"---", "1;1", "2;2"}));
        }
    }
    CValueListAudio* cut = audioList("cut", {{"mode", "audio-enum-value"}, {"bridge", "ui.wide-bridge"}});
    // The range 0..2147483647 stops at maxEnumItems.
    EXPECT_EQ(cut->items.count(), CValueListAudio::maxEnumItems) << "a huge range ends at the cap";

    bridge("delay1-bridge", "plugin.delay1");
    CValueListAudio* values = audioList("values", {{"mode", "audio-param-values"}, {"bridge", "ui.delay1-bridge"}});
    EXPECT_EQ(texts(values->items), (Items{"1", "2", "3"})) << "knob-circle texts of every element";
}

TEST_F(AudioListLink, InitErrors)
{
    const std::vector<std::pair<AttrTexts, const char*>> rows = {
        {{}, "Invalid value list mode specified: "},
        {{{"mode", "Manual"}}, "Invalid value list mode specified: Manual"},
        {{{"mode", "audio-routing-labels"}, {"routing-label-mode", "all"}},
         "Invalid routing label mode specified: all"},
    };
    int n = 0;
    for (const auto& [attrs, expected] : rows) {
        CErrorList* errors = nullptr;
        audioList((std::string("bad") + std::to_string(n++)).c_str(), attrs, &errors);
        EXPECT_EQ(firstMessage(errors), expected);
    }
    // Destroying the client makes any list that needs it fail at init.
    CObject::destroyTree(client);
    CErrorList* errors = nullptr;
    audioList("lost", {{"mode", "audio-outs"}}, &errors);
    EXPECT_EQ(firstMessage(errors), "Unable to locate interface client.");
}

// --- Routing labels ---------------------------------------------------------------------

class RoutingLabelsLink : public AudioListLink {
protected:
    // Four inputs named L, R, SL and SR, two groups and per-input rows for grouping, routing,
    // mid/side pairs, side-chain (-1 for none) and mute, each behind the bridge name the lists
    // look for, plus a selector without a parameter.
    void SetUp() override
    {
        AudioListLink::SetUp();
        param("plugin.in-names", "Input names", {"text"}, CAudioParamInfo::typeString, true, "L,R,SL,SR");
        param("plugin.group-names", "Group names", {"text"}, CAudioParamInfo::typeString, true, "Drums,Bass");
        grouping = param("plugin.grouping", "Grouping", {"real"}, 0, true, "0,0,0,0");
        routing = param("plugin.in-routing", "In routing", {"real"}, 0, true, "0,0,0,0");
        pairs = param("plugin.ms-pairs", "Pairs", {"real"}, 0, true, "0,0,0,0");
        sidechain = param("plugin.sidechain", "Side-chain", {"real"}, 0, true, "-1,-1,-1,-1");
        mute = param("plugin.mute", "Mute", {"real"}, 0, true, "0,0,0,0");
        bridge("in-channel-names-bridge", "plugin.in-names");
        bridge("group-names-bridge", "plugin.group-names");
        bridge("grouping-bridge", "plugin.grouping");
        bridge("in-routing-bridge", "plugin.in-routing");
        bridge("ms-pairs-bridge", "plugin.ms-pairs");
        bridge("sidechain-bridge", "plugin.sidechain");
        bridge("sidechain-mute-bridge", "plugin.mute");
        selectorObject = buildWith<CParamGroupSelector>("ui:param-group-selector", "groupsel",
                                                        {{"interface-client", "ui.interface-client"}},
                                                        [](CParamGroupSelector*) {});
        client->inputChannelCount = 4;
    }

    Items labels(const char* mode, const AttrTexts& extra = {})
    {
        AttrTexts attrs = {{"mode", "audio-routing-labels"}, {"routing-label-mode", mode},
                           {"group-selector", "ui.groupsel"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        // Each call builds a fresh list under a new name, so it reads the values current at its
        // init.
        CValueListAudio* list = audioList((std::string("labels") + std::to_string(made++)).c_str(), attrs);
        return texts(list->items);
    }

    static void values(CAudioParam* p, const std::vector<double>& numbers)
    {
        set(p, 0, 0, numbers, true);
    }

    CAudioParam* grouping = nullptr;
    CAudioParam* routing = nullptr;
    CAudioParam* pairs = nullptr;
    CAudioParam* sidechain = nullptr;
    CAudioParam* mute = nullptr;
    CParamGroupSelector* selectorObject = nullptr;
    int made = 0;
};

TEST_F(RoutingLabelsLink, FullLabels)
{
    struct Row {
        std::vector<double> routing, pairs, sidechain;
        Items items;
    };
    // A routing value n sends an input to channel n (1 is A, 0 unrouted); inputs on one channel
    // join with "+"; two channels with equal pair numbers become "m(..)" and "s(..)", three do
    // not; side-chain 1 on L adds ":sc(SL+SR)", the inputs of channel B, while 0 and 2 add
    // nothing.
    const std::vector<Row> rows = {
        {{1, 2, 0, 0}, {0, 0, 0, 0}, {-1, -1, -1, -1}, {"L[SUP]A[/SUP]", "R[SUP]B[/SUP]"}},
        {{1, 1, 0, 0}, {0, 0, 0, 0}, {-1, -1, -1, -1}, {"(L+R)[SUP]A[/SUP]"}},
        {{1, 2, 0, 0}, {1, 1, 0, 0}, {-1, -1, -1, -1}, {"m(L & R)[SUP]A[/SUP]", "s(L & R)[SUP]B[/SUP]"}},
        {{1, 2, 3, 0}, {1, 1, 1, 0}, {-1, -1, -1, -1}, {"L[SUP]A[/SUP]", "R[SUP]B[/SUP]", "SL[SUP]C[/SUP]"}},
        {{1, 1, 2, 0}, {1, 1, 0, 0}, {-1, -1, -1, -1}, {"m(L+R & SL)[SUP]A[/SUP]", "s(L+R & SL)[SUP]B[/SUP]"}},
        {{1, 0, 2, 2}, {0, 0, 0, 0}, {1, -1, -1, -1}, {"L:sc(SL+SR)[SUP]A[/SUP]", "(SL+SR)[SUP]B[/SUP]"}},
        {{1, 0, 0, 0}, {0, 0, 0, 0}, {0, -1, -1, -1}, {"L[SUP]A[/SUP]"}},
        {{1, 0, 0, 0}, {0, 0, 0, 0}, {2, -1, -1, -1}, {"L[SUP]A[/SUP]"}},
        // Pair numbers of 1001 and more are pairs like any other.
        {{1, 2, 3, 4}, {0, 0, 1001, 1001}, {-1, -1, -1, -1},
         {"L[SUP]A[/SUP]", "R[SUP]B[/SUP]", "m(SL & SR)[SUP]C[/SUP]", "s(SL & SR)[SUP]D[/SUP]"}},
        {{1, 2, 3, 4}, {1, 1, 1001, 1001}, {-1, -1, -1, -1},
         {"m(L & R)[SUP]A[/SUP]", "s(L & R)[SUP]B[/SUP]", "m(SL & SR)[SUP]C[/SUP]", "s(SL & SR)[SUP]D[/SUP]"}},
    };
    for (const Row& row : rows) {
        values(routing, row.routing);
        values(pairs, row.pairs);
        values(sidechain, row.sidechain);
        pump();
        // The third pair number tells the failing row apart.
        EXPECT_EQ(labels("full"), row.items) << row.pairs[2];
    }
}

TEST_F(RoutingLabelsLink, ChannelsNamesGroupsAndMutes)
{
    values(routing, {1, 2, 3, 3});
    values(grouping, {0, 1, 0, 0});
    values(mute, {0, 0, 0, 1});
    pump();
    // Only channels of the current group 0 show, A and C; show-all-groups adds B of group 1.
    EXPECT_EQ(labels("full"), (Items{"L[SUP]A[/SUP]", "(SL+SR)[SUP]C[/SUP]"}));
    EXPECT_EQ(labels("full", {{"routing-label-show-all-groups", "true"}}),
              (Items{"L[SUP]A[/SUP]", "R[SUP]B[/SUP]", "(SL+SR)[SUP]C[/SUP]"}));
    EXPECT_EQ(labels("active-channels"), (Items{"A", "C"}));
    EXPECT_EQ(labels("active-channel-names"), (Items{"L", "SL", "SR"}));
    EXPECT_EQ(labels("active-group-per-channel"), (Items{"0", "-1", "0", "-1"}));
    // Group names carry numbers counting from 1, as itemGroup reads them; disable-current prefixes
    // "[N/A]" to the current group.
    EXPECT_EQ(labels("active-groups"), (Items{"Drums;1", "Bass;2"}));
    EXPECT_EQ(labels("active-groups", {{"routing-label-disable-current", "true"}}), (Items{"[N/A]Drums;1", "Bass;2"}));

    values(routing, {1, 0, 0, 0});
    pump();
    // With only L routed, Bass stays listed while the with-channels mode keeps just Drums.
    EXPECT_EQ(labels("active-groups"), (Items{"Drums;1", "Bass;2"})) << "a group is listed without inputs";
    EXPECT_EQ(labels("active-groups-with-channels"), (Items{"Drums;1"}));
}

} // namespace
} // namespace drl
