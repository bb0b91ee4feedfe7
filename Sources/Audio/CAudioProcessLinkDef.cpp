/*
 * Parses a link definition's attributes: src and dst as "name/number" ends, the link group from
 * state-id, and a space-separated list of bypass state ids. Missing ends, bad numbers, empty names
 * and state ids below -1 are errors; bad bypass ids are skipped.
 */
#include "Audio/CAudioProcessLinkDef.h"

#include "Core/CDualStringList.h"

namespace drl {

namespace {

// The document's integer syntax; false for text that is no integer.
bool readInt(const CDualString& text, std::int32_t& value)
{
    bool ok = false;
    value = text.toInt(0, &ok);
    return ok;
}

} // namespace

CAudioProcessLinkDef::~CAudioProcessLinkDef() = default;

CErrorList* CAudioProcessLinkDef::parseEnd(const char* attr, CDualString& endName, std::int32_t& number,
                                           const char* portError, const char* nameError)
{
    // "lp" gives name "lp" and 0, and "lp/2" gives 2. "lp/x" or "lp/-1" is a port error and "/1" a
    // name error; the port is checked first.
    const CDualString& text = getAttrString(attr);
    const int slash = text.findChar('/', 0);
    number = 0;
    if (slash < 0) {
        endName = text;
    } else {
        endName = text.mid(0, slash);
        if (!readInt(text.mid(slash + 1, -1), number))
            number = -1;
    }
    if (number < 0)
        return addError(nullptr, DRL_HERE, fullName, portError, text);
    if (endName.isEmpty())
        return addError(nullptr, DRL_HERE, fullName, nameError, text);
    return nullptr;
}

CErrorList* CAudioProcessLinkDef::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Checked before parsing so a missing end gets its own message instead of a name error.
    if (getAttrString("src").isEmpty())
        return addError(nullptr, DRL_HERE, fullName, "@drlstr_CAudioProcessLinkDef_init_NoSrc No 'src' attribute defined.");
    if (getAttrString("dst").isEmpty())
        return addError(nullptr, DRL_HERE, fullName, "@drlstr_CAudioProcessLinkDef_init_NoDst No 'dst' attribute defined.");
    if (CErrorList* errors = parseEnd("src", sourceName, sourceNumber,
                                      "@drlstr_CAudioProcessLinkDef_init_SrcPortError Invalid port in the 'src' attribute "
                                      "value '%1' specified.",
                                      "@drlstr_CAudioProcessLinkDef_init_SrcNameError Invalid process in the 'src' "
                                      "attribute value '%1' specified."))
        return errors;
    if (CErrorList* errors = parseEnd("dst", destName, destPort,
                                      "@drlstr_CAudioProcessLinkDef_init_DstPortError Invalid port in the 'dst' attribute "
                                      "value '%1' specified.",
                                      "@drlstr_CAudioProcessLinkDef_init_DstNameError Invalid process in the 'dst' "
                                      "attribute value '%1' specified."))
        return errors;
    const CDualString& stateText = getAttrString("state-id");
    std::int32_t id = -1;
    // Text that is no integer leaves stateId unchanged (initially -1); -1 itself passes the check
    // below.
    if (readInt(stateText, id))
        stateId = id;
    if (stateId < -1)
        return addError(nullptr, DRL_HERE, fullName,
                        "@drlstr_CAudioProcessLinkDef_init_StateError Invalid state identifier '%1' specified.", stateText);
    CDualStringList parts;
    getAttrString("bypass-state-id").split(parts, ' ', true);
    // Entries that are no integer or are negative are dropped silently; duplicates are kept in
    // order.
    for (const CDualString* part : parts)
        if (readInt(*part, id) && id >= 0)
            bypassStateIds.append(id);
    return nullptr;
}

} // namespace drl
