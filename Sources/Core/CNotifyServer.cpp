#include "Core/CNotifyServer.h"

#include <atomic>

namespace drl {

namespace {

std::atomic<std::int32_t> serverCounter{0};

} // namespace

CNotifyServer::CNotifyServer()
    : id(serverCounter.fetch_add(1) + 1)
{
}

std::int32_t CNotifyServer::drawListenerId()
{
    CCriticalSectionLock hold(idLock);
    return nextListenerId++;
}

void CNotifyServer::unregisterListener(CObject*, const CDualString&, const CDualString&)
{
    // Stub: listeners cannot register yet, so there is nothing to remove.
}

} // namespace drl
