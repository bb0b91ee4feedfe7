#pragma once
// The process-wide application object. Created once at library start-up, it
// fills the class registry and the resource directory and loads the shared
// document into the shared tree; afterwards it makes the new root objects of
// the trees that plug-in instances and editors build. It holds no data: the
// registry, the resource directory and the shared tree are process-wide.
#include "Core/CCheckedObject.h"

namespace drl {

class CDualString;
class CErrorList;
class CObject;
struct CClassRegistryEntry;
struct CEmbeddedResource;

class CApplication : public CCheckedObject {
public:
    CApplication() = default;
    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;
    // Logs "Finalizing application...".
    ~CApplication();

    // Registry, resource directory and shared tree from the given registry
    // table and table of embedded resources (the start-up passes the
    // library's own). A shared document that cannot be loaded is only logged.
    CErrorList* init(const CClassRegistryEntry* registryTable, const CEmbeddedResource* resources);

    // Creates the shared root and, when name is not empty, reads that
    // document into it; without a name the root is initialised empty.
    CErrorList* initSharedObject(const CDualString& name);
    // A new initialised root with a notification server of its own, filled
    // from the document of that name when name is not empty. On success out
    // receives the root, which the caller destroys with CObject::destroyTree.
    CErrorList* initRootObject(CObject*& out, const CDualString& name);
};

// The application object while the library is loaded; null before start-up
// and after shutdown.
extern CApplication* application;

} // namespace drl
