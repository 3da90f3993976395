#include "tools/config/backup/RestoreCommandCheck.h"

#include <QRegularExpression>

const char* const kNotARestoreCommand = "Not a command this item writes";

namespace {

constexpr int kMaxArraySize = 65535;
// A value in a command: anything but ';' (which would start another command), '?' and
// control characters (CR would end it).
const QString kValuePattern = QStringLiteral("([^;?\\x00-\\x1f]+)");

// The pattern of one column's command: the template with its placeholders as the column's
// letter and a value (the same value wherever the template repeats it).
QString CommandPattern(const ConfigItem& item, int column)
{
    const bool axisLike = item.IsAxisLike();
    const QChar valueMark = QLatin1Char(axisLike ? 's' : 'v');
    QString pattern;
    bool valueSeen = false;
    for (const QChar c : item.set) {
        if (axisLike && c == QLatin1Char('x')) {
            pattern += QRegularExpression::escape(QString(ConfigAxisLetter(item.kind, column)));
        } else if (c == valueMark) {
            pattern += valueSeen ? QStringLiteral("\\1") : kValuePattern;
            valueSeen = true;
        } else {
            pattern += QRegularExpression::escape(QString(c));
        }
    }
    return pattern;
}

bool IsItemCommand(const ConfigItem& item, const QString& command, int columns)
{
    if (!item.IsItem() || item.set.isEmpty()) return false;
    const int count = item.IsAxisLike() ? columns : 1;
    for (int column = 0; column < count; ++column) {
        const QRegularExpression form(QStringLiteral("\\A") + CommandPattern(item, column) +
                                      QStringLiteral("\\z"));
        const QRegularExpressionMatch match = form.match(command);
        // A value the window never writes: the controller's garbage, kept by a backup.
        if (match.hasMatch())
            return match.lastCapturedIndex() < 1 || !IsNonFiniteNumber(match.captured(1));
    }
    return false;
}

}  // namespace

bool IsItemRestoreText(const ConfigItem& item, const QString& text, int columns)
{
    if (!text.endsWith(QLatin1Char('\r'))) return false;
    const QStringList commands = text.left(text.size() - 1).split(QLatin1Char('\r'));
    if (commands.size() > qMax(columns, 1)) return false;
    for (const QString& command : commands) {
        if (!IsItemCommand(item, command, columns)) return false;
    }
    return true;
}

int MaxRowRestoreCommands(const ConfigItem& item, int axes)
{
    // "BA": "BA N", or "BA " and the axes; "MO": "MO" and a servo-here per axis; the others
    // one per axis.
    if (item.key == QLatin1String("BA")) return 2;
    if (item.key == QLatin1String("MO")) return axes + 1;
    return axes;
}

bool IsRowRestoreCommand(const ConfigItem& item, const QString& command, int axes)
{
    if (!command.endsWith(QLatin1Char('\r'))) return false;
    const QString body = command.left(command.size() - 1);
    const QString letters = QString::fromLatin1("ABCDEFGHIJKLMNOPQRSTUVWXYZ").left(qMax(axes, 0));
    if (item.key == QLatin1String("GA") || item.key == QLatin1String("MT"))
        return IsItemCommand(item, body, axes);
    if (item.key == QLatin1String("BA")) {
        if (body == QLatin1String("BA N") || body == QLatin1String("BA ")) return true;
        if (!body.startsWith(QLatin1String("BA ")) || body.size() == 3) return false;
        // The brushless axes, named once each, in order.
        int last = -1;
        for (const QChar axis : body.mid(3)) {
            const int index = letters.indexOf(axis);
            if (index <= last) return false;
            last = index;
        }
        return true;
    }
    if (item.key == QLatin1String("MO")) {
        if (body == QLatin1String("MO")) return true;
        return body.size() == 3 && body.startsWith(QLatin1String("SH")) &&
               letters.contains(body.at(2));
    }
    return false;
}

bool IsRestoreName(const QString& name)
{
    static const QRegularExpression identifier(QStringLiteral("\\A[A-Za-z_][A-Za-z0-9_]{0,7}\\z"));
    return identifier.match(name).hasMatch();
}

bool IsRestoreVariableValue(const QString& value)
{
    static const QRegularExpression number(
        QStringLiteral("\\A[-+]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][-+]?\\d+)?\\z"));
    static const QRegularExpression quoted(QStringLiteral("\\A\"[^\";\\x00-\\x1f]*\"\\z"));
    return (number.match(value).hasMatch() && !IsNonFiniteNumber(value)) ||
           quoted.match(value).hasMatch();
}

bool IsRestoreArraySize(int size)
{
    return size >= 1 && size <= kMaxArraySize;
}
