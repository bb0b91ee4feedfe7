// Stub: reading compiled documents comes with the document reader, which
// replaces this file. Until then no document can be read, and so no object
// holds a run-time template.
#include "Core/CObject.h"

namespace drl {

CErrorList* CObject::loadFromResource(const CDualString& name, bool)
{
    return addError(nullptr, DRL_HERE, fullName,
                    "@drlstr_CObject_loadFromResource_NotAvailable Document '%1' cannot be read: no document reader.", name);
}

CErrorList* CObject::readNode(const std::uint8_t*&, CDocumentStrings*, bool, bool, bool, bool, bool)
{
    return addError(nullptr, DRL_HERE, fullName,
                    "@drlstr_CObject_readNode_NotAvailable Document node cannot be read: no document reader.");
}

} // namespace drl
