/*
 * Turns a snapshot of the controller into the bytes of one data record. BuildDataRecord starts
 * from a zeroed buffer of the model's length, writes the tag and the length, then asks
 * RecordItemValue for each item's raw value and lets PutRecordItem store it. The value is chosen
 * by the item's key and name, and it may be wider than the item, because the cut to size happens
 * only on writing. An item nobody recognises gives 0, so the record keeps its length and layout.
 */
#include "sim/DataRecord.h"

#include <cstdio>

#include "sim/AnalogDemoSignal.h"
#include "sim/SimModel.h"

namespace ctlsim {

namespace {

constexpr std::size_t kLengthOffset = 2;
constexpr int kBitsPerByte = 8;
constexpr std::uint16_t kAxisMoving = 0x8000;  // status word bit 15
constexpr std::uint32_t kTorquePerAxis = 1000;
constexpr std::uint32_t kAnalogOutputStep = 500;
// Samples per second at the nominal sample time: velocities are given per second.
constexpr std::int64_t kNominalSamplesPerSecond = 1024;
constexpr const char* kAxisPrefix = "Axis:Axis";
constexpr const char* kIoPrefix = "GeneralIo:";

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The number at the end of a name ("AI3" is 3), -1 when there is none.
int TrailingNumber(const std::string& name)
{
    std::size_t digits = name.find_last_not_of("0123456789");
    if (digits == std::string::npos || digits + 1 == name.size()) return -1;
    return std::stoi(name.substr(digits + 1));
}

// An axis's analog input as its word is read: around 0 when signed, around mid-scale when the
// map reads it unsigned, so the signal stays within the field's range either way.
std::uint64_t AnalogInput(int channel, bool unsignedWord, const DataRecordSample& sample)
{
    if (!sample.AnalogDemo) return unsignedWord ? std::uint32_t(kAnalogUnsignedZero) : 0u;
    // The cast keeps 16 bits, so a negative signal travels as its two's complement word, -1 as
    // 0xFFFF.
    return static_cast<std::uint16_t>(AnalogDemoValue(channel, sample.TimeMs, unsignedWord));
}

// Everything here follows from the axis number and the sample count, without any motion state.
// Axis B (1) moves 20 counts a sample: at sample 100 it stands at 2000, with a velocity of 20 x
// 1024 = 20480.
std::uint64_t DemoJogValue(int axis, const RecordItem& item, const DataRecordSample& sample)
{
    const std::string& name = item.Name;
    const std::int64_t countsPerSample = std::int64_t(kAxisCountsPerSample) * (axis + 1);
    const std::int64_t position = countsPerSample * static_cast<std::int64_t>(sample.Sample);
    if (name == "Motor" || name == "Reference" || name == "AuxPos")
        return static_cast<std::uint32_t>(position);
    if (name == "Velocity")
        return static_cast<std::uint32_t>(countsPerSample * kNominalSamplesPerSecond);
    if (name == "Status") return kAxisMoving;
    if (name == "Torque") return kTorquePerAxis * std::uint32_t(axis + 1);
    if (name == "Analog") return AnalogInput(axis, item.Unsigned, sample);  // the Scope's demo
    return 0;
}

std::uint64_t AxisValue(int axis, const RecordItem& item, const DataRecordSample& sample)
{
    const std::string& name = item.Name;
    // An axis outside 0..7 has no entry in sample.Axes, so it takes the computed values even with
    // DemoJog off.
    if (sample.DemoJog || axis < 0 || axis >= kRecordAxes) return DemoJogValue(axis, item, sample);
    const AxisSnapshot& snapshot = sample.Axes[static_cast<std::size_t>(axis)];
    // Going through 32 unsigned bits keeps a negative count's pattern without extending its sign:
    // -5 becomes 0xFFFFFFFB.
    if (name == "Motor" || name == "AuxPos") return static_cast<std::uint32_t>(snapshot.Position);
    if (name == "Reference") return static_cast<std::uint32_t>(snapshot.Reference);
    if (name == "Velocity") return static_cast<std::uint32_t>(snapshot.Velocity);
    if (name == "Status") return snapshot.Moving ? kAxisMoving : 0;
    if (name == "Torque") return static_cast<std::uint32_t>(snapshot.Torque);
    if (name == "Analog")  // the Scope's demo signal, whether the axis moves or not
        return AnalogInput(axis, item.Unsigned, sample);
    return 0;
}

std::uint64_t IoValue(const std::string& name, const DataRecordSample& sample)
{
    const int channel = TrailingNumber(name);
    if (name == "I0" || name == "DIn") return kSimInputBits;
    // The shift leaves the higher banks in the value; a one-byte item then stores only 0xC3, the
    // second byte from the right.
    if (name == "I1") return kSimInputBits >> kBitsPerByte;
    if (name == "O0" || name == "DOut") return kSimOutputBits;
    if (name == "O1") return kSimOutputBits >> kBitsPerByte;
    // The extended banks: "EI0" holds all eight, "EIn" is bank n's byte of the same bits.
    if (StartsWith(name, "EI") && channel >= 0) return kSimInputBits >> (kBitsPerByte * channel);
    if (StartsWith(name, "EO") && channel >= 0) return kSimOutputBits >> (kBitsPerByte * channel);
    if (StartsWith(name, "AI") && channel >= 0)  // unsigned words around mid-scale
        return AnalogInput(channel, true, sample);
    if (StartsWith(name, "AO") && channel >= 0)
        return kAnalogOutputStep * std::uint32_t(channel + 1);
    return 0;
}

void PutLe(std::string& bytes, std::size_t offset, std::uint64_t value, std::size_t size)
{
    // Low byte first, so 0x1234 in two bytes is stored as 34 12. An item that runs past the end of
    // the record is cut there.
    for (std::size_t i = 0; i < size && offset + i < bytes.size(); ++i)
        bytes[offset + i] = static_cast<char>((value >> (kBitsPerByte * i)) & 0xFF);
}

}  // namespace

void PutRecordItem(std::string& bytes, const RecordItem& item, std::uint64_t value)
{
    if (item.Offset < 0 || std::size_t(item.Offset) >= bytes.size()) return;
    switch (item.DataType) {
    case 1: {  // bits of one byte
        unsigned char byte = static_cast<unsigned char>(bytes[item.Offset]);
        // Bit 0 of the value lands on item.Bit and the byte's other bits stay, so several items
        // can share it. With Bit 3 and Length 2, the value 2 clears bit 3 and sets bit 4.
        for (int bit = item.Bit; bit < kBitsPerByte && bit < item.Bit + item.Length; ++bit) {
            const unsigned mask = 1u << bit;
            byte = static_cast<unsigned char>((value >> (bit - item.Bit)) & 1 ? byte | mask
                                                                              : byte & ~mask);
        }
        bytes[item.Offset] = static_cast<char>(byte);
        break;
    }
    case 2:
        // Only this type takes its width from Length; types 3 and 4 are fixed at two and four
        // bytes.
        PutLe(bytes, item.Offset, value, std::size_t(item.Length));
        break;
    case 3:
        PutLe(bytes, item.Offset, value, 2);
        break;
    case 4:
        PutLe(bytes, item.Offset, value, 4);
        break;
    default:
        break;
    }
}

std::string DataRecordLayout::QzText() const
{
    char text[32];
    std::snprintf(text, sizeof text, "%u, %u, %u, %u", Axes, GeneralBytes, IoBytes, AxisBytes);
    return text;
}

std::uint64_t RecordItemValue(const RecordItem& item, const DataRecordSample& sample)
{
    if (item.Key == "Header:Sample") return sample.Sample & 0xFFFF;
    // These three names count whatever group the key puts them in, so they are tested before the
    // axis and I/O prefixes.
    if (item.Name == "ErrorCode") return sample.LastError;
    if (item.Name == "Interrupt") return sample.LastInterrupt;
    if (item.Name == "Time") return sample.TimeMs;
    if (StartsWith(item.Key, kAxisPrefix) &&
        item.Key.size() > std::char_traits<char>::length(kAxisPrefix)) {
        // The character after the prefix is the axis letter: 'C' gives 2.
        const int axis = item.Key[std::char_traits<char>::length(kAxisPrefix)] - 'A';
        return AxisValue(axis, item, sample);
    }
    if (StartsWith(item.Key, kIoPrefix)) return IoValue(item.Name, sample);
    if (item.Key == "MISC:Pulse") return static_cast<std::uint32_t>(sample.Sample);
    if (StartsWith(item.Key, "MISC:Encoder"))
        return static_cast<std::uint32_t>(-static_cast<std::int64_t>(sample.Sample));
    return 0;
}

std::string BuildDataRecord(const SimModel& model, const DataRecordSample& sample)
{
    std::string bytes(model.RecordLength, '\0');
    // The header goes in before the items, so an item with an offset inside it would overwrite it.
    bytes[0] = static_cast<char>(kRecordTag);
    PutLe(bytes, kLengthOffset, model.RecordLength, 2);
    for (const RecordItem& item : model.Items)
        PutRecordItem(bytes, item, RecordItemValue(item, sample));
    return bytes;
}

}  // namespace ctlsim
