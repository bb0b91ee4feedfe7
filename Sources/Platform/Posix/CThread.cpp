/*
 * Gives the calling thread its kernel thread id, fetched once per thread.
 */
#include "Platform/CThread.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace drl {

std::uint32_t CThread::currentId()
{
    // Thread storage: gettid runs only on each thread's first call.
    thread_local const std::uint32_t id = static_cast<std::uint32_t>(syscall(SYS_gettid));
    return id;
}

} // namespace drl
