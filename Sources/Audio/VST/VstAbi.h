#pragma once
// Our own declarations of the parts of the VST 2.x binary interface in use.
#include <cstdint>

namespace drl::vst {

struct AEffect;

// Host callback and dispatcher share one signature.
using HostCallback = std::intptr_t (*)(AEffect* effect, std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                       void* ptr, float opt);

// Host opcodes.
constexpr std::int32_t audioMasterVersion = 1;

} // namespace drl::vst
