#include "Core/CApplication.h"

#include "Core/CErrorList.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "Core/Log.h"

namespace drl {

CApplication* application = nullptr;

namespace {

// Reads the named document into a new root with initialisation, or
// initialises the root empty when there is no name.
CErrorList* buildRoot(CObject* root, const CDualString& name)
{
    return name.isEmpty() ? root->build() : root->loadFromResource(name, true);
}

} // namespace

CApplication::~CApplication()
{
    logMessage(emptyString, "Finalizing application...");
}

CErrorList* CApplication::init(const CClassRegistryEntry* registryTable, const CEmbeddedResource* resources)
{
    logMessage(emptyString, "Initializing application...");
    if (CErrorList* errors = registerClassTable(registryTable))
        return addError(errors, DRL_HERE, emptyString, emptyString);
    addResources(resourceDirectory, resources);
    // The library works without its shared document; the failure is logged.
    logAndDeleteErrors(initSharedObject(CDualString("SharedData.xml")));
    return nullptr;
}

CErrorList* CApplication::initSharedObject(const CDualString& name)
{
    if (sharedRootObject != nullptr)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CApplication_initSharedObject Shared object already exists.");
    // Set before anything is read, so that the objects read stay writable.
    CObject* root = new CObject();
    sharedRootObject = root;
    root->makeRoot();
    root->attachNotifyServer(nullptr);
    if (CErrorList* errors = buildRoot(root, name))
        return addError(errors, DRL_HERE, emptyString, emptyString);
    return nullptr;
}

CErrorList* CApplication::initRootObject(CObject*& out, const CDualString& name)
{
    if (sharedRootObject == nullptr)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CApplication_initRootObject No shared object created.");
    CObject* root = new CObject();
    root->makeRoot();
    root->attachNotifyServer(new CNotifyServer());
    if (CErrorList* errors = buildRoot(root, name)) {
        CObject::destroyTree(root);
        return addError(errors, DRL_HERE, emptyString, emptyString);
    }
    out = root;
    return nullptr;
}

} // namespace drl
