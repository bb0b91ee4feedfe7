#pragma once
// Test tooling for the plug-in wrapper: a wrapper whose host-facing
// operations record what the host would be told, and runtime parameters
// defined like those of the shared document.
#include <string>
#include <vector>

#include "Audio/CAudioWrapper.h"
#include "Audio/ParamTestSupport.h"

namespace drl::test {

class CRecordingWrapper : public CAudioWrapper {
public:
    struct Automation {
        int index;
        double value;
        bool operator==(const Automation&) const = default;
    };

    void automate(int index, double normalized) override { automations.push_back({index, normalized}); }
    void updateHostDisplay() override { ++displayUpdates; }
    void beginHostEdit(int hostIndex) override { edits.push_back("begin " + std::to_string(hostIndex)); }
    void endHostEdit(int hostIndex) override { edits.push_back("end " + std::to_string(hostIndex)); }
    void importChannelLabels() override {}

    std::vector<Automation> automations;
    std::vector<std::string> edits;
    int displayUpdates = 0;
};

class WrapperTest : public CollectorTest {
protected:
    // A parameter of the collector with a one-component description: the
    // converter of that name, the range and defaults in display units.
    static CAudioParam* defineParam(CAudioParamCollector* owner, const char* name, const char* converterName,
                                    const char* min, const char* max, const char* defaults)
    {
        CAudioParamInfo info;
        describe(info, converterName, min, max);
        info.defName = name;
        CErrorList* errors = info.parseDefValues(defaults);
        EXPECT_EQ(errors, nullptr) << message(errors);
        CAudioParam* param = owner->acquireParam(name);
        param->setInfo(info, nullptr, {});
        return param;
    }

    // Element 0 of group 0 of a parameter.
    static double valueOf(CAudioParam* param)
    {
        const double* values = param->values.rowValues(0);
        EXPECT_NE(values, nullptr);
        return values != nullptr ? values[0] : 0.0;
    }
};

} // namespace drl::test
