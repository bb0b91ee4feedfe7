#pragma once
// A value list whose items come from the audio side (registry tag
// "ui:value-list"). Its attribute "mode" chooses the source:
//   "manual"               the manual items;
//   "audio-groups"         one name per parameter group;
//   "audio-curgroup"       the name of the current group;
//   "audio-channels"       one letter per internal channel;
//   "audio-ins"            one name per input channel (side-chain inputs in parentheses);
//   "audio-min-max"        "value-count" labels across a parameter's range
//                          (or across "min-value".."max-value" with "format");
//   "audio-outs"           OUT1, OUT2, ...;
//   "audio-routing-labels" how inputs reach internal channels ("routing-label-mode");
//   "audio-enum-value"     one text per value of an enumerated parameter;
//   "audio-param-values"   one text per element of a parameter.
// It reads UI parameters that it creates as its own children (from the
// template named by "ui-param-tag"), the interface client at
// "ui.interface-client" for the counts, and the group selector named by
// "group-selector". While a required UI parameter is missing or any bound
// one is inactive, the list is empty. User-interface thread only.
#include <cstdint>

#include "Audio/CAudioInterfaceClient.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CTarget.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CValueList.h"

namespace drl {

class CUIParam;

class CValueListAudio : public CValueList, public CUIParamUpdateHandler {
public:
    enum : std::int32_t {
        modeManual, modeGroups, modeCurGroup, modeChannels, modeIns, modeMinMax, modeOuts, modeRoutingLabels,
        modeEnumValue, modeParamValues
    };
    // Slot ids of the UI parameter children.
    enum : std::int32_t {
        slotGrouping = 0, slotGroupNames = 1, slotInChannelNames = 2, slotInRouting = 3, slotMsPairs = 6,
        slotSidechain = 7, slotChannelMute = 8, slotValue = 9, slotGroupColor = 10
    };
    // Most items mode audio-enum-value makes; a wider range is cut there.
    static constexpr std::int32_t maxEnumItems = 65536;

    struct CSlotEntry {
        bool active = false;
        CUIParam* uiParam = nullptr;
    };

    ~CValueListAudio() override;
    CErrorList* init() override;
    CErrorList* fillValues(CDualStringList& list) override;

    void bindUIParam(CUIParam* uiParam) override;
    void onUIParamActivate(CUIParam* uiParam) override;
    void onUIParamDeactivate(CUIParam* uiParam) override;
    CErrorList* onUIParamValuesChange(CUIParam* uiParam, std::int32_t firstElement,
                                      std::int32_t elementCount) override;

    virtual CErrorList* attrRoutingLabelShowAllGroups(CAttrValue& value);
    virtual CErrorList* attrValueCount(CAttrValue& value);
    virtual CErrorList* onGroupChange(CAttrMap& params);

    DRL_ATTR_HANDLER(CValueListAudio, attrRoutingLabelShowAllGroups)
    DRL_ATTR_HANDLER(CValueListAudio, attrValueCount)
    DRL_EVENT_HANDLER(CValueListAudio, onGroupChange)
    static void registerMembers(CClassDescriptor* descriptor);

    void addRequiredSlot(std::int32_t slot) { requiredSlots.append(slot); }
    void followGroupSelector();
    CErrorList* buildRoutingLabels(CDualStringList& list);

    // The label of a mode audio-min-max list without a bridge: format applied
    // to value when it holds exactly one floating conversion (flags, width
    // and precision allowed) and otherwise only "%%"; any other format gives
    // "%g". Output longer than the buffer is cut.
    static CDualString formatLabel(const CDualString& format, double value, bool* formatOk = nullptr);

    std::int32_t currentGroup = -1;
    CDualString format;
    std::int32_t formatId = -1;
    CTarget<CParamGroupSelector*> groupSelector;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool isReady = true;
    bool isHideReserve = false;
    bool isShowAllGroups = false;
    std::int32_t mode = modeManual;
    CTreeMap<std::int32_t, CSlotEntry> uiParams;
    CInlineArray<std::int32_t, 8> requiredSlots;
    std::int32_t routingLabelMode = 0;
    std::int32_t valueCount = 0;
    double minValue = 0.0;
    double maxValue = 0.0;
    // Set once the bad "format" has been logged.
    bool isFormatLogged = false;

private:
    CErrorList* initMode();
    CErrorList* initClientMode();
    CErrorList* createParams();
    CErrorList* createParam(const char* name, const CDualString& bridge, const CDualString* selector);
    void onActivity(CUIParam* uiParam, bool activated);
    CUIParam* slotParam(std::int32_t slot);
    bool isSlotActive(std::int32_t slot) const;
    CDualString elementText(std::int32_t slot, int element, int mode, bool questionMark);
    CErrorList* fillByMode(CDualStringList& list);
    void fillGroups(CDualStringList& list);
    void fillIns(CDualStringList& list);
    void fillMinMax(CDualStringList& list);
    void fillEnum(CDualStringList& list);
    CAudioInterfaceClient* countsClient();
};

// The letter of an internal channel: "A" for channel 0, on past "Z".
CDualString channelLetter(int channel);

} // namespace drl
