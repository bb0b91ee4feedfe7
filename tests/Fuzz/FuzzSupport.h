#pragma once
// Shared tooling of the fuzz targets: property checks that stop the run with
// a readable reason, error lists turned into text, and a per-process scratch
// folder for the readers that take files.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/CDualString.h"
#include "Core/CErrorList.h"

namespace drl::fuzz {

using Bytes = std::vector<std::uint8_t>;

// Prints the broken property and aborts, so that libFuzzer keeps the input.
[[noreturn]] void fail(const char* property, const char* file, int line);

#define DRL_FUZZ_CHECK(condition) ((condition) ? (void)0 : ::drl::fuzz::fail(#condition, __FILE__, __LINE__))

// Deletes an error list; true when there was one.
bool failed(CErrorList* errors);

// The units of a string, for comparisons of either width.
std::u16string unitsOf(const CDualString& text);

// True when no unit before the terminator is zero.
bool hasNoZeroUnit(const CDualString& text);

// The units of a text as its UTF-8 encoding keeps them: surrogate units
// have no UTF-8 form and are left out.
std::u16string encodableUnitsOf(const CDualString& text);

// A folder of this process below the system's temporary folder, made on first
// use and removed at exit; ends in "/".
const std::string& scratchFolder();

// Writes bytes to a file (replacing it); aborts when that fails.
void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size);

} // namespace drl::fuzz

namespace drl::fuzz {

// Registers the class table and makes the shared root, once per process.
void ensureRegistry();

} // namespace drl::fuzz
