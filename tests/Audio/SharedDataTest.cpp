// The embedded shared document: it loads into the shared tree with the real
// class registry without any logged line, and its converters and parameter
// definitions are exactly those the audio side relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Audio/VST/ClassRegistryTable.h"
#include "Core/CApplication.h"
#include "Core/CResourceDirectory.h"
#include "Core/Log.h"
#include "Support/TestFiles.h"
#include "Support/TestStrings.h"

namespace drl {
namespace {

using namespace test;

// Loads the shared document through the application with the real class registry, sending log
// lines to a temporary file only while the load runs.
class SharedData : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registration comes before the load so that the tags in the document resolve to the
        // registered classes.
        ASSERT_EQ(registerClassTable(classRegistryTable), nullptr);
        fillResourceDirectory();
        if (!resourceDirectory.contains("SharedData.xml"))
            FAIL() << "the compiled shared document is missing from this build";
        // The log path points at the temporary file only around the load. It is reset right after,
        // so the file holds just the load's lines, which `LoadsWithoutAnyLoggedLine` expects to be
        // none.
        logFilePath.assign(log.string().c_str());
        logFileFresh = true;
        CErrorList* errors = app.initSharedObject("SharedData.xml");
        logFilePath.assign(emptyString);
        ASSERT_EQ(errors, nullptr) << message(errors);
    }

    void TearDown() override
    {
        // Undoes the registry and resource-directory setup from `SetUp`.
        releaseClassRegistry();
        clearResourceDirectory();
    }

    // Returns null both when the path is absent and when the object there has another class, so
    // one `ASSERT_NE` catches either case.
    template <class T>
    static T* find(const std::string& path)
    {
        return dynamic_cast<T*>(sharedRootObject->findObject(CDualString(path.c_str())));
    }

    static std::string attr(CObject* object, const char* name) { return str(object->getAttrString(name)); }

    // The folder is declared before `log` because `log` is built from it, and members initialise
    // in declaration order.
    TempFolder folder;
    const std::filesystem::path log = folder / "load.log";
    CApplication app;
};

TEST_F(SharedData, LoadsWithoutAnyLoggedLine)
{
    EXPECT_EQ(readText(log), "");
    Strings names;
    // The names are compared as a sequence, so the order of the root's children is checked as well
    // as the set.
    for (const CObject* child : sharedRootObject->children)
        names.push_back(str(child->fullName));
    EXPECT_EQ(names, (Strings{"whatsnew", "whatsnew#1", "whatsnew#2", "whatsnew#3", "whatsnew#4", "whatsnew#5",
                              "audio", "project", "pal", "is", "font", "bs", "plugin"}));
    EXPECT_EQ(sharedRootObject->attributes.count(), 0);
}

TEST_F(SharedData, ReleaseNotesComeFirstNewestFirst)
{
    // The first six children must be release-note records in descending version order.
    const char* versions[] = {"2.5", "2.4", "2.3", "2.2", "2.1", "2.0"};
    for (int i = 0; i < 6; ++i) {
        CObject* record = sharedRootObject->children[i];
        EXPECT_EQ(str(record->tag), "core:object");
        EXPECT_EQ(attr(record, "version"), versions[i]);
        EXPECT_FALSE(record->getAttrString("date").isEmpty());
        ASSERT_GE(record->children.count(), 1);
        // Each line of a record holds exactly one `content` child whose `value` is not empty.
        for (CObject* line : record->children) {
            ASSERT_EQ(line->children.count(), 1);
            EXPECT_EQ(str(line->children[0]->tag), "content");
            EXPECT_FALSE(line->children[0]->getAttrString("value").isEmpty());
        }
    }
    EXPECT_EQ(attr(sharedRootObject->children[0], "date"), "14-sep-2012");
    EXPECT_EQ(sharedRootObject->children[0]->children.count(), 2);
    EXPECT_EQ(attr(sharedRootObject->children[1], "date"), "10-mar-2011");
}

TEST_F(SharedData, ProjectDescribesTheProduct)
{
    CObject* project = sharedRootObject->findObject("project");
    ASSERT_NE(project, nullptr);
    const std::map<std::string, std::string> expected = {
        {"app-name", "Miravel"},          {"app-vendor", "Tarvelo"},
        {"app-version", "2.5"},           {"plugin-code", "1n62"},
        {"plugin-category-vst", "kPlugCategEffect"},
        {"plugin-intchannel-count", "8"}, {"plugin-group-count", "8"},
        {"window-width", "510"},          {"window-height", "215"},
        {"auto-oversampling-rtmode", "1"}, {"is-viz-always-active", "true"},
        {"plugin-uuid", ""},
    };
    // Each expected attribute is compared as text; the streamed name shows which one failed.
    for (const auto& [name, value] : expected)
        EXPECT_EQ(attr(project, name.c_str()), value) << name;
    // Each of these three switches must read false.
    for (const char* name : {"use-window-resizing", "use-host-bpm", "use-host-recording"})
        EXPECT_FALSE(project->getAttrBool(name)) << name;
    EXPECT_EQ(attr(sharedRootObject->findObject("audio"), "plugin-tag"), "plugin");
}

// Each converter is looked up by path and by class, so a converter of the wrong class at the right
// path fails as missing.
TEST_F(SharedData, ConvertersAreConfigured)
{
    auto* gain = find<CAudioParamConverterGain>("audio.paramcvt.gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(str(gain->label), "dB");
    EXPECT_EQ(gain->decimals, 1);
    EXPECT_FALSE(gain->isDiscrete);
    auto* freq = find<CAudioParamConverterFreq>("audio.paramcvt.freq");
    ASSERT_NE(freq, nullptr);
    EXPECT_EQ(str(freq->label), "Hz");
    auto* real = find<CAudioParamConverterReal>("audio.paramcvt.real");
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->decimals, 2);
    EXPECT_EQ(str(real->label), "");
    auto* time = find<CAudioParamConverterTime>("audio.paramcvt.time");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(str(time->label), "ms");
    // The time converter scales display milliseconds to internal seconds, the same factor that
    // `internal` applies.
    EXPECT_EQ(time->scale, 0.001);
    EXPECT_FALSE(time->isLog || time->isExact || time->isPrecise);
    auto* text = find<CAudioParamConverterText>("audio.paramcvt.text");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isDiscrete);

    const std::map<std::string, Strings> enums = {
        {"enum", {}},
        {"enum-delay-time-mode", {"Msec", "Meter", "Foot"}},
        {"enum-enable", {"Off", "On"}},
        {"enum-filters-lp1", {"Off", "LP-6dB", "LP-12dB"}},
        {"enum-filters-hp1", {"Off", "HP-6dB", "HP-12dB"}},
    };
    // State names are compared in order, and the plain `enum` converter must have none. Every enum
    // converter must be discrete and have no label.
    for (const auto& [name, states] : enums) {
        auto* converter = find<CAudioParamConverterEnum>("audio.paramcvt." + name);
        ASSERT_NE(converter, nullptr) << name;
        Strings got;
        for (const CDualString* state : converter->stateNames)
            got.push_back(str(*state));
        EXPECT_EQ(got, states) << name;
        EXPECT_TRUE(converter->isDiscrete) << name;
        EXPECT_EQ(str(converter->label), "") << name;
    }
    // Ten children equals the five converters checked above plus the five enums, so no extra
    // converter exists.
    EXPECT_EQ(sharedRootObject->findObject("audio.paramcvt")->children.count(), 10);
}

// One definition as the parameter table gives it, in display units.
struct Definition {
    std::string path;
    // Both limits are in display units; `internal` converts them before they are compared.
    double min, max;
    const char* def; // a number in display units, or the default text of a string parameter
    const char* converter;
    const char* flags; // G is-global, S is-storable, P is-persistent, U is-undo-disabled, 1 is-single-group
    const char* visualName;
};

// Holds 34 literal rows plus six per delay module and three per delay-gain module, 52 definitions
// in all. The final count in `EveryDefinitionMatchesTheParameterTable` must equal this.
std::vector<Definition> definitionTable()
{
    std::vector<Definition> table = {
        {"audio.param-enable-viz", 0, 1, "0", "enum-enable", "G", ""},
        {"audio.modMain.modMiravel.delay1", 1, 800, "80", "time", "S", "Delay 1 time"},
        {"audio.modMain.modMiravel.delay1gain", -24, 24, "-9", "gain", "S", "Delay 1 gain"},
        {"audio.modMain.modMiravel.delay2", 1, 800, "120", "time", "S", "Delay 2 time"},
        {"audio.modMain.modMiravel.delay2gain", -24, 24, "-9", "gain", "S", "Delay 2 gain"},
        {"audio.modMain.modMiravel.delay2phase", 0, 1, "0", "enum-enable", "S", "Delay 2 phase invert"},
        {"audio.modMain.modMiravel.delay2enable", 0, 1, "0", "enum-enable", "S", "Delay 2 enable"},
        {"audio.modMain.modMiravel.hp-freq", 20, 20000, "100", "freq", "S", "Low cut frequency"},
        {"audio.modMain.modMiravel.hp-enable", 0, 1, "0", "enum-enable", "S", "Low cut enable"},
        {"audio.modMain.modMiravel.lp-freq", 20, 20000, "10000", "freq", "S", "High cut frequency"},
        {"audio.modMain.modMiravel.lp-enable", 0, 1, "0", "enum-enable", "S", "High cut enable"},
        {"audio.modMain.modMiravel.modLP.index", 0, 3, "1", "enum-filters-lp1", "", ""},
        {"audio.modMain.modMiravel.modLP.freq", 1, 21000, "1000", "freq", "", ""},
        {"audio.modMain.modMiravel.modHP.index", 0, 3, "1", "enum-filters-hp1", "", ""},
        {"audio.modMain.modMiravel.modHP.freq", 1, 21000, "5", "freq", "", ""},
        {"audio.modMain.modOutGain.gain", -12, 12, "0", "gain", "S", "Output level"},
        {"audio.modMain.modOutGain.mute", 0, 1, "0", "enum-enable", "S", "Output gain"},
        {"audio.modMain.modOutGain.phaseinvert", 0, 1, "0", "enum-enable", "S", ""},
        {"audio.modMain.modBypass.enable", 0, 1, "0", "enum-enable", "", ""},
        {"audio.modMain.modBypass.group-solo", 0, 1, "0", "enum-enable", "", ""},
        {"audio.modMain.bypass-enable", 0, 1, "0", "enum-enable", "G U 1", ""},
        {"audio.modMain.instance-name", 0, 8388608, "Unnamed instance", "text", "P 1", "Instance name"},
        {"audio.modMain.ab-state", 0, 1, "0", "enum", "G 1", ""},
        {"audio.modMain.preset-name", 0, 8388608, "Default", "text", "G 1", "Preset name"},
        {"audio.modMain.host-oversampling-mode", 0, 3, "0", "enum", "G 1", ""},
        {"audio.modMain.host-offline", 0, 1, "0", "enum-enable", "G 1", ""},
        {"audio.modMain.host-latency-change", 0, 1, "0", "enum-enable", "G 1", ""},
        {"audio.modMain.meter-rmstime", 1, 1000, "2", "time", "G 1", "Meter integration time"},
        {"audio.modMain.meter-releasetime", 0, 5000, "750", "time", "G 1", "Meter release time"},
        {"audio.modMain.meter-peaktime", 100, 10000, "1000", "time", "G 1", "Meter peak time"},
        {"audio.modMain.groupsel", 0, 7, "0", "enum", "G U 1", ""},
        {"audio.modMain.denorm-enable", 0, 1, "1", "enum", "G 1", "Anti-denormal noise enable"},
        {"audio.modMain.uistyle-params.mode-name", 0, 8388608, "Default", "text", "S", ""},
        {"audio.modMain.uistyle-params.colors", 0, 8388608, "*", "text", "G S 1", "Color scheme"},
    };
    // Both delay modules share one six-parameter layout, in the slot order that the allocation
    // test expects.
    for (const char* delay : {"modDelay1", "modDelay2"}) {
        const std::string at = std::string("audio.modMain.modMiravel.") + delay + ".";
        table.push_back({at + "time", 0, 9999.99, "0", "time", "", ""});
        table.push_back({at + "samples", 0, 99999, "0", "enum", "", ""});
        table.push_back({at + "trans-time", 0, 1000, "10", "time", "", ""});
        table.push_back({at + "block-size", 64, 32768, "1024", "enum", "", ""});
        table.push_back({at + "steady-value", -10, 10, "0", "real", "", ""});
        table.push_back({at + "time-mode", 0, 2, "0", "enum-delay-time-mode", "", ""});
    }
    for (const char* gain : {"modDelay1Gain", "modDelay2Gain"}) {
        const std::string at = std::string("audio.modMain.modMiravel.") + gain + ".";
        table.push_back({at + "gain", -48, 48, "0", "gain", "", "Gain"});
        table.push_back({at + "mute", 0, 1, "0", "enum-enable", "", "Gain"});
        table.push_back({at + "phaseinvert", 0, 1, "0", "enum-enable", "", ""});
    }
    return table;
}

// A display value in internal units of the converter.
double internal(const char* converter, double display)
{
    // Time goes from milliseconds to seconds: 80 becomes 0.08, the `delay1` default used by the
    // effect tests.
    if (std::string(converter) == "time")
        return display * 0.001;
    // Gain goes from dB to linear amplitude: -9 becomes `10^(-0.45)`, about 0.355, and 24 becomes
    // about 15.85. Frequencies, enums, reals and text pass through unchanged.
    if (std::string(converter) == "gain")
        return std::pow(10.0, display / 20.0);
    return display;
}

bool hasFlag(const char* flags, char flag)
{
    // This is a plain character search, so the spaces in "G U 1" are ignored and the flag's
    // position does not matter.
    return std::string(flags).find(flag) != std::string::npos;
}

TEST_F(SharedData, EveryDefinitionMatchesTheParameterTable)
{
    const std::vector<Definition> table = definitionTable();
    for (const Definition& d : table) {
        SCOPED_TRACE(d.path);
        auto* def = find<CAudioParamDef>(d.path);
        ASSERT_NE(def, nullptr);
        const CAudioParamInfo& info = def->info;
        const bool isText = std::string(d.converter) == "text";
        EXPECT_EQ(info.esize, 1);
        EXPECT_EQ(info.dtype, isText ? CAudioParamInfo::typeString : CAudioParamInfo::typeNumeric);
        EXPECT_EQ(str(info.defName), d.path);
        // The stored converter name carries the `shared::` prefix, and the resolved pointer must
        // be the very object that `find` returns for that path.
        EXPECT_EQ(str(*info.converterNames[0]), std::string("shared::audio.paramcvt.") + d.converter);
        EXPECT_EQ(info.converters[0], find<CAudioParamConverter>(std::string("audio.paramcvt.") + d.converter));
        EXPECT_NEAR(info.minValues[0], internal(d.converter, d.min), 1e-12);
        // The tolerance for the maximum is looser because maxima reach 8388608, or about 251 for
        // 48 dB, where absolute rounding is larger.
        EXPECT_NEAR(info.maxValues[0], internal(d.converter, d.max), 1e-9);
        ASSERT_EQ(info.defaultGroups.count(), 1);
        ASSERT_EQ(info.defaultGroups[0]->values.count(), 1);
        // For text parameters the numeric default is an index into the string table of
        // `info.data`, rounded before the lookup.
        const double value = info.defaultGroups[0]->values[0];
        if (isText)
            EXPECT_EQ(str(info.data.getString(roundToInt32(value))), d.def);
        else
            EXPECT_NEAR(value, internal(d.converter, std::atof(d.def)), 1e-12);
        const bool persistent = hasFlag(d.flags, 'P');
        const bool storable = hasFlag(d.flags, 'S');
        EXPECT_EQ(info.isPersistent, persistent);
        EXPECT_EQ(info.isStorable, storable);
        // Persistent or storable implies global: `delay1` is flagged only S yet must be global,
        // while rows with no flags, such as `modLP.index`, must not be.
        EXPECT_EQ(info.isGlobal, persistent || storable || hasFlag(d.flags, 'G'));
        EXPECT_EQ(info.isUndoDisabled, hasFlag(d.flags, 'U'));
        EXPECT_EQ(info.isSingleGroup, hasFlag(d.flags, '1') ? 1 : 0);
        EXPECT_EQ(info.isSingleElement, 0);
        EXPECT_FALSE(info.isDiscrete);
        EXPECT_FALSE(info.isDefined);
        EXPECT_EQ(str(info.visualName), d.visualName);
        EXPECT_EQ(str(info.registryName), "");
    }

    // No definition beyond the table.
    int count = 0;
    // Walks the whole `audio` subtree depth-first with an explicit stack. Only definitions under
    // `audio` are counted, so definitions elsewhere in the tree do not affect the count.
    std::vector<CObject*> pending = {sharedRootObject->findObject("audio")};
    while (!pending.empty()) {
        CObject* object = pending.back();
        pending.pop_back();
        count += dynamic_cast<CAudioParamDef*>(object) != nullptr ? 1 : 0;
        for (CObject* child : object->children)
            pending.push_back(child);
    }
    EXPECT_EQ(count, static_cast<int>(table.size()));
}

// Each allocation's index picks its slot, so `bySlot` must match the listed names position by
// position. A slot that no allocation fills keeps its default string and fails the comparison.
TEST_F(SharedData, ModulesAllocateTheirParametersAndContainersRemapThem)
{
    const std::map<std::string, Strings> allocations = {
        {"audio.modMain.modMiravel.modDelay1", {"time", "samples", "trans-time", "block-size", "steady-value", "time-mode"}},
        {"audio.modMain.modMiravel.modDelay2", {"time", "samples", "trans-time", "block-size", "steady-value", "time-mode"}},
        {"audio.modMain.modMiravel.modDelay1Gain", {"gain", "mute", "phaseinvert"}},
        {"audio.modMain.modMiravel.modDelay2Gain", {"gain", "mute", "phaseinvert"}},
        {"audio.modMain.modMiravel.modLP", {"index", "freq"}},
        {"audio.modMain.modMiravel.modHP", {"index", "freq"}},
        {"audio.modMain.modOutGain", {"gain", "mute", "phaseinvert"}},
        {"audio.modMain.modBypass", {"enable", "group-solo"}},
    };
    for (const auto& [module, names] : allocations) {
        Strings bySlot(names.size());
        for (CObject* child : sharedRootObject->findObject(module.c_str())->children)
            if (auto* alloc = dynamic_cast<CAudioParamAllocDef*>(child)) {
                // Bounds the index before the write into `bySlot`.
                ASSERT_LT(alloc->index, static_cast<int>(names.size())) << module;
                bySlot[alloc->index] = str(*alloc->paramName);
                // Each allocated name must also have a definition under the module's path.
                EXPECT_NE(find<CAudioParamDef>(module + "." + str(*alloc->paramName)), nullptr) << module;
            }
        EXPECT_EQ(bySlot, names) << module;
    }

    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Collects the remap pairs in child order and then in pair order, so the expected lists below
    // fix the order too. Each pair runs from the module-relative name to the name it is remapped
    // to.
    auto pairsOf = [](CObject* owner) {
        Pairs pairs;
        for (CObject* child : owner->children)
            if (auto* remap = dynamic_cast<CAudioParamRemapDef*>(child))
                for (const CDualStringPair* pair : remap->remaps)
                    pairs.emplace_back(str(pair->first), str(pair->second));
        return pairs;
    };
    // These remaps expose the inner modules' parameters under the container names that the
    // effect-graph tests set through `plugin.modMain.modMiravel`.
    EXPECT_EQ(pairsOf(sharedRootObject->findObject("audio.modMain.modMiravel")),
              (Pairs{{"modDelay1.time", "delay1"}, {"modDelay1Gain.gain", "delay1gain"}, {"modDelay2.time", "delay2"},
                     {"modDelay2Gain.gain", "delay2gain"}, {"modDelay2Gain.phaseinvert", "delay2phase"},
                     {"modLP.freq", "lp-freq"}, {"modHP.freq", "hp-freq"}}));
    EXPECT_EQ(pairsOf(sharedRootObject->findObject("audio.modMain.modBypass")),
              (Pairs{{"enable", "^bypass-enable"}, {"group-solo", "^io-params.channel-group-solo"}}));
}

} // namespace
} // namespace drl
