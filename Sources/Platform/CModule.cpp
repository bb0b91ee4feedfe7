#include "Platform/CModule.h"

namespace drl {

CModuleHandle moduleHandle = nullptr;

} // namespace drl
