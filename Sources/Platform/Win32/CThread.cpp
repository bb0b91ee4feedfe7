/*
 * Reports the calling thread's system id as an unsigned 32-bit number.
 */
#include "Platform/CThread.h"

#include <windows.h>

namespace drl {

std::uint32_t CThread::currentId()
{
    return static_cast<std::uint32_t>(GetCurrentThreadId());
}

} // namespace drl
