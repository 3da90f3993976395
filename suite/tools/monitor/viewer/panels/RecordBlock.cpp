/*
 * Looks a block up once, in the constructor, and then assembles values from its bytes, giving zero
 * where block or bytes are lacking.
 */
#include "tools/monitor/viewer/panels/RecordBlock.h"

namespace {

constexpr int kBitsPerByte = 8;
constexpr int kLargestValue = 8;

}  // namespace

RecordBlock::RecordBlock(const QString& prefix, const ViewerFieldTable& table,
                         const QByteArray& record, const QString& path, int size)
    : m_record(record)
{
    const QString key = Key(prefix, path);
    const auto field = table.constFind(key);
    if (field == table.constEnd() || field->name != key) return;
    m_offset = field->offset;
    // Added in 64 bits, so that a large offset cannot overflow the sum.
    m_found = m_offset >= 0 && qint64(m_offset) + size <= record.size();
}

QString RecordBlock::Key(const QString& prefix, const QString& path)
{
    return prefix + QLatin1Char(':') + path;
}

quint64 RecordBlock::Read(int k, int count) const
{
    if (!m_found || k < 0 || count <= 0 || count > kLargestValue) return 0;
    if (qint64(m_offset) + k + count > m_record.size()) return 0;
    quint64 value = 0;
    // Starts at the highest byte: the bytes 0x34, 0x12 give 0x12 first and then 0x1234.
    for (int i = count - 1; i >= 0; --i)
        value = (value << kBitsPerByte) | quint8(m_record.at(m_offset + k + i));
    return value;
}
