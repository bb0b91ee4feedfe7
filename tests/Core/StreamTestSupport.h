#pragma once
// Helpers of the stream tests: error list checks and byte buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Core/CDualString.h"
#include "Core/CErrorList.h"
#include "Core/CInlineBuffer.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Support/TestFiles.h"
#include "Support/TestStrings.h"

namespace drl::test {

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
    ASSERT_EQ(got.size(), sources.size() + 1) << (got.empty() ? "" : got[0]);
    EXPECT_EQ(got[0], message);
    for (std::size_t i = 0; i < sources.size(); ++i)
        EXPECT_TRUE(isLocationOf(got[i + 1], sources[i])) << got[i + 1] << " is not a location of " << sources[i];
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

inline CByteBlock byteBlock(const Bytes& bytes)
{
    return CByteBlock(bytes.data(), static_cast<int>(bytes.size()));
}

// Everything written to the buffer so far.
inline Bytes contentOf(CMemoryWriteBuffer& buffer)
{
    CByteBlock block;
    delete buffer.takeData(block, true);
    return blockBytes(block);
}

// The data written as one compressed block with the tag.
inline Bytes compressedBlock(const Bytes& data, std::uint32_t tag)
{
    CMemoryWriteBuffer buffer(2048);
    CErrorList* error = buffer.writeCompressedData(byteBlock(data), tag);
    EXPECT_EQ(error, nullptr) << firstMessage(error);
    return contentOf(buffer);
}

} // namespace drl::test
