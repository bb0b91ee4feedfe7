// Process definitions, links and bypass states: attribute reading and its
// errors, the sorting of a definition's children, parameter names relative
// to a process, the global parameters a new process defines, range texts
// and the bypass test.
#include <gtest/gtest.h>

#include <cmath>

#include "Audio/CAudioProcessBypassState.h"
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Audio/GraphTestSupport.h"

namespace drl {
namespace {

using namespace test;

using Strings = std::vector<std::string>;
using ProcessDef = GraphTest;

// The first message of an error list (deleted), "" for none.
std::string firstMessage(CErrorList* errors)
{
    const Strings lines = entries(errors);
    return lines.empty() ? std::string() : lines[0];
}

// A plain or dot-led name is appended to the base, each ^ climbs one level, and a leading / makes
// the name absolute; climbing above 'plugin' leaves an empty base, so '^x' gives '.x'.
TEST_F(ProcessDef, ResolvesParameterNamesRelativeToAProcess)
{
    const struct {
        const char* name;
        const char* base;
        const char* full;
    } cases[] = {
        {"enable", "plugin.modMain.modBypass", "plugin.modMain.modBypass.enable"},
        {"^bypass-enable", "plugin.modMain.modBypass", "plugin.modMain.bypass-enable"},
        {"^io-params.channel-group-solo", "plugin.modMain.modBypass", "plugin.modMain.io-params.channel-group-solo"},
        {"^^", "plugin.modMain.modBypass", "plugin"},
        {".x", "plugin.modMain.modBypass", "plugin.modMain.modBypass.x"},
        {"/plugin.x", "plugin.modMain.modBypass", "plugin.x"},
        {"/", "plugin.modMain", ""},
        {"^x", "plugin", ".x"},
    };
    for (const auto& c : cases) {
        CDualString out;
        CAudioProcessDefBase::resolveParamName(out, c.name, c.base);
        EXPECT_EQ(str(out), c.full) << c.name;
    }
}

TEST_F(ProcessDef, ReadsTheCommonAttributes)
{
    CTestModuleDef* plain = moduleDef("test:gain", "plain");
    EXPECT_EQ(plain->bypassStateId, 0) << "absent reads 0";
    EXPECT_EQ(plain->stackIndexShift, 0);
    CTestModuleDef* flagged = moduleDef("test:gain", "flagged",
                                        {{"is-stacked", "true"}, {"stack-param", "n"}, {"stack-index-shift", "2"},
                                         {"bypass-state-id", "-1"}, {"use-time-shift", "true"}});
    EXPECT_EQ(flagged->isStacked, 1);
    EXPECT_EQ(str(flagged->stackParam), "n");
    EXPECT_EQ(flagged->stackIndexShift, 2);
    EXPECT_EQ(flagged->bypassStateId, -1);
    EXPECT_EQ(flagged->useTimeShift, 1);

    CErrorList* errors = nullptr;
    // A negative stack index shift is rejected with an error, and the returned tree is destroyed
    // in either case.
    CObject::destroyTree(buildFromDocument<CTestModuleDef>(defs, "test:gain", "bad", {{"stack-index-shift", "-1"}}, &errors));
    EXPECT_EQ(firstMessage(errors), "Invalid stack index shift value '-1' specified.");
}

TEST_F(ProcessDef, SortsItsChildrenAndDefinesGlobalParameters)
{
    if (!haveTestDocuments())
        FAIL() << "the test documents are missing from this build";
    loadGraph();
    CAudioProcessDefBase* sink = graphDef("gainSink");
    // The gainSink definition has one allocation, and that allocation is tied to a parameter
    // definition.
    ASSERT_EQ(sink->allocs.count(), 1);
    EXPECT_NE((*sink->allocs.findValue(0))->paramDef, nullptr);
    EXPECT_EQ(sink->smoothUpdateIndexes.count(), 1) << "unknown and blank-led names match nothing";

    // These counts are those of the modMiravel definition in the test documents; the link list
    // stored under key -1 holds 14 links.
    auto* effect = graphDef<CAudioProcessDef>("modMiravel");
    EXPECT_EQ(effect->childDefs.count(), 9);
    EXPECT_EQ((*effect->links.findValue(-1))->count(), 14);
    EXPECT_EQ(effect->bypassStates.count(), 5);
    EXPECT_EQ(effect->remaps.count(), 1);

    CAudioProcessDefBase* groups = graphDef("groups");
    Strings names;
    for (const CAudioProcessDefParam* record : groups->params)
        names.push_back(str(record->name));
    // Parameter records keep dot-led names relative to the process; ui.deep.hidden has no record
    // at all.
    EXPECT_EQ(names, (Strings{".top", ".local", ".renamed", ".ui.colors"}));

    // Creating the process defines the global parameters of .top and .ui.colors but not .local,
    // and .renamed becomes a remap to p.elsewhere.
    CAudioProcessBase* process = make(groups, "p.groups");
    const auto defined = [this](const char* paramName) {
        const CAudioParam* param = collector->params.findValue(paramName);
        return param != nullptr && param->info.isDefined;
    };
    EXPECT_TRUE(defined("p.groups.top"));
    EXPECT_TRUE(defined("p.groups.ui.colors"));
    EXPECT_FALSE(defined("p.groups.local"));
    EXPECT_FALSE(defined("p.groups.renamed")) << "a remapped name is defined where it points";
    EXPECT_FALSE(defined("p.groups.ui.deep.hidden"));
    EXPECT_EQ(str(collector->remaps.findValue("p.groups.renamed")->target), "p.elsewhere");

    // A second process of the same name shares the remap, raising its use count to 2; each
    // deletion lowers the count, and deleting the last process removes the remap.
    CAudioProcessBase* twin = make(groups, "p.groups");
    EXPECT_EQ(collector->remaps.findValue("p.groups.renamed")->useCount, 2);
    // Each process is taken off the fixture's list before it is deleted here, so that it is
    // deleted only once.
    processes.pop_back();
    delete twin;
    EXPECT_EQ(collector->remaps.findValue("p.groups.renamed")->useCount, 1);
    processes.pop_back();
    delete process;
    EXPECT_FALSE(collector->isRemapped("p.groups.renamed"));
}

// Cases cover a port written as 0x2 and read as 2, a missing port read as 0, a bypass id list that
// keeps 1 and 4 while skipping -1 and a word, and a word state id that leaves -1 while '-2' is an
// error.
TEST_F(ProcessDef, ReadsLinks)
{
    const struct {
        AttrTexts attrs;
        const char* error;
        const char* source;
        int sourceNumber;
        const char* dest;
        int destPort;
        int stateId;
        std::vector<std::int32_t> bypassIds;
    } cases[] = {
        {{{"src", "*"}, {"dst", "modMS/1"}}, "", "*", 0, "modMS", 1, -1, {}},
        {{{"src", "a/0x2"}, {"dst", "b"}, {"state-id", "3"}, {"bypass-state-id", "1 -1 x  4"}}, "", "a", 2, "b", 0, 3, {1, 4}},
        {{{"src", "a"}, {"dst", "b"}, {"state-id", "word"}}, "", "a", 0, "b", 0, -1, {}},
        {{{"dst", "b"}}, "No 'src' attribute defined.", "", 0, "", 0, -1, {}},
        {{{"src", "a"}}, "No 'dst' attribute defined.", "", 0, "", 0, -1, {}},
        {{{"src", "a/x"}, {"dst", "b"}}, "Invalid port in the 'src' attribute value 'a/x' specified.", "", 0, "", 0, -1, {}},
        {{{"src", "/1"}, {"dst", "b"}}, "Invalid process in the 'src' attribute value '/1' specified.", "", 0, "", 0, -1, {}},
        {{{"src", "a"}, {"dst", "b/-2"}}, "Invalid port in the 'dst' attribute value 'b/-2' specified.", "", 0, "", 0, -1, {}},
        {{{"src", "a"}, {"dst", "/2"}}, "Invalid process in the 'dst' attribute value '/2' specified.", "", 0, "", 0, -1, {}},
        {{{"src", "a"}, {"dst", "b"}, {"state-id", "-2"}}, "Invalid state identifier '-2' specified.", "", 0, "", 0, -1, {}},
    };
    for (const auto& c : cases) {
        CErrorList* errors = nullptr;
        auto* link = buildFromDocument<CAudioProcessLinkDef>(defs, "audio:process-link", "link", c.attrs, &errors);
        EXPECT_EQ(firstMessage(errors), c.error);
        // Fields are checked only for links that parsed without an error.
        if (*c.error == '\0') {
            EXPECT_EQ(str(link->sourceName), c.source);
            EXPECT_EQ(link->sourceNumber, c.sourceNumber);
            EXPECT_EQ(str(link->destName), c.dest);
            EXPECT_EQ(link->destPort, c.destPort);
            EXPECT_EQ(link->stateId, c.stateId);
            EXPECT_EQ(std::vector<std::int32_t>(link->bypassStateIds.begin(), link->bypassStateIds.end()), c.bypassIds);
        }
        CObject::destroyTree(link);
    }
}

// Bounds are stored in units of the step: [0;1] with the default step of 0.01 gives 0 and 100, and
// (-0,5;2;0.5) gives -1 and 4, accepting a comma and spaces.
TEST_F(ProcessDef, ParsesRangesAndReportsBadStates)
{
    const struct {
        const char* text;
        bool ok;
        int lower;
        int upper;
        double step;
    } ranges[] = {
        {"[0;1]", true, 0, 100, 0.01}, {"[1;3;1]", true, 1, 3, 1.0}, {"( -0,5 ; 2 ;0.5)", true, -1, 4, 0.5},
        {"[0;1", false, 0, 0, 0}, {"[1;2;3;4]", false, 0, 0, 0}, {"[2;1]", false, 0, 0, 0},
        {"[+1;2]", false, 0, 0, 0}, {"[1e2;3]", false, 0, 0, 0}, {"[1;]", false, 0, 0, 0},
    };
    for (const auto& r : ranges) {
        CAudioProcessBypassRange range;
        EXPECT_EQ(CAudioProcessBypassStateDef::parseRange(range, r.text), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(range.lower, r.lower) << r.text;
            EXPECT_EQ(range.upper, r.upper) << r.text;
            EXPECT_EQ(range.step, r.step) << r.text;
        }
    }
    CAudioProcessBypassRange open;
    // A '*' lower bound is open, so -1e6 is contained; the ']' makes 0.5 inclusive, while 0.51 is
    // outside.
    ASSERT_TRUE(CAudioProcessBypassStateDef::parseRange(open, "(*;0.5]"));
    EXPECT_TRUE(open.lowerOpen != 0 && open.contains(-1e6) && open.contains(0.5) && !open.contains(0.51));

    const struct {
        AttrTexts attrs;
        const char* error;
    } states[] = {
        {{{"id", "1"}}, "Invalid parameter name specified."},
        {{{"param", "p"}, {"range", "[0;1"}}, "Invalid 'range' attribute value '[0;1' specified."},
        {{{"param", "p"}, {"and-range", "[2;1]"}}, "Invalid 'and-range' attribute value '[2;1]' specified."},
    };
    for (const auto& c : states) {
        CErrorList* errors = nullptr;
        CObject::destroyTree(buildFromDocument<CAudioProcessBypassStateDef>(defs, "audio:process-bypass-state", "s",
                                                                            c.attrs, &errors));
        EXPECT_EQ(firstMessage(errors), c.error);
    }
}

TEST_F(ProcessDef, TestsBypassStates)
{
    CAudioParamInfo info;
    numericInfo(info, "p", "0");
    // Each storage gets a single-sample block of the given group that holds v.
    const auto storageWith = [&info](CAudioParamStorage& storage, int group, double v) {
        storage.setup(info);
        storage.assign(makeBlock(group, 0, 1, true, nullptr, info.layout(), &v, &info.data));
    };
    const struct {
        AttrTexts attrs;
        double v;
        double w; // NAN: no second parameter
        bool active;
    } cases[] = {
        {{{"value", "1.0"}}, 1.09, NAN, true},
        {{{"value", "1.0"}}, 1.11, NAN, false},
        {{{"value", "1.0"}, {"is-inverted", "true"}}, 1.11, NAN, true},
        {{{"range", "[1;3;1]"}}, 0.5, NAN, true},
        {{{"range", "[1;3;1]"}}, -0.5, NAN, false},
        {{{"range", "[1;3;1]"}, {"is-inverted", "true"}}, 4.0, NAN, true},
        // With a range on one side only both values are compared; value is not read beside a range.
        {{{"value", "1"}, {"and-value", "2"}, {"range", "[5;6;1]"}}, 0.05, 2.05, true},
        {{{"value", "1"}, {"and-value", "2"}}, 1.0, 2.2, false},
        {{{"range", "[0;1;1]"}, {"and-range", "[2;3;1]"}}, 1.0, 2.0, true},
        {{{"range", "[0;1;1]"}, {"and-range", "[2;3;1]"}, {"is-inverted", "true"}}, 1.0, 4.0, true},
    };
    for (const auto& c : cases) {
        AttrTexts attrs = c.attrs;
        attrs.push_back({"param", "p"});
        auto* def = buildFromDocument<CAudioProcessBypassStateDef>(defs, "audio:process-bypass-state", "s", attrs);
        CAudioProcessBypassState state;
        state.def = def;
        state.groupIndex = 1;
        storageWith(state.main.storage, 1, c.v);
        // Only cases with a second value set up the second parameter and its storage.
        if (!std::isnan(c.w)) {
            state.second.param = &state;
            storageWith(state.second.storage, 1, c.w);
        }
        EXPECT_EQ(state.isActive(0), c.active) << c.v << " " << c.w;
        CObject::destroyTree(def);
    }

    // Which changes a state of group 1 takes over.
    auto* def = buildFromDocument<CAudioProcessBypassStateDef>(defs, "audio:process-bypass-state", "s",
                                                               {{"param", "p"}, {"is-group0", "true"}});
    CAudioProcessBypassState state;
    state.def = def;
    state.groupIndex = 1;
    const double v = 1.0;
    // With is-group0, a state of group 1 takes changes of groups 0, 1 and 9999 but not of group 3.
    for (const auto& [group, taken] : std::vector<std::pair<int, bool>>{{3, false}, {0, true}, {1, true}, {9999, true}})
        EXPECT_EQ(state.applyChange(makeBlock(group, 0, 1, true, nullptr, info.layout(), &v, &info.data), 0), taken)
            << group;
    CObject::destroyTree(def);
}

} // namespace
} // namespace drl
