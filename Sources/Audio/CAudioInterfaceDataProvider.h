#pragma once
// What the audio interface base asks of the plug-in wrapper that owns it:
// the audio facts that clients request, the host edit gestures of single
// parameter elements and the import of the host's channel labels.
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
    // Tells the host that an edit of the host parameter bound to the
    // element begins or ends; nothing when none is bound.
    virtual void beginParamEdit(CAudioParam* param, std::int32_t group, std::int32_t element) = 0;
    virtual void endParamEdit(CAudioParam* param, std::int32_t group, std::int32_t element) = 0;
    virtual void importChannelLabels() = 0;
};

} // namespace drl
