#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/BoundedFormat.h"

namespace {

constexpr char kUntouched = 'x';
constexpr std::size_t kNoLength = static_cast<std::size_t>(-1);  // a terminated text

struct CopyCase {
    const char* what;
    const char* text;
    std::size_t length;    // kNoLength: the terminated form
    std::size_t size;      // what the buffer is said to hold
    std::string expected;  // all `size` bytes of the buffer afterwards
};

}  // namespace

// Every copy fills the whole buffer it is given: the text cut to size-1, its terminator and
// zeros after it (a record's field carries no stale bytes), and not one byte beyond.
TEST(CopyText, CutsTerminatesAndZeroesTheRestOfTheBuffer)
{
    using namespace std::string_literals;
    const CopyCase cases[] = {
        {"a shorter text", "abc", kNoLength, 6, "abc\0\0\0"s},
        {"a text of size-1", "abcde", kNoLength, 6, "abcde\0"s},
        {"a text of the size", "abcdef", kNoLength, 6, "abcde\0"s},
        {"a longer text", "abcdefghij", kNoLength, 6, "abcde\0"s},
        {"a buffer of one byte", "abc", kNoLength, 1, "\0"s},
        {"an empty text", "", kNoLength, 4, "\0\0\0\0"s},
        {"no text", nullptr, kNoLength, 4, "\0\0\0\0"s},
        {"bytes without a terminator", "abcdef", 3, 6, "abc\0\0\0"s},
        {"more bytes than fit", "abcdefghij", 10, 6, "abcde\0"s},
        {"bytes with a NUL inside", "ab\0cd", 5, 6, "ab\0\0\0\0"s},
        {"no bytes", "abc", 0, 4, "\0\0\0\0"s},
        {"no text of a length", nullptr, 3, 4, "\0\0\0\0"s},
    };
    for (const CopyCase& c : cases) {
        char buffer[16];
        std::memset(buffer, kUntouched, sizeof buffer);
        const char* result = c.length == kNoLength ? CopyText(buffer, c.size, c.text)
                                                   : CopyText(buffer, c.size, c.text, c.length);
        EXPECT_EQ(result, buffer) << c.what;
        EXPECT_EQ(std::string(buffer, c.size), c.expected) << c.what;
        EXPECT_EQ(buffer[c.size], kUntouched) << c.what << ": written past the buffer";
    }
}

TEST(CopyText, WritesNothingWithoutRoom)
{
    char buffer[4];
    std::memset(buffer, kUntouched, sizeof buffer);
    EXPECT_EQ(CopyText(buffer, 0, "abc"), nullptr);
    EXPECT_EQ(CopyText(buffer, 0, "abc", 3), nullptr);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, kUntouched));
    EXPECT_EQ(CopyText(nullptr, 4, "abc"), nullptr);
    EXPECT_EQ(CopyText(nullptr, 4, "abc", 3), nullptr);
}

// The field form takes the size from the field itself.
TEST(CopyText, FillsARecordFieldToItsOwnSize)
{
    struct Record {
        char Name[4];
        char After;
    } record;
    std::memset(&record, kUntouched, sizeof record);
    CopyText(record.Name, "abcdef");
    EXPECT_EQ(std::string(record.Name, sizeof record.Name), std::string("abc\0", 4));
    EXPECT_EQ(record.After, kUntouched);
    CopyText(record.Name, "z");
    EXPECT_EQ(std::string(record.Name, sizeof record.Name), std::string("z\0\0\0", 4))
        << "the longer text before leaves nothing behind";
}
