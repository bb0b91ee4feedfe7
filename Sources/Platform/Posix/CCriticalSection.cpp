/*
 * A recursive lock over a pthread mutex held in the object's own storage. enter first tries the
 * lock outright, then retries with a pause spinCount minus one times, and only then blocks;
 * tryEnter never blocks. For example, spinCount 4 gives one plain try, three paused tries, then a
 * blocking lock.
 */
#include "Platform/CCriticalSection.h"

#include <new>
#include <pthread.h>

namespace drl {

static_assert(sizeof(pthread_mutex_t) <= 64, "mutex does not fit the storage");

static pthread_mutex_t* mutexOf(unsigned char* storage)
{
    return reinterpret_cast<pthread_mutex_t*>(storage);
}

CCriticalSection::CCriticalSection(unsigned spinCount) : storage_{}, spinCount_(spinCount)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Because the mutex is recursive, a thread that holds the lock may enter again, and each enter
    // needs its own leave.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(new (storage_) pthread_mutex_t, &attr);
    pthread_mutexattr_destroy(&attr);
}

CCriticalSection::~CCriticalSection()
{
    pthread_mutex_destroy(mutexOf(storage_));
}

void CCriticalSection::enter()
{
    pthread_mutex_t* mutex = mutexOf(storage_);
    // The usual case, a free lock, takes one attempt and no spin set-up.
    if (pthread_mutex_trylock(mutex) == 0)
        return;
    for (unsigned i = 1; i < spinCount_; ++i) {
        __builtin_ia32_pause();
        if (pthread_mutex_trylock(mutex) == 0)
            return;
    }
    pthread_mutex_lock(mutex);
}

bool CCriticalSection::tryEnter()
{
    return pthread_mutex_trylock(mutexOf(storage_)) == 0;
}

void CCriticalSection::leave()
{
    pthread_mutex_unlock(mutexOf(storage_));
}

} // namespace drl
