#pragma once
// Files of the tests: a fresh temporary folder per test, and whole files read
// and written as bytes or text.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "Core/CDualString.h"

namespace drl::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder below the system's temporary folder, removed with its
// content when the object goes.
class TempFolder {
public:
    TempFolder()
    {
        std::random_device seed;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = base / ("miravel-test-" + std::to_string(seed()));
            std::error_code error;
            if (std::filesystem::create_directory(path_, error))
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

// A path as the product's string.
inline CDualString pathString(const std::filesystem::path& path)
{
    return CDualString(path.u16string().c_str());
}

// A path as the product's messages show it: folders separated as the
// system shows them to its users ("\\" on Windows).
inline std::string shownFile(std::filesystem::path path)
{
    return path.make_preferred().string();
}

// Writes a file, making the folders it needs.
inline void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file's bytes; none when it cannot be read.
inline Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file's bytes as text; "" when it cannot be read.
inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace drl::test
