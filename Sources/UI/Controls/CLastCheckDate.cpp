/*
 * At set-up the text view reads its title template and stored date once, then shows the filled
 * title. A "check" event sets a new date only when the opener reports success. The date is stored
 * and the title refilled. If both steps fail, the store error is logged and the title error is
 * returned.
 */
#include "UI/Controls/CLastCheckDate.h"

#include "UI/Controls/CLastCheckDateText.h"

namespace drl {

CErrorList* CLastCheckDate::initChilds()
{
    if (CErrorList* errors = CTextView::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    urlOpener.setup(this, ".url-opener", emptyString, this, emptyString);
    urlOpener.isRequired = true;
    // The template is read before updateTitle overwrites "title".
    titleTemplate = getAttrString("title");
    dateText = CLastCheckDateText::readStored();
    if (CErrorList* errors = updateTitle())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CLastCheckDate::updateTitle()
{
    const CDualString title(CLastCheckDateText::fillTitle(titleTemplate, dateText));
    if (CErrorList* errors = setAttribute(CDualString("title"), title, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CLastCheckDate::onCheck(CAttrMap& /*params*/)
{
    CURLOpener* opener = urlOpener.get();
    if (opener == nullptr || !opener->openAddress())
        return nullptr;
    dateText = CLastCheckDateText::today();
    // A store that cannot be written still leaves the date shown here.
    CErrorList* stored = CLastCheckDateText::store(dateText, this);
    if (stored != nullptr)
        stored = addError(stored, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = updateTitle()) {
        // When both fail, the store error is logged and only the title error is returned.
        logAndDeleteErrors(stored);
        return addError(errors, DRL_HERE, fullName, emptyString);
    }
    // A store error alone is returned after the title was already updated.
    return stored;
}

void CLastCheckDate::registerMembers(CClassDescriptor* descriptor)
{
    CTextView::registerMembers(descriptor);
    descriptor->setEventHandler("check", &onCheckHandler);
}

} // namespace drl
