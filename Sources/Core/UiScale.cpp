// The process-wide user-interface scale, in a file of its own so that the
// graphics data sets (and the build-time tools that use them) need no part
// of the library's start-up.
#include "Core/Application.h"

namespace drl {

double uiScale = 1.0;

} // namespace drl
