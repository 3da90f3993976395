#pragma once
// The controller's data record: its layout as "QZ" reports it and the bytes it sends.
//
// Layout (all numbers little-endian):
//   header   4 bytes  kRecordTag, 0, total length of header and body (uint16)
//   body     Qz2 general bytes:  sample counter (uint16), last error code (uint8),
//                                 status bits (uint8), controller time in ms (uint32),
//                                 last interrupt status (uint8), 3 bytes reserved
//            Qz3 I/O bytes:      digital inputs (uint32), digital outputs (uint32)
//            Qz1 axis blocks of Qz4 bytes each: position (int32), reference position
//                                 (int32), velocity (int32), axis status (uint16),
//                                 torque (int16)
// "QZ" answers "Qz1, Qz2, Qz3, Qz4"; the body holds Qz1 x Qz4 + Qz2 + Qz3 bytes. A data record
// datagram is header and body; the binary record on request ("QR") is the same bytes and a
// closing ':', so it is exactly body size + 5 bytes long.

#include <cstdint>
#include <string>

namespace ctlsim {

struct DataRecordLayout {
    std::uint8_t Axes = 0;          // Qz1
    std::uint8_t GeneralBytes = 12; // Qz2
    std::uint8_t IoBytes = 8;       // Qz3
    std::uint8_t AxisBytes = 16;    // Qz4

    std::size_t BodySize() const { return std::size_t(Axes) * AxisBytes + GeneralBytes + IoBytes; }
    // "4, 12, 8, 16" as the controller answers "QZ".
    std::string QzText() const;
};

// What changes from one record to the next.
struct DataRecordSample {
    std::uint16_t Counter = 0;
    std::uint8_t LastError = 0;
    std::uint32_t TimeMs = 0;
    std::uint8_t LastInterrupt = 0;
};

constexpr std::uint8_t kRecordTag = 0x80;
constexpr std::size_t kRecordHeaderSize = 4;

// Header and body of one record.
std::string BuildDataRecord(const DataRecordLayout& layout, const DataRecordSample& sample);

}  // namespace ctlsim
