/*
 * Rebuilds the whole history on every call by walking the shared root's children: each record
 * whose name matches "whatsnew*" gives a heading item, then one marker-prefixed item per
 * grandchild value, with a rule item before every matching record that is not the root's first
 * child.
 */
#include "UI/CDynListWhatsNew.h"

namespace drl {

namespace {

const char* const ruleItem = "[IMG=is.button#HR:Action]";
const char* const lineMarker = "[IMG=is.button#DynListCircle:ListItemMarker] ";

// "[B]Version <version>, <date>[/B]"; a missing attribute gives an empty text.
void appendHeading(CObject& record, CDualStringList& out)
{
    CDualString* heading = out.addCopy(CDualString("[B]Version "));
    heading->append(record.getAttrString("version"));
    heading->append(", ");
    heading->append(record.getAttrString("date"));
    heading->append("[/B]");
}

} // namespace

void CDynListWhatsNew::getItems(std::int32_t /*listId*/, CDualStringList& out)
{
    out.clear();
    if (sharedRootObject == nullptr)
        return;
    const CDualString pattern("whatsnew*");
    int position = 0;
    for (CObject* record : sharedRootObject->children) {
        // j counts every child, matching or not, so a matching record that follows only
        // non-matching children still gets a rule.
        const int j = position++;
        if (!record->getAttrString("name").matchWildcard(pattern, 0, 0))
            continue;
        // Separates the records; the first child of the root needs none.
        if (j > 0)
            out.addCopy(CDualString(ruleItem));
        appendHeading(*record, out);
        for (CObject* group : record->children)
            for (CObject* entry : group->children) {
                CDualString* line = out.addCopy(CDualString(lineMarker));
                line->append(entry->getAttrString("value"));
            }
    }
}

} // namespace drl
