#pragma once
// The last-check date (registry tag "ui:last-check-date"): a read-only text
// view that shows when the user last asked for the version-check page. Its
// "title" as first set is the template, "%date%" standing for the date.
// "check" asks the child URL opener ".url-opener" to open its page and, once
// the browser was started, records today's date in the product settings
// store and shows it. The stored date is read once, when the panel is set
// up. It never contacts a server itself. User-interface thread only.
#include "UI/CTarget.h"
#include "UI/CTextView.h"
#include "UI/CURLOpener.h"

namespace drl {

class CLastCheckDate : public CTextView {
public:
    // Text view set-up, the opener, the stored date and the title.
    CErrorList* initChilds() override;

    // "check": opens the page and, when the browser was started, stores
    // today's date and shows it. Without an opener, or when no browser
    // could be started (the opener logs why), nothing is recorded.
    virtual CErrorList* onCheck(CAttrMap& params);

    DRL_EVENT_HANDLER(CLastCheckDate, onCheck)
    static void registerMembers(CClassDescriptor* descriptor);

    // Sets "title" from the template and the date ("" without a date).
    CErrorList* updateTitle();

    CDualString dateText;
    CDualString titleTemplate;
    CTarget<CURLOpener*> urlOpener;
};

} // namespace drl
