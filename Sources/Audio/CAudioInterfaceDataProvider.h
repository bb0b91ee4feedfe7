#pragma once
// What the audio interface base asks the plug-in wrapper about the host:
// channel counts, the sample rate, the host's parameter edit gestures and
// the host's channel labels.
#include <cstdint>

namespace drl {

class CAudioParam;

class CAudioInterfaceDataProvider {
public:
    virtual ~CAudioInterfaceDataProvider() = default;
    virtual std::int32_t getIntChannelCount() = 0;
    virtual std::int32_t getGroupCount() = 0;
    virtual std::int32_t getInputChannelCount() = 0;
    virtual std::int32_t getOutputChannelCount() = 0;
    virtual std::int32_t getSidechainChannelCount() = 0;
    virtual double getSampleRate() = 0;
    // Around the user's editing gestures on one element of a parameter.
    virtual void beginParamEdit(CAudioParam* param, int group, int element) = 0;
    virtual void endParamEdit(CAudioParam* param, int group, int element) = 0;
    // Takes the host's input pin names as the channel labels.
    virtual void importChannelLabels() = 0;
};

} // namespace drl
