/*
 * Tests file dialog requests from preparation to result. A request is filed through the fixture,
 * and fetchEntry shows the prepared copy. makeChooserOptions turns that copy into chooser options,
 * and deliverResult answers the request without a chooser ever being shown. Pumping messages then
 * sends the result event, whose parameters the fixture records in results. A chosen file's folder
 * is written to the store under the request's folder key and offered as the next request's initial
 * folder. Other tests cover save-chooser names and extensions, result parameters, damaged stored
 * folders, invalid modes and the chooser's buffer limits.
 */
#include "UI/CFileDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CApplicationData.h"
#include "Core/CMemoryReader.h"
#include "Core/Streams.h"
#include "FileDialogTestSupport.h"
#include "Platform/CFileChooser.h"
#include "Support/TestStoreFolders.h"

namespace drl {
namespace {

using namespace test;

DRL_TEST_STORE_FOLDERS();

const char* const folderKey = "test-dialog-folder";
const char* const damagedKey = "test-dialog-damaged";

// Requests, prepared and answered here without showing a chooser: the
// message that would show it finds the request answered already.
class FileDialogRequests : public FileDialogTest {
protected:
    void SetUp() override
    {
        if (!storesAreDisposable())
            GTEST_SKIP() << "the settings stores would write to the real user folder";
#if !defined(_WIN32)
        // createDialog needs a chooser on PATH; this one is never started.
        static FakeProgram chooser("zenity", "exit 1\n");
#endif
        // The stores keep the keys and values they learnt: give both keys a
        // value before blocks are counted.
        const std::uint8_t emptyText[] = {0, 0, 0, 0};
        for (const char* key : {folderKey, damagedKey})
            EXPECT_EQ(message(localData.writeValue(key, CByteBlock(emptyText, 4), nullptr, CApplicationData::typeData)),
                      "<no error>");
        // The base SetUp runs last, after both keys hold a value.
        FileDialogTest::SetUp();
    }

    static CDualString storedFolder()
    {
        CByteBlock bytes;
        // The stored value is read raw and decoded as one string, which is what the folder tests
        // compare.
        EXPECT_EQ(message(localData.readValue(folderKey, bytes, CApplicationData::typeData, true)), "<no error>");
        CMemoryReader reader(bytes.data(), static_cast<std::uint64_t>(bytes.size()));
        CDualString text;
        delete reader.readString(text);
        return text;
    }
};

TEST_F(FileDialogRequests, PreparesTheRequestAndReportsTheChoice)
{
    const struct {
        const char* label;
        std::int32_t mode;
        const char* fileName;
        const char* defaultExtension;
        std::vector<const char*> filters;
        bool allowMultiple;
        std::vector<const char*> chosen;
        const char* preparedName;
        const char* preparedExtension;
        std::int32_t filterIndex;
        const char* result; // empty: no event
    } cases[] = {
        {"save name cleaned", FILE_DIALOG_SAVE, "a/b:c?", "", {}, false, {"/t/a b:c .txt"}, "a b:c ", "", 0,
         "extension=txt|filename=a b:c .txt|path=/t/"},
        {"first filter is the default", FILE_DIALOG_SAVE, "", "", {"cpf", "abc"}, false, {"C:\\Out\\x"}, "", "abc", 1,
         "extension=abc|filename=x.abc|path=C:/Out/"},
        {"open", FILE_DIALOG_OPEN, "", "", {"cpf"}, false, {"D:\\Data\\Presets\\One.cpf"}, "", "cpf", 1,
         "extension=cpf|filename=One.cpf|path=D:/Data/Presets/"},
        {"save name ending in a dot", FILE_DIALOG_SAVE, "", "cpf", {"cpf"}, false, {"D:\\Two."}, "", "cpf", 1,
         "extension=cpf|filename=Two.cpf|path=D:/"},
        {"save name with another extension", FILE_DIALOG_SAVE, "", "cpf", {"cpf"}, false, {"D:\\Mix 1.5"}, "", "cpf",
         1, "extension=cpf|filename=Mix 1.5.cpf|path=D:/"},
        {"save name with the extension in capitals", FILE_DIALOG_SAVE, "", "cpf", {"cpf"}, false, {"D:\\OURS.CPF"}, "",
         "cpf", 1, "extension=CPF|filename=OURS.CPF|path=D:/"},
        {"numeric name", FILE_DIALOG_OPEN, "", "", {}, false, {"/x/3"}, "", "", 0, "extension=|filename=3(int)|path=/x/"},
        {"open keeps a name without extension", FILE_DIALOG_OPEN, "", "csv", {"csv"}, false, {"D:\\B"}, "", "csv", 1,
         "extension=|filename=B|path=D:/"},
        {"several files", FILE_DIALOG_OPEN, "", "csv", {"csv"}, true, {"D:\\X", "A.csv", "B"}, "", "csv", 1,
         "extension1=csv|extension2=|filecount=2(int)|filename1=A.csv|filename2=B|path=D:/X/"},
        {"one file of several", FILE_DIALOG_OPEN, "", "", {}, true, {"D:\\X\\A.csv"}, "", "", 0,
         "extension1=csv|filecount=1(int)|filename1=A.csv|path=D:/X/"},
        {"folder", FILE_DIALOG_BROWSE_FOLDER, "", "", {}, false, {"E:\\Out"}, "", "", 0, "extension=|filename=|path=E:/Out"},
        {"cancel", FILE_DIALOG_OPEN, "", "", {"cpf"}, false, {}, "", "cpf", 1, ""},
        {"empty answer", FILE_DIALOG_SAVE, "", "", {}, false, {""}, "", "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CFileDialogRequest r;
        r.mode = c.mode;
        r.fileName = c.fileName;
        r.defaultExtension = c.defaultExtension;
        for (const char* ext : c.filters)
            r.filters[CDualString(ext)] = "Files";
        r.allowMultiple = c.allowMultiple;
        const std::int32_t id = request(r);
        ASSERT_NE(id, 0);
        const CFileDialogEntry entry = CFileDialog::fetchEntry(id);
        EXPECT_EQ(str(entry.request.fileName), c.preparedName);
        EXPECT_EQ(str(entry.request.defaultExtension), c.preparedExtension);
        CFileChooserOptions options;
        CFileDialog::makeChooserOptions(entry, options);
        EXPECT_EQ(options.filterIndex, c.filterIndex);
        EXPECT_TRUE(options.initialFolder.empty()); // "." offers none

        CDualStringList chosen;
        for (const char* text : c.chosen)
            chosen.addCopy(CDualString(text));
        CFileDialog::deliverResult(id, chosen);
        pump();
        // An empty result text in the table means no event is expected.
        if (*c.result == '\0') {
            EXPECT_TRUE(results.empty());
        } else {
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0], c.result);
        }
        // After delivery the entry no longer holds a helper window, and the window it had is gone.
        EXPECT_EQ(CFileDialog::fetchEntry(id).helperWindow, nullptr);
        EXPECT_FALSE(CMessageWindow::isWindow(entry.helperWindow));
        results.clear();
    }
}

// The chooser confirms the name a file is saved under: in save mode it
// proposes the name with the default extension and is told the extension
// (the Windows dialog adds it to a typed name before asking to replace).
TEST_F(FileDialogRequests, TheSaveChooserIsGivenTheNameTheFileGets)
{
    const struct {
        std::int32_t mode;
        const char* fileName;
        const char16_t* proposed;
        const char16_t* extension;
    } cases[] = {
        {FILE_DIALOG_SAVE, "Miravel_Ours", u"Miravel_Ours.cbf", u"cbf"},
        {FILE_DIALOG_SAVE, "Miravel_v1.2", u"Miravel_v1.2.cbf", u"cbf"},
        {FILE_DIALOG_SAVE, "Miravel_Ours.", u"Miravel_Ours.cbf", u"cbf"},
        {FILE_DIALOG_SAVE, "Miravel_A.CBF", u"Miravel_A.CBF", u"cbf"},
        {FILE_DIALOG_SAVE, "", u"", u"cbf"},
        {FILE_DIALOG_OPEN, "Miravel_Ours", u"Miravel_Ours", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        CFileDialogEntry entry;
        entry.request.mode = c.mode;
        entry.request.fileName = c.fileName;
        entry.request.defaultExtension = "cbf";
        CFileChooserOptions options;
        CFileDialog::makeChooserOptions(entry, options);
        EXPECT_EQ(options.fileName, c.proposed);
        EXPECT_EQ(options.defaultExtension, c.extension);
    }
    // A name cut to the longest one keeps its extension.
    CFileDialogEntry entry;
    entry.request.mode = FILE_DIALOG_SAVE;
    entry.request.fileName = CDualString(std::string(600, 'n').c_str());
    entry.request.defaultExtension = "cbf";
    CFileChooserOptions options;
    CFileDialog::makeChooserOptions(entry, options);
    // 519 units are 515 of the name plus ".cbf": the name is cut, not the extension.
    EXPECT_EQ(options.fileName.size(), 519u);
    EXPECT_EQ(options.fileName.substr(515), u".cbf");
}

// The choosers answer a name that does not end in the extension with the
// name the file gets.
TEST(FileChooserNames, ANameNotEndingInTheExtensionGetsIt)
{
    const struct {
        const char16_t* path;
        const char16_t* extension;
        const char16_t* extended;
    } cases[] = {
        {u"/d/Ours", u"cbf", u"/d/Ours.cbf"},
        {u"/d/a.b/Ours", u"cbf", u"/d/a.b/Ours.cbf"},
        // Another extension, or what only looks like one.
        {u"/d/Ours.txt", u"cbf", u"/d/Ours.txt.cbf"},
        {u"/d/Mix 1.5", u"cpf", u"/d/Mix 1.5.cpf"},
        // The dots that end a name go.
        {u"/d/Ours.", u"cbf", u"/d/Ours.cbf"},
        {u"/d/Ours..", u"cbf", u"/d/Ours.cbf"},
        {u"/d/Ours.cbf.", u"cbf", u"/d/Ours.cbf"},
        // The extension in letters of either case is the extension.
        {u"/d/Ours.cbf", u"cbf", u"/d/Ours.cbf"},
        {u"/d/OURS.CBF", u"cbf", u"/d/OURS.CBF"},
        {u"/d/Ours.Cbf", u"CBF", u"/d/Ours.Cbf"},
        {u"/d/.cbf", u"cbf", u"/d/.cbf"},
        {u"/d/Ourscbf", u"cbf", u"/d/Ourscbf.cbf"},
        // Nothing to extend.
        {u"/d/Ours", u"", u"/d/Ours"},
        {u"/d/Ours.", u"", u"/d/Ours."},
        {u"/d/", u"cbf", u"/d/"},
        {u"/d/..", u"cbf", u"/d/.."},
    };
    // Extension matching ignores case, and a path ending in '/' or ".." has no name to extend.
    for (const auto& c : cases)
        EXPECT_EQ(CFileChooser::withExtension(c.path, c.extension), c.extended);
}

TEST_F(FileDialogRequests, ResultParamsComeFirstAndTheDialogsReplaceThem)
{
    CFileDialogRequest r;
    r.resultParams.at("tag").setFromText("preset");
    r.resultParams.at("path").setFromText("old");
    const std::int32_t id = request(r);
    CDualStringList chosen;
    chosen.addCopy(CDualString("/a/b.c"));
    CFileDialog::deliverResult(id, chosen);
    pump();
    ASSERT_EQ(results.size(), 1u);
    // Result parameters are filled first and the dialog's own values overwrite them: "old" becomes
    // "/a/" and tag stays.
    EXPECT_EQ(results[0], "extension=c|filename=b.c|path=/a/|tag=preset");
}

TEST_F(FileDialogRequests, TheFolderOfAChoiceIsOfferedNextTimeEvenWhenTheRequesterIsGone)
{
    CFileDialogRequest r;
    r.folderKey = folderKey;
    CDualStringList chosen;
    chosen.addCopy(CDualString("D:\\Data\\Presets\\One.cpf"));
    CFileDialog::deliverResult(request(r), chosen);
    // The folder is stored at delivery, before any message is pumped, with backslashes turned into
    // slashes and a slash at the end.
    EXPECT_EQ(str(storedFolder()), "D:/Data/Presets/");

    const std::int32_t next = request(r);
    EXPECT_EQ(str(CFileDialog::fetchEntry(next).request.initialFolder), "D:/Data/Presets/");
    // The editor closes before the answer: nothing is sent, the folder is kept.
    CObject::destroyTree(root);
    root = nullptr;
    chosen.clear();
    chosen.addCopy(CDualString("E:\\Other\\Two.cpf"));
    CFileDialog::deliverResult(next, chosen);
    pump();
    EXPECT_TRUE(results.empty());
    // With the root destroyed the result event has no receiver, yet the second choice's folder
    // still replaces the first.
    EXPECT_EQ(str(storedFolder()), "E:/Other/");
    EXPECT_EQ(CFileDialog::fetchEntry(next).helperWindow, nullptr);
}

TEST_F(FileDialogRequests, ADamagedStoredFolderFailsTheRequest)
{
    const std::uint8_t tooLong[] = {0xFF, 0xFF, 0xFF, 0x7F};
    ASSERT_EQ(message(localData.writeValue(damagedKey, CByteBlock(tooLong, 4), nullptr, CApplicationData::typeData)),
              "<no error>");
    CFileDialogRequest r;
    r.folderKey = damagedKey;
    r.resultEvent = "on-pick";
    // createDialog fails at once while reading the stored folder, and pumping afterwards must
    // deliver nothing.
    const std::string text = message(CFileDialog::createDialog(requester, nullptr, r));
    EXPECT_NE(text.find("too long"), std::string::npos) << text;
    pump();
    EXPECT_TRUE(results.empty());
}

TEST_F(FileDialogRequests, AnInvalidModeShowsNothingAndIsRemoved)
{
    CFileDialogRequest r;
    r.mode = 7;
    const std::int32_t id = request(r);
    const CFileDialogEntry entry = CFileDialog::fetchEntry(id);
    // Handling mode 7 fails and removes the entry's helper window, so no result follows.
    const std::string text = message(CFileDialog::handleEvent(id));
    EXPECT_NE(text.find("Invalid file dialog mode"), std::string::npos) << text;
    EXPECT_EQ(CFileDialog::fetchEntry(id).helperWindow, nullptr);
    EXPECT_FALSE(CMessageWindow::isWindow(entry.helperWindow));
    pump();
    EXPECT_TRUE(results.empty());
}

TEST_F(FileDialogRequests, TheChooserGetsNoMoreThanItsBuffersHold)
{
    CFileDialogEntry entry;
    CFileChooserOptions options;
    entry.request.fileName = CDualString(std::string(600, 'n').c_str());
    entry.request.initialFolder = CDualString(std::string(259, 'f').c_str());
    // Each filter takes 4 + 5 + 3 + 1 + 5 + 1 = 19 units: 107 fit with the final zero.
    for (int i = 0; i < 120; ++i)
        entry.request.filters[CDualString::fromInt(100 + i, 3, 10)] = "Desc";
    entry.request.defaultExtension = "150";
    CFileDialog::makeChooserOptions(entry, options);
    EXPECT_EQ(options.fileName.size(), 519u);
    EXPECT_EQ(options.initialFolder.size(), 259u);
    // The 107 filters that fit are 100 through 206, so "150" is the 51st (index 51 counting from
    // 1). Its initial folder of 259 units is kept.
    EXPECT_EQ(options.filters.size(), 107u);
    EXPECT_EQ(options.filterIndex, 51);

    entry.request.initialFolder = CDualString(std::string(260, 'f').c_str());
    entry.request.defaultExtension = "299";
    CFileDialog::makeChooserOptions(entry, options);
    // 260 units do not fit, so no folder is offered at all rather than a cut one. "299" is among
    // the dropped filters, so filterIndex falls to 0.
    EXPECT_TRUE(options.initialFolder.empty());
    EXPECT_EQ(options.filterIndex, 0);
}

} // namespace
} // namespace drl
