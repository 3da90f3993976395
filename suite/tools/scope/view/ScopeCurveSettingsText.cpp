/*
 * Turns a curve's settings into one line of text and back. Write's list and Read's indexes share
 * one field order, so both must change together with kFieldCount. QString's number conversions use
 * the C locale, which lets a text saved under one language be read under another.
 */
#include "tools/scope/view/ScopeCurveSettingsText.h"

#include <QStringList>

namespace {

const QChar kSeparator = QLatin1Char('$');
constexpr int kSignificantDigits = 6;

QString Number(double value)
{
    // Further digits are lost: 1234567 is written as 1.23457e+06 and reads back as 1234570.
    return QString::number(value, 'g', kSignificantDigits);
}

QString Flag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

bool ReadFlag(const QString& text)
{
    return text.trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString ScopeCurveSettings::Write() const
{
    const QStringList fields = {Number(offset),
                                Number(division),
                                Number(tick),
                                Flag(derivative),
                                Flag(acCoupling),
                                Flag(behaviorMode),
                                QString::number(permittedOptions),
                                QString::number(displayOption),
                                QString::number(signedness),
                                Number(multiplier),
                                Number(customOffset)};
    return fields.join(kSeparator);
}

bool ScopeCurveSettings::Read(const QString& text)
{
    // Empty parts are kept so that an empty field still counts and the fields behind it keep their
    // index.
    const QStringList fields = text.split(kSeparator, Qt::KeepEmptyParts);
    if (fields.size() != kFieldCount) return false;
    offset = fields[0].toDouble();
    division = fields[1].toDouble();
    tick = 0.0;  // stored, but always 0
    derivative = ReadFlag(fields[3]);
    acCoupling = ReadFlag(fields[4]);
    behaviorMode = ReadFlag(fields[5]);
    permittedOptions = fields[6].toInt();
    displayOption = fields[7].toInt();
    signedness = fields[8].toInt();
    multiplier = fields[9].toDouble();
    customOffset = fields[10].toDouble();
    return true;
}
