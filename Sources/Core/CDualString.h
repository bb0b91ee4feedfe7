#pragma once
// The system's string value type. A string holds either 8-bit code units
// (U+0000..U+00FF, one byte each) or 16-bit code units, chosen per object:
// texts from 8-bit or UTF-8 sources stay narrow until a character above
// U+00FF or a wide string is added, then the whole string switches to 16-bit
// units. Up to 35 narrow or 17 wide units live in a buffer inside the object;
// longer texts move to a block of the small-block allocator and never move
// back. A zero unit of the string's width always follows the last unit.
//
// Strings of different widths compare, search and match unit by unit after
// zero extension, so a narrow and a wide string with the same characters are
// equal. Nothing is shared between strings: copies copy the units.
#include <cstdint>

#include "Core/CCheckedObject.h"

namespace drl {

class CDualStringList;

class CDualString : public CCheckedObject {
public:
    static constexpr int inlineBytes = 36;

    constexpr CDualString() : inline_{}, data_(inline_), capacity_(0), length_(0), wide_(0) {}
    CDualString(const char* text);
    CDualString(const char16_t* text);
    CDualString(const CDualString& other);
    ~CDualString();
    CDualString& operator=(const CDualString& other);

    // Storage and width.
    void setLength(int length, bool keepContent);
    void widen();
    void narrow();

    // Assignment and concatenation.
    void assign(const CDualString& other);
    void assign(const char* text);
    void assignUtf8(const char* bytes);
    void append(const CDualString& other);
    void append(const char* text);

    // Comparison and search; indexes are in code units.
    static int compare(const CDualString& a, const CDualString& b);
    bool equals(const char* text) const;
    int findChar(char ch, int start) const;
    int find(const char* needle, int needleLength, int start) const;
    int findLast(const char* needle, int needleLength, int from) const;
    int findLast(const char16_t* needle, int needleLength, int from) const;
    int findLast(const CDualString& needle, int from) const;
    bool matchWildcard(const CDualString& pattern, int pos, int patternPos) const;

    // Derived strings.
    CDualString mid(int start, int count) const;
    CDualString trim() const;
    void split(CDualStringList& out, char separator, bool skipEmpty) const;
    void replace(int start, int count, const char* text);
    CDualString format(const CDualStringList& args) const;
    int toInt(int defaultValue, bool* ok) const;
    bool toGuid(std::uint8_t out[16]) const;

    static CDualString fromInt(int value, int minDigits, int radix);
    static CDualString fromDouble(double value, int decimals);

    // Accessors.
    int length() const { return length_; }
    bool isEmpty() const { return length_ == 0; }
    bool isWide() const { return wide_ != 0; }
    // Units of a narrow string (valid only while !isWide()).
    const char* narrowData() const { return reinterpret_cast<const char*>(data_); }
    // Units of a wide string (valid only while isWide()).
    const char16_t* wideData() const { return reinterpret_cast<const char16_t*>(data_); }
    char* narrowData() { return reinterpret_cast<char*>(data_); }
    char16_t* wideData() { return reinterpret_cast<char16_t*>(data_); }
    // Unit at index (0..length), zero-extended.
    unsigned unitAt(int index) const
    {
        return wide_ ? wideData()[index] : static_cast<unsigned char>(data_[index]);
    }
    bool isOnHeap() const { return data_ != inline_; }
    // Size of the heap block in bytes; 0 while the text is inline.
    int heapCapacity() const { return isOnHeap() ? capacity_ : 0; }

private:
    void setUnit(int index, unsigned unit);
    void appendUnit(unsigned unit);
    void copyFrom(const CDualString& other);
    void appendUnits(const CDualString& other);
    void assignRange(const CDualString& source, int start, int count);

    alignas(void*) unsigned char inline_[inlineBytes];
    unsigned char* data_;
    std::int32_t capacity_;
    std::int32_t length_;
    std::uint8_t wide_;
};

// The shared empty narrow string. Constant-initialised, so it can be used from
// any static initialiser.
extern const CDualString& emptyString;

// Shown in place of a value that is not available.
extern const char notAvailableMarker[];

// Integer grammar: optional leading "-", then "0x"/"0X", "#" or "$" for
// hexadecimal digits, otherwise decimal digits (a leading "0" is dropped).
// Returns 0 and sets *ok to false on failure; ok may be null.
int parseIntNarrow(const char* text, bool* ok);
int parseIntWide(const char16_t* text, bool* ok);

// Nearest integer value, halves rounded away from zero.
double roundHalfAway(double x);

// Makes every folder of the path exist ("\" and "/" both separate); false for
// an empty path or a folder that cannot be created, whose system error number
// code receives when given (0 for an empty path).
bool createFolders(const CDualString& path, std::uint32_t* code = nullptr);

} // namespace drl
