/*
 * Loads the plugin entries once in initChilds and shows one entry at a time through three of the
 * view's own attributes. step moves the index with wrap-around and rewrites those attributes, and
 * "sel-next" and "sel-prev" call it with +1 and -1.
 */
#include "UI/Controls/CPluginInfoList.h"

namespace drl {

CErrorList* CPluginInfoList::initChilds()
{
    if (CErrorList* errors = CView::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    CObject* plugins = nullptr;
    // If the ".plugins" child is not found, the lookup returns an error and initChilds stops
    // there.
    if (CErrorList* errors = findObjectChecked(plugins, CDualString(".plugins")))
        return addError(errors, DRL_HERE, fullName, emptyString);
    for (CObject* child : plugins->children) {
        CEntry* entry = entries.push();
        entry->text = child->getAttrString("text");
        entry->title = child->getAttrString("title");
        entry->url = child->getAttrString("url");
    }
    if (entries.isEmpty())
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CPluginInfoList_initChilds_NoPlugins No plugins on the plugin info list.");
    // Starting at -1 lets step(1) land on index 0 and show the first entry.
    currentIndex = -1;
    if (CErrorList* errors = step(1))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CPluginInfoList::step(int delta)
{
    const std::int32_t count = entries.count();
    if (count == 0)
        return nullptr;
    currentIndex += delta;
    // This wraps by one step: with 3 entries, 2 + 1 becomes 0 and 0 - 1 becomes 2.
    if (currentIndex < 0)
        currentIndex = count - 1;
    else if (currentIndex >= count)
        currentIndex = 0;
    const CEntry& entry = *entries[currentIndex];
    const struct {
        const char* name;
        const CDualString& text;
    } shown[] = {{"current-text", entry.text}, {"current-title", entry.title}, {"current-url", entry.url}};
    // The attributes are set in table order; a failure returns at once, and the earlier ones stay
    // changed.
    for (const auto& attr : shown) {
        CAttrValue value;
        value.setFromText(attr.text);
        if (CErrorList* errors = setAttributeValue(CDualString(attr.name), value, true))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    return nullptr;
}

CErrorList* CPluginInfoList::onSelNext(CAttrMap& /*params*/)
{
    if (CErrorList* errors = step(1))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CPluginInfoList::onSelPrev(CAttrMap& /*params*/)
{
    if (CErrorList* errors = step(-1))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CPluginInfoList::registerMembers(CClassDescriptor* descriptor)
{
    CView::registerMembers(descriptor);
    descriptor->setEventHandler("sel-next", &onSelNextHandler);
    descriptor->setEventHandler("sel-prev", &onSelPrevHandler);
}

} // namespace drl
