// Record intake of the Scope: DispatchDataRecord into four capture windows with eight
// operands each. Prints records per second.
#include "tools/scope/engine/CRecordDbHolder.h"
#include <QElapsedTimer>
#include <QtEndian>
#include <cstdio>

namespace {

// Everything here runs on one thread: the holder is set up first, then a timed loop fills each
// record and dispatches it, so the rate includes the cost of filling. A record is a 2-byte counter
// followed by eight 4-byte values, little-endian, and the fields given to the holder must match
// that layout.
constexpr int kWindows = 4;
constexpr int kOperands = 8;
constexpr int kRecords = 200000;
constexpr double kTm = 62.5;
constexpr double kPlotTimeMs = 12500.0;

}  // namespace

int main()
{
    CRecordDbHolder holder;
    holder.SetPlotTime(kPlotTimeMs);
    for (int window = 0; window < kWindows; ++window) {
        for (int operand = 0; operand < kOperands; ++operand) {
            // Value offsets run from 2 to 30; the last value ends at byte 34, the record's size.
            holder.AssignWindow(window, QStringLiteral("eth:tcp:127.0.0.1:23"),
                                QStringLiteral("V%1").arg(operand), operand, QString(),
                                DataRecordField(QStringLiteral("Value"), 4, 1, 4, 2 + 4 * operand,
                                                0, 0, 0, 1.0, 0.0));
        }
        holder.SetTimeBase(window, kTm);
        // Ids 1 to 4, the same values the timed loop passes to DispatchDataRecord.
        holder.SetDeviceId(window, static_cast<qint16>(window + 1));
        holder.SetCounterField(
            window, DataRecordField(QStringLiteral("Sample"), 3, 2, 2, 0, 0, 0, 0, 1.0, 0.0));
    }
    holder.SetPlotTime(kPlotTimeMs);
    holder.SetRecording(true);

    QByteArray record(2 + 4 * kOperands, '\0');
    QElapsedTimer timer;
    timer.start();
    for (int k = 0; k < kRecords; ++k) {
        // The counter advances by 2 per record and wraps at 16 bits: k = 32767 writes 65534, k =
        // 32768 writes 0.
        qToLittleEndian<quint16>(static_cast<quint16>(2 * k), record.data());
        for (int operand = 0; operand < kOperands; ++operand)
            qToLittleEndian<qint32>(k + operand, record.data() + 2 + 4 * operand);
        // Each connection's record reaches the windows once, as the four connections would.
        holder.DispatchDataRecord(static_cast<TervoId>(k % kWindows + 1), record);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("intake into %d windows x %d operands: %.0f records/s\n", kWindows, kOperands,
                kRecords / seconds);
    std::printf("target: at least 50,000 records/s\n");
    return 0;
}
