/*
 * Shared helpers of the generator: failing with a message, reading and tokenising the text
 * descriptions, strict number parsing, and the round trip of a data set through the runtime's
 * writer and reader. A generator writes a set with writeDataSet, which returns the exact bytes it
 * put in the file, then hands those bytes to readDataSet once per scale, or to rewritesIdentically
 * to compare them with a second write. readDataSet sets the global drl::uiScale before it reads,
 * so every later read runs at the scale it was last given.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AssetGen.h"
#include "Core/CDualString.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/Application.h"
#include "Core/CDataSet.h"

namespace assetgen {

void fail(const std::string& message)
{
    std::fprintf(stderr, "drl-assetgen: error: %s\n", message.c_str());
    // Exits at once with status 1, so nothing after a failed step runs.
    std::exit(1);
}

void check(bool fact, const std::string& message)
{
    if (!fact)
        fail(message);
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::vector<std::string>> tokenLines(const std::string& text)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> tokens;
        for (std::size_t i = 0; i < line.size();) {
            const char c = line[i];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
            } else if (c == '#' && (i + 1 >= line.size() || line[i + 1] == ' ' || tokens.empty())) {
                break;
            } else if (c == '"') {
                // A quoted text becomes one token without its quotes and may hold blanks; "" gives
                // an empty token.
                const std::size_t end = line.find('"', i + 1);
                if (end == std::string::npos)
                    fail("unterminated text in: " + line);
                tokens.push_back(line.substr(i + 1, end - i - 1));
                i = end + 1;
            } else {
                std::size_t end = i;
                while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
                    ++end;
                tokens.push_back(line.substr(i, end - i));
                i = end;
            }
        }
        // Lines that are blank or hold only a comment are dropped, so every line returned has at
        // least one token.
        if (!tokens.empty())
            lines.push_back(tokens);
    }
    return lines;
}

double number(const std::string& token)
{
    char* end = nullptr;
    const double value = std::strtod(token.c_str(), &end);
    // strtod must use up the whole token, so "12px" or an empty token fails instead of reading as
    // 12 or 0.
    if (token.empty() || *end != 0)
        fail("not a number: '" + token + "'");
    return value;
}

int roundHalf(double value)
{
    return static_cast<int>(drl::roundHalfAway(value));
}

std::vector<std::uint8_t> writeDataSet(drl::CDataSet& set, const std::string& path)
{
    drl::CMemoryWriteBuffer buffer(2048);
    drl::CErrorList* error = set.write(buffer);
    drl::CByteBlock block;
    if (!error)
        error = buffer.takeData(block, true);
    drl::CDualString text;
    if (drl::errorsToText(error, text, true))
        fail("writing " + path + ": " + std::string(text.narrowData(), static_cast<std::size_t>(text.length())));
    std::vector<std::uint8_t> bytes(block.data(), block.data() + block.size());
    // Missing parent folders are made first; the bytes returned are the same bytes written to the
    // file.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        fail("cannot write " + path);
    return bytes;
}

bool rewritesIdentically(drl::CDataSet& set, const std::vector<std::uint8_t>& bytes)
{
    drl::CMemoryWriteBuffer buffer(2048);
    drl::CByteBlock block;
    drl::CErrorList* error = set.write(buffer);
    if (!error)
        error = buffer.takeData(block, true);
    // Unlike writeDataSet, a write error does not stop the tool: it is logged and counts as a
    // mismatch.
    if (error) {
        drl::logAndDeleteErrors(error);
        return false;
    }
    return std::vector<std::uint8_t>(block.data(), block.data() + block.size()) == bytes;
}

void readDataSet(drl::CDataSet& set, const std::vector<std::uint8_t>& bytes, double scale, const std::string& what)
{
    // The scale is a runtime global, set before reading so the read yields that scale's variants;
    // it stays set after the call returns.
    drl::uiScale = scale;
    drl::CMemoryReader reader(bytes.data(), bytes.size());
    drl::CErrorList* error = set.read(reader);
    std::uint64_t position = 0;
    if (!error)
        error = reader.getPosition(position);
    drl::CDualString text;
    if (drl::errorsToText(error, text, true))
        fail("reading " + what + " back: " + std::string(text.narrowData(), static_cast<std::size_t>(text.length())));
    // A read that stops before the end of the bytes fails too, so trailing data is caught as well
    // as a broken layout.
    check(position == bytes.size(), what + ": bytes left after the data");
}

} // namespace assetgen
