// The POSIX layer's UTF-8 <-> UTF-16 conversions for paths and shown text.
#include "Platform/Posix/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace drl {
namespace {

TEST(Utf8Text, Utf16ToUtf8)
{
    struct Case {
        std::u16string text;
        LoneSurrogate lone;
        std::string expected;
    };
    const Case cases[] = {
        {u"abc", LoneSurrogate::Keep, "abc"},
        {u"caf\u00E9 \u20AC", LoneSurrogate::Keep, "caf\xC3\xA9 \xE2\x82\xAC"},
        {u"\U0001F600", LoneSurrogate::Keep, "\xF0\x9F\x98\x80"},
        {std::u16string(1, u'\xD800'), LoneSurrogate::Keep, "\xED\xA0\x80"},
        {std::u16string(1, u'\xDC00') + u"x", LoneSurrogate::Replace, "\xEF\xBF\xBDx"},
        {u"", LoneSurrogate::Keep, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf16ToUtf8(c.text.data(), c.text.size(), c.lone), c.expected);
}

TEST(Utf8Text, NativePathsRefuseEmptyAndZeroUnits)
{
    std::string out;
    EXPECT_TRUE(toNativePath(u"/tmp/\u00E9", 6, out));
    EXPECT_EQ(out, "/tmp/\xC3\xA9");
    EXPECT_FALSE(toNativePath(u"", 0, out));
    const char16_t withZero[] = {u'a', 0, u'b'};
    EXPECT_FALSE(toNativePath(withZero, 3, out));
}

TEST(Utf8Text, Utf8ToUtf16)
{
    char16_t buffer[8];
    ASSERT_EQ(utf8ToUtf16("a\xC3\xA9\xF0\x9F\x98\x80", buffer, 8), 4);
    EXPECT_EQ(std::u16string(buffer, 4), u"a\u00E9\U0001F600");
    ASSERT_EQ(utf8ToUtf16("\x80z", buffer, 8), 2); // a stray continuation byte
    EXPECT_EQ(std::u16string(buffer, 2), u"\uFFFDz");
    EXPECT_EQ(utf8ToUtf16("abc", buffer, 2), 0); // does not fit
    EXPECT_EQ(utf8ToUtf16("", buffer, 8), 0);
}

// A key's text as XLookupString gives it: UTF-8 where the locale is a UTF-8
// one (a character from U+7F00, one above U+FFFF), a Latin-1 byte otherwise.
TEST(Utf8Text, KeyTextToUtf16)
{
    const struct {
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {"a", u"a"},
        {"\x01", u"\x01"},
        {"\xE9", u"\u00E9"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE7\xBC\x84", u"\u7F04"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xE7\xBC", u"\u00E7\u00BC"},         // cut short: not UTF-8
        {"\xC0\xAF", u"\u00C0\u00AF"},         // an overlong form
        {"\xED\xA0\x80", u"\u00ED\u00A0\u0080"}, // a surrogate
        {"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyTextToUtf16(c.bytes.data(), static_cast<int>(c.bytes.size())), c.expected) << c.bytes;
}

} // namespace
} // namespace drl
