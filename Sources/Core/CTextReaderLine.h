#pragma once
// Reads a text file line by line through a 32 KB buffer, decoding one of four
// encodings into CDualString lines. Carriage returns are dropped; a line
// ends at a line feed or at the end of the data. No encoding problem is an
// error: stray and incomplete bytes are skipped or dropped.
#include <cstdint>

#include "Core/CFileReader.h"
#include "Core/CInlineBuffer.h"

namespace drl {

class CTextReaderLine : public CCheckedObject {
public:
    enum Encoding : std::int32_t {
        Utf8 = 0,
        Utf16Le = 1, // 16-bit little-endian units; also any unknown value
        Utf32Le = 2, // 32-bit little-endian units
        Bytes = 3    // one byte per character
    };
    static constexpr std::int32_t bufferBytes = 32768;

    CTextReaderLine() = default;
    CTextReaderLine(const CTextReaderLine&) = delete;
    CTextReaderLine& operator=(const CTextReaderLine&) = delete;

    CErrorList* open(const CDualString& path, std::int32_t encoding);
    // Reads the next line into line; ch receives 10 when a line feed ended
    // it, 0 at the end of the data (or at a character of value 0). After the
    // end every call gives an empty line with ch 0.
    CErrorList* readLine(CDualString& line, std::int32_t& ch);

private:
    CErrorList* refill();
    CErrorList* readChar(std::uint32_t& ch);
    CErrorList* readUnit(int size, std::uint32_t& ch);
    CErrorList* readUtf8(std::uint32_t& ch);

    std::int32_t encoding_ = Utf8;
    CFileReader file_;
    CByteBlock buffer_;
    std::int32_t readOffset_ = 0; // the next unread byte in the buffer
    std::int32_t available_ = 0;  // unread bytes from readOffset_
};

} // namespace drl
