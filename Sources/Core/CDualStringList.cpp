/*
 * Keeps an owning list of strings, each added as a new copy, and replaces its content with copies
 * of another list.
 */
#include "Core/CDualStringList.h"

namespace drl {

CDualString* CDualStringList::addCopy(const CDualString& text)
{
    return append(new CDualString(text));
}

CDualString* CDualStringList::addEmpty()
{
    return push();
}

void CDualStringList::assign(const CDualStringList& other)
{
    // Without this check, clearing would delete the very strings about to be copied.
    if (&other == this)
        return;
    reserve(other.count());
    clear();
    for (const CDualString* text : other)
        addCopy(*text);
}

} // namespace drl
