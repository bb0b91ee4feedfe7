#pragma once
// A named list of item texts (registry tag "ui:value-list-manual") that text
// views, popup lists, button item lists, knob labels, rulers, the history
// panel and the group selector read. The base class takes its items from
// its "ui:textview-p" children (the manual items); CValueListAudio fills the
// list from the audio side through fillValues.
//
// Attributes: "add-empty-value" (the list starts with "---"),
// "is-add-manual-items" (the manual items come ahead of the filled ones),
// "max-capacity" (items after the leading ones; 0 or less: no limit),
// "separator-char" (a text: items shows each item cut before its last
// occurrence, fullItems keeps it whole). Events sent: "values-changed" after
// an update that changed the lists, "value-list-ready" at the end of the
// build. Event handled: "update-values" rebuilds the list.
// User-interface thread only.
#include <cstdint>

#include "Core/CDualStringList.h"
#include "Core/CObject.h"

namespace drl {

class CValueList : public CObject {
public:
    ~CValueList() override;
    CErrorList* init() override;
    CErrorList* initChilds() override;

    virtual CErrorList* attrMaxCapacity(CAttrValue& value);
    virtual CErrorList* onUpdateValues(CAttrMap& params);
    // Appends the list's own items to list (which holds the leading ones).
    virtual CErrorList* fillValues(CDualStringList& list);

    DRL_ATTR_HANDLER(CValueList, attrMaxCapacity)
    DRL_EVENT_HANDLER(CValueList, onUpdateValues)
    static void registerMembers(CClassDescriptor* descriptor);

    // Rebuilds both lists; "values-changed" only when they changed.
    CErrorList* updateValues();
    // Appends the items spelled out by the "ui:textview-p", "ui:textview-br"
    // and "content" children of source (any object).
    static void buildTextContent(CObject* source, CDualStringList& list);

    std::int32_t leadingCount = 0;
    bool addEmptyValue = false;
    bool isAddManualItems = false;
    std::int32_t maxCapacity = 0;
    CDualString separator;
    CDualStringList items;
    CDualStringList fullItems;

private:
    // The item cut before the last occurrence of the separator.
    void cutItem(CDualString& item) const;
};

// Text views show an item that starts with "[N/A]" as unavailable. The text
// with the marker at its start (unchanged when it has it already); with strip
// set, the text without a leading marker instead.
CDualString applyNotAvailableMarker(const CDualString& text, bool strip = false);

} // namespace drl
