// The common dialogs under wine: a thread timer, which runs inside the
// dialog's modal loop, finds the dialog, types a name and confirms, and
// answers the dialog's question whether to replace a file.
#include "UI/CFileDialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <windows.h>

#include "Support/TestStoreFolders.h"
#include "Support/Win32/ShownDialog.h"
#include "UI/FileDialogTestSupport.h"

namespace drl {
namespace {

using namespace test;

constexpr int fileNameCombo = 0x47C; // the name field of the explorer-style dialog
constexpr int fileNameEdit = 0x480;  // the name field of the older layout

// What the timer types (null: cancel) and answers a question with, and what
// it saw: the dialog's title, how often the file dialog showed, the text of
// a question.
const wchar_t* typedName = nullptr;
int questionReply = IDNO;
int dialogsSeen = 0;
std::wstring dialogTitle;
std::wstring question;

void CALLBACK answerDialog(HWND, UINT, UINT_PTR, DWORD)
{
    HWND dialog = shownDialog();
    if (dialog == nullptr)
        return;
    if (GetDlgItem(dialog, IDNO) != nullptr) {
        wchar_t text[512] = {};
        GetDlgItemTextW(dialog, 0xFFFF, text, 512); // the message box's text
        question = text;
        PostMessageW(dialog, WM_COMMAND, questionReply, 0);
        return;
    }
    wchar_t title[64] = {};
    GetWindowTextW(dialog, title, 64);
    dialogTitle = title;
    // Shown again after a question: cancelled.
    if (dialogsSeen++ > 0 || typedName == nullptr) {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    if (!SetDlgItemTextW(dialog, fileNameCombo, typedName))
        SetDlgItemTextW(dialog, fileNameEdit, typedName);
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

class CommonDialogs : public FileDialogTest {
protected:
    void SetUp() override
    {
        if (!storesAreDisposable())
            GTEST_SKIP() << "only inside the disposable wine prefix";
        FileDialogTest::SetUp();
    }

    // Runs a save request in folder with the timer's answers.
    void runSave(const wchar_t* name, int reply = IDNO)
    {
        typedName = name;
        questionReply = reply;
        dialogsSeen = 0;
        question.clear();
        CFileDialogRequest r;
        r.mode = FILE_DIALOG_SAVE;
        r.title = "Save Preset File";
        r.initialFolder = CDualString(folder.path().u16string().c_str());
        r.fileName = "proposed";
        r.filters[CDualString("cpf")] = "Presets";
        const std::int32_t id = request(r);
        ASSERT_NE(id, 0);
        const UINT_PTR timer = SetTimer(nullptr, 0, 200, &answerDialog);
        pump();
        KillTimer(nullptr, timer);
        EXPECT_GT(dialogsSeen, 0);
        EXPECT_EQ(dialogTitle, L"Save Preset File");
        EXPECT_EQ(CFileDialog::fetchEntry(id).helperWindow, nullptr);
    }

    TempFolder folder;
};

// A confirmed name gives one result, a name of the file type: the dialog
// adds the extension only to a name without any, the rest is ours.
TEST_F(CommonDialogs, AConfirmedNameGivesOneResult)
{
    const struct {
        const wchar_t* typed;
        const char* result;
    } cases[] = {
        {L"Typed", "extension=cpf|filename=Typed.cpf|path="},
        {L"Mix 1.6", "extension=cpf|filename=Mix 1.6.cpf|path="},
        {L"New.", "extension=cpf|filename=New.cpf|path="},
        {L"OURS.CPF", "extension=CPF|filename=OURS.CPF|path="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed);
        runSave(c.typed);
        EXPECT_TRUE(question.empty()) << question;
        ASSERT_EQ(results.size(), 1u);
        EXPECT_NE(results[0].find(c.result), std::string::npos) << results[0];
        results.clear();
    }
}

// "Ours" where "Ours.cpf" exists: the dialog adds the extension and asks
// before the file is replaced; "Mix 1.5" and "Ours." it answers as typed,
// and the question is ours. A no shows the dialog again (cancelled here) and
// gives nothing; a yes gives the extended name.
TEST_F(CommonDialogs, ANameNotEndingInItsExtensionIsAskedAboutWhereTheFileExists)
{
    for (const char* name : {"Ours.cpf", "Mix 1.5.cpf"})
        std::ofstream(folder.path() / name) << "a user's own file.\n";
    const struct {
        const wchar_t* typed;
        const char* result;
    } cases[] = {
        {L"Ours", "extension=cpf|filename=Ours.cpf|path="},
        {L"Mix 1.5", "extension=cpf|filename=Mix 1.5.cpf|path="},
        {L"Ours.", "extension=cpf|filename=Ours.cpf|path="},
    };
    for (const auto& c : cases)
        for (const int reply : {IDNO, IDYES}) {
            SCOPED_TRACE(testing::Message() << c.typed << ", reply " << reply);
            runSave(c.typed, reply);
            EXPECT_FALSE(question.empty());
            if (reply == IDNO) {
                EXPECT_EQ(dialogsSeen, 2);
                EXPECT_TRUE(results.empty());
            } else {
                ASSERT_EQ(results.size(), 1u);
                EXPECT_NE(results[0].find(c.result), std::string::npos) << results[0];
            }
            results.clear();
        }
}

TEST_F(CommonDialogs, ACancelGivesNone)
{
    runSave(nullptr);
    EXPECT_TRUE(results.empty());
}

} // namespace
} // namespace drl
