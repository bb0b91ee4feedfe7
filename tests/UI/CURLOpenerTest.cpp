/*
 * Checks CURLOpener::encodeAddress, which accepts only the http and https schemes, in any letter
 * case, and percent-encodes spaces, control characters and the UTF-8 bytes of non-ASCII
 * characters. Anything else is refused and leaves the output empty.
 */
#include "UI/CURLOpener.h"

#include <gtest/gtest.h>

#include <string>

#include "Support/TestStrings.h"

namespace drl {
namespace {

using namespace test;

TEST(URLOpener, OnlyWebAddressesAreEncodedForTheBrowser)
{
    const struct {
        const char16_t* address;
        const char* encoded; // null: refused
    } cases[] = {
        {u"http://x/?a=b c d", "http://x/?a=b%20c%20d"},
        {u"http://x%20y", "http://x%20y"},
        {u"HTTPS://x", "HTTPS://x"},
        {u"hTTp://x", "hTTp://x"},
        {u"http://\u00FC", "http://%C3%BC"},
        {u"https://\u65E5/\U0001F600", "https://%E6%97%A5/%F0%9F%98%80"},
        {u"http://a\tb\x7F", "http://a%09b%7F"},
        {u"file:///etc/passwd", nullptr},
        {u"javascript:x", nullptr},
        {u"/usr/bin/xterm", nullptr},
        {u"-h", nullptr},
        {u"page/?a=b", nullptr},
        {u"http:/x", nullptr},
        {u" http://x", nullptr},
        {u"", nullptr},
    };
    for (const auto& c : cases) {
        const CDualString address(c.address);
        SCOPED_TRACE(str(address));
        // The output starts non-empty so each case also shows that a refusal clears it, and that
        // the result is always narrow.
        CDualString out("stale");
        EXPECT_EQ(CURLOpener::encodeAddress(address, out), c.encoded != nullptr);
        EXPECT_EQ(str(out), c.encoded != nullptr ? c.encoded : "");
        EXPECT_FALSE(out.isWide());
    }
}

} // namespace
} // namespace drl
