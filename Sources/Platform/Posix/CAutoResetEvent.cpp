/*
 * An auto-reset event made of a pthread mutex, condition variable and flag, placed inside the
 * object's own storage. set raises the flag and wakes a waiter; wait blocks until the flag is up,
 * then lowers it again before it returns, so several sets before one wait count as one.
 */
#include "Platform/CAutoResetEvent.h"

#include <new>
#include <pthread.h>

namespace drl {

namespace {

struct EventState {
    pthread_mutex_t mutex;
    pthread_cond_t signal;
    bool signalled;
};

EventState* stateOf(unsigned char* storage)
{
    return reinterpret_cast<EventState*>(storage);
}

} // namespace

static_assert(sizeof(EventState) <= 128, "event does not fit the storage");

CAutoResetEvent::CAutoResetEvent() : storage_{}
{
    EventState* state = new (storage_) EventState;
    pthread_mutex_init(&state->mutex, nullptr);
    pthread_cond_init(&state->signal, nullptr);
    state->signalled = false;
}

CAutoResetEvent::~CAutoResetEvent()
{
    EventState* state = stateOf(storage_);
    pthread_cond_destroy(&state->signal);
    pthread_mutex_destroy(&state->mutex);
}

void CAutoResetEvent::set()
{
    EventState* state = stateOf(storage_);
    pthread_mutex_lock(&state->mutex);
    state->signalled = true;
    pthread_cond_signal(&state->signal);
    pthread_mutex_unlock(&state->mutex);
}

void CAutoResetEvent::wait()
{
    EventState* state = stateOf(storage_);
    pthread_mutex_lock(&state->mutex);
    // The loop absorbs spurious wake-ups, and a set that came before the wait is already seen in
    // the flag, so it is not lost.
    while (!state->signalled)
        pthread_cond_wait(&state->signal, &state->mutex);
    state->signalled = false;
    pthread_mutex_unlock(&state->mutex);
}

} // namespace drl
