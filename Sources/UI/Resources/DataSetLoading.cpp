#include "UI/Resources/DataSetLoading.h"

#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"

namespace drl {

namespace {
// Lives as long as the shared tree whose graphics it guards.
DRL_STATIC_ORDER(staticOrder::sharedTree) CStaticHolder<CCriticalSection> decodeLock;
} // namespace

CCriticalSection& dataSetDecodeLock()
{
    return *decodeLock;
}

} // namespace drl
