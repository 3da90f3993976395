/*
 * Reads one item's record from its XML element and builds the texts exchanged for it. The
 * templates in `get` and `set` carry one-letter placeholders: x for the axis letter, s for an axis
 * value, v for a system value, in lower case and replaced wherever they occur. A reserved or
 * system value is translated from replaceUser to replaceDev on its way out, and DisplayValue does
 * the reverse for a reply. An empty string stands for "no command", so callers test for that
 * before sending.
 */
#include "tools/config/items/ConfigItem.h"

#include <QDomElement>
#include <QRegularExpression>
#include <QtNumeric>

namespace {

const QLatin1String kNotFoundSuffix(" setting not found");
const QLatin1String kTrue("true");
const QLatin1String kGainKey("GA");
const QLatin1String kSixPartKey("SI");
const QLatin1String kFivePartKey("SS");

const QChar kCarriageReturn(QLatin1Char('\r'));
const QChar kAxisPlaceholder(QLatin1Char('x'));
const QChar kAxisValuePlaceholder(QLatin1Char('s'));
const QChar kSystemValuePlaceholder(QLatin1Char('v'));
const QChar kUnknownValue(QLatin1Char('?'));

// Indexed by section number less kFirstConfigSection, so the order must follow ConfigKind.
const char* const kSectionNames[] = {"reserved", "system", "axis", "plane", "imaginary"};

// A boolean attribute: true exactly for "true" in any case; a missing one takes `fallback`.
bool BoolAttribute(const QDomElement& element, const char* name, bool fallback)
{
    const QString attribute = QLatin1String(name);
    if (!element.hasAttribute(attribute)) return fallback;
    return element.attribute(attribute).compare(kTrue, Qt::CaseInsensitive) == 0;
}

QString TextAttribute(const QDomElement& element, const char* name)
{
    return element.attribute(QLatin1String(name));
}

// The value translation: every `from` becomes `to`, then blanks go.
QString Translate(QString value, const QString& from, const QString& to)
{
    // An empty `from` would match between the characters, so both callers test it first. With
    // `from` ";" and `to` ",", "1; 2" becomes "1,2".
    value.replace(from, to, Qt::CaseSensitive);
    value.remove(QLatin1Char(' '));
    return value;
}

QString WithCarriageReturn(const QString& command)
{
    // An empty template must stay empty: a bare carriage return would look like a command to the
    // callers.
    return command.isEmpty() ? command : command + kCarriageReturn;
}

// A comma list split keeping empty parts, each part trimmed.
QStringList TrimmedParts(const QString& text)
{
    QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (QString& part : parts)
        part = part.trimmed();
    return parts;
}

}  // namespace

QString ConfigSectionName(int section)
{
    if (section < kFirstConfigSection || section > kLastConfigSection) return QString();
    return QLatin1String(kSectionNames[section - kFirstConfigSection]);
}

bool IsNonFiniteNumber(const QString& value)
{
    // The words a number printer uses for what is no number ("Infinity" included, which
    // toDouble does not read), then whatever reads as one but overflows ("1e999").
    static const QRegularExpression words(QStringLiteral("\\A[-+]?(inf(inity)?|nan)\\z"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString text = value.trimmed();
    return words.match(text).hasMatch() || !qIsFinite(text.toDouble());
}

QChar ConfigAxisLetter(int section, int column)
{
    switch (section) {
    case ConfigKindAxis:
        return QChar(QLatin1Char('A').unicode() + column);
    case ConfigKindPlane:
        return QChar(QLatin1Char('S').unicode() + column);
    case ConfigKindImaginary:
        return QChar(QLatin1Char('N').unicode() - column);
    default:
        return QChar();
    }
}

ConfigItem::ConfigItem(const QString& itemKey) : key(itemKey), text(itemKey + kNotFoundSuffix) {}

void ConfigItem::Parse(int sectionNumber, const QDomElement& element)
{
    kind = sectionNumber;
    section = sectionNumber;
    key = TextAttribute(element, "key");
    helpKey = TextAttribute(element, "helpKey");
    get = TextAttribute(element, "get");
    set = TextAttribute(element, "set");
    mget = TextAttribute(element, "mget");
    mset = TextAttribute(element, "mset");
    // Left-out attributes make a parsed item writable over all four transports, whereas the
    // not-found record starts read-only with all four off. A value other than "true", such as "1",
    // counts as false.
    netEnable = BoolAttribute(element, "netEnable", true);
    pciEnable = BoolAttribute(element, "pciEnable", true);
    serEnable = BoolAttribute(element, "serEnable", true);
    usbEnable = BoolAttribute(element, "usbEnable", true);
    allowBackup = BoolAttribute(element, "allowBackup", true);
    readOnly = BoolAttribute(element, "readOnly", false);
    replaceUser = TextAttribute(element, "replaceUser");
    replaceDev = TextAttribute(element, "replaceDev");
    arrayType = TextAttribute(element, "arrayType");
    arrayQuery = TextAttribute(element, "arrayQuery");
    text = element.text().trimmed();
    // The firmware condition belongs to a display row, which sets it on its own copy.
    refCheck.clear();
}

bool ConfigItem::IsAxisLike() const
{
    return kind == ConfigKindAxis || kind == ConfigKindPlane || kind == ConfigKindImaginary;
}

bool ConfigItem::IsItem() const
{
    return kind >= kFirstConfigSection && kind <= kLastConfigSection;
}

QString ConfigItem::GetCommand(int column) const
{
    if (!IsItem()) return QString();
    QString command = get;
    if (IsAxisLike()) command.replace(kAxisPlaceholder, ConfigAxisLetter(kind, column));
    return WithCarriageReturn(command);
}

// Works from the value, kind and template alone: `readOnly` and the transport flags are not
// consulted, so the caller has to decide whether the item may be written.
QString ConfigItem::SetCommand(int column, const QString& value) const
{
    QString written = value;
    // A gain given as a number is no axis list: "GA" writes letters only.
    if (key.compare(kGainKey, Qt::CaseInsensitive) == 0 &&
        (written.isEmpty() || written.at(0).isDigit()))
        written.clear();
    if (written.isEmpty() || written.contains(kUnknownValue) || IsNonFiniteNumber(written))
        return QString();

    QString command = set;
    if (kind == ConfigKindReserved || kind == ConfigKindSystem) {
        if (!replaceUser.isEmpty()) written = Translate(written, replaceUser, replaceDev);
        command.replace(kSystemValuePlaceholder, written);
    } else if (IsAxisLike()) {
        // The axis letter goes in first, so that an 'x' inside the value is left alone. With the
        // template "KPx=s", column 2 and the value "6" give "KPC=6" and the carriage return.
        command.replace(kAxisPlaceholder, ConfigAxisLetter(kind, column));
        command.replace(kAxisValuePlaceholder, written);
    } else {
        return QString();
    }
    return WithCarriageReturn(command);
}

QString ConfigItem::DisplayValue(const QString& reply) const
{
    QString shown = reply;
    if (!replaceDev.isEmpty()) shown = Translate(shown, replaceDev, replaceUser);

    const QStringList parts = TrimmedParts(shown);
    // Six parts "1,2,3,4,5,6" are shown as "1,2,3,4<5>6"; with another count the reply is shown as
    // it came, apart from the translation.
    if (key.compare(kSixPartKey, Qt::CaseInsensitive) == 0 && parts.size() == 6) {
        return QStringList(parts.mid(0, 4)).join(QLatin1Char(',')) + QLatin1Char('<') +
               parts.at(4) + QLatin1Char('>') + parts.at(5);
    }
    if (key.compare(kFivePartKey, Qt::CaseInsensitive) == 0 && parts.size() == 5)
        return QStringList(parts.mid(0, 4)).join(QLatin1Char(',')) + QLatin1Char('<') + parts.at(4);
    return shown;
}

QString ConfigItem::AxisBackupText(const QStringList& values) const
{
    // The '?' test covers the columns together, because SetCommand alone would skip just the
    // unknown one and leave the backup with the rest.
    if (!IsAxisLike() || values.join(QLatin1Char(',')).contains(kUnknownValue)) return QString();
    QString commands;
    // An empty value adds nothing: "5", "" and "7" with the template "KPx=s" give commands for A
    // and C only.
    for (int column = 0; column < values.size(); ++column)
        commands += SetCommand(column, values.at(column));
    return commands;
}
