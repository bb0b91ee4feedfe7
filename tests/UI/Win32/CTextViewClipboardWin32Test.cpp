// Copy and paste between a focused text field of the test editor and the
// Windows clipboard as another program sees it (read and written here with
// the system's own calls), the keys going through the main window's key
// delivery: Ctrl+C offers the selected text, Ctrl+V takes the clipboard's.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

#include <windows.h>

#include "UI/WindowEditorTestSupport.h"

namespace drl {
namespace {

using namespace test;

// The clipboard's Unicode text; "<none>" when it holds none.
std::wstring systemClipboardText()
{
    std::wstring text = L"<none>";
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = units;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

bool setSystemClipboardText(const wchar_t* text)
{
    const std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory == nullptr)
        return false;
    std::memcpy(GlobalLock(memory), text, bytes);
    GlobalUnlock(memory);
    if (!OpenClipboard(nullptr)) {
        GlobalFree(memory);
        return false;
    }
    EmptyClipboard();
    const bool isSet = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    if (!isSet)
        GlobalFree(memory);
    return isSet;
}

class TextViewClipboard : public WindowEditorTest {
protected:
    // Ctrl with a letter, typed as the window procedure hands it on.
    CErrorList* ctrlKey(int letter)
    {
        CAttrMap params;
        params.at("keycode").setInt(letter);
        params.at("is-character").setInt(1);
        params.at("is-ctrl").setInt(1);
        return mainWindow->runEvent("key-press", params);
    }
};

TEST_F(TextViewClipboard, CopyAndPasteWithTheSystemClipboard)
{
    if (!setSystemClipboardText(L"probe"))
        GTEST_SKIP() << "the clipboard cannot be opened";
    load();
    auto* text = dynamic_cast<CRecordingTextView*>(editorView("ui.main.text"));
    ASSERT_NE(text, nullptr);
    text->isPassingKeys = true;
    ASSERT_TRUE(set(text, "title", "Copied").empty());
    ASSERT_EQ(shared()->setKeyFocusView(mainWindow, text, false), nullptr);
    text->wrapper->selectAll(false); // the recording view keeps "focus" to itself
    ASSERT_EQ(ctrlKey('C'), nullptr);
    EXPECT_EQ(systemClipboardText(), L"Copied");

    ASSERT_TRUE(setSystemClipboardText(L"Pasted"));
    ASSERT_EQ(ctrlKey('V'), nullptr);
    EXPECT_EQ(str(text->wrapper->getParagraph(0)->text), "Pasted") << "the selected text replaced";
}

} // namespace
} // namespace drl
