/*
 * Loads a data set by resource name: a CResourceReader opens the name, the derived class's read
 * consumes it, and an error from either step is passed on through DRL_STREAM_PASS.
 */
#include "Core/CDataSet.h"

#include "Core/CResourceReader.h"
#include "Core/StreamErrors.h"

namespace drl {

CErrorList* CDataSet::load(const CDualString& name)
{
    CResourceReader reader;
    CErrorList* error = reader.open(name);
    if (!error)
        error = read(reader);
    if (error)
        return DRL_STREAM_PASS(error);
    return nullptr;
}

} // namespace drl
