// The browser launcher on Linux, replaced by a script first on PATH that
// records its arguments and its open descriptors.
#include "UI/CURLOpener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "UI/FileDialogTestSupport.h"

namespace drl {
namespace {

using namespace test;

class URLLauncher : public BridgedTreeTest {
protected:
    void SetUp() override
    {
        BridgedTreeTest::SetUp();
        makeRootAndBridge();
    }

    // Runs "open-url" on a "ui:url-opener" whose "url" is address.
    void openUrl(const char16_t* address)
    {
        CObject* opener = buildFromDocument<CObject>(ui, "ui:url-opener", "link", {});
        ASSERT_NE(opener, nullptr);
        EXPECT_EQ(message(opener->setAttribute(CDualString("url"), CDualString(address), true)), "<no error>");
        EXPECT_EQ(message(opener->runEvent(CDualString("open-url"))), "<no error>");
        CObject::destroyTree(opener);
    }
};

// The launcher gets the encoded address and, of the host's descriptors, only
// its standard ones (not one the host opened without close-on-exec). It is
// no child of the host's: when it ends (the editor may be closed by then)
// it leaves no process for the host to reap.
TEST_F(URLLauncher, StartsTheLauncherWithTheEncodedAddressOnly)
{
    FakeProgram launcher("xdg-open", listDescriptorsInto("fds") +
                                         "printf '%s\\n' \"$#\" \"$@\" >> \"$(dirname \"$0\")/calls\"\n");
    const auto calls = launcher / "calls";
    for (const char16_t* refused : {u"file:///etc/passwd", u"javascript:x", u"/usr/bin/xterm", u"-h", u"page/?a=b", u""})
        openUrl(refused);
    const int kept = open((launcher / "host's file").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(kept, 0);
    openUrl(u"http://x/?a=b c \u00FC");
    close(kept);
    siginfo_t child{};
    EXPECT_EQ(waitid(P_ALL, 0, &child, WEXITED | WNOHANG | WNOWAIT), -1) << "a child of ours: " << child.si_pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(calls) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream file(calls);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"1", "http://x/?a=b%20c%20%C3%BC"}));
    for (const auto& [number, target] : listedDescriptors(launcher / "fds"))
        EXPECT_NE(target, (launcher / "host's file").string()) << "descriptor " << number;
}

} // namespace
} // namespace drl
