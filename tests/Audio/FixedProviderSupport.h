#pragma once
// An interface data provider with fixed facts (8 internal channels, 4
// groups, stereo in and out, no side chain, 48 kHz) whose edit hooks do
// nothing; tests override the hooks they want to watch.
#include <cstdint>

#include "Audio/CAudioInterfaceDataProvider.h"

namespace drl::test {

class CFixedProvider : public CAudioInterfaceDataProvider {
public:
    std::int32_t getIntChannelCount() override { return 8; }
    std::int32_t getGroupCount() override { return 4; }
    std::int32_t getInputChannelCount() override { return 2; }
    std::int32_t getOutputChannelCount() override { return 2; }
    std::int32_t getSidechainChannelCount() override { return 0; }
    double getSampleRate() override { return 48000.0; }
    void beginParamEdit(CAudioParam*, std::int32_t, std::int32_t) override {}
    void endParamEdit(CAudioParam*, std::int32_t, std::int32_t) override {}
    void importChannelLabels() override {}
};

} // namespace drl::test
