#include "sim/DataRecord.h"

#include <cstdio>

namespace ctlsim {

namespace {

void PutLe(std::string& bytes, std::size_t offset, std::uint32_t value, int size)
{
    for (int i = 0; i < size && offset + i < bytes.size(); ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Each axis moves at its own slow, fixed pace, so successive records differ predictably.
void PutAxis(std::string& bytes, std::size_t offset, int axis, const DataRecordSample& sample)
{
    const std::int32_t velocity = 10 * (axis + 1);
    const std::int32_t position = velocity * sample.Counter;
    PutLe(bytes, offset + 0, static_cast<std::uint32_t>(position), 4);
    PutLe(bytes, offset + 4, static_cast<std::uint32_t>(position), 4);
    PutLe(bytes, offset + 8, static_cast<std::uint32_t>(velocity), 4);
    PutLe(bytes, offset + 12, 0, 2);
    PutLe(bytes, offset + 14, 0, 2);
}

}  // namespace

std::string DataRecordLayout::QzText() const
{
    char text[32];
    std::snprintf(text, sizeof text, "%u, %u, %u, %u", Axes, GeneralBytes, IoBytes, AxisBytes);
    return text;
}

std::string BuildDataRecord(const DataRecordLayout& layout, const DataRecordSample& sample)
{
    const std::size_t total = kRecordHeaderSize + layout.BodySize();
    std::string bytes(total, '\0');
    bytes[0] = static_cast<char>(kRecordTag);
    PutLe(bytes, 2, static_cast<std::uint32_t>(total), 2);

    std::size_t general = kRecordHeaderSize;
    PutLe(bytes, general + 0, sample.Counter, 2);
    PutLe(bytes, general + 2, sample.LastError, 1);
    PutLe(bytes, general + 4, sample.TimeMs, 4);
    PutLe(bytes, general + 8, sample.LastInterrupt, 1);

    std::size_t axes = general + layout.GeneralBytes + layout.IoBytes;
    for (int axis = 0; axis < layout.Axes; ++axis)
        PutAxis(bytes, axes + std::size_t(axis) * layout.AxisBytes, axis, sample);
    return bytes;
}

}  // namespace ctlsim
