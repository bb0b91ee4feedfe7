// A write buffer whose single chunk was handed over without reset no longer
// holds any bytes; every later use must see an empty buffer instead of a
// chain that is gone.
#include "Core/CMemoryWriteBuffer.h"

#include <gtest/gtest.h>

#include "Core/CInlineBuffer.h"
#include "Core/StreamTestSupport.h"

namespace drl {
namespace {

using test::Bytes;

TEST(WriteBufferHandOver, DrainedBufferIsEmptyAndSafe)
{
    for (const int written : {10, 3000}) {
        SCOPED_TRACE(written);
        CMemoryWriteBuffer buffer(2048);
        const Bytes data(static_cast<std::size_t>(written), 0x5A);
        ASSERT_EQ(buffer.write(data.data(), written), nullptr);
        CByteBlock out;
        ASSERT_EQ(buffer.takeData(out, false), nullptr);
        EXPECT_EQ(test::blockBytes(out), data);

        // Nothing is left to hand over, copy or check.
        CByteBlock again;
        again.resize(5);
        ASSERT_EQ(buffer.takeData(again, false), nullptr);
        EXPECT_EQ(again.size(), 0);
        std::uint64_t size = 1;
        EXPECT_EQ(buffer.getSize(size), nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(buffer.checksum(), 1u);
        CMemoryWriteBuffer copy(2048);
        ASSERT_EQ(buffer.writeTo(copy), nullptr);
        EXPECT_EQ(copy.size(), 0u);

        // A later write starts a fresh content instead of leaving unset
        // bytes in front of it.
        ASSERT_EQ(buffer.write("ab", 2), nullptr);
        EXPECT_EQ(test::contentOf(buffer), (Bytes{'a', 'b'}));
    }
}

} // namespace
} // namespace drl
