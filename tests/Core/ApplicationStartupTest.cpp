// Library start-up and shutdown as the load and unload of the library run them.
#include "Core/Application.h"

#include <gtest/gtest.h>

#include <string>

#include "Audio/VST/LibraryStartup.h"
#include "Core/CApplication.h"
#include "Core/CApplicationData.h"
#include "Core/CClassDescriptor.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "Core/CTimer.h"
#include "Core/Log.h"
#include "Support/TestStoreFolders.h"
#include "Platform/CErrorPresenter.h"
#include "UI/CFileDialog.h"
#include "UI/CSharedBankList.h"
#include "UI/CWindowClass.h"

namespace drl {
namespace {

DRL_TEST_STORE_FOLDERS();

TEST(ApplicationStartup, UiScaleGrammar)
{
    struct Case {
        const char* text;
        double scale;
        bool ok;
    };
    const Case cases[] = {
        {"1.5", 1.5, true},   {"1,5", 1.5, true},  {"2", 2.0, true},     {"-0.75", -0.75, true},
        {"3.", 3.0, true},    {"", 0.0, true},     {"1.5x", 1.0, false}, {" 1.5", 1.0, false},
        {"1.5.2", 1.0, false}, {"--1", 1.0, false}, {"+1", 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool ok = !c.ok;
        EXPECT_DOUBLE_EQ(parseUiScale(CDualString(c.text), &ok), c.scale);
        EXPECT_EQ(ok, c.ok);
        CDualString wide(c.text);
        wide.widen();
        EXPECT_DOUBLE_EQ(parseUiScale(wide, nullptr), c.scale);
    }
}

// Stores "ui-scale" as the product store's file, written by a second store
// of the same folders so that the process's store has to read the file.
void storeUiScale(const char* text)
{
    CMemoryWriteBuffer buffer(256);
    ASSERT_EQ(buffer.writeString(CDualString(text)), nullptr);
    CByteBlock bytes;
    ASSERT_EQ(buffer.takeData(bytes, true), nullptr);
    CLocalData writer;
    CErrorList* errors = writer.writeValue("ui-scale", bytes, nullptr, CApplicationData::typeString);
    ASSERT_EQ(errors, nullptr);
    // The process's store may hold the value an earlier test stored: it reads
    // the file again.
    CByteBlock reread;
    errors = localData.readValue("ui-scale", reread, CApplicationData::typeString, true);
    ASSERT_EQ(errors, nullptr);
}

// Tears down what the static objects of the library would at unload.
void releaseLibraryStatics()
{
    releaseClassRegistry();
    clearResourceDirectory();
    CFileDialog::release();
    CWindowClass::release();
    timerWindowClass.release();
}

TEST(ApplicationStartup, StartupReadsUiScaleAndShutdownReleasesEverything)
{
    if (!test::storesAreDisposable())
        GTEST_SKIP() << "the settings stores would read the real user folder";
    storeUiScale("1,25");
    // Names of the module and of the window classes keep their storage until
    // the static objects go at unload, so a first start-up and shutdown set
    // the baseline: a second one must leave nothing behind.
    std::int64_t blocksAfterFirst = 0;
    for (int round = 0; round < 2; ++round) {
        uiScale = 1.0;
        ASSERT_EQ(runStartup(libraryStartupSteps), nullptr);
        EXPECT_DOUBLE_EQ(uiScale, 1.25);
        ASSERT_NE(application, nullptr);
        EXPECT_NE(sharedRootObject, nullptr);
        EXPECT_EQ(std::u16string(CWindowClass::bridgeClassName()), u"Tarvelo Miravel vst Bridge");

        runShutdown();
        EXPECT_EQ(application, nullptr);
        releaseLibraryStatics();
        EXPECT_EQ(sharedRootObject, nullptr);
        if (round == 0)
            blocksAfterFirst = totalBlocksInUse();
    }
    EXPECT_EQ(totalBlocksInUse(), blocksAfterFirst);
}

// A bank list message that no window took (the editor never opened) goes
// with the library's unload instead of staying for the life of the host.
TEST(ApplicationStartup, ShutdownFreesTheBankListMessageNoWindowTook)
{
    if (!test::storesAreDisposable())
        GTEST_SKIP() << "the settings stores would read the real user folder";
    ASSERT_EQ(runStartup(libraryStartupSteps), nullptr);
    CSharedBankList::setAsideDamaged(localData, CDualString("banks-never-shown"), false);
    runShutdown();
    releaseLibraryStatics();
    CErrorList* kept = CSharedBankList::takeNotice();
    EXPECT_EQ(kept, nullptr) << "kept after the unload";
    delete kept;
}

// The editor is drawn right only at the interface sizes its graphics hold:
// a stored factor is read as the nearest of them (the smaller of two equally
// near); a text that does not parse, and a factor of 0 or below, as 1.
TEST(ApplicationStartup, StoredUiScaleReadsAsTheNearestInterfaceSize)
{
    const struct {
        const char* text;
        double scale;
    } cases[] = {
        {"0.8", 0.8},   {"0,8000", 0.8},  {"1", 1.0},     {"1.0", 1.0},    {"1.2500", 1.25},  {"1,25", 1.25},
        {"0.5", 0.8},   {"0.1", 0.8},     {"0.0000000000001", 0.8},        {"0.9", 0.8},      {"0.95", 1.0},
        {"1.1", 1.0},   {"1.125", 1.0},   {"1.13", 1.25}, {"1.5", 1.25},   {"1.75", 1.25},    {"4", 1.25},
        {"40000", 1.25}, {"1000000", 1.25}, {"0", 1.0},   {"", 1.0},       {"-2", 1.0},       {"-0,5", 1.0},
        {"x", 1.0},     {"1.5x", 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(acceptedUiScale(CDualString(c.text)), c.scale);
    }
}

TEST(ApplicationStartup, StartupTakesTheNearestInterfaceSize)
{
    if (!test::storesAreDisposable())
        GTEST_SKIP() << "the settings stores would read the real user folder";
    const struct {
        const char* text;
        double scale;
    } cases[] = {{"-1", 1.0}, {"0", 1.0}, {"0,5", 0.8}, {"1.5", 1.25}, {"40000", 1.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        storeUiScale(c.text);
        uiScale = 2.0;
        ASSERT_EQ(runStartup(libraryStartupSteps), nullptr);
        EXPECT_EQ(uiScale, c.scale);
        runShutdown();
        releaseLibraryStatics();
    }
    uiScale = 1.0;
}

int shownErrors = 0;
std::u16string shownText;

void captureShown(const char16_t* text, std::size_t length)
{
    ++shownErrors;
    shownText.assign(text, length);
}

TEST(ApplicationStartup, FailedStartupIsShownOnceByTheEntry)
{
    // A start-up after another whose statics are still in place finds every
    // tag registered already: the load fails. Its errors wait for the entry.
    ASSERT_EQ(runStartup(libraryStartupSteps), nullptr);
    runShutdown();
    CErrorPresenter::setHook(&captureShown);
    appInit = new AppInit(libraryStartupSteps);
    EXPECT_TRUE(appInit->failed);
    EXPECT_EQ(application, nullptr);
    EXPECT_EQ(shownErrors, 0);

    EXPECT_FALSE(startupSucceeded());
    EXPECT_EQ(shownErrors, 1);
    EXPECT_NE(shownText.find(u"has already been registered."), std::u16string::npos);
    EXPECT_FALSE(startupSucceeded());
    EXPECT_EQ(shownErrors, 1);

    delete appInit;
    appInit = nullptr;
    CErrorPresenter::setHook(nullptr);
    releaseLibraryStatics();
}

} // namespace
} // namespace drl
