// Host parameters: binding from the document, normalised values through the
// converters, reports to the host only for changes made elsewhere, the host
// parameter list and the wrapper's numbering of it.
#include <gtest/gtest.h>

#include "Audio/CAudioExtParamList.h"
#include "Audio/WrapperTestSupport.h"

namespace drl {
namespace {

using namespace test;

class HostParams : public WrapperTest {
protected:
    // Runs after the base fixture's setup, so the collector exists when the three parameters are
    // defined and the list is built under the root. The tests read the delay's default back as
    // 0.08 and its maximum as 0.8, the values stored for 80 and 800 in the range given in display
    // units.
    void SetUp() override
    {
        WrapperTest::SetUp();
        delay = defineParam(collector, "plugin.delay1", "time", "1", "800", "80");
        gain = defineParam(collector, "plugin.outgain", "gain", "-12", "12", "0");
        bypass = defineParam(collector, "plugin.bypass", "enum-enable", "0", "1", "0");
        list = buildFromDocument<CAudioExtParamList>(root, "audio:ext-param-list", "ext-param-list", {});
    }

    void TearDown() override
    {
        // Each test gets its own wrapper from the member initializer; it is deleted here, before
        // pending changes are dropped and the base fixture tears the tree down.
        delete wrapper;
        dropPending();
        WrapperTest::TearDown();
    }

    // A host parameter of the list on element 0 of group 0 unless told otherwise.
    CAudioExtParam* expose(const char* extName, const char* paramName, const char* element = "0")
    {
        // Built under the list, so the list counts it among its host parameters, in the order the
        // calls are made.
        return buildFromDocument<CAudioExtParam>(list, "audio:ext-param", extName,
                                                 {{"ext-name", extName},
                                                  {"param-collector", "param-collector"},
                                                  {"param-name", paramName},
                                                  {"group", "0"},
                                                  {"element-index", element}});
    }

    // The normalised position of a value of a parameter, by its converter.
    static double normalized(CAudioParam* param, double value)
    {
        return param->info.converters[0]->toNormalized(param->info, 0, value);
    }

    // A collector with no pending list has nothing pending, so this gives 0 rather than reading
    // through null.
    int pendingCount() const { return collector->pending != nullptr ? collector->pending->count() : 0; }

    CAudioParam* delay = nullptr;
    CAudioParam* gain = nullptr;
    CAudioParam* bypass = nullptr;
    CAudioExtParamList* list = nullptr;
    CRecordingWrapper* wrapper = new CRecordingWrapper();
};

TEST_F(HostParams, InitCachesTheNormalisedValueAndChecksTheName)
{
    CAudioExtParam* delay1 = expose("Delay1", "plugin.delay1");
    // Building caches the normalised position of the stored value, here the default 0.08. The host
    // bridge stays null until the wrapper maps the list, and the collector counts one bridge for
    // the delay parameter.
    EXPECT_NEAR(delay1->getNormalized(), normalized(delay, 0.08), 1e-12);
    EXPECT_EQ(delay1->param, delay);
    EXPECT_EQ(delay1->hostBridge, nullptr);
    EXPECT_EQ(collector->bridgeCount(reinterpret_cast<std::intptr_t>(delay)), 1);

    const struct {
        AttrTexts attrs;
        const char* error;
    } cases[] = {
        {{{"ext-name", "Delay1Gn"}, {"param-collector", "param-collector"}},
         "Externalized parameter name 'Delay1Gn' is too long"},
        {{{"param-collector", "param-collector"}}, "Externalized parameter name '' is too long"},
        {{{"ext-name", "X"}}, "Object name attribute 'param-collector' cannot be empty."},
    };
    // Each case must fail. "Delay1Gn" is rejected while "Delay1" above is accepted, a missing
    // ext-name is reported as the empty name, and a missing collector is named. The first error
    // line is the message and the last names the source file and the object.
    for (const auto& c : cases) {
        CErrorList* errors = nullptr;
        CObject::destroyTree(buildFromDocument<CAudioExtParam>(root, "audio:ext-param", "bad", c.attrs, &errors));
        const Strings lines = withoutLines(entries(errors));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.error);
        EXPECT_EQ(lines.back(), "Sources/Audio/CAudioExtParam.cpp // bad");
    }
}

TEST_F(HostParams, HostSetsConvertFromNormalisedAndAreNotToldBack)
{
    CAudioExtParam* delay1 = expose("Delay1", "plugin.delay1");
    CAudioExtParam* bypassed = expose("Bypass", "plugin.bypass");
    wrapper->mapHostParams(*list);
    // Clears the changes that building and mapping left behind, so pendingCount below counts only
    // the two sets.
    dropPending();

    delay1->setNormalized(0.5);
    delay1->setNormalized(0.5);
    EXPECT_EQ(pendingCount(), 1) << "the same value again sets nothing";
    EXPECT_NEAR(valueOf(delay), delay->info.converters[0]->fromNormalized(delay->info, 0, 0.5), 1e-12);

    // A discrete parameter takes the converter's value; the host keeps
    // reading what it set until the parameter changes elsewhere.
    bypassed->setNormalized(0.3);
    // The enum converter turns 0.3 into state 0. The host keeps its own 0.3 and is not told, since
    // it made the change itself.
    EXPECT_EQ(valueOf(bypass), 0.0);
    EXPECT_EQ(bypassed->getNormalized(), 0.3);
    EXPECT_TRUE(wrapper->automations.empty());

    set(bypass, 0, 0, {1});
    // A change from elsewhere replaces the cached position with 1.0 and is reported under host
    // index 1, Bypass being the second host parameter of the list.
    EXPECT_EQ(bypassed->getNormalized(), 1.0);
    EXPECT_EQ(wrapper->automations, (std::vector<CRecordingWrapper::Automation>{{1, 1.0}}));
}

TEST_F(HostParams, LogarithmicSetsGiveTheConvertersValueAlsoAfterTheRangeChanged)
{
    // The host parameter keeps a logarithmic mapping's logarithms between sets.
    CAudioExtParam* outGain = expose("OutGain", "plugin.outgain");
    wrapper->mapHostParams(*list);
    const CAudioParamConverter* cvt = gain->info.converters[0];
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass doubles the maximum, so the same positions must map through the new
        // range. Equality is exact: a stale cached logarithm would show up as a different value.
        if (pass == 1)
            gain->info.maxValues[0] *= 2.0;
        for (double x : {0.0, 0.1, 0.37, 0.73, 1.0}) {
            outGain->setNormalized(x);
            EXPECT_EQ(valueOf(gain), cvt->fromNormalized(gain->info, 0, x)) << "pass " << pass << ", x " << x;
        }
    }
    // The sets above leave pending changes; they are cleared before teardown.
    dropPending();
}

TEST_F(HostParams, ChangesFromElsewhereReachTheHostOncePerRealChange)
{
    CAudioExtParam* outGain = expose("OutGain", "plugin.outgain");
    expose("Delay1", "plugin.delay1");
    wrapper->mapHostParams(*list);
    set(gain, 0, 0, {0.5});
    set(gain, 0, 0, {0.5});
    set(gain, 1, 0, {0.7});
    // Only the first set is reported. The repeat of 0.5 and the change in group 1 add nothing,
    // because the host parameter sits on group 0.
    const double expected = normalized(gain, 0.5);
    EXPECT_EQ(wrapper->automations, (std::vector<CRecordingWrapper::Automation>{{0, expected}}))
        << "once; the same value again and another group tell nothing";
    EXPECT_EQ(outGain->getNormalized(), expected);

    // A change of all groups reaches even the host parameter that made it.
    outGain->setNormalized(0.75);
    EXPECT_EQ(wrapper->automations.size(), 1u);
    const double unity = 1.0;
    // A block for all groups with outGain as its source sets the gain to 1.0. Even so, it reaches
    // the host, as position 0.5.
    gain->setValues(makeBlock(CAudioParamValueBlock::allGroups, 0, 1, true, outGain, gain->info.layout(), &unity,
                              nullptr),
                    nullptr, {});
    ASSERT_EQ(wrapper->automations.size(), 2u);
    EXPECT_NEAR(wrapper->automations[1].value, 0.5, 1e-12);
}

TEST_F(HostParams, ElementsBeyondTheStoredOnesAreFilledWithDefaults)
{
    // Element 2 of the delay, beyond what is stored, reads as the default. Setting it to 1.0 fills
    // elements 0 and 1 with the default and sets element 2 to the maximum 0.8.
    CAudioExtParam* third = expose("Delay1", "plugin.delay1", "2");
    EXPECT_NEAR(third->getNormalized(), normalized(delay, 0.08), 1e-12) << "the default stands in for a missing element";
    third->setNormalized(1.0);
    EXPECT_EQ(row(delay->values, 0), (std::vector<double>{0.08, 0.08, 0.8}));
}

TEST_F(HostParams, TextsGoThroughTheConverter)
{
    CAudioExtParam* delay1 = expose("Delay1", "plugin.delay1");
    CAudioExtParam* undefined = expose("None", "plugin.nothing");
    EXPECT_EQ(str(delay1->getLabel()), "ms");
    EXPECT_EQ(str(delay1->normalizedToText(1.0)), "800");
    EXPECT_EQ(str(delay1->getDisplay()), "80.0");
    EXPECT_NEAR(delay1->textToNormalized("400"), normalized(delay, 0.4), 1e-12);
    // Text above the range clamps to position 1, and text that cannot be read falls back to the
    // default's position.
    EXPECT_NEAR(delay1->textToNormalized("9000"), 1.0, 1e-12) << "clamped to the range";
    EXPECT_NEAR(delay1->textToNormalized("abc"), normalized(delay, 0.08), 1e-12) << "the default";

    EXPECT_EQ(str(undefined->getLabel()), "");
    EXPECT_EQ(str(undefined->getDisplay()), "");
    // With no parameter of that name, the texts are empty, any text reads as 0.5, and sets are
    // ignored.
    EXPECT_EQ(undefined->textToNormalized("1"), 0.5);
    undefined->setNormalized(0.7);
    EXPECT_EQ(undefined->getNormalized(), 0.0) << "an undefined parameter is never set";
}

TEST_F(HostParams, ListNumbersItsHostParametersInDocumentOrder)
{
    CAudioExtParam* a = expose("A", "plugin.delay1");
    // A child that is not a host parameter is skipped. A, B and C are numbered 0, 1 and 2 in
    // document order.
    buildFromDocument<CObject>(list, "core:object", "not-a-host-param", {});
    CAudioExtParam* b = expose("B", "plugin.outgain");
    CAudioExtParam* c = expose("C", "plugin.delay1");
    ASSERT_EQ(list->params.count(), 3);
    wrapper->mapHostParams(*list);
    EXPECT_EQ(b->hostIndex, 1);
    EXPECT_EQ(c->hostBridge, wrapper);
    // A and C both sit on element 0 of the delay; the lookup gives the later one, 2. Gain element
    // 1 is not exposed, so it gives -1.
    EXPECT_EQ(wrapper->findHostIndex(delay, 0, 0), 2) << "the later host parameter on the same element";
    EXPECT_EQ(wrapper->findHostIndex(gain, 0, 0), 1);
    EXPECT_EQ(wrapper->findHostIndex(gain, 0, 1), -1);

    // Edit gestures reach the host only once it is ready, and only for exposed elements.
    wrapper->beginParamEdit(gain, 0, 0);
    wrapper->isHostReady = true;
    // The first begin is dropped because the host is not yet ready. The bypass begin is dropped
    // because bypass is not exposed, so only gain's host index 1 appears.
    wrapper->beginParamEdit(gain, 0, 0);
    wrapper->beginParamEdit(bypass, 0, 0);
    wrapper->endParamEdit(gain, 0, 0);
    EXPECT_EQ(wrapper->edits, (Strings{"begin 1", "end 1"}));

    // Destroying a host parameter removes it from the list and keeps the order of the rest.
    CObject::destroyTree(b);
    ASSERT_EQ(list->params.count(), 2);
    EXPECT_EQ(list->params[0], a);
    EXPECT_EQ(list->params[1], c);
}

} // namespace
} // namespace drl
