/*
 * Saves and loads one profile's tool settings as keys of its ToolProperty group. Loading starts
 * from a default-constructed record and offers each field's present value as the fallback, so a
 * missing key leaves the default in place. Saving and loading spell their key names separately, so
 * a new or renamed setting has to change in both. The syntax formats form an array inside the same
 * group, and the helpers that take a settings object expect both groups to be open already.
 */
#include "settings/ToolSettings.h"

#include "settings/ProfileNames.h"
#include "settings/SettingsAccess.h"

#include <algorithm>

namespace {

const QString kToolPropertyGroup = QStringLiteral("ToolProperty");
const QString kSyntaxFormatArray = QStringLiteral("SyntaxFormat");
const QString kDocFontFamily = QStringLiteral("Courier New");
constexpr int kDocFontPointSize = 10;

// The stored names of the syntax format types 1 to 9. TervoSettings is the lowest suite
// library, so it keeps its own copy of the nine names rather than reaching up to the
// command-set readers.
const char* const kSyntaxTypeNames[kSyntaxFormatTypeCount] = {"Comment",  "String",  "Number",
                                                              "Keyword",  "Label",   "Function",
                                                              "Operator", "Operand", "AutoSub"};

// The table starts at 0 and the types at 1, hence the minus one: type 4 reads element 3,
// "Keyword". A type outside 1 to 9 gives an empty text instead of reading past the table.
QString SyntaxTypeName(int type)
{
    if (type < 1 || type > kSyntaxFormatTypeCount) return QString();
    return QLatin1String(kSyntaxTypeNames[type - 1]);
}

// The reverse of SyntaxTypeName, in any letter case: "keyword" matches element 3 and gives 4. An
// unknown or empty name gives 0, which callers take as no type.
int SyntaxTypeOfName(const QString& name)
{
    for (int type = 1; type <= kSyntaxFormatTypeCount; ++type) {
        if (name.compare(QLatin1String(kSyntaxTypeNames[type - 1]), Qt::CaseInsensitive) == 0)
            return type;
    }
    return 0;
}

// A weight other than the unset 0 and the normal 50 counts as bold, so files written with
// either normal form read alike.
bool IsBoldWeight(const QTextCharFormat& format)
{
    if (!format.hasProperty(QTextFormat::FontWeight)) return false;
    const int weight = format.fontWeight();
    return weight != 0 && weight != QFont::Normal;
}

void WriteSyntaxFormats(QSettings& settings, const QList<SyntaxFormatEntry>& entries)
{
    // The size is stored with the array and limits what ReadSyntaxFormats visits, so elements left
    // over from a longer array are not read.
    settings.beginWriteArray(kSyntaxFormatArray, entries.size());
    for (int index = 0; index < entries.size(); ++index) {
        const SyntaxFormatEntry& entry = entries.at(index);
        settings.setArrayIndex(index);
        // The type is stored by name, which lets reading match elements to entries whatever their
        // order in the file.
        settings.setValue(QStringLiteral("Type"), SyntaxTypeName(entry.type));
        settings.setValue(QStringLiteral("Text"), entry.format.foreground().color().name());
        // The background is written only; ReadSyntaxFormatElement does not load it.
        settings.setValue(QStringLiteral("Background"), entry.format.background().color().name());
        settings.setValue(QStringLiteral("Italic"), entry.format.fontItalic());
        settings.setValue(QStringLiteral("Bold"), entry.format.fontWeight() > QFont::Normal);
    }
    settings.endArray();
}

// Lays one stored element over the entry of the same type. The caller must have set the array
// index. Entries are changed in place and none are added, so an element of unknown type, or of a
// type the list lacks, is skipped; when two elements name the same type, the later one wins.
void ReadSyntaxFormatElement(QSettings& settings, QList<SyntaxFormatEntry>& entries)
{
    const int type = SyntaxTypeOfName(settings.value(QStringLiteral("Type")).toString());
    if (type == 0) return;
    const auto found =
        std::find_if(entries.begin(), entries.end(),
                     [type](const SyntaxFormatEntry& entry) { return entry.type == type; });
    if (found == entries.end()) return;
    QTextCharFormat& format = found->format;
    const QString text = settings.value(QStringLiteral("Text"), QString()).toString();
    // A missing or unreadable colour keeps the entry's present one.
    if (!text.isEmpty() && QColor::isValidColor(text)) format.setForeground(QBrush(QColor(text)));
    format.setFontItalic(settings.value(QStringLiteral("Italic"), format.fontItalic()).toBool());
    // Without a stored flag the entry's own weight decides: a bold Keyword stays bold, and an
    // entry with no weight set becomes Normal. Afterwards the weight is one of these two values.
    const bool bold = settings.value(QStringLiteral("Bold"), IsBoldWeight(format)).toBool();
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
}

// A missing array has a count of 0, so the entries stay as they came in.
void ReadSyntaxFormats(QSettings& settings, QList<SyntaxFormatEntry>& entries)
{
    const int count = settings.beginReadArray(kSyntaxFormatArray);
    for (int index = 0; index < count; ++index) {
        settings.setArrayIndex(index);
        ReadSyntaxFormatElement(settings, entries);
    }
    settings.endArray();
}

// Changes the colour only when the stored text is a valid colour; otherwise the caller's default
// stands.
void ReadColour(QSettings& settings, const QString& key, QColor& colour)
{
    const QString name = settings.value(key, QString()).toString();
    if (!name.isEmpty() && QColor::isValidColor(name)) colour = QColor(name);
}

// Declared without a body on purpose of the three versions below: a field of another type fails to
// build instead of being converted unnoticed.
template <typename T>
void ReadPlain(QSettings& settings, const QString& key, T& field);

template <>
void ReadPlain<int>(QSettings& settings, const QString& key, int& field)
{
    // The fallback covers only a missing key. A key that is there but holds no number, such as
    // "abc", gives 0 and not the default.
    field = settings.value(key, field).toInt();
}

template <>
void ReadPlain<bool>(QSettings& settings, const QString& key, bool& field)
{
    field = settings.value(key, field).toBool();
}

template <>
void ReadPlain<QString>(QSettings& settings, const QString& key, QString& field)
{
    // A stored empty text counts as a value and replaces the default.
    field = settings.value(key, field).toString();
}

}  // namespace

QFont ToolSettings::DefaultDocFont()
{
    return QFont(kDocFontFamily, kDocFontPointSize);
}

void SaveToolSettings(const QString& profile, const ToolSettings& record)
{
    SettingsAccess settings;
    settings.beginGroup(ProfileGroupName(profile));
    settings.beginGroup(kToolPropertyGroup);
    settings.setValue(QStringLiteral("OfflineDevice"), record.OfflineDevice);
    settings.setValue(QStringLiteral("DefaultFolder"), record.DefaultFolder);
    settings.setValue(QStringLiteral("GeneralAbortType"), record.GeneralAbortType);
    settings.setValue(QStringLiteral("EnableAutoComplete"), record.EnableAutoComplete);
    settings.setValue(QStringLiteral("EnableVxrHelper"), record.EnableVxrHelper);
    settings.setValue(QStringLiteral("DisableCompression"), record.DisableCompression);
    settings.setValue(QStringLiteral("SaveProfileOnExit"), record.SaveProfileOnExit);
    settings.setValue(QStringLiteral("MessageBufferSize"), record.MessageBufferSize);
    settings.setValue(QStringLiteral("MessageRate"), record.MessageRate);
    // The font is stored as QFont's own text form, which LoadToolSettings parses with fromString.
    settings.setValue(QStringLiteral("DocFont"), record.DocFont.toString());
    // name() gives the form #rrggbb, so transparency is not kept.
    settings.setValue(QStringLiteral("DocForeground"), record.DocForeground.name());
    settings.setValue(QStringLiteral("DocBackground"), record.DocBackground.name());
    settings.setValue(QStringLiteral("DocIndentSize"), record.DocIndentSize);
    WriteSyntaxFormats(settings, record.SyntaxFormat);
    settings.setValue(QStringLiteral("LauncherLargeIcon"), record.LauncherLargeIcon);
    settings.setValue(QStringLiteral("TerminalAutoRepeatTime"), record.TerminalAutoRepeatTime);
    settings.setValue(QStringLiteral("TerminalLogSize"), record.TerminalLogSize);
    settings.setValue(QStringLiteral("TerminalIssueTc1"), record.TerminalIssueTc1);
    settings.setValue(QStringLiteral("TunerRestore"), record.TunerRestore);
    settings.setValue(QStringLiteral("TunerAbortType"), record.TunerAbortType);
    settings.setValue(QStringLiteral("EditorRunAfterDownload"), record.EditorRunAfterDownload);
    settings.setValue(QStringLiteral("EditorAbortType"), record.EditorAbortType);
    settings.setValue(QStringLiteral("SystemShowSelection"), record.SystemShowSelection);
    settings.setValue(QStringLiteral("SystemRestoreConfig"), record.SystemRestoreConfig);
    settings.setValue(QStringLiteral("SystemRestoreVariable"), record.SystemRestoreVariable);
    settings.setValue(QStringLiteral("SystemRestoreProgram"), record.SystemRestoreProgram);
    settings.setValue(QStringLiteral("TimeBXTimeout"), record.TimeBXTimeout);
    settings.setValue(QStringLiteral("TimeBurnTimeout"), record.TimeBurnTimeout);
    settings.endGroup();
    settings.endGroup();
    // This must be called on the SettingsAccess object itself. QSettings::sync is not virtual, so
    // a call through a QSettings reference, as the helpers hold, would not count a failed write
    // for the SettingsWriteCheck.
    settings.sync();
}

ToolSettings LoadToolSettings(const QString& profile)
{
    // Every fallback below comes from this record, so a profile without any stored keys loads as
    // the defaults, with the burn timeout limited as at the end.
    ToolSettings record;
    SettingsAccess settings;
    settings.beginGroup(ProfileGroupName(profile));
    settings.beginGroup(kToolPropertyGroup);
    ReadPlain(settings, QStringLiteral("OfflineDevice"), record.OfflineDevice);
    ReadPlain(settings, QStringLiteral("DefaultFolder"), record.DefaultFolder);
    ReadPlain(settings, QStringLiteral("GeneralAbortType"), record.GeneralAbortType);
    ReadPlain(settings, QStringLiteral("EnableAutoComplete"), record.EnableAutoComplete);
    ReadPlain(settings, QStringLiteral("EnableVxrHelper"), record.EnableVxrHelper);
    ReadPlain(settings, QStringLiteral("DisableCompression"), record.DisableCompression);
    ReadPlain(settings, QStringLiteral("SaveProfileOnExit"), record.SaveProfileOnExit);
    ReadPlain(settings, QStringLiteral("MessageBufferSize"), record.MessageBufferSize);
    ReadPlain(settings, QStringLiteral("MessageRate"), record.MessageRate);

    const QString fontText = settings.value(QStringLiteral("DocFont"), QString()).toString();
    // The text is parsed into a spare font, so one that cannot be parsed leaves the default
    // DocFont untouched.
    QFont font;
    if (!fontText.isEmpty() && font.fromString(fontText)) record.DocFont = font;
    ReadColour(settings, QStringLiteral("DocForeground"), record.DocForeground);
    ReadColour(settings, QStringLiteral("DocBackground"), record.DocBackground);
    // The number goes through text both ways: a default of 4 would be offered as "4" and turned
    // back into 4. Text that is no number gives 0.
    record.DocIndentSize =
        settings.value(QStringLiteral("DocIndentSize"), QString::number(record.DocIndentSize))
            .toString()
            .toInt();
    ReadSyntaxFormats(settings, record.SyntaxFormat);

    ReadPlain(settings, QStringLiteral("LauncherLargeIcon"), record.LauncherLargeIcon);
    ReadPlain(settings, QStringLiteral("TerminalAutoRepeatTime"), record.TerminalAutoRepeatTime);
    ReadPlain(settings, QStringLiteral("TerminalLogSize"), record.TerminalLogSize);
    ReadPlain(settings, QStringLiteral("TerminalIssueTc1"), record.TerminalIssueTc1);
    ReadPlain(settings, QStringLiteral("TunerRestore"), record.TunerRestore);
    ReadPlain(settings, QStringLiteral("TunerAbortType"), record.TunerAbortType);
    ReadPlain(settings, QStringLiteral("EditorRunAfterDownload"), record.EditorRunAfterDownload);
    ReadPlain(settings, QStringLiteral("EditorAbortType"), record.EditorAbortType);
    ReadPlain(settings, QStringLiteral("SystemShowSelection"), record.SystemShowSelection);
    ReadPlain(settings, QStringLiteral("SystemRestoreConfig"), record.SystemRestoreConfig);
    ReadPlain(settings, QStringLiteral("SystemRestoreVariable"), record.SystemRestoreVariable);
    ReadPlain(settings, QStringLiteral("SystemRestoreProgram"), record.SystemRestoreProgram);
    ReadPlain(settings, QStringLiteral("TimeBXTimeout"), record.TimeBXTimeout);
    // Read into a local first so that the limit applies to the stored value and the default alike:
    // a value one above kMaxBurnTimeoutMs loads as kMaxBurnTimeoutMs, and a smaller one is kept.
    // Saving does not apply the limit.
    int storedBurnTimeout = record.TimeBurnTimeout;
    ReadPlain(settings, QStringLiteral("TimeBurnTimeout"), storedBurnTimeout);
    record.TimeBurnTimeout = std::min(storedBurnTimeout, kMaxBurnTimeoutMs);
    return record;
}
