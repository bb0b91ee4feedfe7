#pragma once
// A requester for file-dialog tests: a listener under root > "ui" (event
// bridge) that listens to its own result event "on-pick" and records the
// parameters of each result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Core/EventTestSupport.h"
#include "Platform/CMessageWindow.h"
#include "Support/TestFiles.h"
#include "UI/CFileDialog.h"

namespace drl::test {

// A shell script of the given name, first on PATH for the rest of the process.
class FakeProgram {
public:
    FakeProgram(const char* name, const std::string& body)
    {
        const auto file = folder_ / name;
        std::ofstream(file) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        const std::string newPath = folder_.path().string() + ":" + (path != nullptr ? path : "");
#if !defined(_WIN32)
        setenv("PATH", newPath.c_str(), 1);
#endif
    }

    std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }

private:
    TempFolder folder_;
};

// A stand-in program's shell command that lists its open descriptors, one
// "NUMBER TARGET" a line, into the file listing of its folder (written by
// the listing program: the shell redirects nothing meanwhile).
inline std::string listDescriptorsInto(const char* listing)
{
    return std::string("find /proc/$$/fd -mindepth 1 -fprintf \"$(dirname \"$0\")/") + listing + "\" '%f %l\\n'\n";
}

// The targets of such a listing's descriptors, by number.
inline std::map<int, std::string> listedDescriptors(const std::filesystem::path& listing)
{
    std::ifstream file(listing);
    std::map<int, std::string> descriptors;
    for (std::string line; std::getline(file, line);)
        if (const std::size_t blank = line.find(' '); blank != std::string::npos)
            descriptors[std::stoi(line.substr(0, blank))] = line.substr(blank + 1);
    return descriptors;
}

class FileDialogTest : public BridgedTreeTest {
protected:
    static void SetUpTestSuite()
    {
        CErrorList* errors = CFileDialog::init(testClassPrefix());
        ASSERT_EQ(errors, nullptr) << message(errors);
    }

    void SetUp() override
    {
        BridgedTreeTest::SetUp();
        makeRootAndBridge();
        requester = addListener(ui, "req");
        requester->listenObject(requester->fullName, "on-pick", "hear");
        requester->action = [this](CListener&, CAttrMap& params) {
            results.push_back(paramText(params));
            return nullptr;
        };
    }

    // Queues the request of the requester; returns its id (0 on failure).
    std::int32_t request(CFileDialogRequest r)
    {
        r.resultEvent = "on-pick";
        EXPECT_EQ(message(CFileDialog::createDialog(requester, nullptr, r)), "<no error>");
        for (; nextProbe < 1000; ++nextProbe)
            if (CFileDialog::fetchEntry(nextProbe).helperWindow != nullptr)
                return nextProbe++;
        return 0;
    }

    // The dialog's own parameters as "name=value" joined by "|", in name
    // order; integers marked "(int)".
    static std::string paramText(CAttrMap& params)
    {
        std::string text;
        for (auto it = params.begin(); !it.isEnd(); it.next()) {
            const std::string name = str(it.key());
            if (name == "sender" || name == "event-name" || name.rfind("listener", 0) == 0)
                continue;
            text += (text.empty() ? "" : "|") + name + "=" + str(it.value().toString());
            if (it.value().type == CAttrValue::typeInt)
                text += "(int)";
        }
        return text;
    }

    CListener* requester = nullptr;
    std::vector<std::string> results;
    static inline std::int32_t nextProbe = 1;
};

} // namespace drl::test
