/*
 * Builds the name pairs of a remapping element. An optional pair comes from the orig and new
 * attributes, and further pairs come from the value text of each content child. initChilds must
 * run once the children exist, and it fails when no pair results.
 */
#include "Audio/CAudioParamRemapDef.h"

#include "Core/CDualStringList.h"

namespace drl {

void CAudioParamRemapDef::addPair(const CDualString& orig, const CDualString& renamed)
{
    CDualStringPair* pair = remaps.push();
    pair->first = orig;
    pair->second = renamed;
}

// Each blank-separated word must split on '=' into exactly two pieces: "gain=level" adds (gain,
// level), while "gain" or "a=b=c" fails the whole text and keeps the pairs already added.
CErrorList* CAudioParamRemapDef::addTextPairs(const CDualString& text)
{
    CDualStringList words;
    CDualStringList pieces;
    text.split(words, ' ', true);
    for (const CDualString* word : words) {
        word->split(pieces, '=', true);
        if (pieces.count() != 2)
            return addError(nullptr, DRL_HERE, fullName,
                            "@drlstr_CAudioParamRemapDef_init_InvalidRemap Invalid remapping string '%1' defined.", text);
        addPair(*pieces[0], *pieces[1]);
    }
    return nullptr;
}

CErrorList* CAudioParamRemapDef::initChilds()
{
    // A failing base step stops before any pair is collected.
    if (CErrorList* errors = CObject::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    const CDualString& orig = getAttrString(CDualString("orig"));
    const CDualString& renamed = getAttrString(CDualString("new"));
    // The attribute pair is added only when both names are present.
    if (!orig.isEmpty() && !renamed.isEmpty())
        addPair(orig, renamed);
    for (const CObject* child : children) {
        if (!child->tag.equals("content"))
            continue;
        const CDualString& text = const_cast<CObject*>(child)->getAttrString(CDualString("value"));
        if (text.isEmpty())
            continue;
        if (CErrorList* errors = addTextPairs(text))
            return errors;
    }
    if (remaps.isEmpty())
        return addError(nullptr, DRL_HERE, fullName, "@drlstr_CAudioParamRemapDef_init_NoRemapsDefined No remappings defined.");
    return nullptr;
}

} // namespace drl
