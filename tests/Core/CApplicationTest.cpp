// The application object: registry, resource directory and shared tree at
// initialisation, and the roots it makes afterwards. Each test sets up the
// process-wide objects itself and takes them down again.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Core/CApplication.h"
#include "Core/CNotifyServer.h"
#include "Core/CResourceDirectory.h"
#include "Core/Log.h"
#include "Core/ObjectTestSupport.h"
#include "Support/TestDocuments.h"
#include "Support/TestFiles.h"

namespace drl {
namespace {

using namespace test;

// A registry table ends at an entry with an empty tag and null functions.
const CClassRegistryEntry testRegistry[] = {
    {"core:object", createObjectOfClass<CObject>, CObject::registerMembers},
    {"test:recorder", createObjectOfClass<CRecorder>, CRecorder::registerMembers},
    {"", nullptr, nullptr},
};

// "test:recorder" appears twice, so registering this table must fail on the third entry.
const CClassRegistryEntry duplicateRegistry[] = {
    {"core:object", createObjectOfClass<CObject>, CObject::registerMembers},
    {"test:recorder", createObjectOfClass<CRecorder>, CRecorder::registerMembers},
    {"test:recorder", createObjectOfClass<CObject>, CObject::registerMembers},
    {"", nullptr, nullptr},
};

class Application : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::haveTestDocuments())
            FAIL() << "the test documents are missing from this build";
        // One document blob is served under two names: SharedData.xml becomes the shared root, and
        // Root.xml is loaded later as an ordinary root.
        resources = {
            {testDocumentBlob("TestSharedData.xml"), "SharedData.xml"},
            {testDocumentBlob("TestSharedData.xml"), "Root.xml"},
            {testDocumentBlob("FailingDocument.xml"), "Failing.xml"},
            {nullptr, nullptr},
        };
    }

    void TearDown() override
    {
        // The registry and resource directory are process-wide, so each test clears them for the
        // next. A test that deletes app itself sets it to null, and deleting null does nothing.
        delete app;
        releaseClassRegistry();
        clearResourceDirectory();
    }

    std::vector<CEmbeddedResource> resources;
    CApplication* app = new CApplication();
};

TEST_F(Application, InitLoadsTheSharedDocumentAndMakesRoots)
{
    ASSERT_EQ(app->init(testRegistry, resources.data()), nullptr);
    EXPECT_EQ(resourceDirectory.count(), 3);
    CObject* shared = sharedRootObject;
    ASSERT_NE(shared, nullptr);
    // The shared root is read from SharedData.xml, and it has no listener id and no notify server.
    EXPECT_EQ(shared->listenerId, -1);
    EXPECT_EQ(shared->notifyServer, nullptr);
    EXPECT_EQ(shared->state, CObject::stateRead);
    EXPECT_EQ(shared->isReadOnly, 0);
    EXPECT_EQ(str(shared->findObject("project")->getAttrString("app-version")), "1.0");

    // A second shared object is refused, and the first one stays in place.
    EXPECT_EQ(message(app->initSharedObject("SharedData.xml")), "Shared object already exists.");
    EXPECT_EQ(sharedRootObject, shared);

    CObject* first = nullptr;
    CObject* second = nullptr;
    ASSERT_EQ(app->initRootObject(first, ""), nullptr);
    ASSERT_EQ(app->initRootObject(second, ""), nullptr);
    // Roots built without a name are the root of their own tree. Consecutive roots get consecutive
    // notify server ids.
    EXPECT_EQ(first->listenerId, 0);
    EXPECT_EQ(first->root, first);
    EXPECT_EQ(first->state, CObject::stateChildsInitialised);
    EXPECT_EQ(first->isReadOnly, 0);
    EXPECT_EQ(second->getNotifyServerId(), first->getNotifyServerId() + 1);

    // Templates of the shared document serve every tree.
    CObject* plugin = nullptr;
    // The child takes its attribute "a" and its ".env" recorder from a template in the shared
    // document.
    ASSERT_EQ(first->createChild(plugin, "plugin", "plugin", true, nullptr, nullptr), nullptr);
    EXPECT_EQ(str(plugin->getAttrString("a")), "from-template");
    EXPECT_NE(dynamic_cast<CRecorder*>(plugin->findObject(".env")), nullptr);

    CObject* loaded = nullptr;
    ASSERT_EQ(app->initRootObject(loaded, "Root.xml"), nullptr);
    EXPECT_EQ(loaded->state, CObject::stateRead);
    EXPECT_EQ(loaded->listenerId, 0);
    EXPECT_NE(loaded->findObject("project"), nullptr);

    CObject* untouched = first;
    // When loading fails, initRootObject returns an error list whose first entry is the handler's
    // refusal and whose last is the source of the call. The out pointer is left as it was.
    const Strings lines = entries(app->initRootObject(untouched, "Failing.xml"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Handler refused 'boom'.");
    EXPECT_EQ(withoutLine(lines.back()), "Sources/Core/CApplication.cpp");
    EXPECT_EQ(untouched, first);

    for (CObject* root : {first, second, loaded})
        CObject::destroyTree(root);
}

TEST_F(Application, MissingSharedDocumentIsOnlyLogged)
{
    const TempFolder folder;
    const std::string path = (folder / "application.log").string();
    logFilePath.assign(path.c_str());
    logFileFresh = true;
    // Without SharedData.xml, init still succeeds. The shared root is left empty in the created
    // state, and the failure appears only in the log.
    resources.erase(resources.begin()); // no "SharedData.xml"
    EXPECT_EQ(app->init(testRegistry, resources.data()), nullptr);
    ASSERT_NE(sharedRootObject, nullptr);
    EXPECT_EQ(sharedRootObject->children.count(), 0);
    EXPECT_EQ(sharedRootObject->state, CObject::stateCreated);
    // Deleting the application writes the final log line before the file is read. Setting app to
    // null keeps TearDown from deleting it twice.
    delete app;
    app = nullptr;
    logFilePath.assign(emptyString);

    std::istringstream text(readText(path));
    Strings lines;
    std::string line;
    while (std::getline(text, line))
        lines.push_back(withoutLine(line.substr(0, line.size() - 1))); // drop the CR
    EXPECT_EQ(lines, (Strings{"Initializing application...", "Resource 'SharedData.xml' not found.",
                              "Sources/Core/CResourceReader.cpp", "Sources/Core/CObjectDocument.cpp",
                              "Sources/Core/CApplication.cpp", "Finalizing application..."}));
}

TEST_F(Application, DuplicateRegistryTagFailsInit)
{
    // A failed init leaves neither a shared root nor any loaded resources behind.
    const Strings lines = withoutLines(entries(app->init(duplicateRegistry, resources.data())));
    EXPECT_EQ(lines, (Strings{"Creator for 'test:recorder' has already been registered.", "Sources/Core/CObject.cpp",
                              "Sources/Core/CApplication.cpp"}));
    EXPECT_EQ(sharedRootObject, nullptr);
    EXPECT_TRUE(resourceDirectory.isEmpty());
}

TEST_F(Application, RootsNeedTheSharedObject)
{
    // Registering the classes directly, without init, leaves no shared object, so making a root
    // fails and out stays null.
    ASSERT_EQ(registerClassTable(testRegistry), nullptr);
    CObject* out = nullptr;
    const Strings lines = withoutLines(entries(app->initRootObject(out, "")));
    EXPECT_EQ(lines, (Strings{"No shared object created.", "Sources/Core/CApplication.cpp"}));
    EXPECT_EQ(out, nullptr);

    // Without a name the shared root is built empty, and stays writable.
    ASSERT_EQ(app->initSharedObject(""), nullptr);
    EXPECT_EQ(sharedRootObject->state, CObject::stateChildsInitialised);
    EXPECT_EQ(sharedRootObject->isReadOnly, 0);
    ASSERT_EQ(app->initRootObject(out, ""), nullptr);
    CObject::destroyTree(out);
}

} // namespace
} // namespace drl
