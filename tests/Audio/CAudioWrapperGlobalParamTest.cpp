// Global parameters bound to the settings stores (temporary folders): the
// stored text or the default at binding, one store write per change, seen by
// every other instance of the process without a write back, and no lock
// waits between instances; the program-change bridge.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "Audio/WrapperTestSupport.h"
#include "Core/CApplicationData.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Support/TestStoreFolders.h"

namespace drl {
namespace {

using namespace test;

DRL_TEST_STORE_FOLDERS();

const char* const testKeys[] = {"test-global-unset",      "test-global-five",     "test-global-garbled",
                                "test-global-peak",       "test-global-race",     "lp-oversampling-enable",
                                "integration-time",       "release-time",         "peak-level-hold-time",
                                "denorm-enable"};

// Counts the writes of one key of a store and keeps the last writer.
class CWriteCounter : public CBridge {
public:
    void onNotify(const CBridgeMessage* message) override
    {
        ++writes;
        lastSender = message->sender;
    }

    int writes = 0;
    const void* lastSender = nullptr;
};

// Two plug-in instances of the process: the fixture's tree and a second one.
class GlobalParams : public WrapperTest {
protected:
    void SetUp() override
    {
        if (!storesAreDisposable())
            GTEST_SKIP() << "the settings stores would write to the real user folder";
        std::error_code ignored;
        for (const char* key : testKeys) {
            std::filesystem::remove(valueFile(key, false), ignored);
            std::filesystem::remove(valueFile(key, true), ignored);
            CByteBlock nothing;
            delete localData.readValue(key, nothing, CApplicationData::typeString, false);
            delete globalData.readValue(key, nothing, CApplicationData::typeString, false);
        }
        WrapperTest::SetUp();
        secondRoot = new CObject();
        secondRoot->makeRoot();
        buildFromDocument<CAudioEnv>(secondRoot, "audio:audio-env", "audio-env", {});
        secondCollector = buildFromDocument<CAudioParamCollector>(secondRoot, "audio:param-collector",
                                                                  "param-collector", {{"env", "^audio-env"}});
    }

    void TearDown() override
    {
        delete first;
        delete second;
        if (!storesAreDisposable())
            return;
        CObject::destroyTree(secondRoot);
        dropPending();
        WrapperTest::TearDown();
    }

    // A meter time of an instance (1 to 1000 ms, default 2 ms) bound to a key.
    static CAudioParam* bindMeterTime(CAudioWrapper* wrapper, CAudioParamCollector* owner, const char* key)
    {
        const std::string name = std::string("plugin.") + key;
        CAudioParam* param = defineParam(owner, name.c_str(), "time", "1", "1000", "2");
        wrapper->addGlobalParam()->bind(owner, name.c_str(), &localData, key);
        return param;
    }

    // Stores text under a key new to the store's cache, which keeps it for the
    // life of the process: those blocks are no leak.
    void store(const char* key, const char* text, CApplicationData& where = localData)
    {
        const std::int64_t before = totalBlocksInUse();
        CErrorList* errors = writeStoreText(where, key, text);
        EXPECT_EQ(errors, nullptr) << message(errors);
        blocksBefore += totalBlocksInUse() - before;
    }

    // Runs work that writes a key for the first time (see store).
    template <class Work>
    void keepingCache(const Work& work)
    {
        const std::int64_t before = totalBlocksInUse();
        work();
        blocksBefore += totalBlocksInUse() - before;
    }

    CObject* secondRoot = nullptr;
    CAudioParamCollector* secondCollector = nullptr;
    CRecordingWrapper* first = new CRecordingWrapper();
    CRecordingWrapper* second = new CRecordingWrapper();
};

TEST_F(GlobalParams, BindingTakesTheStoredTextOrKeepsTheDefault)
{
    store("test-global-five", "5");
    store("test-global-garbled", "abc");
    const struct {
        const char* key;
        double seconds;
    } cases[] = {{"test-global-unset", 0.002}, {"test-global-five", 0.005}, {"test-global-garbled", 0.002}};
    for (const auto& c : cases) {
        CRecordingWrapper wrapper;
        EXPECT_EQ(valueOf(bindMeterTime(&wrapper, collector, c.key)), c.seconds) << c.key;
        EXPECT_EQ(str(wrapper.globalParams[0]->defaultText), "2.00");
    }
    EXPECT_FALSE(std::filesystem::exists(valueFile("test-global-unset", false))) << "nothing written on a first run";

    // A parameter the document does not define stays inert.
    CRecordingWrapper wrapper;
    wrapper.addGlobalParam()->bind(collector, "plugin.undefined", &localData, "test-global-unset");
    EXPECT_FALSE(collector->acquireParam("plugin.undefined")->info.isDefined);
    EXPECT_EQ(str(wrapper.globalParams[0]->defaultText), "");
}

TEST_F(GlobalParams, TheProductBindsItsMeterTimesAndDenormalSwitch)
{
    store("integration-time", "5");
    store("denorm-enable", "0", globalData);
    CAudioParam* rms = defineParam(collector, "plugin.modMain.meter-rmstime", "time", "1", "1000", "2");
    CAudioParam* release = defineParam(collector, "plugin.modMain.meter-releasetime", "time", "0", "5000", "750");
    CAudioParam* denorm = defineParam(collector, "plugin.modMain.denorm-enable", "enum", "0", "1", "1");
    first->paramCollector = collector;
    first->bindGlobalParams();
    Strings keys;
    for (const CAudioWrapper::CGlobalParam* binding : first->globalParams)
        keys.push_back(str(binding->key) + (binding->store == &globalData ? " (maker-wide)" : ""));
    EXPECT_EQ(keys, (Strings{"lp-oversampling-enable", "integration-time", "release-time", "peak-level-hold-time",
                             "denorm-enable (maker-wide)"}));
    EXPECT_EQ(valueOf(rms), 0.005);
    EXPECT_EQ(valueOf(release), 0.75);
    EXPECT_EQ(valueOf(denorm), 0.0);
    EXPECT_FALSE(collector->acquireParam("plugin.modMain.lp-oversampling-enable")->info.isDefined);
}

TEST_F(GlobalParams, ChangeIsStoredOnceAndSeenByTheOtherInstance)
{
    CAudioParam* mine = bindMeterTime(first, collector, "test-global-peak");
    CAudioParam* theirs = bindMeterTime(second, secondCollector, "test-global-peak");
    CWriteCounter counter;
    const CDualString key("test-global-peak");
    counter.connect(&localData, reinterpret_cast<std::intptr_t>(&key));

    keepingCache([&] { set(mine, 0, 0, {0.25}); });
    EXPECT_EQ(counter.writes, 1) << "the other instance does not write back";
    EXPECT_EQ(counter.lastSender, first->globalParams[0]);
    EXPECT_EQ(valueOf(theirs), 0.25);
    EXPECT_EQ(valueOf(mine), 0.25);
    EXPECT_EQ(str(localData.readString(key, "")), "250");

    set(theirs, 0, 0, {0.5});
    EXPECT_EQ(counter.writes, 2);
    EXPECT_EQ(valueOf(mine), 0.5);
    counter.connect(nullptr, 0);
}

TEST_F(GlobalParams, ConcurrentChangesInTwoInstancesNeverWait)
{
    // Each store write reaches the other instance's parameter lock; were it
    // made under the writer's own lock, these two would deadlock.
    CAudioParam* mine = bindMeterTime(first, collector, "test-global-race");
    CAudioParam* theirs = bindMeterTime(second, secondCollector, "test-global-race");
    keepingCache([&] {
        auto changeOften = [](CAudioParam* param, double base) {
            for (int i = 0; i < 40; ++i)
                set(param, 0, 0, {base + i * 0.001});
        };
        std::thread a(changeOften, mine, 0.1);
        std::thread b(changeOften, theirs, 0.5);
        a.join();
        b.join();
    });
    set(mine, 0, 0, {0.3});
    EXPECT_EQ(valueOf(theirs), 0.3);
}

TEST_F(GlobalParams, ProgramChangesElsewhereRefreshTheHostDisplay)
{
    CBridgeBase registry;
    first->programChangeBridge.connect(&registry, 0);
    CBridgeMessage fromHost{static_cast<CAudioWrapper*>(first), 0};
    CBridgeMessage fromEditor{&registry, 0};
    registry.notify(&fromEditor);
    EXPECT_EQ(first->displayUpdates, 0) << "not before the host is ready";
    first->isHostReady = true;
    registry.notify(&fromHost);
    EXPECT_EQ(first->displayUpdates, 0);
    registry.notify(&fromEditor);
    EXPECT_EQ(first->displayUpdates, 1);
}

} // namespace
} // namespace drl
