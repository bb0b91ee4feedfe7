// The text line reader in every encoding. The input, after its first byte,
// is the file; an odd first byte puts about 32 KB of short lines before it
// for one encoding (bits 5 to 7), so that the fuzzed bytes straddle the end
// of the reader's buffer. Every read
// takes at least one unit, so the reader reaches the end within as many
// reads as the file has bytes, and from there gives empty lines with ch 0.
#include <string>

#include "Core/CTextReaderLine.h"
#include "Fuzz/FuzzSupport.h"

using namespace drl;
using namespace drl::fuzz;

namespace {

void readAll(const CDualString& path, std::size_t fileSize, std::int32_t encoding)
{
    CTextReaderLine reader;
    DRL_FUZZ_CHECK(!failed(reader.open(path, encoding)));
    CDualString line;
    std::int32_t ch = -1;
    std::size_t characters = 0;
    // Zero characters inside the data also give empty lines with ch 0; the
    // end is taken as reached after four such lines in a row.
    int emptyEnds = 0;
    std::size_t reads = 0;
    for (; emptyEnds < 4; ++reads) {
        DRL_FUZZ_CHECK(reads <= fileSize + 4);
        DRL_FUZZ_CHECK(!failed(reader.readLine(line, ch)));
        DRL_FUZZ_CHECK(ch == 0 || ch == 10);
        DRL_FUZZ_CHECK(hasNoZeroUnit(line));
        characters += static_cast<std::size_t>(line.length());
        emptyEnds = line.isEmpty() && ch == 0 ? emptyEnds + 1 : 0;
    }
    DRL_FUZZ_CHECK(characters <= fileSize);
}

// About 32 KB of lines of 63 "a" in the encoding's units, so that the data
// after it starts shift units before the end of the reader's first buffer.
std::string filler(std::int32_t encoding, int shift)
{
    const std::size_t unit = encoding == 2 ? 4 : encoding == 0 || encoding == 3 ? 1 : 2;
    std::string out;
    const std::size_t units = (CTextReaderLine::bufferBytes - 16) / unit + static_cast<std::size_t>(shift);
    for (std::size_t i = 0; i < units; ++i) {
        out.push_back(i % 64 == 63 ? '\n' : 'a');
        out.append(unit - 1, '\0');
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string path = scratchFolder() + "text.txt";
    CDualString pathText;
    pathText.assignUtf8(path.c_str());
    // 7 is no known encoding: read as 16-bit units.
    const std::int32_t encodings[] = {0, 1, 2, 3, 7};
    for (int i = 0; i < 5; ++i) {
        const std::int32_t encoding = encodings[i];
        std::string file;
        if ((data[0] & 1) != 0 && data[0] >> 5 == i)
            file = filler(encoding, data[0] >> 1 & 15);
        file.append(reinterpret_cast<const char*>(data + 1), size - 1);
        writeFile(path, reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
        readAll(pathText, file.size(), encoding);
    }
    return 0;
}
