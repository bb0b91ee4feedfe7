// Small shared libraries for the symbol check's own test (tests/CMakeLists.txt,
// SymbolCheck.*): each is this file built with one DRL_SAMPLE_<name> defined,
// and the check must pass or fail on it as the test says.
#include <pthread.h>

#include <string>

#include "Platform/CStaticHolder.h"

namespace drl {

#if defined(DRL_SAMPLE_HELD_STATICS)
// Two holders at namespace scope: both held.
CStaticHolder<std::string> heldName("held");
CStaticHolder<std::string> otherName("held too");
#endif

#if defined(DRL_SAMPLE_HOLDER_IN_A_FUNCTION)
// A holder in a function registers its destructor at its first use, after
// the load took the library's part of the exit list off.
std::string& nameInAFunction()
{
    static CStaticHolder<std::string> name("held in a function");
    return name.get();
}
#endif

#if defined(DRL_SAMPLE_HOLDER_INSIDE_AN_OBJECT)
// The runtime registers the object's destructor, which frees its name at
// every exit though it also runs a holder's destructor.
struct Tables {
    CStaticHolder<std::string> counted{"counted"};
    std::string name{"a name long enough to be on the heap"};
};
Tables tables;
#endif

#if defined(DRL_SAMPLE_UNHELD_STATIC)
// An unheld static; built with -fno-plt, __cxa_atexit is called through the GOT.
std::string unheldName("a name long enough to be on the heap");
#endif

#if defined(DRL_SAMPLE_THREAD_KEY)
// A pthread key whose destructor runs at every thread's end.
namespace {
void endOfThread(void*) {}

struct CKeyOwner {
    CKeyOwner() { pthread_key_create(&key, endOfThread); }
    pthread_key_t key{};
};
CKeyOwner keyOwner;
} // namespace
#endif

#if defined(DRL_SAMPLE_QUEUE_KEY)
// A key whose destructor has the name of the message queues' one
// (Platform/Posix/CMessageWindow.cpp).
namespace messaging {
namespace {
void endThreadQueue(void*) {}

struct CQueueKeyOwner {
    CQueueKeyOwner() { pthread_key_create(&key, endThreadQueue); }
    pthread_key_t key{};
};
CQueueKeyOwner queueKeyOwner;
} // namespace
} // namespace messaging
#endif

} // namespace drl
