/*
 * Maps a typeface's style children to five font places. initChilds records each place's file, with
 * later children winning, and records the order of places. getStyle decodes every pending place in
 * that order under the shared decode lock, replacing the font in each place, and then returns one
 * place.
 */
#include "UI/Resources/CFontObject.h"

#include "UI/Resources/DataSetLoading.h"

namespace drl {

const char* const CFontObject::styleNames[styleCount] = {"bold", "bold-italic", "italic", "regular", "superscript"};

CFontObject::~CFontObject()
{
    for (int i = styles.count() - 1; i >= 0; --i)
        delete styles[i];
}

int CFontObject::styleIndex(const CDualString& name)
{
    for (int i = 0; i < styleCount; ++i)
        if (name.equals(styleNames[i]))
            return i;
    return -1;
}

CErrorList* CFontObject::initChilds()
{
    if (CErrorList* error = CObject::initChilds())
        return addError(error, DRL_HERE, fullName, emptyString);
    // Pads to the five places, so an index into styleNames is always valid in styles.
    while (styles.count() < styleCount)
        styles.append(nullptr);
    // Recording takes the same lock as decoding, since getStyle may run on another editor's
    // thread.
    CCriticalSectionLock hold(dataSetDecodeLock());
    for (CObject* child : children) {
        if (!child->getAttrBool(CDualString("is-font-style")))
            continue;
        const CDualString name(child->getAttrString(CDualString("name")));
        const int index = styleIndex(name);
        if (index < 0)
            return addError(nullptr, DRL_HERE, fullName,
                            "@drlstr_CFontObject_initChilds_UnknownFontStyle Unknown font style '%1'.", name);
        // A later child of the style takes its place, and its turn.
        const int earlier = pendingOrder.indexOf(index);
        // For example, children regular, bold, regular leave the order bold then regular, with the
        // second regular's file.
        if (earlier >= 0)
            pendingOrder.removeAt(earlier);
        pendingOrder.append(index);
        pendingFiles[index] = child->getAttrString(CDualString("file"));
    }
    return nullptr;
}

CErrorList* CFontObject::decodePendingStyles()
{
    for (int k = 0; k < pendingOrder.count(); ++k) {
        const int index = pendingOrder[k];
        const CDualString file(pendingFiles[index]);
        // Cleared before the load, so a file that fails is not tried again.
        pendingFiles[index] = CDualString();
        // The old font goes first; on failure the new, partly loaded font stays in its place.
        delete styles[index];
        styles[index] = new CFont();
        if (CErrorList* error = styles[index]->load(file)) {
            // Every other pending name is dropped, so later places keep what they held before.
            for (CDualString& rest : pendingFiles)
                rest = CDualString();
            pendingOrder.clear();
            return error;
        }
    }
    pendingOrder.clear();
    return nullptr;
}

CErrorList* CFontObject::getStyle(int index, CFont*& out)
{
    CCriticalSectionLock hold(dataSetDecodeLock());
    CErrorList* error = decodePendingStyles();
    // Filled even when the decode failed, giving whatever the places hold.
    out = index >= 0 && index < styles.count() ? styles[index] : nullptr;
    if (error != nullptr)
        return addError(error, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
