#include "Platform/CMessagePump.h"

#include <windows.h>

#include "Platform/CNativeBackend.h"

namespace drl {

std::size_t CMessagePump::pumpMessages()
{
    std::size_t dispatched = nativeBackend().pumpInput();
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // A quit request belongs to the thread's own message loop: put it back and stop.
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
        ++dispatched;
    }
    // The system paints its own windows; the headless back-end's paints run here.
    return dispatched + nativeBackend().pumpPaints();
}

std::size_t CMessagePump::pumpUntilIdle()
{
    std::size_t dispatched = 0;
    for (std::size_t count = pumpMessages(); count > 0; count = pumpMessages())
        dispatched += count;
    return dispatched;
}

std::size_t CMessagePump::pumpForHostIdle()
{
    return 0;
}

void CMessagePump::postQuit(int exitCode)
{
    PostQuitMessage(exitCode);
}

bool CMessagePump::takeQuit(int& exitCode)
{
    MSG message{};
    if (!PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        return false;
    exitCode = static_cast<int>(message.wParam);
    return true;
}

} // namespace drl
