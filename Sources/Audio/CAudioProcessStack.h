#pragma once
// The stack container of a definition with "is-stacked": runs several
// instances of the definition's ordinary process. For every channel group
// at its main input it keeps a chain of stages (the rounded value of the
// stack parameter in that group, 1 without one); each stage has one
// instance per column, a column serving one channel (channel stack) or the
// whole group. The stack hands its input channels, by reference, to the
// first stage of their column; stage k feeds stage k + 1; the last stage's
// instances are the stack's output processes. Instances of a group read
// that group's parameter values, stage k element k. Audio thread only.
#include <cstdint>

#include "Audio/CAudioProcessBase.h"

namespace drl {

class CAudioProcessStack : public CAudioProcessBase {
public:
    static constexpr int maxGroups = 8;
    static constexpr int maxChannelIds = 32;

    struct CSlot {
        std::int32_t portNumber = 0;
        std::uint8_t used = 0;
        std::int32_t ids[maxChannelIds] = {};
        std::int32_t idCount = 0;
    };

    struct CInstance : CCheckedObject {
        CInstance() = default;
        CInstance(const CInstance&) = delete;
        CInstance& operator=(const CInstance&) = delete;
        ~CInstance();
        // The queue the stack writes for each slot; null for none.
        CInlineArray<CAudioProcessQueue*, 4> feeds;
        std::uint32_t routingMask = 0;
        CAudioProcessBase* process = nullptr;
    };

    struct CStage : CCheckedObject {
        CStage() = default;
        CStage(const CStage&) = delete;
        CStage& operator=(const CStage&) = delete;
        ~CStage();
        CInlineArray<CInstance*, 4> instances;
    };

    struct CGroup : CCheckedObject {
        CGroup() = default;
        CGroup(const CGroup&) = delete;
        CGroup& operator=(const CGroup&) = delete;
        ~CGroup();
        std::int32_t number = 0;
        CInlineArray<CSlot, 1> slots;
        CInlineArray<std::int32_t, 8> portMap;
        std::int32_t columnOfChannel[maxChannelIds] = {};
        std::int32_t channelCount = 0;
        std::int32_t channelRefs[maxChannelIds] = {};
        std::int32_t channelOfColumn[maxChannelIds] = {};
        std::int32_t columnCount = 0;
        CInlineArray<CStage*, 4> stages;
    };

    // One stack input channel and the channel queue of a first-stage feed it goes to.
    struct CRoute {
        CAudioChannelQueue* queue = nullptr;
        CAudioChannelHead* const* input = nullptr;
    };

    CAudioProcessStack();
    ~CAudioProcessStack() override;
    CErrorList* init() override;
    void reset() override;
    void update() override;
    void process() override;
    void disconnectAll() override;

    // The number of stages a group runs.
    std::int32_t stackCount(const CGroup* group) const;

    CAudioProcessParam binding;
    CInlineArray<CGroup*, 4> groups;
    std::int32_t groupIndex[maxGroups];
    CInlineArray<CAudioProcessBase*, 4> runList;
    CInlineArray<CRoute, 2> routes;

private:
    bool consumeChanges();
    void removeGroup(int position);
    void updateSlot(CGroup* group, CAudioProcessPort* p);
    void addChannel(CGroup* group, std::int32_t id);
    void removeColumn(CGroup* group, std::int32_t column);
    void updateStages(CGroup* group);
    void buildRouting();
    CInstance* newInstance(CGroup* group, std::int32_t stageIndex);
    void makeFeed(CInstance* instance, int slotIndex, const CSlot& slot);
    void dropFeed(CInstance* instance, int slotIndex, const CSlot& slot);
    void setOutputs(CStage* stage, bool add);
};

} // namespace drl
