// A library that the exit test loads after the plug-in, depending on
// neither it nor the windows' libraries: a process exit finalises it after
// the plug-in and those libraries, and it runs then what the test set.
extern "C" __attribute__((visibility("default"))) void (*atFinalisation)() = nullptr;

namespace {

__attribute__((destructor)) void finalised()
{
    if (atFinalisation != nullptr)
        atFinalisation();
}

} // namespace
