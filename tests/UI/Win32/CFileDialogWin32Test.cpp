// The common dialogs under wine: a thread timer, which runs inside the
// dialog's modal loop, finds the dialog, types a name and confirms.
#include "UI/CFileDialog.h"

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "Support/TestStoreFolders.h"
#include "UI/FileDialogTestSupport.h"

namespace drl {
namespace {

using namespace test;

constexpr int fileNameCombo = 0x47C; // the name field of the explorer-style dialog
constexpr int fileNameEdit = 0x480;  // the name field of the older layout

BOOL CALLBACK findDialog(HWND window, LPARAM found)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (IsWindowVisible(window) && std::wstring(name) == L"#32770") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// What the timer types (null: cancel), whether it found a dialog and the
// dialog's title.
const wchar_t* typedName = nullptr;
bool dialogSeen = false;
std::wstring dialogTitle;

void CALLBACK answerDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &findDialog, reinterpret_cast<LPARAM>(&dialog));
    if (dialog == nullptr)
        return;
    KillTimer(nullptr, timer);
    dialogSeen = true;
    wchar_t title[64] = {};
    GetWindowTextW(dialog, title, 64);
    dialogTitle = title;
    if (typedName == nullptr) {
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

    // Runs a save request in folder with the timer's answer.
    void runSave(const wchar_t* name)
    {
        typedName = name;
        dialogSeen = false;
        CFileDialogRequest r;
        r.mode = FILE_DIALOG_SAVE;
        r.title = "Save Preset File";
        r.initialFolder = CDualString(folder.path().u16string().c_str());
        r.fileName = "proposed";
        r.filters[CDualString("cpf")] = "Presets";
        const std::int32_t id = request(r);
        ASSERT_NE(id, 0);
        SetTimer(nullptr, 0, 200, &answerDialog);
        pump();
        EXPECT_TRUE(dialogSeen);
        EXPECT_EQ(dialogTitle, L"Save Preset File");
        EXPECT_EQ(CFileDialog::fetchEntry(id).helperWindow, nullptr);
    }

    TempFolder folder;
};

TEST_F(CommonDialogs, AConfirmedNameGivesOneResult)
{
    runSave(L"Typed");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NE(results[0].find("extension=cpf|filename=Typed.cpf|path="), std::string::npos) << results[0];
}

TEST_F(CommonDialogs, ACancelGivesNone)
{
    runSave(nullptr);
    EXPECT_TRUE(results.empty());
}

} // namespace
} // namespace drl
