#pragma once
// The child processes that the library starts (the file chooser, the web
// link's launcher) and those it no longer waits for (a launched browser, a
// chooser that was ended): each is reaped once it has ended, without
// waiting, by reapEndedChildren, which the message pump runs on the thread
// that drives the editor.
#include <string>
#include <sys/types.h>

namespace drl {

// The file of the program name as a shell finds it on PATH: the first
// regular file of that name that this process may run; empty when none.
std::string findProgram(const char* name);

// What startChild runs, and how.
struct CChildStart {
    const char* file = nullptr;      // the program's file (findProgram)
    char* const* argv = nullptr;     // its arguments, the program's name first, then a null
    int output = -1;                 // becomes its standard output; -1: the host's
    bool isQuiet = false;            // its standard error goes nowhere (else the host's)
    bool endsWithStarter = false;    // killed when the thread that starts it ends
};

// Starts the program as a child of this process, without copying the
// host's memory: the child shares it until the program runs, and the
// calling thread waits that long (the system call's time, not the
// program's). The program gets the process's environment, standard input
// from /dev/null, and no other descriptor of the host's than its standard
// output and error; no handler of the host runs in the child, and the
// program starts with the calling thread's signal mask. Answers its
// process id, or -1 when the program could not be run (nothing is left to
// reap then).
pid_t startChild(const CChildStart& start);

void reapChildLater(pid_t pid);
void reapEndedChildren();

} // namespace drl
