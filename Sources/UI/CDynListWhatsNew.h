#pragma once
// The list of what is new in each version (registry tag
// "ui:dynlist-whats-new"), read from the shared document: every child of the
// shared root whose "name" matches "whatsnew*" is one version record with
// "version" and "date"; the children of its children carry one line each in
// "value". Every list id yields the whole history, one item per heading and
// line, with a rule item between records. Nothing is cached; the shared
// document does not change while an editor is open, so the list never
// announces an update. User-interface thread only.
#include "UI/CDynListObject.h"

namespace drl {

class CDynListWhatsNew : public CDynListObject {
public:
    // Empties out, then appends the history; the list id is not read.
    void getItems(std::int32_t listId, CDualStringList& out) override;
};

} // namespace drl
