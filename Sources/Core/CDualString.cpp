/*
 * Keeps text in one of two widths, a byte or a char16_t per unit, and becomes wide only when a
 * unit above 0xFF must be stored. setLength is the one place that sizes storage (a small inline
 * area, else an allocator block with growth margin) and writes the terminator; widen and narrow
 * convert the units in place. Comparison, search and copying work across widths by each unit's
 * unsigned value. Free helpers parse integers in decimal or hex and print integers and doubles
 * without the C locale.
 */
#include "Core/CDualString.h"
#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "Core/Allocator.h"
#include "Core/CDualStringList.h"
#include "Core/Utf8.h"

namespace drl {

namespace {

// A constant-initialised empty string, shared through the emptyString reference below.
DRL_STATIC_ORDER(staticOrder::strings) constinit const CStaticHolder<CDualString> emptyStringHolder;

} // namespace

constinit const CDualString& emptyString = emptyStringHolder.get();

const char notAvailableMarker[] = "[N/A]";

namespace {

// A growing heap block gets this many bytes beyond the need.
constexpr int narrowMargin = 8;
// Wide strings get twice the narrow margin, the same slack counted in units.
constexpr int wideMargin = 16;

using Narrow = unsigned char;
using Wide = char16_t;

// A null pointer counts as an empty text.
std::int32_t textLength(const char* text)
{
    return text ? static_cast<std::int32_t>(std::strlen(text)) : 0;
}

std::int32_t textLength(const char16_t* text)
{
    std::int32_t n = 0;
    if (text)
        while (text[n] != 0)
            ++n;
    return n;
}

// Lexicographic order of two zero-terminated unit sequences by unsigned value.
template <typename A, typename B>
int compareUnits(const A* a, const B* b)
{
    // Stops at the first differing unit or a shared terminator; a prefix sorts first because its 0
    // is below every unit, e.g. "ab" against "abc" meets 0 against 'c' and gives -1.
    for (;; ++a, ++b) {
        const unsigned ua = *a;
        const unsigned ub = *b;
        if (ua != ub)
            return ua < ub ? -1 : 1;
        if (ua == 0)
            return 0;
    }
}

template <typename A, typename B>
bool unitsEqual(const A* a, const B* b, int count)
{
    // Compares exactly count units without stopping at a zero.
    for (int i = 0; i < count; ++i)
        if (static_cast<unsigned>(a[i]) != static_cast<unsigned>(b[i]))
            return false;
    return true;
}

template <typename H, typename N>
int findLastUnits(const H* text, int length, const N* needle, int needleLength, int from)
{
    if (needleLength <= 0 || needleLength > length)
        return -1;
    // -1 or a start beyond the last fit means the last place the needle fits: text length 10,
    // needle 3 scans from 7 down to 0.
    if (from == -1 || from > length - needleLength)
        from = length - needleLength;
    for (int p = from; p >= 0; --p)
        if (unitsEqual(text + p, needle, needleLength))
            return p;
    return -1;
}

template <typename A, typename B>
void convertUnits(A* to, const B* from, int count)
{
    // A plain cast per unit; narrowing a unit to a byte keeps its low byte only.
    for (int i = 0; i < count; ++i)
        to[i] = static_cast<A>(from[i]);
}

bool isBlank(unsigned unit)
{
    return unit == '\t' || unit == '\n' || unit == '\r' || unit == ' ';
}

int digitValue(unsigned unit)
{
    // Hex digits in either case; callers reject a value not below their radix.
    if (unit >= '0' && unit <= '9')
        return static_cast<int>(unit - '0');
    if (unit >= 'A' && unit <= 'F')
        return static_cast<int>(unit - 'A' + 10);
    if (unit >= 'a' && unit <= 'f')
        return static_cast<int>(unit - 'a' + 10);
    return -1;
}

template <typename U>
int parseIntUnits(const U* text, bool* ok)
{
    bool good = false;
    std::uint32_t value = 0;
    if (text) {
        const U* p = text;
        const bool negative = *p == '-';
        if (negative)
            ++p;
        // "0" or "-0" alone is accepted as zero before prefix handling.
        if (p[0] == '0' && p[1] == 0) {
            good = true;
        } else {
            std::uint32_t radix = 10;
            // "0x", "#" and "$" select hex; any other leading 0 is skipped and the rest read as
            // decimal, so "010" gives 10.
            if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
                radix = 16;
                p += 2;
            } else if (*p == '#' || *p == '$') {
                radix = 16;
                ++p;
            } else if (*p == '0') {
                ++p;
            }
            // Nothing left after the sign or prefix ("-", "0x", "#") is an error.
            good = *p != 0;
            // The value accumulates in 32 unsigned bits and wraps modulo 2^32, so "4294967295"
            // comes back as -1.
            for (; good && *p != 0; ++p) {
                const int digit = digitValue(static_cast<unsigned>(*p));
                if (digit < 0 || static_cast<std::uint32_t>(digit) >= radix)
                    good = false;
                else
                    value = value * radix + static_cast<std::uint32_t>(digit);
            }
            if (negative)
                value = 0u - value;
        }
    }
    if (ok)
        *ok = good;
    // A failed parse gives 0 whatever was accumulated.
    return good ? static_cast<int>(value) : 0;
}

} // namespace

// ---- construction and storage ---------------------------------------------

CDualString::CDualString(const char* text) : CDualString()
{
    // The delegated default constructor sets up the empty state that assign relies on.
    assign(text);
}

CDualString::CDualString(const char16_t* text) : CDualString()
{
    const std::int32_t n = textLength(text);
    // Widened before setLength, so the storage is sized for 2-byte units; setLength also writes
    // the terminator.
    widen();
    setLength(n, false);
    if (n > 0)
        std::memcpy(data_, text, 2 * static_cast<std::size_t>(n));
}

CDualString::CDualString(const CDualString& other) : CDualString()
{
    copyFrom(other);
}

CDualString::~CDualString()
{
    // Only a heap block is freed; inline storage belongs to the object.
    if (isOnHeap())
        freeBlock(data_);
}

CDualString& CDualString::operator=(const CDualString& other)
{
    assign(other);
    return *this;
}

// The need includes the terminator: 10 narrow units need 11 bytes. Inline storage that is too
// small moves to a block of need + margin (19 bytes here). A heap block grows to need + margin
// when too small and shrinks to exactly need when at least twice too large, e.g. capacity 100 and
// need 40 gives 40. Without keepContent the old block is freed instead of copied. setLength itself
// never moves a heap string back inline.
void CDualString::setLength(int length, bool keepContent)
{
    const int unitSize = wide_ ? 2 : 1;
    const int need = (length + 1) * unitSize;
    const int margin = wide_ ? wideMargin : narrowMargin;
    if (!isOnHeap()) {
        if (need > inlineBytes) {
            auto* block = static_cast<unsigned char*>(allocBlock(static_cast<std::uint64_t>(need + margin)));
            if (keepContent)
                std::memcpy(block, data_, static_cast<std::size_t>((length_ + 1) * unitSize));
            data_ = block;
            capacity_ = need + margin;
        }
    } else if (need > capacity_ || capacity_ >= 2 * need) {
        const int size = need > capacity_ ? need + margin : need;
        if (keepContent) {
            data_ = static_cast<unsigned char*>(reallocBlock(data_, static_cast<std::uint64_t>(size)));
        } else {
            freeBlock(data_);
            data_ = static_cast<unsigned char*>(allocBlock(static_cast<std::uint64_t>(size)));
        }
        capacity_ = size;
    }
    length_ = length;
    setUnit(length, 0);
}

void CDualString::widen()
{
    if (wide_)
        return;
    // Two bytes per unit plus the wide terminator.
    const int need = 2 * length_ + 2;
    // On the move from inline to heap, from still points at the untouched inline bytes; after
    // reallocBlock it follows the block, which keeps the narrow content.
    const unsigned char* from = data_;
    if (!isOnHeap()) {
        if (need > inlineBytes) {
            data_ = static_cast<unsigned char*>(allocBlock(static_cast<std::uint64_t>(need)));
            capacity_ = need;
        }
    } else if (capacity_ < need) {
        data_ = static_cast<unsigned char*>(reallocBlock(data_, static_cast<std::uint64_t>(need)));
        capacity_ = need;
        from = data_;
    }
    // Last unit first, so that the conversion works in place.
    char16_t* to = wideData();
    // Unit i goes to bytes 2i and 2i+1, which can only overwrite narrow bytes at index i or above,
    // already read on this downward walk; the terminator is converted too.
    for (int i = length_; i >= 0; --i)
        to[i] = from[i];
    wide_ = 1;
}

void CDualString::narrow()
{
    if (!wide_)
        return;
    const char16_t* from = wideData();
    // Forward order is safe: byte i overwrites part of wide unit i/2, already read. Units above
    // 0xFF keep their low byte only, and the capacity is kept.
    for (int i = 0; i <= length_; ++i)
        data_[i] = static_cast<unsigned char>(from[i]);
    wide_ = 0;
}

void CDualString::setUnit(int index, unsigned unit)
{
    if (wide_)
        wideData()[index] = static_cast<char16_t>(unit);
    else
        data_[index] = static_cast<unsigned char>(unit);
}

void CDualString::appendUnit(unsigned unit)
{
    // Widens only when the new unit would not fit a byte.
    if (unit > 0xFF && !wide_)
        widen();
    setLength(length_ + 1, true);
    setUnit(length_ - 1, unit);
}

// ---- assignment and concatenation -----------------------------------------

void CDualString::copyFrom(const CDualString& other)
{
    assignRange(other, 0, other.length_);
}

void CDualString::assign(const CDualString& other)
{
    // Self-assignment is skipped because assignRange resizes before it copies.
    if (&other != this)
        copyFrom(other);
}

void CDualString::assign(const char* text)
{
    const std::int32_t n = textLength(text);
    // Emptied first, so narrow converts only the terminator.
    if (wide_) {
        setLength(0, false);
        narrow();
    }
    setLength(n, false);
    if (n > 0)
        std::memcpy(data_, text, static_cast<std::size_t>(n));
}

void CDualString::assignUtf8(const char* bytes)
{
    // Length 0 first, so a wide string narrows with nothing to convert.
    setLength(0, false);
    if (wide_)
        narrow();
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes ? bytes : "");
    int written = 0;
    for (;;) {
        // A zero sequence length marks a byte that starts no sequence; it is skipped.
        const int sequence = utf8SequenceLength(*p);
        if (sequence == 0) {
            ++p; // not a lead byte
            continue;
        }
        // A sequence cut short by the terminator is dropped: nothing past it is read.
        int present = 1;
        // Counts the bytes of the sequence present before a terminator.
        while (present < sequence && p[present] != 0)
            ++present;
        if (present < sequence)
            break;
        const std::uint32_t code = utf8Decode(p, sequence);
        p += sequence;
        if (utf8EndsText(code))
            break;
        // The string widens at the first code point above 0xFF; earlier units are converted then.
        if (code > 0xFF && !wide_)
            widen();
        // Room grows 32 units at a time and the final setLength trims to the units written: 40
        // code points grow the length to 32, then 64, then end at 40.
        if (written == length_)
            setLength(length_ + 32, true);
        // Only the low 16 bits of a code point are stored, so code points above U+FFFF lose their
        // high bits.
        setUnit(written++, code & 0xFFFFu);
    }
    setLength(written, true);
}

void CDualString::appendUnits(const CDualString& other)
{
    // The result takes the wider of the two widths.
    if (!wide_ && other.wide_)
        widen();
    const int start = length_;
    setLength(start + other.length_, true);
    // A narrow source into a wide string needs unit conversion; equal widths are copied byte for
    // byte.
    if (wide_ && !other.wide_)
        convertUnits(wideData() + start, other.data_, other.length_);
    else
        std::memcpy(data_ + start * (wide_ ? 2 : 1), other.data_,
                    static_cast<std::size_t>(other.length_) * (wide_ ? 2 : 1));
}

void CDualString::append(const CDualString& other)
{
    if (&other == this) {
        // Appending to itself goes through a copy, because setLength may move the block that other
        // would still be read from.
        const CDualString copy(other);
        appendUnits(copy);
    } else {
        appendUnits(other);
    }
}

void CDualString::append(const char* text)
{
    const std::int32_t n = textLength(text);
    if (n == 0)
        return;
    const int start = length_;
    setLength(start + n, true);
    // The bytes are taken as units with no UTF-8 decoding, and a narrow string stays narrow.
    if (wide_)
        convertUnits(wideData() + start, reinterpret_cast<const unsigned char*>(text), n);
    else
        std::memcpy(data_ + start, text, static_cast<std::size_t>(n));
}

// ---- comparison and search ------------------------------------------------

int CDualString::compare(const CDualString& a, const CDualString& b)
{
    // Mixed widths compare unit by unit, so a narrow and a wide "abc" are equal.
    if (a.wide_)
        return b.wide_ ? compareUnits(a.wideData(), b.wideData()) : compareUnits(a.wideData(), b.data_);
    return b.wide_ ? compareUnits(a.data_, b.wideData()) : compareUnits(a.data_, b.data_);
}

bool CDualString::equals(const char* text) const
{
    const auto* other = reinterpret_cast<const unsigned char*>(text ? text : "");
    return (wide_ ? compareUnits(wideData(), other) : compareUnits(data_, other)) == 0;
}

int CDualString::findChar(char ch, int start) const
{
    const unsigned wanted = static_cast<unsigned char>(ch);
    for (int i = start; i < length_; ++i) {
        const unsigned unit = unitAt(i);
        if (unit == wanted)
            return i;
        // An embedded zero unit ends the search.
        if (unit == 0)
            break;
    }
    return -1;
}

int CDualString::find(const char* needle, int needleLength, int start) const
{
    if (needleLength <= 0 || start >= length_)
        return -1;
    const auto* units = reinterpret_cast<const unsigned char*>(needle);
    // Only positions where the whole needle fits are tried.
    for (int p = start; p + needleLength <= length_; ++p) {
        const bool hit = wide_ ? unitsEqual(wideData() + p, units, needleLength)
                               : unitsEqual(data_ + p, units, needleLength);
        if (hit)
            return p;
    }
    return -1;
}

int CDualString::findLast(const char* needle, int needleLength, int from) const
{
    const auto* units = reinterpret_cast<const unsigned char*>(needle);
    return wide_ ? findLastUnits(wideData(), length_, units, needleLength, from)
                 : findLastUnits(data_, length_, units, needleLength, from);
}

int CDualString::findLast(const char16_t* needle, int needleLength, int from) const
{
    return wide_ ? findLastUnits(wideData(), length_, needle, needleLength, from)
                 : findLastUnits(data_, length_, needle, needleLength, from);
}

int CDualString::findLast(const CDualString& needle, int from) const
{
    // The needle's own width picks the overload.
    if (needle.wide_)
        return findLast(needle.wideData(), needle.length_, from);
    return findLast(needle.narrowData(), needle.length_, from);
}

bool CDualString::matchWildcard(const CDualString& pattern, int pos, int patternPos) const
{
    // '?' matches one unit and '*' any run, empty included. A literal run is matched first; a star
    // then tries each later position where the next pattern unit could start. For "a*c" against
    // "abc", 'a' matches, the star is skipped, position 1 fails on 'b' and position 2 matches 'c'
    // at the end.
    const int patternLength = pattern.length_;
    if (patternPos >= patternLength)
        return pos >= length_;
    while (pattern.unitAt(patternPos) != '*') {
        const unsigned unit = pattern.unitAt(patternPos);
        if (pos >= length_ || (unit != '?' && unit != unitAt(pos)))
            return false;
        ++pos;
        ++patternPos;
        if (patternPos >= patternLength)
            return pos >= length_;
    }
    while (patternPos < patternLength && pattern.unitAt(patternPos) == '*')
        ++patternPos;
    if (patternPos >= patternLength)
        return true;
    const unsigned next = pattern.unitAt(patternPos);
    for (int p = pos; p < length_; ++p)
        if ((next == '?' || unitAt(p) == next) && matchWildcard(pattern, p, patternPos))
            return true;
    return false;
}

// ---- derived strings ------------------------------------------------------

void CDualString::assignRange(const CDualString& source, int start, int count)
{
    // The width is made equal to the source's after emptying, so the conversion has nothing to
    // move.
    if (wide_ != source.wide_) {
        setLength(0, false);
        if (source.wide_)
            widen();
        else
            narrow();
    }
    const int unitSize = wide_ ? 2 : 1;
    setLength(count, false);
    // The caller keeps start + count within the source; mid clamps before calling.
    std::memcpy(data_, source.data_ + start * unitSize, static_cast<std::size_t>(count * unitSize));
}

CDualString CDualString::mid(int start, int count) const
{
    CDualString result;
    // A start at or past the end gives an empty string; a negative or too large count takes the
    // rest: "hello".mid(1, -1) is "ello".
    if (start < length_) {
        const int available = length_ - start;
        if (count < 0 || count > available)
            count = available;
        if (count > 0)
            result.assignRange(*this, start, count);
    }
    return result;
}

CDualString CDualString::trim() const
{
    int first = 0;
    // Only tab, newline, carriage return and space count as blanks.
    while (first < length_ && isBlank(unitAt(first)))
        ++first;
    int end = length_;
    while (end > first && isBlank(unitAt(end - 1)))
        --end;
    return mid(first, end - first);
}

void CDualString::split(CDualStringList& out, char separator, bool skipEmpty) const
{
    // "a,,b," on ',' gives "a", "", "b", "" and, with skipEmpty, "a", "b"; an empty string gives
    // no parts.
    out.clear();
    int pos = 0;
    while (pos < length_) {
        const int at = findChar(separator, pos);
        if (at < 0) {
            out.addEmpty()->assignRange(*this, pos, length_ - pos);
            return;
        }
        if (at > pos)
            out.addEmpty()->assignRange(*this, pos, at - pos);
        else if (!skipEmpty)
            out.addEmpty();
        pos = at + 1;
    }
    // The text ended with a separator: the empty part after it.
    if (length_ > 0 && !skipEmpty)
        out.addEmpty();
}

void CDualString::replace(int start, int count, const char* text)
{
    // Rebuilt from the parts around the range; a range past the end leaves an empty tail.
    CDualString result = mid(0, start);
    result.append(text);
    result.append(mid(start + count, -1));
    assign(result);
}

CDualString CDualString::format(const CDualStringList& args) const
{
    CDualString result;
    // Scans to the terminator: "%%" gives '%', "%1" to "%9" give args[0] to args[8] (nothing when
    // that argument is missing), and any other unit after '%' is dropped with it. "%1 of %2" with
    // "3" and "7" gives "3 of 7".
    for (int i = 0; unitAt(i) != 0; ++i) {
        const unsigned unit = unitAt(i);
        if (unit != '%') {
            result.appendUnit(unit);
            continue;
        }
        const unsigned next = unitAt(i + 1);
        if (next == 0)
            break;
        ++i;
        if (next == '%') {
            result.appendUnit('%');
        } else if (next >= '1' && next <= '9') {
            const int index = static_cast<int>(next - '1');
            if (index < args.count())
                result.append(*args[index]);
        }
    }
    return result;
}

int CDualString::toInt(int defaultValue, bool* ok) const
{
    bool good = false;
    // The default comes back on any parse failure.
    const int value = wide_ ? parseIntWide(wideData(), &good) : parseIntNarrow(narrowData(), &good);
    if (ok)
        *ok = good;
    return good ? value : defaultValue;
}

bool CDualString::toGuid(std::uint8_t out[16]) const
{
    // Digit pairs in text order fill the bytes of a Windows GUID in memory:
    // a 32-bit and two 16-bit fields little-endian, then eight bytes.
    static constexpr int byteOfPair[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::memset(out, 0, 16);
    // At least 36 units are needed; units past 36 are ignored, and the four separator positions
    // are skipped without being checked.
    if (length_ < 36)
        return false;
    int digit = 0;
    for (int pos = 0; pos < 36; ++pos) {
        if (pos == 8 || pos == 13 || pos == 18 || pos == 23)
            continue;
        const int value = digitValue(unitAt(pos));
        if (value < 0)
            return false;
        std::uint8_t& byte = out[byteOfPair[digit / 2]];
        // out was zeroed, so OR builds each byte: the first digit of a pair sets the high nibble,
        // the second the low one.
        byte = static_cast<std::uint8_t>(byte | (digit % 2 == 0 ? value << 4 : value));
        ++digit;
    }
    return true;
}

// ---- free helpers ---------------------------------------------------------

int parseIntNarrow(const char* text, bool* ok)
{
    return parseIntUnits(reinterpret_cast<const unsigned char*>(text), ok);
}

int parseIntWide(const char16_t* text, bool* ok)
{
    return parseIntUnits(text, ok);
}

// ---- numbers --------------------------------------------------------------

double roundHalfAway(double x)
{
    // From 2^52 on every double is an integer (infinities and not-a-number
    // stay as they are). Below, the fraction x - trunc(x) is exact, unlike
    // x + 0.5, which would round 0.49999999999999994 and odd integers between
    // 2^52 and 2^53 up by one. Not std::round: some runtimes implement it
    // with that very addition.
    if (!(std::fabs(x) < 4503599627370496.0))
        return x;
    // Below 2^52 the cast truncates exactly. copysign keeps the sign of zero: -0.3 gives -0.0. 2.5
    // gives 3 and -2.5 gives -3.
    double whole = static_cast<double>(static_cast<std::int64_t>(x));
    const double fraction = x - whole;
    if (fraction >= 0.5)
        whole += 1.0;
    else if (fraction <= -0.5)
        whole -= 1.0;
    return std::copysign(whole, x);
}

namespace {

// Builds a narrow string from characters produced last first.
CDualString fromReversed(const char* reversed, int count)
{
    CDualString result;
    // setLength sizes a narrow string and writes the terminator; the characters are then copied in
    // reverse.
    result.setLength(count, false);
    char* units = result.narrowData();
    for (int i = 0; i < count; ++i)
        units[i] = reversed[count - 1 - i];
    return result;
}

} // namespace

CDualString CDualString::fromInt(int value, int minDigits, int radix)
{
    constexpr int maxDigits = 38;
    // A radix outside 2 to 36 falls back to 10; digits above 9 are upper-case letters.
    if (radix < 2 || radix > 36)
        radix = 10;
    char reversed[maxDigits + 2];
    int n = 0;
    // The magnitude in unsigned arithmetic, so that INT_MIN gives its true digits.
    std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    do {
        const int digit = static_cast<int>(magnitude % static_cast<std::uint32_t>(radix));
        reversed[n++] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
        magnitude /= static_cast<std::uint32_t>(radix);
    } while (magnitude != 0);
    // Zero padding is capped at 38 digits and the sign comes after it in reverse, so fromInt(-42,
    // 4) gives "-0042".
    while (n < minDigits && n < maxDigits)
        reversed[n++] = '0';
    if (value < 0)
        reversed[n++] = '-';
    return fromReversed(reversed, n);
}

namespace {

// Values whose scaled magnitude reaches 2^63 are printed exactly in fixed
// notation by the standard library (locale-independent); not-a-number and
// infinities print as "nan", "inf" and "-inf".
CDualString fromLargeDouble(double value, int decimals)
{
    // to_chars leaves the last byte for the terminator written after it.
    if (std::isnan(value))
        return CDualString("nan");
    char text[400];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, decimals);
    *end.ptr = 0;
    return CDualString(text);
}

} // namespace

CDualString CDualString::fromDouble(double value, int decimals)
{
    static constexpr double powersOfTen[21] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9, 1e10,
                                               1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};
    // Decimals are limited to 0 to 20; the value is scaled and rounded half away from zero: -0.125
    // with 2 decimals gives -12.5, then -13, printed as "-0.13".
    decimals = std::clamp(decimals, 0, 20);
    const double rounded = roundHalfAway(value * powersOfTen[decimals]);
    // Magnitudes of 2^63 or more, infinities and not-a-number do not fit the 64-bit integer and go
    // to the library formatter.
    if (!(std::fabs(rounded) < 9223372036854775808.0))
        return fromLargeDouble(value, decimals);
    const auto r = static_cast<std::int64_t>(rounded);
    std::uint64_t magnitude = r < 0 ? 0u - static_cast<std::uint64_t>(r) : static_cast<std::uint64_t>(r);
    char reversed[48];
    int n = 0;
    // The fraction digits come out first because the digits are produced last first.
    for (int i = 0; i < decimals; ++i) {
        reversed[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (decimals > 0)
        reversed[n++] = '.';
    do {
        reversed[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // The sign follows r, so -0.004 with 2 decimals rounds to zero and prints "0.00" without a
    // minus.
    if (r < 0)
        reversed[n++] = '-';
    return fromReversed(reversed, n);
}

} // namespace drl
