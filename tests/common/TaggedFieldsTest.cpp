/*
 * Tests the writers and readers for single tagged fields. Each takes a position and returns the
 * next one, or -1 on failure, so calls can be chained. Numbers are a tag and a big-endian value;
 * texts are a tag, the characters and a NUL; a record closes with a lone 0x8F, the same byte that
 * tags a text. Several tests size a buffer or payload to the byte, because the exact limits are
 * part of what callers depend on.
 */
#include "common/TaggedFields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "WireTestBytes.h"

using namespace tervo;

TEST(TaggedFields, EachFieldIsItsTagAndABigEndianValue)
{
    Bytes buffer(32);
    const int size = static_cast<int>(buffer.size());
    // The positions run 2, 5, 10, 14 and 15: each writer returns the place where the next field
    // starts.
    int position = EncodeU8(buffer.data(), size, 0, 0xAB);
    position = EncodeU16(buffer.data(), size, position, 0x1234);
    position = EncodeU32(buffer.data(), size, position, 0xDEADBEEF);
    position = EncodeString(buffer.data(), size, position, "ab", 256);
    position = EncodeEnd(buffer.data(), size, position);
    ASSERT_EQ(position, 15);
    buffer.resize(15);
    EXPECT_EQ(buffer, Cat({B({0x81, 0xAB, 0x82, 0x12, 0x34, 0x84, 0xDE, 0xAD, 0xBE, 0xEF}), T("ab"),
                           B({0x8F})}));
}

// Each writer asks for two bytes beyond its field, so the closing byte always fits and one
// byte is left over: the smallest buffer that takes a field at position 0 is two bytes longer.
TEST(TaggedFields, WritersNeedTwoSpareBytes)
{
    struct Case {
        const char* what;
        int fieldLength;
        int (*write)(std::uint8_t*, int);
    };
    const Case cases[] = {
        {"u8", 2, [](std::uint8_t* b, int s) { return EncodeU8(b, s, 0, 1); }},
        {"u16", 3, [](std::uint8_t* b, int s) { return EncodeU16(b, s, 0, 1); }},
        {"u32", 5, [](std::uint8_t* b, int s) { return EncodeU32(b, s, 0, 1); }},
        {"text", 5, [](std::uint8_t* b, int s) { return EncodeString(b, s, 0, "abc", 3); }},
    };
    for (const Case& c : cases) {
        Bytes tight(static_cast<std::size_t>(c.fieldLength) + 1);
        EXPECT_EQ(c.write(tight.data(), c.fieldLength + 1), -1) << c.what;
        // A refused write leaves the buffer untouched, tag included.
        EXPECT_EQ(tight, Bytes(tight.size(), 0)) << c.what;
        Bytes roomy(static_cast<std::size_t>(c.fieldLength) + 2);
        EXPECT_EQ(c.write(roomy.data(), c.fieldLength + 2), c.fieldLength) << c.what;
    }
}

TEST(TaggedFields, AFailedPositionFailsEveryLaterField)
{
    Bytes buffer(64);
    const int size = static_cast<int>(buffer.size());
    // Because each writer passes -1 on, a chain of calls needs just one check, on the final
    // position.
    EXPECT_EQ(EncodeU8(buffer.data(), size, -1, 1), -1);
    EXPECT_EQ(EncodeU16(buffer.data(), size, -1, 1), -1);
    EXPECT_EQ(EncodeU32(buffer.data(), size, -1, 1), -1);
    EXPECT_EQ(EncodeString(buffer.data(), size, -1, "", 8), -1);
    EXPECT_EQ(EncodeEnd(buffer.data(), size, -1), -1);
    EXPECT_EQ(buffer, Bytes(64, 0));
    // Nothing written is not a record either.
    EXPECT_EQ(EncodeEnd(buffer.data(), size, 0), 0);
}

TEST(TaggedFields, TextLongerThanItsMaximumIsRefused)
{
    Bytes buffer(64);
    const int size = static_cast<int>(buffer.size());
    // The maximum counts characters only, while the result adds tag and NUL, so abcd ends at 6. An
    // empty text fits a maximum of 0 and still takes 2 bytes.
    EXPECT_EQ(EncodeString(buffer.data(), size, 0, "abcd", 4), 6);
    EXPECT_EQ(EncodeString(buffer.data(), size, 0, "abcde", 4), -1);
    EXPECT_EQ(EncodeString(buffer.data(), size, 0, "", 0), 2);
}

TEST(TaggedFields, FixedTextWithoutNulIsRefusedNotOverread)
{
    // The field is heap-allocated at its exact size so that a read past it is caught.
    struct Field {
        char text[8];
    };
    auto field = std::make_unique<Field>();
    std::memset(field->text, 'x', sizeof field->text);
    Bytes buffer(64);
    // No capacity is passed here; it comes from the array type, which is what lets the search for
    // a NUL stop after 8 characters.
    EXPECT_EQ(EncodeText(buffer.data(), 64, 0, field->text), -1);
    field->text[7] = 0;
    // With a NUL in the last place 7 characters remain, which makes 9 bytes with tag and NUL.
    EXPECT_EQ(EncodeText(buffer.data(), 64, 0, field->text), 9);
}

TEST(TaggedFields, ReadersAcceptWhatWritersWrite)
{
    const Bytes wire = Cat(
        {B({0x81, 0x07, 0x82, 0xAB, 0xCD, 0x84, 0x01, 0x02, 0x03, 0x04}), T("hello"), B({0x8F})});
    const int size = static_cast<int>(wire.size());
    std::uint8_t u8 = 0;
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    // Just large enough for hello and its NUL.
    char text[6] = {};
    int position = ReadTagU8(wire.data(), size, 0, u8);
    position = ReadTagU16(wire.data(), size, position, u16);
    position = ReadTagU32(wire.data(), size, position, u32);
    position = ReadTagText(wire.data(), size, position, text);
    // The chain stops on the closing 0x8F without consuming it, at 17 of 18 bytes.
    EXPECT_EQ(position, size - 1);
    EXPECT_EQ(u8, 0x07);
    EXPECT_EQ(u16, 0xABCD);
    EXPECT_EQ(u32, 0x01020304u);
    EXPECT_STREQ(text, "hello");
}

TEST(TaggedFields, ReadersRefuseMalformedFields)
{
    struct Case {
        const char* what;
        Bytes wire;
        int (*read)(const Bytes&);
    };
    auto u8 = [](const Bytes& w) {
        std::uint8_t v;
        return ReadTagU8(w.data(), static_cast<int>(w.size()), 0, v);
    };
    auto u16 = [](const Bytes& w) {
        std::uint16_t v;
        return ReadTagU16(w.data(), static_cast<int>(w.size()), 0, v);
    };
    auto u32 = [](const Bytes& w) {
        std::uint32_t v;
        return ReadTagU32(w.data(), static_cast<int>(w.size()), 0, v);
    };
    auto text4 = [](const Bytes& w) {
        char out[4] = {'k', 'e', 'p', 0};
        const int position = ReadTagString(w.data(), static_cast<int>(w.size()), 0, out, 4);
        EXPECT_STREQ(out, position < 0 ? "kep" : out);  // a failed read leaves out alone
        return position;
    };
    // A field that is complete but ends the payload is refused as well: readers want at least one
    // byte after it, which in a whole record is the next tag or the closing byte. With a capacity
    // of 4, abcd fails because its NUL would be a fifth byte.
    const Case cases[] = {
        {"u8 with nothing after", B({0x81, 0x01}), u8},
        {"u8 with wrong tag", B({0x82, 0x01, 0x8F}), u8},
        {"u16 with nothing after", B({0x82, 0x01, 0x02}), u16},
        {"u16 cut short", B({0x82, 0x01}), u16},
        {"u32 with nothing after", B({0x84, 1, 2, 3, 4}), u32},
        {"u32 with wrong tag", B({0x81, 1, 2, 3, 4, 0x8F}), u32},
        {"text without NUL", B({0x8F, 'a', 'b'}), text4},
        {"text whose NUL is the last byte", B({0x8F, 'a', 'b', 0}), text4},
        {"text as long as its capacity", Cat({T("abcd"), B({0x8F})}), text4},
        {"text with wrong tag", B({0x81, 'a', 0, 0x8F}), text4},
        {"empty payload", Bytes(), text4},
    };
    for (const Case& c : cases) {
        // Exact-size copy on the heap, so that any read past the payload is caught.
        EXPECT_EQ(c.read(Bytes(c.wire)), -1) << c.what;
    }
    // Three characters and a NUL fill the capacity of 4 exactly; the returned 5 also counts the
    // tag.
    EXPECT_EQ(text4(Cat({T("abc"), B({0x8F})})), 5);
}

TEST(TaggedFields, SetTextCutsToTheFieldWithItsNul)
{
    char field[4];
    std::memset(field, 'z', sizeof field);
    SetText(field, "abcdef");
    // Comparing with an explicit length includes the bytes after the first NUL, so the null
    // pointer case below proves that all four bytes are cleared, not just the first.
    EXPECT_EQ(std::string(field, 4), std::string("abc\0", 4));
    SetText(field, nullptr);
    EXPECT_EQ(std::string(field, 4), std::string(4, '\0'));
}
