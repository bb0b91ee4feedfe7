#pragma once
// Test tooling for runtime parameters: a plug-in-like tree with an audio
// environment and a parameter collector, descriptions built through the
// shared converters, and readers of values and change lists.
#include <sstream>
#include <string>
#include <vector>

#include "Audio/AudioTestSupport.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"

namespace drl::test {

class CollectorTest : public ConverterTest {
protected:
    void SetUp() override
    {
        ConverterTest::SetUp();
        root = new CObject();
        root->makeRoot();
        env = buildFromDocument<CAudioEnv>(root, "audio:audio-env", "audio-env", {{"viz-fps", "30.0"}});
        collector = buildFromDocument<CAudioParamCollector>(root, "audio:param-collector", "param-collector",
                                                            {{"env", "^audio-env"}});
    }

    void TearDown() override
    {
        CObject::destroyTree(root);
        ConverterTest::TearDown();
    }

    // A numeric description (real converter, range -100..100) with the
    // default text, e.g. "1,2;3".
    static void numericInfo(CAudioParamInfo& info, const char* defName, const char* defaults)
    {
        describe(info, "real", "-100", "100");
        info.defName = defName;
        CErrorList* errors = info.parseDefValues(defaults);
        EXPECT_EQ(errors, nullptr) << message(errors);
    }

    static void stringInfo(CAudioParamInfo& info, const char* defName, const char* defaults)
    {
        info.dtype = CAudioParamInfo::typeString;
        describe(info, "text", "", "");
        info.defName = defName;
        CErrorList* errors = info.parseDefValues(defaults);
        EXPECT_EQ(errors, nullptr) << message(errors);
    }

    // A parameter of the collector defined by a numeric description.
    CAudioParam* defined(const char* name, const char* defaults)
    {
        CAudioParamInfo info;
        numericInfo(info, name, defaults);
        CAudioParam* param = collector->acquireParam(name);
        param->setInfo(info, nullptr, {});
        return param;
    }

    // Writes numbers into one group of a parameter from this thread.
    static void set(CAudioParam* param, int group, int first, const std::vector<double>& numbers, bool toEnd = false,
                    const CAudioParamSetContext& context = {})
    {
        param->setValues(makeBlock(group, first, static_cast<int>(numbers.size()), toEnd, nullptr,
                                   param->info.layout(), numbers.data(), &param->info.data),
                         nullptr, context);
    }

    // The elements of one group of a storage.
    static std::vector<double> row(const CAudioParamStorage& storage, int group)
    {
        const double* values = storage.rowValues(group);
        return values == nullptr ? std::vector<double>() : std::vector<double>(values, values + storage.elementCount(group));
    }

    // The changes of a list as "group:first+count@time".
    static std::vector<std::string> describeList(const CAudioParamChangeList* list)
    {
        std::vector<std::string> out;
        for (const CAudioParamChangeList::CNode* node = list != nullptr ? list->head : nullptr; node != nullptr;
             node = node->next) {
            const CAudioParamValueBlock& b = node->change->block;
            std::ostringstream text;
            text << b.group << ":" << b.firstElement << "+" << b.count << "@" << node->change->time;
            out.push_back(text.str());
        }
        return out;
    }

    // Drops the pending changes (as a delivery would, without listeners).
    void dropPending()
    {
        delete collector->pending;
        collector->pending = nullptr;
    }

    CObject* root = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
};

} // namespace drl::test
