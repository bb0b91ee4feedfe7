/*
 * Keeps a Win32 critical section inside the object's own byte storage, constructed in place and
 * deleted by the destructor; enter and leave must be paired on one thread.
 */
#include "Platform/CCriticalSection.h"

#include <new>
#include <windows.h>

namespace drl {

static_assert(sizeof(CRITICAL_SECTION) <= 64, "critical section does not fit the storage");

static CRITICAL_SECTION* sectionOf(unsigned char* storage)
{
    return reinterpret_cast<CRITICAL_SECTION*>(storage);
}

CCriticalSection::CCriticalSection(unsigned spinCount) : storage_{}, spinCount_(spinCount)
{
    // Placement new gives the storage a CRITICAL_SECTION object before Windows initialises it with
    // the spin count.
    InitializeCriticalSectionAndSpinCount(new (storage_) CRITICAL_SECTION, spinCount);
}

CCriticalSection::~CCriticalSection()
{
    DeleteCriticalSection(sectionOf(storage_));
}

void CCriticalSection::enter()
{
    EnterCriticalSection(sectionOf(storage_));
}

bool CCriticalSection::tryEnter()
{
    return TryEnterCriticalSection(sectionOf(storage_)) != FALSE;
}

void CCriticalSection::leave()
{
    LeaveCriticalSection(sectionOf(storage_));
}

} // namespace drl
