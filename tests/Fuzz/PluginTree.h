#pragma once
// A plug-in-like tree for the fuzz targets that activate state: the shared
// document's parameters under a collector, an undo history and the master
// registry with the embedded factory bank, made once per process. Its saved
// bank is the state every input must leave (or bring back).
#include "Fuzz/FuzzSupport.h"

namespace drl {
class CAudioParamCollector;
class CAudioParamRegistry;
class CObject;
} // namespace drl

namespace drl::fuzz {

struct CPluginTree {
    CObject* root = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioParamRegistry* master = nullptr;
    // The bank as the tree was made.
    Bytes state;
};

CPluginTree& pluginTree();

// Drops the changes queued for the audio thread.
void dropPending(CPluginTree& tree);

// The master registry's bank and current program as it writes them.
Bytes acquireBank(CPluginTree& tree);
Bytes acquireProgram(CPluginTree& tree);

// Activates the tree's saved state again; aborts when that fails or the
// bank then reads differently.
void restoreState(CPluginTree& tree);

// Aborts unless every value of every bound parameter with a defined range is
// finite and within it.
void checkValuesInRange(CPluginTree& tree);

} // namespace drl::fuzz
