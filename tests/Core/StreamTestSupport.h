#pragma once
// Helpers of the stream tests: error list checks, byte buffers and a fresh
// temporary folder per test.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "Core/CDualString.h"
#include "Core/CErrorList.h"
#include "Core/CInlineBuffer.h"
#include "Core/CMemoryWriteBuffer.h"

namespace drl::test {

using Bytes = std::vector<std::uint8_t>;

// A string's units as 8-bit text (low bytes of 16-bit units).
inline std::string text(const CDualString& s)
{
    std::string out;
    for (int i = 0; i < s.length(); ++i)
        out += static_cast<char>(s.unitAt(i));
    return out;
}

inline std::u16string units(const CDualString& s)
{
    std::u16string out;
    for (int i = 0; i < s.length(); ++i)
        out += static_cast<char16_t>(s.unitAt(i));
    return out;
}

inline std::vector<std::string> entries(const CErrorList* list)
{
    std::vector<std::string> out;
    for (int i = 0; list && i < list->count(); ++i)
        out.push_back(text(list->entry(i)));
    return out;
}

// True when line is a location line of the source file, e.g.
// "Sources/Core/CMemoryReader.cpp( 42 )".
inline bool isLocationOf(const std::string& line, const std::string& source)
{
    const std::string head = source + "( ";
    return line.rfind(head, 0) == 0 && line.size() > head.size() + 2 && line.compare(line.size() - 2, 2, " )") == 0;
}

// Checks that list holds message followed by the location lines of the given
// sources (innermost first), then deletes it.
inline void expectError(CErrorList* list, const std::string& message, const std::vector<std::string>& sources)
{
    ASSERT_NE(list, nullptr);
    const std::vector<std::string> got = entries(list);
    delete list;
    ASSERT_EQ(got.size(), sources.size() + 1) << (got.empty() ? "" : got[0]);
    EXPECT_EQ(got[0], message);
    for (std::size_t i = 0; i < sources.size(); ++i)
        EXPECT_TRUE(isLocationOf(got[i + 1], sources[i])) << got[i + 1] << " is not a location of " << sources[i];
}

// The first entry of the list (deleted), or "" for success.
inline std::string firstMessage(CErrorList* list)
{
    const std::vector<std::string> got = entries(list);
    delete list;
    return got.empty() ? std::string() : got[0];
}

inline Bytes randomBytes(std::mt19937& random, std::size_t count)
{
    Bytes out(count);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(random());
    return out;
}

inline Bytes blockBytes(const CByteBlock& block)
{
    return Bytes(block.data(), block.data() + block.size());
}

// Everything written to the buffer so far.
inline Bytes contentOf(CMemoryWriteBuffer& buffer)
{
    CByteBlock block;
    delete buffer.takeData(block, true);
    return blockBytes(block);
}

inline CDualString pathString(const std::filesystem::path& path)
{
    return CDualString(path.u16string().c_str());
}

// A fresh folder below the system's temporary folder, removed with its
// content at the end of the test.
class TempFolder {
public:
    TempFolder()
    {
        std::random_device seed;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = base / ("miravel-test-" + std::to_string(seed()));
            if (std::filesystem::create_directory(path_))
                return;
        }
        ADD_FAILURE() << "no temporary folder";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace drl::test
