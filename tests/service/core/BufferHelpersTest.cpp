/*
 * Checks that resetting a buffer leaves either zeroed memory or no buffer, and that duplicating
 * text gives a separate copy or nothing.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "core/BufferHelpers.h"

TEST(ResetBuffer, ReplacesTheBufferWithAZeroedOneOrNone)
{
    EXPECT_EQ(ResetBuffer(nullptr, 4), tervo::ERR_INVALID_ARGUMENT);

    ByteBuffer buffer;
    ASSERT_EQ(ResetBuffer(&buffer, 8), 0);
    ASSERT_TRUE(buffer);
    const std::uint8_t zeros[8] = {};
    EXPECT_EQ(std::memcmp(buffer.get(), zeros, 8), 0);

    buffer[0] = 0x55;
    ASSERT_EQ(ResetBuffer(&buffer, 0), 0);
    EXPECT_FALSE(buffer);
}

TEST(DuplicateString, CopiesTextButNotNothing)
{
    EXPECT_FALSE(DuplicateString(nullptr));
    EXPECT_FALSE(DuplicateString(""));
    const char original[] = "eth:tcp:10.0.0.5:23";
    TextBuffer copy = DuplicateString(original);
    ASSERT_TRUE(copy);
    // Equal text alone would also pass if the same pointer came back, so the addresses are
    // compared too.
    EXPECT_NE(copy.get(), original);
    EXPECT_STREQ(copy.get(), original);
}
