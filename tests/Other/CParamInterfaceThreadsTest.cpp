// The link under concurrent use: the host's thread automates a parameter
// while the user-interface thread changes the
// same parameter through the link and drains its queue. Nothing may
// deadlock (a watchdog ends the run) and every client ends up with the
// parameter's final value.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "Other/LinkTestSupport.h"
#include "Support/TestThreads.h"

namespace drl {
namespace {

using namespace test;

class ParamInterfaceThreads : public LinkTest {
protected:
    void TearDown() override
    {
        closeEditors();
        listener.reset();
        LinkTest::TearDown();
    }

    std::unique_ptr<CRecordingParamListener> listener;
};

TEST_F(ParamInterfaceThreads, HostAutomationAndEditorChangesDoNotDeadlock)
{
    attach();
    CEditor& editor = openEditor();
    listener = std::make_unique<CRecordingParamListener>();
    CAudioParam* gain = defined("plugin.gain", "0,0");
    const std::int32_t id = editor.client->addParamListener("plugin.gain", listener.get());
    auto* entry = new CAudioParamUndoEntry("Edit");
    base->pendingUndoData[7] = entry;

    runWithDeadline(std::chrono::seconds(60), [&] {
        std::atomic<bool> hostDone{false};
        std::thread host([&] {
            for (int i = 0; i < 300; ++i) {
                set(gain, 0, 0, {static_cast<double>(i)});
            }
            hostDone = true;
        });
        const CAudioParamLayout layout = gain->info.layout();
        for (int i = 0; !hostDone || i < 300; ++i) {
            const double value = 1000.0 + i;
            editor.client->changeParam(id, makeBlock(0, 1, 1, false, nullptr, layout, &value, &gain->info.data),
                                       i % 2 == 0 ? 7 : -1);
            pump();
        }
        host.join();
    });
    pump();
    EXPECT_EQ(provider.edits, (Lines{"begin plugin.gain g0 e1"})) << "one host edit for the gesture's element";
    const std::vector<double> final = row(gain->values, 0);
    ASSERT_FALSE(listener->lines.empty());
    // The last answer the client saw covers the last change of each element.
    bool sawFirst = false;
    bool sawSecond = false;
    for (auto it = listener->lines.rbegin(); it != listener->lines.rend() && !(sawFirst && sawSecond); ++it) {
        const std::string& line = *it;
        if (!sawFirst && line.rfind("values g0 0+1", 0) == 0) {
            EXPECT_EQ(line, "values g0 0+1 [" + std::to_string(static_cast<int>(final[0])) + "]");
            sawFirst = true;
        }
        if (!sawSecond && line.rfind("values g0 1+1", 0) == 0) {
            EXPECT_EQ(line, "values g0 1+1 [" + std::to_string(static_cast<int>(final[1])) + "]");
            sawSecond = true;
        }
    }
    EXPECT_TRUE(sawFirst && sawSecond);
    dropPending();
}

} // namespace
} // namespace drl
