/*
 * Turns the text of a controller's replies into fields of its description and words the option
 * differences for the user. The functions share no state; results leave through the return value
 * or a reference parameter. The order of calls matters: ApplyFirmwareRules chooses by qzInfo2, so
 * ApplyQzReply has to run first, and it needs the text that RevisionPart cuts out.
 */
#include "shell/connection/ControllerDescription.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace ControllerDescription {

namespace {

constexpr int kModelOs = 254;
constexpr int kModelNone = 0;
constexpr int kModelInvalid = 255;
constexpr int kShortestRevisionPart = 2;  // "Rev" alone and shorter carry no version

struct RemoteIoVariant {
    int qzInfo2;
    const char* mapSuffix;
    int ioSpan;  // last digital input and output, counted from the first
};

constexpr RemoteIoVariant kRemoteIoVariants[] = {
    {52, "_1", 23},
    {68, "_2", 23},
    {60, "_3", 47},
    {64, "_4", 15},
};

// The integer a text starts with (after trimming); 0 without leading digits.
int LeadingNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    int end = 0;
    while (end < trimmed.size() && trimmed.at(end).isDigit())
        ++end;
    // "10b" gives 10 and "b10" gives 0. Digits too large for an int also give 0, because toInt()
    // fails.
    return end == 0 ? 0 : trimmed.left(end).toInt();
}

}  // namespace

QString RevisionPart(const QString& revisionText)
{
    const int position = revisionText.indexOf(QStringLiteral("Rev"), 0, Qt::CaseSensitive);
    // Position 0 counts as not found, just like -1, so a text that begins with "Rev" gives an
    // empty part.
    return position > 0 ? revisionText.mid(position) : QString();
}

int CatalogueId(int modelId, const QString& modelText)
{
    if (modelId == kRemoteIoModel &&
        modelText.startsWith(QStringLiteral("ZEB-Q500"), Qt::CaseInsensitive))
        return kRemoteIoVariant;
    return modelId;
}

bool SkipsDeviceQueries(int modelId)
{
    return modelId == kModelOs || modelId == kModelNone || modelId == kModelInvalid;
}

bool ReadAxisCount(const QString& cleanedReply, int& count)
{
    bool ok = false;
    const double value = cleanedReply.toDouble(&ok);
    // The reply comes from outside: anything but a finite number in int range is refused
    // before it is truncated.
    if (!ok || !std::isfinite(value) || value < double(std::numeric_limits<int>::min()) ||
        value > double(std::numeric_limits<int>::max()))
        return false;
    // Truncation comes before the range check: 0.9 becomes 0 and is refused, 8.9 becomes 8, and 12
    // is cut to 8. On a refusal count keeps the caller's value.
    const int truncated = int(std::trunc(value));
    if (truncated < 1) return false;
    count = qMin(truncated, kMaxAxes);
    return true;
}

bool ApplyQzReply(const QString& cleanedReply, ControllerInfo& controller)
{
    const QStringList parts = cleanedReply.split(QLatin1Char(','), Qt::KeepEmptyParts);
    // Checked before the first assignment, so a short reply leaves the controller untouched. Part
    // 0 is ignored, and a part that is no number is stored as 0.
    if (parts.size() < kQzParts) return false;
    controller.qzInfo1 = parts.at(1).trimmed().toInt();
    controller.qzInfo2 = parts.at(2).trimmed().toInt();
    controller.qzInfo3 = parts.at(3).trimmed().toInt();
    return true;
}

bool IsFirmwareBelow11(const QString& revisionPart)
{
    // Skips the word and blanks before the number, so "Rev 1.0c" is judged as "1.0c": major 1,
    // minor 0, below 1.1. "Rev 1.1a" gives 1 and 1 and is not below.
    int firstDigit = 0;
    while (firstDigit < revisionPart.size() && !revisionPart.at(firstDigit).isDigit())
        ++firstDigit;
    const QString version = revisionPart.mid(firstDigit).trimmed();
    const int dot = version.indexOf(QLatin1Char('.'));
    const QString majorText = dot < 0 ? version : version.left(dot);
    // Without a dot the same number serves as major and minor, so "1" is read as 1 and 1, which is
    // not below 1.1.
    const QString minorText = dot < 0 ? version : version.mid(dot + 1);
    const int major = LeadingNumber(majorText);
    const int minor = LeadingNumber(minorText);
    return major < 1 || (major == 1 && minor < 1);
}

void ApplyFirmwareRules(const QString& revisionText, const QString& revisionPart,
                        ControllerInfo& controller)
{
    // A match at the very start does not count. The flag is only ever set here, so an earlier true
    // survives.
    if (revisionText.indexOf(QStringLiteral("cer"), 0, Qt::CaseInsensitive) > 0)
        controller.cerModel = true;
    if (controller.flag != kRemoteIoModel) return;
    for (const RemoteIoVariant& variant : kRemoteIoVariants) {
        if (variant.qzInfo2 != controller.qzInfo2) continue;
        // The suffix is appended, so a second call on the same controller would add it twice. With
        // qzInfo2 of 60 and diStart 0, the map set gains "_3" and diEnd becomes 47. An unlisted
        // qzInfo2 changes neither.
        controller.mapSet += QLatin1String(variant.mapSuffix);
        controller.diEnd = controller.diStart + variant.ioSpan;
        controller.doEnd = controller.doStart + variant.ioSpan;
        break;
    }
    if (revisionPart.size() > kShortestRevisionPart && IsFirmwareBelow11(revisionPart))
        controller.oldFirmware = true;
}

void ApplyProgramLimits(const QByteArray& reply, ControllerInfo& controller)
{
    constexpr int kPrParts = 4;
    // Anything from the first NUL on is not part of the text.
    const int nul = reply.indexOf('\0');
    const QString text = QString::fromLatin1(nul < 0 ? reply : reply.left(nul));
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char(','), Qt::KeepEmptyParts);
        if (parts.size() != kPrParts ||
            parts.at(0).trimmed().compare(QStringLiteral("PR"), Qt::CaseInsensitive) != 0)
            continue;
        const int columns = parts.at(1).trimmed().toInt();
        const int programLines = parts.at(2).trimmed().toInt();
        // Both numbers must be positive, or the limits already in the controller stay.
        // "PR,80,2000,0" sets 80 columns and 2000 lines; if several lines qualify, the last one
        // wins.
        if (columns > 0 && programLines > 0) {
            controller.maxProgCol = columns;
            controller.maxProgLine = programLines;
        }
    }
}

QString OptionChangeText(const DeviceInfo& device, const ConnectionAddress& address,
                         const ControllerInfo& controller)
{
    if (device.silent != address.silent)
        return device.silent ? QStringLiteral("Connected in silent mode.")
                             : QStringLiteral("Not in silent mode.");
    // Both sides are silent here, so the remaining options are not compared.
    if (device.silent) return QString();
    QStringList changes;
    const bool serial = address.IsSerial();
    const bool pci = address.IsPci();
    if (!serial && device.dataRecords != address.dataRecords && controller.drEnable) {
        if (device.dataRecords)
            changes.append(QStringLiteral("Data Record enabled"));
        else if (!pci || device.interrupts)
            changes.append(QStringLiteral("Data Record disabled"));
    }
    if (!serial && device.interrupts != address.interrupts && controller.eiEnable &&
        (!pci || device.dataRecords || device.interrupts))
        changes.append(device.interrupts ? QStringLiteral("Interrupt enabled")
                                         : QStringLiteral("Interrupt disabled"));
    if (device.messages != address.messages && controller.cfEnable)
        changes.append(device.messages ? QStringLiteral("Message enabled")
                                       : QStringLiteral("Message disabled"));
    if (changes.isEmpty()) return QString();
    return QStringLiteral("Option changed: ") + changes.join(QLatin1Char(' '));
}

}  // namespace ControllerDescription
