/*
 * Checks that a firmware image built from a model id, a revision and a payload passes the file
 * check, both as binary and as text made of hex records. Check runs the file check and bundles its
 * results; the parameterized test feeds it damaged files and compares the exact reason. Two of
 * those files are written out directly, and the others derive from one small image with a 40-byte
 * payload.
 */
#include "common/FirmwareImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tervo;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reproducible data: 3, 10, 17 and so on, modulo 256. As 7 is odd, no value repeats within 256
// bytes, so shifted or swapped bytes show up.
Bytes Payload(std::size_t size)
{
    Bytes payload(size);
    for (std::size_t i = 0; i < size; ++i)
        payload[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return payload;
}

Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

struct Checked {
    bool ok;
    FirmwareHeader header;
    std::string reason;
};

Checked Check(const Bytes& file)
{
    Checked result{};
    result.ok = CheckFirmwareFile(file.data(), file.size(), result.header, result.reason);
    return result;
}

}  // namespace

TEST(FirmwareImage, BinaryImageCarriesItsHeaderAndChecksOut)
{
    const Bytes image = BuildFirmwareImage(0x24, "4.2.7", Payload(100));
    ASSERT_EQ(image.size(), kFirmwareHeaderSize + 100);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 8), Bytes({'T', 'V', 'F', 'W', 1, 0x24, 0, 0}));
    EXPECT_EQ(image[24], 100);  // length, little-endian
    const Checked checked = Check(image);
    ASSERT_TRUE(checked.ok) << checked.reason;
    EXPECT_EQ(checked.header.ModelId, 0x24);
    EXPECT_EQ(checked.header.Revision, "4.2.7");
    EXPECT_EQ(checked.header.PayloadLength, 100u);
}

TEST(FirmwareImage, Crc32IsTheIeeeChecksum)
{
    const std::string text = "123456789";
    EXPECT_EQ(FirmwareCrc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
              0xCBF43926u);
}

TEST(FirmwareImage, TextFormRoundTripsAndUsesUpperAddressRecordsPast64K)
{
    const Bytes image = BuildFirmwareImage(7, "1.0", Payload(70000));
    const std::string hex = FirmwareImageToHex(image);
    // A record opens with count, address and type: 0x10 data bytes at 0000, type 00. The 54 after
    // it is the T that starts the image.
    EXPECT_EQ(hex.substr(0, 11), ":10000000" + std::string("54"));
    // Record addresses have 16 bits, so data past 65535 needs a type 04 record with the upper
    // half, here 0001. The checksum brings the byte sum to zero: 02 + 04 + 01 = 07, hence F9.
    EXPECT_NE(hex.find(":020000040001F9\r\n"), std::string::npos);
    EXPECT_EQ(hex.substr(hex.size() - 13), ":00000001FF\r\n");
    Bytes decoded;
    std::string reason;
    ASSERT_TRUE(DecodeFirmwareHex(reinterpret_cast<const std::uint8_t*>(hex.data()), hex.size(),
                                  decoded, reason))
        << reason;
    EXPECT_EQ(decoded, image);
    EXPECT_TRUE(Check(ToBytes(hex)).ok);
}

TEST(FirmwareImage, TextTailOfBlanksNulAndCtrlZIsAccepted)
{
    std::string hex = FirmwareImageToHex(BuildFirmwareImage(7, "1.0", Payload(40)));
    hex += std::string(" \t\x1A", 3);
    // Appended as a char, since a C string would end at the NUL and add nothing.
    hex += '\0';
    EXPECT_TRUE(Check(ToBytes(hex)).ok) << Check(ToBytes(hex)).reason;
}

struct BadImage {
    const char* name;
    Bytes file;
    std::string reason;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadImage; without it, failures would print the raw bytes of the struct.
void PrintTo(const BadImage& image, std::ostream* out)
{
    *out << image.name;
}

class FirmwareImageRefuses : public ::testing::TestWithParam<BadImage>
{};

TEST_P(FirmwareImageRefuses, WithItsReason)
{
    const Checked checked = Check(GetParam().file);
    EXPECT_FALSE(checked.ok);
    EXPECT_EQ(checked.reason, GetParam().reason);
}

namespace {

const std::string kHex = FirmwareImageToHex(BuildFirmwareImage(7, "1.0", Payload(40)));

Bytes Changed(std::string text, std::size_t at, char c)
{
    text[at] = c;
    return ToBytes(text);
}

Bytes WithoutEndRecord()
{
    // The end record is 11 characters, 13 with its CR LF.
    return ToBytes(kHex.substr(0, kHex.size() - 13));
}

Bytes BinaryWith(std::size_t at, std::uint8_t value)
{
    Bytes image = BuildFirmwareImage(7, "1.0", Payload(40));
    image[at] = value;
    return image;
}

Bytes Truncated()
{
    Bytes image = BuildFirmwareImage(7, "1.0", Payload(40));
    // The header still announces 40 payload bytes, but only 39 follow.
    image.pop_back();
    return image;
}

}  // namespace

// Index 9 is the first digit of the first data byte, after colon, count, address and type; the
// conditional picks a digit that differs from the present one. In the CRC case payload byte 3 is 3
// * 7 + 3 = 24, so 0xEE is a real change. The names become test names, so they must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Images, FirmwareImageRefuses,
    ::testing::Values(BadImage{"BadChecksum", Changed(kHex, 9, kHex[9] == '0' ? '1' : '0'),
                               "bad checksum at line 1"},
                      BadImage{"NotHex", Changed(kHex, 10, 'G'), "bad record at line 1"},
                      BadImage{"MissingEndRecord", WithoutEndRecord(), "missing end record"},
                      BadImage{"TailAfterLastLine", ToBytes(kHex + "garbage"),
                               "data after the last line"},
                      BadImage{"TextWithoutLineEnd", ToBytes(":00000001FF"), "no CR LF line end"},
                      BadImage{"BadCrc", BinaryWith(kFirmwareHeaderSize + 3, 0xEE), "bad CRC"},
                      BadImage{"BadLength", Truncated(), "bad length"},
                      BadImage{"UnknownHeader", BinaryWith(0, 'X'), "unknown header"},
                      BadImage{"UnknownFormat", BinaryWith(4, 2), "unknown format 2"},
                      BadImage{"ShortBinary", Bytes({0x01, 0x02}), "shorter than its header"}),
    [](const ::testing::TestParamInfo<BadImage>& info) { return std::string(info.param.name); });
