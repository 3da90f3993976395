#include "data/commands/HelpRequestText.h"

namespace {

const QString kHelpPrefix = QStringLiteral("TERVOSUITE$DEV_HELP$");
const QChar kHelpSeparator = QLatin1Char('#');
// The kind number that asks only whether the viewer is alive.
constexpr int kAliveKind = 3;

}  // namespace

QString BuildHelpAliveText()
{
    return kHelpPrefix + QString::number(kAliveKind);
}

QString BuildHelpRequest(const QString& source, const QString& topic, int kind, const QString& key)
{
    return (kHelpPrefix + QString::number(kind) + kHelpSeparator + source + kHelpSeparator + topic +
            kHelpSeparator + key)
        .trimmed();
}
