#pragma once
// The controller's data record: its layout as "QZ" reports it and the bytes it sends.
//
// The record is what the simulated model's device in the suite's map.xml describes (SimModel):
//   bytes 0-3    kRecordTag, 0, total length (uint16, little-endian)
//   the items    each at its offset from the record's first byte, little-endian, set by its key
//                from the controller's state (RecordItemValue)
// "QZ" answers "Qz1, Qz2, Qz3, Qz4" of the model table; the record is 4 + Qz1 x Qz4 + Qz2 + Qz3
// bytes long. A data record datagram is the record; the binary record on request ("QR") is the
// same bytes and a closing ':', so it is exactly body size + 5 bytes long.

#include <array>
#include <cstdint>
#include <string>

namespace ctlsim {

struct RecordItem;
struct SimModel;

struct DataRecordLayout {
    std::uint8_t Axes = 0;          // Qz1
    std::uint8_t GeneralBytes = 0;  // Qz2
    std::uint8_t IoBytes = 0;       // Qz3
    std::uint8_t AxisBytes = 0;     // Qz4

    std::size_t BodySize() const { return std::size_t(Axes) * AxisBytes + GeneralBytes + IoBytes; }
    // "4, 40, 20, 36" as the controller answers "QZ".
    std::string QzText() const;
};

// What a record shows of one axis: counts, and the output in raw units (32767 = 10 V).
struct AxisSnapshot {
    std::int32_t Position = 0;
    std::int32_t Reference = 0;
    std::int32_t Velocity = 0;  // counts a second
    std::int32_t Torque = 0;
    bool Moving = false;
};

// Axes a record describes at most.
constexpr int kRecordAxes = 8;

// What a record shows of the controller at the moment of its slot.
struct DataRecordSample {
    std::uint64_t Sample = 0;  // the slot's sample count ("Header:Sample" keeps 16 bits)
    std::uint8_t LastError = 0;
    std::uint32_t TimeMs = 0;
    std::uint8_t LastInterrupt = 0;
    // The axes as they stand; with DemoJog each axis instead moves at a fixed speed.
    std::array<AxisSnapshot, kRecordAxes> Axes{};
    bool DemoJog = false;
    // The analog inputs carry the Scope's demo signals; off, they stand at the signals' middle.
    bool AnalogDemo = true;
};

constexpr std::uint8_t kRecordTag = 0x80;
constexpr std::size_t kRecordHeaderSize = 4;

// With DemoJog each axis moves this many counts per sample, times its number (A 1, B 2, ...).
constexpr std::int32_t kAxisCountsPerSample = 10;
// The digital inputs and outputs the simulated controller shows, bank 0 in the low byte.
constexpr std::uint64_t kSimInputBits = 0x5A3C96C3A5ULL;
constexpr std::uint64_t kSimOutputBits = 0x0F1E2D3C4BULL;

// The raw value the record holds for an item (only as many low bytes as the item has count).
std::uint64_t RecordItemValue(const RecordItem& item, const DataRecordSample& sample);

// Writes an item's raw value into a record, little-endian, as many bytes as the item has.
void PutRecordItem(std::string& bytes, const RecordItem& item, std::uint64_t value);

// Header and items of one record.
std::string BuildDataRecord(const SimModel& model, const DataRecordSample& sample);

}  // namespace ctlsim
