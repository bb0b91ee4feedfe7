/*
 * Seeds a process-wide noise counter from the clock tick count during static initialisation, and
 * reads the visualisation frame rate when the environment initialises.
 */
#include "Audio/CAudioEnv.h"

#include "Platform/CClock.h"
#include "Platform/StaticOrder.h"

namespace drl {

namespace {

std::atomic<std::uint32_t> noiseSeed{0};

struct CNoiseSeedStart {
    CNoiseSeedStart() { noiseSeed.store(static_cast<std::uint32_t>(CClock::tickCount())); }
};

DRL_STATIC_ORDER(staticOrder::entry) CNoiseSeedStart noiseSeedStart;

} // namespace

std::uint32_t nextNoiseSeed()
{
    // Each call returns the seed and moves it on by one, atomically.
    return noiseSeed.fetch_add(1);
}

CErrorList* CAudioEnv::init()
{
    if (CErrorList* errors = CObject::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    vizFps = getAttrDouble(CDualString("viz-fps"));
    return nullptr;
}

} // namespace drl
