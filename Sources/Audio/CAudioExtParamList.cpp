/*
 * Keeps params in step with the children: an added host parameter is appended and a removed one's
 * first occurrence erased; other children change nothing.
 */
#include "Audio/CAudioExtParamList.h"

namespace drl {

CErrorList* CAudioExtParamList::onChildAdded(CObject* child)
{
    if (auto* param = dynamic_cast<CAudioExtParam*>(child))
        params.append(param);
    return nullptr;
}

void CAudioExtParamList::onChildRemoved(CObject* child)
{
    auto* param = dynamic_cast<CAudioExtParam*>(child);
    for (int i = 0; param != nullptr && i < params.count(); ++i)
        if (params[i] == param) {
            params.removeAt(i);
            return;
        }
}

} // namespace drl
