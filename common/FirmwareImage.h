#pragma once
// Our firmware image format, shared by the suite's firmware download (which checks an image
// before it sends anything), the simulator (which takes an image and reboots with its
// revision) and the image tool.
//
// Binary form (".bin"): a 32-byte header, then the payload.
//   0..3   "TVFW"
//   4      format, 1 (a byte outside 0x20..0x7E, so the image counts as binary)
//   5      model id the image is built for (the controller checks it, not the suite)
//   6..7   reserved, 0
//   8..23  revision text, NUL-padded
//   24..27 payload length, uint32 little-endian
//   28..31 CRC-32 (IEEE, as zlib computes it) of the payload, uint32 little-endian
// Text form (".hex"): the same bytes as records ":LLAAAATT<data>CC" CR LF, all hex pairs:
// type 00 data, 04 upper 16 address bits, 01 end (":00000001FF"); CC makes the record's bytes
// sum to 0. Records follow each other without gaps from address 0.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/WireBytes.h"

namespace tervo {

constexpr std::size_t kFirmwareHeaderSize = 32;
constexpr std::size_t kFirmwareRevisionSize = 16;
constexpr std::uint8_t kFirmwareFormat = 1;
constexpr char kFirmwareMagic[] = "TVFW";
constexpr std::size_t kFirmwareMagicSize = 4;
constexpr std::size_t kFirmwareFormatOffset = 4;
constexpr std::size_t kFirmwareModelOffset = 5;
constexpr std::size_t kFirmwareRevisionOffset = 8;
constexpr std::size_t kFirmwareLengthOffset = 24;
constexpr std::size_t kFirmwareCrcOffset = 28;
// Data bytes per record of the text form.
constexpr std::size_t kFirmwareHexRecordData = 16;
constexpr std::uint8_t kHexRecordData = 0x00;
constexpr std::uint8_t kHexRecordEnd = 0x01;
constexpr std::uint8_t kHexRecordUpperAddress = 0x04;

struct FirmwareHeader {
    std::uint8_t ModelId = 0;
    std::string Revision;
    std::uint32_t PayloadLength = 0;
    std::uint32_t PayloadCrc = 0;
};

inline std::uint32_t FirmwareCrc32(const std::uint8_t* data, std::size_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes the length as uInt: feed large inputs in parts.
    while (size > 0) {
        const uInt part = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
        crc = crc32(crc, data, part);
        data += part;
        size -= part;
    }
    return static_cast<std::uint32_t>(crc);
}

namespace firmware_detail {

inline int HexDigit(std::uint8_t c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

inline void AppendHexByte(std::string& out, std::uint8_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    out += digits[value >> 4];
    out += digits[value & 0x0F];
}

inline void AppendRecord(std::string& out, std::uint8_t type, std::uint16_t address,
                         const std::uint8_t* data, std::size_t count)
{
    std::uint8_t sum = static_cast<std::uint8_t>(count + (address >> 8) + (address & 0xFF) + type);
    out += ':';
    AppendHexByte(out, static_cast<std::uint8_t>(count));
    AppendHexByte(out, static_cast<std::uint8_t>(address >> 8));
    AppendHexByte(out, static_cast<std::uint8_t>(address));
    AppendHexByte(out, type);
    for (std::size_t i = 0; i < count; ++i) {
        AppendHexByte(out, data[i]);
        sum = static_cast<std::uint8_t>(sum + data[i]);
    }
    AppendHexByte(out, static_cast<std::uint8_t>(-sum));
    out += "\r\n";
}

// What may follow the last line end of a text image: blanks, NUL and Ctrl-Z.
inline bool IsIgnorableTail(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0 || c == 0x1A;
}

}  // namespace firmware_detail

// The binary image of a payload built for a model.
inline std::vector<std::uint8_t> BuildFirmwareImage(std::uint8_t modelId,
                                                    const std::string& revision,
                                                    const std::vector<std::uint8_t>& payload)
{
    std::vector<std::uint8_t> image(kFirmwareHeaderSize, 0);
    for (std::size_t i = 0; i < kFirmwareMagicSize; ++i)
        image[i] = static_cast<std::uint8_t>(kFirmwareMagic[i]);
    image[kFirmwareFormatOffset] = kFirmwareFormat;
    image[kFirmwareModelOffset] = modelId;
    for (std::size_t i = 0; i < revision.size() && i < kFirmwareRevisionSize; ++i)
        image[kFirmwareRevisionOffset + i] = static_cast<std::uint8_t>(revision[i]);
    PutU32LE(&image[kFirmwareLengthOffset], static_cast<std::uint32_t>(payload.size()));
    PutU32LE(&image[kFirmwareCrcOffset], FirmwareCrc32(payload.data(), payload.size()));
    image.insert(image.end(), payload.begin(), payload.end());
    return image;
}

// The text form of a binary image.
inline std::string FirmwareImageToHex(const std::vector<std::uint8_t>& image)
{
    std::string text;
    std::uint16_t upper = 0;
    for (std::size_t offset = 0; offset < image.size(); offset += kFirmwareHexRecordData) {
        const std::uint16_t offsetUpper = static_cast<std::uint16_t>(offset >> 16);
        if (offsetUpper != upper) {
            upper = offsetUpper;
            const std::uint8_t data[2] = {static_cast<std::uint8_t>(upper >> 8),
                                          static_cast<std::uint8_t>(upper)};
            firmware_detail::AppendRecord(text, kHexRecordUpperAddress, 0, data, 2);
        }
        const std::size_t count = image.size() - offset < kFirmwareHexRecordData
                                      ? image.size() - offset
                                      : kFirmwareHexRecordData;
        firmware_detail::AppendRecord(text, kHexRecordData, static_cast<std::uint16_t>(offset),
                                      &image[offset], count);
    }
    firmware_detail::AppendRecord(text, kHexRecordEnd, 0, nullptr, 0);
    return text;
}

// Decodes the text form into the binary image. False with a reason when a record is malformed,
// a checksum is wrong, the records leave a gap, the end record is missing, or anything but
// blanks, NUL or Ctrl-Z follows the last CR LF.
inline bool DecodeFirmwareHex(const std::uint8_t* text, std::size_t size,
                              std::vector<std::uint8_t>& image, std::string& reason)
{
    using namespace firmware_detail;
    image.clear();
    // The image ends at its last CR LF; only blanks, NUL or Ctrl-Z may follow.
    std::size_t end = size;
    while (end >= 2 && !(text[end - 2] == '\r' && text[end - 1] == '\n'))
        --end;
    if (end < 2) {
        reason = "no CR LF line end";
        return false;
    }
    for (std::size_t i = end; i < size; ++i) {
        if (!IsIgnorableTail(text[i])) {
            reason = "data after the last line";
            return false;
        }
    }
    std::uint32_t upper = 0;
    bool ended = false;
    int lineNo = 0;
    std::size_t pos = 0;
    while (pos < end) {
        ++lineNo;
        // The text ends with CR LF (checked above), so every line has its line end.
        std::size_t lineEnd = pos;
        while (!(text[lineEnd] == '\r' && text[lineEnd + 1] == '\n'))
            ++lineEnd;
        const std::string where = " at line " + std::to_string(lineNo);
        if (lineEnd == pos) {
            pos = lineEnd + 2;
            continue;
        }
        if (ended) {
            reason = "record after the end record" + where;
            return false;
        }
        const std::size_t length = lineEnd - pos;
        if (length < 11 || text[pos] != ':' || (length - 1) % 2 != 0) {
            reason = "bad record" + where;
            return false;
        }
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = pos + 1; i < lineEnd; i += 2) {
            const int high = HexDigit(text[i]);
            const int low = HexDigit(text[i + 1]);
            if (high < 0 || low < 0) {
                reason = "bad record" + where;
                return false;
            }
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
        const std::size_t count = bytes[0];
        if (bytes.size() != count + 5) {
            reason = "bad record" + where;
            return false;
        }
        std::uint8_t sum = 0;
        for (std::uint8_t b : bytes)
            sum = static_cast<std::uint8_t>(sum + b);
        if (sum != 0) {
            reason = "bad checksum" + where;
            return false;
        }
        const std::uint32_t address = (static_cast<std::uint32_t>(bytes[1]) << 8) | bytes[2];
        const std::uint8_t type = bytes[3];
        if (type == kHexRecordData) {
            if ((upper << 16 | address) != image.size()) {
                reason = "record out of sequence" + where;
                return false;
            }
            image.insert(image.end(), bytes.begin() + 4,
                         bytes.begin() + 4 + static_cast<std::ptrdiff_t>(count));
        } else if (type == kHexRecordUpperAddress && count == 2) {
            upper = (static_cast<std::uint32_t>(bytes[4]) << 8) | bytes[5];
        } else if (type == kHexRecordEnd && count == 0) {
            ended = true;
        } else {
            reason = "bad record" + where;
            return false;
        }
        pos = lineEnd + 2;
    }
    if (!ended) {
        reason = "missing end record";
        return false;
    }
    return true;
}

// Checks a binary image: header, length and CRC. The model is not checked here.
inline bool CheckFirmwareImage(const std::uint8_t* image, std::size_t size, FirmwareHeader& header,
                               std::string& reason)
{
    using namespace firmware_detail;
    if (size < kFirmwareHeaderSize) {
        reason = "shorter than its header";
        return false;
    }
    for (std::size_t i = 0; i < kFirmwareMagicSize; ++i) {
        if (image[i] != static_cast<std::uint8_t>(kFirmwareMagic[i])) {
            reason = "unknown header";
            return false;
        }
    }
    if (image[kFirmwareFormatOffset] != kFirmwareFormat) {
        reason = "unknown format " + std::to_string(image[kFirmwareFormatOffset]);
        return false;
    }
    header.ModelId = image[kFirmwareModelOffset];
    header.Revision.clear();
    for (std::size_t i = 0; i < kFirmwareRevisionSize && image[kFirmwareRevisionOffset + i] != 0;
         ++i)
        header.Revision += static_cast<char>(image[kFirmwareRevisionOffset + i]);
    header.PayloadLength = GetU32LE(image + kFirmwareLengthOffset);
    header.PayloadCrc = GetU32LE(image + kFirmwareCrcOffset);
    if (header.PayloadLength != size - kFirmwareHeaderSize) {
        reason = "bad length";
        return false;
    }
    if (FirmwareCrc32(image + kFirmwareHeaderSize, header.PayloadLength) != header.PayloadCrc) {
        reason = "bad CRC";
        return false;
    }
    return true;
}

// Checks a firmware file as it would be sent: a text file (its first ten bytes printable)
// is decoded first, a binary one is checked as it is.
inline bool CheckFirmwareFile(const std::uint8_t* data, std::size_t size, FirmwareHeader& header,
                              std::string& reason)
{
    constexpr std::size_t kKindProbeBytes = 10;
    bool text = size > 0;
    for (std::size_t i = 0; i < size && i < kKindProbeBytes; ++i)
        if (data[i] < 0x20 || data[i] > 0x7E) text = false;
    if (!text) return CheckFirmwareImage(data, size, header, reason);
    std::vector<std::uint8_t> image;
    if (!DecodeFirmwareHex(data, size, image, reason)) return false;
    return CheckFirmwareImage(image.data(), image.size(), header, reason);
}

}  // namespace tervo
