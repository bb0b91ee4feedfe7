#pragma once
// The argument record of every parameter setter. Setters on the
// user-interface thread pass no list, immediate 0 and time 0.0; the
// wrapper's setters on the audio thread pass immediate 1 and the running time.
#include <cstdint>

namespace drl {

class CAudioParamChangeList;
class CAudioParamUndoEntry;

struct CAudioParamSetContext {
    // Records the write for undo; null = no undo.
    CAudioParamUndoEntry* undoEntry = nullptr;
    // Collects the change; null = queue it through the collector.
    CAudioParamChangeList* changeList = nullptr;
    // The setter runs on the audio thread and time is absolute.
    std::uint8_t immediate = 0;
    double time = 0.0;
};

} // namespace drl
