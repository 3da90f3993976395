/*
 * Joins a fixed prefix and a number, then fields split by #: a request of kind 5 with a, b and k
 * gives the prefix plus 5#a#b#k.
 */
#include "shell/framework/HelpRequest.h"

namespace {
const QString kHelpPrefix = QStringLiteral("TERVOSUITE$DEV_HELP$");
constexpr int kAliveNumber = 3;
}

QString BuildHelpAliveText()
{
    return (kHelpPrefix + QString::number(kAliveNumber)).trimmed();
}

QString BuildHelpRequest(const QString& source, const QString& topic, int kind, const QString& key)
{
    return (kHelpPrefix + QString::number(kind) + QLatin1Char('#') + source + QLatin1Char('#') + topic +
            QLatin1Char('#') + key)
        .trimmed();
}
