#pragma once
// Construction order of the process-wide static objects; destruction runs in
// reverse. Every static object with a constructor or destructor carries one
// of these priorities, so that all of them exist before the library's
// load-time start-up runs and outlive its shutdown. They are destroyed only
// at an unload, after the shutdown (Platform/*/Entry/LibraryEntry.cpp), and
// never at a process exit: each sits in a CStaticHolder.
#define DRL_STATIC_ORDER(order) __attribute__((init_priority(order)))

namespace drl::staticOrder {

constexpr int loadMark = 101;          // the entry marks a load under way (Posix): before every static object
constexpr int allocator = 102;         // the allocator's size classes: first up, last down
constexpr int logLock = 102;           // the log's lock: up before anything may log, down after
constexpr int platform = 103;          // the platform layer's tables (message windows)
constexpr int strings = 103;           // emptyString, module path and folder, log path
constexpr int bridgeTables = 104;      // live bridge bases
constexpr int notifyServers = 105;     // notification-server map
constexpr int resourceDirectory = 106; // directory of embedded resources
constexpr int settingsStores = 107;    // CGlobalData, CLocalData
constexpr int vizExportTable = 107;    // the visualisation export table shared by the instances
constexpr int classRegistry = 108;     // descriptors and the registry: outlive the shared tree
constexpr int sharedTree = 109;        // sharedRootObject: destroyed before the registry
constexpr int windowClasses = 110;     // timer, bridge, UI and file-dialog window classes
constexpr int entry = 111;             // start-up locks and state

} // namespace drl::staticOrder
