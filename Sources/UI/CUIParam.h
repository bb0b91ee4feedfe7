#pragma once
// A control's handle on one value (registry tag "ui:ui-param"), always a
// child of an object that implements CUIParamUpdateHandler. The value comes
// from one of three sources fixed at init:
//   - a bridged parameter ("bridge": a CParamBridge; "element" is the
//     element offset added to every element index a control gives; a
//     "group-selector" may switch the current group);
//   - a shared attribute ("shared-attribute"; the document links
//     "shared-attribute-value" to the stored text);
//   - a simple value held here ("is-simple-attr").
// In the last two modes the value is one number held as text.
//
// The parent hears of activity changes and of value notices (first element,
// count; (0, 0) = everything) through the handler interface. An edit gesture
// (beginEdit ... endEdit) turns its writes into one undoable change.
//
// Name mapping for users: the "hold" of notices is updatesDeferred with
// pendingElements (deferUpdates / flushUpdates); beginEdit's second argument
// is the merge key; getValueText's mode is the converter's display mode.
// User-interface thread only; no lock.
#include <cstdint>

#include "Core/CObject.h"

namespace drl {

class CParamBridge;
class CParamGroupSelector;
class CSharedAttribute;
class CUIParamUpdateHandler;
class CView;

// The components of one element, component 0 first; absent ones read 0.
struct CUIParamValues {
    double values[4] = {0.0, 0.0, 0.0, 0.0};
};

class CUIParam : public CObject {
public:
    ~CUIParam() override;
    CErrorList* init() override;
    CErrorList* initChilds() override;

    virtual CErrorList* attrBridge(CAttrValue& value);
    virtual CErrorList* attrElement(CAttrValue& value);
    virtual CErrorList* attrSharedAttributeValue(CAttrValue& value);
    virtual CErrorList* onGroupChange(CAttrMap& params);
    virtual CErrorList* onParamChange(CAttrMap& params);

    DRL_ATTR_HANDLER(CUIParam, attrBridge)
    DRL_ATTR_HANDLER(CUIParam, attrElement)
    DRL_ATTR_HANDLER(CUIParam, attrSharedAttributeValue)
    DRL_EVENT_HANDLER(CUIParam, onGroupChange)
    DRL_EVENT_HANDLER(CUIParam, onParamChange)
    static void registerMembers(CClassDescriptor* descriptor);

    // Re-evaluates activity, tells the handler on a change; returns it.
    bool updateActivity();
    void deferUpdates();
    CErrorList* flushUpdates();

    // --- Reads (a negative group is the current group) ---
    CUIParamValues getNormValues(int element, int group = -1);
    CUIParamValues getValues(int element, int group = -1);
    CDualString& getValueText(int element, CDualString& out, int mode, int group, int component);
    double getDisplayNumber(double normValue, int component);
    double getNormDefault(int element, int component);
    std::int32_t getElementCount(int group = -1);
    std::int32_t getComponentCount();
    double getMinValue(int component);
    double getMaxValue(int component);

    // --- Writes ---
    void setNormValues(int element, const CUIParamValues& values, int group = -1);
    void setValues(int element, const CUIParamValues& values, int group = -1);
    void setNormValuesRange(int firstElement, int count, const CUIParamValues* records, bool toEnd, int group);
    void setValueText(int element, const CDualString& text, int component);
    // Shared-attribute mode: stores text (a failure is shown by the control,
    // which is then told to show the value in force); simple mode: holds it.
    CErrorList* setSimpleValue(const CDualString& text, bool applyNow);
    void resetValues(int element, bool createUndo, bool useFirstElement, int group, int undoId);
    void copyValuesToGroup(int targetGroup);

    // --- Edit gesture ---
    void beginEdit(bool mergeFlag, int mergeKey, const CInlineArray<std::int32_t, 8>* groups);
    void endEdit();

    // The decimal parse of the text modes: "-", digits, one "." or "," and
    // digits; anything else (or an empty text) gives 0.
    static double parseDecimal(const CDualString& text);

    CParamBridge* bridge = nullptr;
    std::int32_t element = 0;
    std::int32_t currentGroup = 0;
    CParamGroupSelector* groupSelector = nullptr;
    // Element indices held back while deferring; -1 stands for everything.
    CTreeMap<std::int32_t, bool> pendingElements;
    bool active = false;
    bool changeOpened = false;
    bool updatesDeferred = false;
    bool isSimpleAttr = false;
    bool isUpdateOnAnyGroup = false;
    bool changePending = false;
    bool pendingMergeFlag = false;
    std::int32_t pendingMergeKey = -1;
    CInlineArray<std::int32_t, 8> pendingGroups;
    CUIParamUpdateHandler* handler = nullptr;
    CSharedAttribute* sharedAttribute = nullptr;
    CDualString valueText;
    std::int32_t editDepth = 0;

private:
    CErrorList* notify(std::int32_t first, std::int32_t count);
    CErrorList* announce(bool isActive);
    void unlistenBridge();
    void listenBridge();
    int groupOf(int group) const { return group < 0 ? currentGroup : group; }
    std::int32_t absolute(int index) const;
    bool isTextMode() const { return sharedAttribute != nullptr || isSimpleAttr; }
    bool writePreamble();
    // The nearest view above this parameter: its control; null when none.
    CView* controlView() const;
    void logSimpleValue(const CDualString& text, bool applyNow);
};

} // namespace drl
