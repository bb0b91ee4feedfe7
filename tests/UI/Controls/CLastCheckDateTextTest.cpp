// The last-check date's texts: the date form, the title made from its
// template, the stored "dstr" value and the platform's settable date.
#include "UI/Controls/CLastCheckDateText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CApplicationData.h"
#include "Platform/CClock.h"
#include "Support/TestStoreFolders.h"
#include "Support/TestStrings.h"

namespace drl {
namespace {

using namespace test;

DRL_TEST_STORE_FOLDERS();

TEST(LastCheckDateText, DateForm)
{
    // Days are not zero-padded, as "Dec 5" shows; months 0 and 13 fall outside 1 .. 12 and give an
    // empty text rather than a wrapped date.
    const struct {
        int year, month, day;
        const char* text;
    } cases[] = {
        {2026, 12, 5, "Dec 5, 2026"}, {2026, 12, 12, "Dec 12, 2026"}, {2027, 1, 31, "Jan 31, 2027"},
        {2026, 0, 5, ""},             {2026, 13, 5, ""},
    };
    // On failure the month and day are printed, since they are what tell the rows apart.
    for (const auto& c : cases)
        EXPECT_EQ(str(CLastCheckDateText::format(c.year, c.month, c.day)), c.text) << c.month << " " << c.day;
}

TEST(LastCheckDateText, TodayIsThePlatformsDate)
{
    // The virtual date set here is what today() formats, so the result does not depend on the
    // machine's clock.
    CClock::setVirtualDate(2026, 12, 5);
    EXPECT_EQ(str(CLastCheckDateText::today()), "Dec 5, 2026");
    CClock::setVirtualDate(2026, 12, 12);
    EXPECT_EQ(str(CLastCheckDateText::today()), "Dec 12, 2026");
    // An all-zero virtual date hands back to the system clock, whose value cannot be known in
    // advance, so only plausible ranges are checked.
    CClock::setVirtualDate(0, 0, 0);
    const CLocalDate system = CClock::localDate();
    EXPECT_GE(system.year, 2024);
    EXPECT_TRUE(system.month >= 1 && system.month <= 12);
    EXPECT_TRUE(system.day >= 1 && system.day <= 31);
}

TEST(LastCheckDateText, TitleFromTemplate)
{
    // An empty date empties the whole title, even the fixed text around it; a template without the
    // complete token is returned unchanged.
    const struct {
        const char* titleTemplate;
        const char* date;
        const char* title;
    } cases[] = {
        {"(last checked on %date%)", "Dec 5, 2026", "(last checked on Dec 5, 2026)"},
        {"(last checked on %date%)", "", ""},
        {"Checked", "Dec 5, 2026", "Checked"},
        {"%date% and %date%", "Dec 5, 2026", "Dec 5, 2026 and Dec 5, 2026"},
        {"on %date%.", "%date%!", "on %date%!."}, // the inserted text is not searched again
        {"%date", "Dec 5, 2026", "%date"},
        {"", "Dec 5, 2026", ""},
        {"(on %date%)", "not a date", "(on not a date)"}, // shown as read
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(CLastCheckDateText::fillTitle(c.titleTemplate, c.date)), c.title) << c.titleTemplate;
}

TEST(LastCheckDateText, StoredValue)
{
    // The test writes into the product store, so it runs only where that store may be overwritten.
    if (!storesAreDisposable())
        GTEST_SKIP() << "the product store is not disposable here";
    EXPECT_EQ(str(CLastCheckDateText::readStored()), "") << "nothing stored yet";
    ASSERT_EQ(CLastCheckDateText::store("Dec 5, 2026", nullptr), nullptr);
    CByteBlock bytes;
    ASSERT_EQ(localData.readValue(CLastCheckDateText::storeKey, bytes, CApplicationData::typeString, true), nullptr);
    const std::string payload(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(bytes.size()));
    // Four count bytes for the 11 characters, low byte first, then the text: 15 bytes in all. The
    // length argument is needed because the embedded zeros would otherwise end the literal.
    EXPECT_EQ(payload, std::string("\x0b\0\0\0Dec 5, 2026", 15)) << "byte count, then the text";
    EXPECT_EQ(str(CLastCheckDateText::readStored()), "Dec 5, 2026");

    // A value that does not read as a string gives what the reader left, and no crash.
    CByteBlock broken;
    // Written directly, without store(), so readStored() meets a count that does not match the two
    // text bytes that follow.
    broken.resize(6);
    const std::uint8_t brokenBytes[6] = {0x40, 0, 0, 0, 'D', 'e'};
    for (int i = 0; i < 6; ++i)
        broken.data()[i] = brokenBytes[i];
    ASSERT_EQ(localData.writeValue(CLastCheckDateText::storeKey, broken, nullptr, CApplicationData::typeString),
              nullptr);
    const CDualString left = CLastCheckDateText::readStored();
    // At most the two text bytes that are actually present can come back.
    EXPECT_LE(left.length(), 2);
}

} // namespace
} // namespace drl
