#pragma once
// Shows the details of an error to the user: on Windows the modal error
// window, which stays up until the user closes it; elsewhere the text goes
// to standard error. Tests install a hook that receives the text instead.
#include <cstddef>

namespace drl {

class CErrorPresenter {
public:
    using CHook = void (*)(const char16_t* text, std::size_t length);

    // Routes every following show to hook instead of the user; null restores
    // showing.
    static void setHook(CHook hook);

    // text holds length UTF-16 units followed by a zero unit.
    static void show(const char16_t* text, std::size_t length);

    // Test support: while an error window is open on another thread, copies
    // up to capacity - 1 units of its detail text into details (terminated)
    // and closes the window as its close box does. False when no error
    // window is open (always so where there is no window).
    static bool closeOpenWindow(char16_t* details, std::size_t capacity);

private:
    static void present(const char16_t* text, std::size_t length);
};

} // namespace drl
