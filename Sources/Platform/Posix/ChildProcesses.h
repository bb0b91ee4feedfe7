#pragma once
// The child processes that the library starts: the file chooser, which the
// library waits for, and the web link's launcher, which it starts detached.
//
// A host may reap our children itself (one that ignores SIGCHLD has the
// system reap every child as it ends; a handler may wait for any child):
// their exit status is unknown then, which reapIfEnded tells.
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
    // Not a child of this process (a launched browser, which outlives the
    // library): a child of ours starts it and ends at once, and is reaped
    // then; the program is the system's to reap. Not with endsWithStarter.
    bool isDetached = false;
};

// Starts the program as a child of this process, without copying the
// host's memory: the child shares it until the program runs, and the
// calling thread waits that long (the system call's time, not the
// program's). The program gets the process's environment, standard input
// from /dev/null, and no other descriptor of the host's than its standard
// output and error; no handler of the host runs in the child, and the
// program starts with the calling thread's signal mask. Answers its
// process id (0 for a detached program), or -1 when the program could not
// be run (nothing is left to reap then). errno is left as it was.
pid_t startChild(const CChildStart& start);

// What became of a child, seen without waiting.
enum class CChildState {
    running,
    ended, // it ended and has been reaped now: status holds its wait status
    gone,  // reaped by the host, or the system for it: its status is unknown
};
CChildState reapIfEnded(pid_t pid, int& status);

// Ends a child of this process: killed, and reaped once it has died, which
// is waited for a short time only (a process stuck in a system call dies
// when the call returns); one that takes longer is reaped later by
// reapEndedChildren. Nothing is done to a process that is no unreaped child
// of this one (a forked host's copy of the library holds its parent's ids).
void endChild(pid_t pid);

// Reaps, without waiting, the children that endChild ended but could not
// reap yet. The message pump runs it, and so does releaseChildProcesses.
void reapEndedChildren();

// The children that end with the library (the file choosers), listed with
// the read end of their output pipe, which the list then owns, from their
// start until their owner takes them off the list (unlistChild closes the
// pipe) or releaseChildProcesses ends them. An owner uses the child and its
// pipe only while isChildListed.
void listChild(pid_t pid, int pipe);
bool isChildListed(pid_t pid);
// With end, the child is ended first (endChild). Nothing is done to a child
// that is no longer listed (the release ended it and closed its pipe).
void unlistChild(pid_t pid, bool end);

// Ends every listed child, closes its pipe and reaps it, and reaps the
// ended children left from before (SystemRegistrations.h).
void releaseChildProcesses();

} // namespace drl
