#pragma once
// UTF-8 <-> UTF-16 conversions of the POSIX layer: the system takes file
// names and prints text as UTF-8 bytes, while the rest of the library hands
// over and expects UTF-16 code units.
#include <cstddef>
#include <cstdint>
#include <string>

namespace drl {

// How a surrogate unit without its partner is encoded.
enum class LoneSurrogate {
    Keep,   // like any other unit (3 bytes), so that it survives the way back
    Replace // as U+FFFD, for text that people read
};

// UTF-16 to UTF-8; surrogate pairs are joined.
std::string utf16ToUtf8(const char16_t* text, std::size_t length, LoneSurrogate lone);

// The bytes that the system calls take for a path of length units; a lone
// surrogate is kept, so every path maps to some byte string. False for an
// empty path or one that holds a zero unit.
bool toNativePath(const char16_t* path, std::int32_t length, std::string& out);

// Terminated UTF-8 to UTF-16 with surrogate pairs into buffer; a malformed
// sequence gives U+FFFD. Returns the units written, 0 when text is empty or
// does not fit into capacity units.
int utf8ToUtf16(const char* text, char16_t* buffer, int capacity);

// Appends a code point (at most U+10FFFF): above U+FFFF as a surrogate pair.
void appendUtf16(std::u16string& out, std::uint32_t code);

// The text of a key as XLookupString gives it: UTF-8 in a process whose
// locale is a UTF-8 one, a Latin-1 byte otherwise. count bytes that are
// valid UTF-8 are read as UTF-8, any others as one Latin-1 character each
// (a key gives one character, and one byte above 0x7F is never valid UTF-8).
std::u16string keyTextToUtf16(const char* bytes, int count);

} // namespace drl
