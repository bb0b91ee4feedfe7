// The three definition classes of the shared document: parameter
// definitions, allocations and remappings, with their error messages.
#include <gtest/gtest.h>

#include "Audio/AudioTestSupport.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamRemapDef.h"

namespace drl {
namespace {

using namespace test;

// Builds parameter definitions and remappings beneath the fixture's audio node.
class ParamDef : public ConverterTest {
protected:
    // A definition under "audio" read as from the document; its build errors
    // go to errors when given.
    template <class T = CAudioParamDef>
    T* define(const char* tag, const char* name, const AttrTexts& attrs, CErrorList** errors = nullptr)
    {
        return buildFromDocument<T>(audio, tag, name, attrs, errors);
    }

    // A remapping with the given attributes and text content.
    CErrorList* remap(CAudioParamRemapDef*& out, const AttrTexts& attrs, const char* content)
    {
        // The remapping is added under audio with the name remap, so its errors end with
        // audio.remap. Each attribute must be set without error.
        out = dynamic_cast<CAudioParamRemapDef*>(add(audio, "audio:param-remap", "remap"));
        for (const auto& [attr, text] : attrs)
            EXPECT_EQ(out->setAttribute(attr, text, false), nullptr);
        if (content != nullptr) {
            // Text content is a child object whose value attribute carries the pairs, and it is
            // built before the remapping itself.
            CObject* text = add(out, "content", "content");
            EXPECT_EQ(text->setAttribute("value", content, false), nullptr);
            EXPECT_EQ(text->build(), nullptr);
        }
        return out->build();
    }
};

TEST_F(ParamDef, ReadsTheDescriptionFromItsAttributes)
{
    // The time converter turns the document's 1, 800 and 80 into 0.001, 0.8 and 0.08. The name
    // gains the audio. prefix of its parent, and a storable parameter is also global. Building
    // alone leaves the info undefined at revision 0.
    auto* def = define("audio:param", "delay1",
                       {{"element-size", "1"}, {"min-values", "1"}, {"max-values", "800"}, {"def-values", "80"},
                        {"converter", "shared::audio.paramcvt.time"}, {"is-storable", "true"},
                        {"visual-name", "Delay 1"}, {"param-registry", "^reg"}});
    const CAudioParamInfo& info = def->info;
    EXPECT_FALSE(info.isDefined);
    EXPECT_EQ(info.revision, 0);
    EXPECT_EQ(info.esize, 1);
    EXPECT_EQ(info.dtype, CAudioParamInfo::typeNumeric);
    EXPECT_EQ(str(info.defName), "audio.delay1");
    EXPECT_EQ(str(info.visualName), "Delay 1");
    EXPECT_EQ(str(info.registryName), "^reg");
    EXPECT_EQ(info.converters[0], cvt("time"));
    EXPECT_DOUBLE_EQ(info.minValues[0], 0.001);
    EXPECT_DOUBLE_EQ(info.maxValues[0], 0.8);
    EXPECT_DOUBLE_EQ(info.defaultGroups[0]->values[0], 0.08);
    EXPECT_TRUE(info.isStorable);
    EXPECT_TRUE(info.isGlobal);

    auto* pair = define("audio:param", "pair",
                        {{"element-size", "2"}, {"min-values", "0 1"}, {"max-values", "1 2"}, {"def-values", "0 1"},
                         {"converter", "shared::audio.paramcvt.real"}, {"converter2", "shared::audio.paramcvt.gain"},
                         {"converter3", "shared::nothing"}});
    // With element size 2 only converter and converter2 are read, so converter3, which names
    // nothing, raises no error.
    ASSERT_EQ(pair->info.converters.count(), 2) << "converter3 is not read with element size 2";
    EXPECT_EQ(pair->info.converters[1], cvt("gain"));
    EXPECT_EQ(pair->info.converterNames.count(), 2);
}

TEST_F(ParamDef, DerivesFlagsAndDataTypes)
{
    // Persistence clears storability and, like storability, forces global even over is-global
    // false. data-type matching is case-sensitive: String stays numeric 0, while string, str or 1
    // give 1, and raw gives 2.
    const struct {
        AttrTexts attrs;
        bool persistent, storable, global;
        std::int32_t dtype;
    } cases[] = {
        {{{"is-persistent", "true"}, {"is-storable", "true"}, {"is-global", "false"}}, true, false, true, 0},
        {{{"is-storable", "true"}, {"is-global", "false"}}, false, true, true, 0},
        {{{"is-global", "true"}}, false, false, true, 0},
        {{}, false, false, false, 0},
        {{{"data-type", "String"}}, false, false, false, 0},
        {{{"data-type", "string"}}, false, false, false, 1},
        {{{"data-type", "str"}}, false, false, false, 1},
        {{{"data-type", "1"}}, false, false, false, 1},
        {{{"data-type", "raw"}}, false, false, false, 2},
    };
    for (const auto& c : cases) {
        // A valid one-element numeric definition, to which each case appends its own attributes.
        AttrTexts attrs = {{"element-size", "1"}, {"min-values", "0"}, {"max-values", "1"}, {"def-values", "1"},
                           {"converter", "shared::audio.paramcvt.real"}};
        attrs.insert(attrs.end(), c.attrs.begin(), c.attrs.end());
        auto* def = define("audio:param", "p", attrs);
        EXPECT_EQ(def->info.isPersistent, c.persistent);
        EXPECT_EQ(def->info.isStorable, c.storable);
        EXPECT_EQ(def->info.isGlobal, c.global);
        EXPECT_EQ(def->info.dtype, c.dtype);
        CObject::destroyTree(def);
    }
}

TEST_F(ParamDef, ReportsEveryDamagedDefinition)
{
    // Each case breaks this valid definition in exactly one way.
    const AttrTexts good = {{"element-size", "1"}, {"min-values", "0"}, {"max-values", "1"}, {"def-values", "0"},
                            {"converter", "shared::audio.paramcvt.real"}};
    // good with one attribute replaced (or removed, for a null text).
    auto with = [&](const char* name, const char* text) {
        AttrTexts attrs;
        for (const auto& attr : good)
            if (std::string(attr.first) != name)
                attrs.push_back(attr);
        if (text != nullptr)
            attrs.emplace_back(name, text);
        return attrs;
    };
    // String data with two elements is refused, although size 2 alone is accepted for numeric
    // data.
    AttrTexts stringPair = with("element-size", "2");
    stringPair.emplace_back("data-type", "string");
    // A missing element size prints its empty text between two spaces, and sizes 0 and 5 fail.
    // Size 2 with a single converter fails on the empty second name, and a converter path naming a
    // non-converter fails. Missing limits report 0 of 1, a max equal to the min fails in element
    // 0, and missing or comma-ended defaults fail to parse.
    const struct {
        AttrTexts attrs;
        const char* error;
    } cases[] = {
        {with("element-size", nullptr), "Invalid element size  specified."},
        {with("element-size", "0"), "Invalid element size 0 specified."},
        {with("element-size", "5"), "Invalid element size 5 specified."},
        {stringPair, "Invalid element size 2 for non-float data specified."},
        {with("element-size", "2"), "Audio parameter converter '' not found."},
        {with("converter", "shared::audio"), "Audio parameter converter 'shared::audio' not found."},
        {with("min-values", nullptr), "Not enough minimum values defined 0 (should be 1)."},
        {with("max-values", nullptr), "Not enough maximum values defined 0 (should be 1)."},
        {with("max-values", "0"), "Zero default min-max values difference detected in element 0."},
        {with("def-values", nullptr), "Default values parsing error."},
        {with("def-values", "0,"), "Default values parsing error."},
    };
    for (const auto& c : cases) {
        CErrorList* errors = nullptr;
        CObject::destroyTree(define("audio:param", "bad", c.attrs, &errors));
        const Strings lines = withoutLines(entries(errors));
        ASSERT_GE(lines.size(), 2u) << c.error;
        EXPECT_EQ(lines[0], c.error);
        // The last line names the definition source and the full name audio.bad.
        EXPECT_EQ(lines.back(), "Sources/Audio/CAudioParamDef.cpp // audio.bad") << c.error;
    }
}

TEST_F(ParamDef, AllocationsNameTheirParameterAndSlot)
{
    // An allocation keeps its parameter name and slot index, with no definition resolved yet; a
    // missing index gives slot 0.
    auto* alloc = define<CAudioParamAllocDef>("audio:param-alloc", "alloc", {{"param-name", "gain"}, {"index", "3"}});
    EXPECT_EQ(str(*alloc->paramName), "gain");
    EXPECT_EQ(alloc->index, 3);
    EXPECT_EQ(alloc->paramDef, nullptr);
    auto* slot0 = define<CAudioParamAllocDef>("audio:param-alloc", "slot0", {{"param-name", "mute"}});
    EXPECT_EQ(slot0->index, 0);

    // An empty param-name and a missing one both give the same two-line error.
    for (const AttrTexts& attrs : {AttrTexts{{"param-name", ""}}, AttrTexts{{"index", "1"}}}) {
        CErrorList* errors = nullptr;
        CObject::destroyTree(define<CAudioParamAllocDef>("audio:param-alloc", "bad", attrs, &errors));
        const Strings lines = withoutLines(entries(errors));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "Invalid parameter name specified.");
        EXPECT_EQ(lines[1], "Sources/Audio/CAudioParamAllocDef.cpp // audio.bad");
    }
}

// The orig and new attributes give one pair ahead of any pairs in the text. Text pairs split on
// spaces, doubled spaces included, a==b still yields a to b, and names with ^ and dots pass
// through as written.
TEST_F(ParamDef, RemappingsComeFromAttributesAndText)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // orig without new and without text, or no input at all, gives No remappings defined. A second
    // equals sign, a token without one, or an empty target rejects the whole text, which the
    // message quotes.
    const struct {
        AttrTexts attrs;
        const char* content;
        Pairs pairs;
        const char* error;
    } cases[] = {
        {{{"orig", "modLP.freq"}, {"new", "lp-freq"}}, nullptr, {{"modLP.freq", "lp-freq"}}, ""},
        {{{"orig", "o"}, {"new", "n"}}, "a=b", {{"o", "n"}, {"a", "b"}}, ""},
        {{}, "a=b c=d", {{"a", "b"}, {"c", "d"}}, ""},
        {{}, "a=b  c=d", {{"a", "b"}, {"c", "d"}}, ""},
        {{}, "a==b", {{"a", "b"}}, ""},
        {{}, "enable=^bypass-enable group-solo=^io-params.channel-group-solo",
         {{"enable", "^bypass-enable"}, {"group-solo", "^io-params.channel-group-solo"}}, ""},
        {{{"orig", "a"}}, nullptr, {}, "No remappings defined."},
        {{}, nullptr, {}, "No remappings defined."},
        {{}, "a=b=c", {}, "Invalid remapping string 'a=b=c' defined."},
        {{}, "x=y a", {}, "Invalid remapping string 'x=y a' defined."},
        {{}, "a=", {}, "Invalid remapping string 'a=' defined."},
    };
    for (const auto& c : cases) {
        CAudioParamRemapDef* def = nullptr;
        const Strings lines = withoutLines(entries(remap(def, c.attrs, c.content)));
        // An empty expected error marks a case that must build without errors and yield exactly
        // these pairs in order.
        if (*c.error == 0) {
            EXPECT_TRUE(lines.empty()) << lines.front();
            Pairs pairs;
            for (const CDualStringPair* pair : def->remaps)
                pairs.emplace_back(str(pair->first), str(pair->second));
            EXPECT_EQ(pairs, c.pairs) << (c.content ? c.content : "");
        } else {
            ASSERT_EQ(lines.size(), 2u) << c.error;
            EXPECT_EQ(lines[0], c.error);
            EXPECT_EQ(lines[1], "Sources/Audio/CAudioParamRemapDef.cpp // audio.remap");
        }
        CObject::destroyTree(def);
    }
}

} // namespace
} // namespace drl
