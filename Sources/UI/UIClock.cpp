#include "UI/UIClock.h"

namespace drl {

double uiClock = 0.0;

} // namespace drl
