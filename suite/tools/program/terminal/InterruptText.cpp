/*
 * Turns a controller interrupt status into the line for the message pane. The low byte decides:
 * the ranges are tested first, then the single codes, and what is left is printed in hexadecimal.
 */
#include "tools/program/terminal/InterruptText.h"

QString InterruptText(long status)
{
    const int low = static_cast<int>(status & 0xFF);
    // 0xD3 gives bit 3 and axis D, the letter three places after A.
    if (low >= 0xD0 && low <= 0xD7) {
        const int bit = low - 0xD0;
        const QChar axis = QLatin1Char(char('A' + bit));
        return QStringLiteral("EI bit %1, Axis %2 profiled motion complete _BG%2 = 0")
            .arg(bit)
            .arg(axis);
    }
    if (low >= 0xE0 && low <= 0xEF)
        return QStringLiteral("EI bit 15, Digital input %1 is low @IN[%1] = 0 (rearm required)")
            .arg(low & 0x0F);
    // The number is padded to two places: 0xF3 gives "UI 3" and 0xFC gives "UI12".
    if (low >= 0xF0) return QStringLiteral("UI%1").arg(low & 0x0F, 2, 10, QLatin1Char(' '));
    switch (low) {
    case 0xC0:
        return QStringLiteral("EI bit 10, Limit switch _LFn = 0 (rearm required)");
    case 0xC8:
        return QStringLiteral("EI bit 9, Excess position error _TEn >= _ERn (rearm required)");
    case 0xD8:
        return QStringLiteral("EI bit 8, All axes profiled motion complete _BGI = 0");
    case 0xD9:
        return QStringLiteral("EI bit 11, Watchdog timer");
    case 0xDA:
        // The empty text tells the caller to show and log nothing.
        return QString();
    case 0xDB:
        return QStringLiteral("EI bit 13, Application program stopped _XQn = -1");
    default:
        // The whole value, so that a status beyond one byte is seen as it came.
        return QStringLiteral("Interrupt: 0x") +
               QString::number(static_cast<qulonglong>(status), 16);
    }
}
