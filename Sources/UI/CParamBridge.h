#pragma once
// The user interface's binding of one audio parameter (registry tag
// "ui:param-bridge"). It listens to the parameter named by its attribute
// "param" through the interface client ("interface-client"), keeps a copy of
// the parameter's description and of its values in all groups exactly as the
// audio side last sent them, converts between normalised values, plain
// values and display text with the parameter's converters, and sends value
// changes, resets and group copies to the audio side, each under an undo
// data id. It never changes its local values when it sends: the audio side
// answers every change with "update-param" to all listeners, this bridge
// included, and the copy follows those answers (which may arrive before the
// send returns). Every arrival raises "param-change" ("group",
// "element-offset", "element-count", "is-replacing").
//
// Reads take (group, element): a single-group parameter always uses group
// 0; an element or group that the copy does not hold reads the element's
// default, or element 0's default beyond the default row, or zeros when
// there is no default row. User-interface thread only; no lock.
#include <cstdint>

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CObject.h"
#include "Other/CParamInterfaceClient.h"
#include "UI/CTarget.h"

namespace drl {

struct CUIParamValues;

class CParamBridge : public CObject, public CParamInterfaceParamListener {
public:
    ~CParamBridge() override;
    // Sets up the interface client reference (required).
    CErrorList* init() override;
    // Removes the listener and any open undo data on the audio side.
    void release() override;

    virtual CErrorList* attrParam(CAttrValue& value);
    // Command "reset": "group", "element", "undo-id", "do-create-undo", "use-first-element".
    virtual CErrorList* onReset(CAttrMap& params);

    CErrorList* onParamInfo(CInputStream& in) override;
    void onParamValues(const CAudioParamValueBlock& block) override;

    DRL_ATTR_HANDLER(CParamBridge, attrParam)
    DRL_EVENT_HANDLER(CParamBridge, onReset)
    static void registerMembers(CClassDescriptor* descriptor);

    // --- Conversions (0, 0.5 for the default, or empty text without a description) ---
    double normToValue(double norm, int component) const;
    double valueToNorm(double value, int component) const;
    double textToValue(const CDualString& text, int component) const;
    CDualString& normToText(CDualString& out, double norm, int component, int mode) const;
    CDualString& valueToText(CDualString& out, double value, int component, int mode) const;

    // --- Reads (out holds four doubles; only the element's components are written) ---
    void getNormValues(int group, int element, double* out) const;
    void getValues(int group, int element, double* out) const;
    CDualString& getValueText(int group, int element, int component, CDualString& out, int mode) const;
    double getNormDefault(int element, int component) const;
    int getElementCount(int group) const;
    // Components per element (0 without a description).
    int componentCount() const { return info.isDefined ? info.esize : 0; }
    bool hasInfo() const { return info.isDefined; }
    bool isSingleGroup() const { return info.isSingleGroup != 0; }
    double minValue(int component) const;
    double maxValue(int component) const;

    // --- Writes and undo data ---
    void setNormValues(int group, int element, const double* norm);
    void setNormValuesRange(int group, int first, int count, const CUIParamValues* records, bool toEnd);
    void setValues(int group, int element, const double* values);
    void setValueFromText(int group, int element, int component, const CDualString& text);
    void sendValues(int group, int first, int count, const double* values, bool toEnd);
    void copyGroupValues(int sourceGroup, int targetGroup, int undoId);
    void resetValues(int group, int element, int undoId, bool createUndo, bool useFirstElement);
    // Opens undo data labelled as a reset of the group (the visual name, " reset"
    // and the group's name for parameters with groups); -1 without a client.
    std::int32_t createResetUndo(int group);
    // Opens undo data for a gesture (an open one is removed first); groups may be null.
    void beginChange(int group, bool merge, int mergeKey, const CInlineArray<std::int32_t, 8>* groups);
    void endChange();
    void setUndoId(int id);

    // The values of (group, element) after the single-group rule has been
    // applied by the caller: stored, default, or null when neither exists.
    const double* lookupElement(int group, int element) const;
    // The group's display name through the interface client.
    CDualString& groupName(CDualString& out, int group);

    std::int32_t listenerId = -1;
    bool changed = false;
    CAudioParamInfo info;
    CAudioParamStorage storage;
    std::int32_t openUndoId = -1;
    CTarget<CAudioInterfaceClient*> client;

private:
    const CAudioParamConverter* converter(int component) const;
    int groupFor(int group) const { return isSingleGroup() ? 0 : group; }
    CAudioInterfaceClient* sendingClient();
    CDualString changeLabel(int group, const CInlineArray<std::int32_t, 8>* groups);
};

// Parses an undo id: "-" then decimal digits, or hexadecimal digits after
// "0x", "0X", "#" or "$"; anything else gives -1.
std::int32_t parseUndoId(const CDualString& text);

} // namespace drl
