/*
 * Sends error text to a hook when one is installed, read atomically so another thread may set it,
 * else to the platform presenter.
 */
#include "Platform/CErrorPresenter.h"

#include <atomic>

namespace drl {

namespace {
std::atomic<CErrorPresenter::CHook> presenterHook{nullptr};
} // namespace

void CErrorPresenter::setHook(CHook hook)
{
    presenterHook.store(hook, std::memory_order_release);
}

void CErrorPresenter::show(const char16_t* text, std::size_t length)
{
    if (CHook hook = presenterHook.load(std::memory_order_acquire)) {
        hook(text, length);
        return;
    }
    present(text, length);
}

} // namespace drl
