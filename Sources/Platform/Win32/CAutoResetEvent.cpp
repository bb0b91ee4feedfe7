/*
 * Wraps a Win32 auto-reset event whose handle lives in raw storage: set releases one waiter, and
 * wait blocks until set.
 */
#include "Platform/CAutoResetEvent.h"

#include <windows.h>

namespace drl {

static HANDLE& handleOf(unsigned char* storage)
{
    return *reinterpret_cast<HANDLE*>(storage);
}

CAutoResetEvent::CAutoResetEvent() : storage_{}
{
    // The event starts unsignalled; a failed creation leaves the handle null, which the destructor
    // skips.
    handleOf(storage_) = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

CAutoResetEvent::~CAutoResetEvent()
{
    if (handleOf(storage_) != nullptr)
        CloseHandle(handleOf(storage_));
}

void CAutoResetEvent::set()
{
    SetEvent(handleOf(storage_));
}

void CAutoResetEvent::wait()
{
    WaitForSingleObject(handleOf(storage_), INFINITE);
}

} // namespace drl
