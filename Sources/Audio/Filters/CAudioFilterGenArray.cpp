/*
 * Builds, in initChilds, a table of child items addressed by their index, from which getGenerator
 * hands out generators by integer.
 */
#include "Audio/Filters/CAudioFilterGenArray.h"

namespace drl {

CErrorList* CAudioFilterGenArray::initChilds()
{
    if (CErrorList* errors = CObject::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    for (CObject* child : children) {
        auto* item = dynamic_cast<CAudioFilterGenArrayItem*>(child);
        if (item == nullptr || item->index < 0)
            continue;
        // Grows with nulls up to the index: items at 0 and 3 give four slots with 1 and 2 empty,
        // which getGenerator reports as null.
        while (items.count() <= item->index)
            items.append(nullptr);
        items[item->index] = item;
    }
    return nullptr;
}

CAudioFilterGen* CAudioFilterGenArray::getGenerator(std::int32_t index) const
{
    if (index < 0 || index >= items.count() || items[index] == nullptr)
        return nullptr;
    return items[index]->generator;
}

CErrorList* CAudioFilterGenArrayItem::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The parent check comes before the generator lookup, so a misplaced item fails without
    // resolving "fltgen".
    if (dynamic_cast<CAudioFilterGenArray*>(parent) == nullptr)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CAudioFilterGenArrayItem_init_InvalidParent CAudioFilterGenArray class parent expected.");
    if (CErrorList* errors = findObjectByAttr(generator, "fltgen", true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    index = getAttrInt("index");
    return nullptr;
}

} // namespace drl
