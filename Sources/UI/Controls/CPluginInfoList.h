#pragma once
// The plug-in information list (registry tag "ui:plugin-infolist"): an
// invisible view holding entries of text, title and url, read once from the
// children of its child "plugins" (attributes "text", "title", "url"). It
// shows the current entry through its own attributes "current-text",
// "current-title" and "current-url", which other views reference; "sel-next"
// and "sel-prev" step through the entries, wrapping at both ends. The url is
// only ever opened by a URL opener, which takes web addresses alone.
// User-interface thread only.
#include <cstdint>

#include "Core/CInlineArray.h"
#include "UI/CView.h"

namespace drl {

class CPluginInfoList : public CView {
public:
    struct CEntry : public CCheckedObject {
        CDualString text;
        CDualString title;
        CDualString url;
    };

    // Reads the entries and shows the first; no "plugins" child or no entry is an error.
    CErrorList* initChilds() override;

    virtual CErrorList* onSelNext(CAttrMap& params);
    virtual CErrorList* onSelPrev(CAttrMap& params);

    DRL_EVENT_HANDLER(CPluginInfoList, onSelNext)
    DRL_EVENT_HANDLER(CPluginInfoList, onSelPrev)
    static void registerMembers(CClassDescriptor* descriptor);

    // Moves by delta (+1 or -1) with wrap-around and shows that entry;
    // nothing without entries.
    CErrorList* step(int delta);

    std::int32_t currentIndex = 0;
    COwningArray<CEntry, 4> entries;
};

} // namespace drl
