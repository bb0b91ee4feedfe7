#pragma once
// The child processes that the library started and no longer waits for (a
// launched browser, a chooser that was ended): each is reaped once it has
// ended, without waiting, by reapEndedChildren, which the message pump runs
// on the thread that drives the editor.
#include <sys/types.h>

namespace drl {

void reapChildLater(pid_t pid);
void reapEndedChildren();

} // namespace drl
