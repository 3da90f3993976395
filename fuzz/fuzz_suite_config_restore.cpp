// A crafted backup file (".bak", read through QSettings as the restore reads it): every stored
// item text, "Cmd" entry, variable and array goes through the restore's checks against the
// items of our "utility.xml", as the restore would before sending anything.

#include <cstddef>
#include <cstdint>

#include <QDomDocument>
#include <QFile>
#include <QSettings>

#include "SuiteFuzzing.h"
#include "tools/config/backup/RestoreCommandCheck.h"
#include "tools/config/items/ConfigDefinitionFile.h"

namespace {

constexpr int kAxes = 8;

QList<ConfigItem>& Items()
{
    static QList<ConfigItem> items;
    return items;
}

QString InputFile()
{
    return suitefuzz::ScratchFolder() + QStringLiteral("/restore.bak");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QFile file(suitefuzz::SourceDataFolder() + QStringLiteral("/utility.xml"));
    QDomDocument document;
    if (file.open(QIODevice::ReadOnly) && document.setContent(&file, false))
        Items() = ReadConfigDefinitions(document);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    suitefuzz::WriteInputFile(InputFile(), suitefuzz::Bytes(data, size));
    QSettings file(InputFile(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Configuration"));
    for (const ConfigItem& item : Items()) {
        IsItemRestoreText(item, file.value(item.key).toString(), kAxes);
        const int entries = qMin(file.beginReadArray(item.key), 64);
        for (int index = 0; index < entries; ++index) {
            file.setArrayIndex(index);
            IsRowRestoreCommand(item, file.value(QStringLiteral("Cmd")).toString(), kAxes);
        }
        file.endArray();
    }
    file.endGroup();
    file.beginGroup(QStringLiteral("Data"));
    for (const char* array : {"Variable", "Array"}) {
        const int entries = qMin(file.beginReadArray(QLatin1String(array)), 64);
        for (int index = 0; index < entries; ++index) {
            file.setArrayIndex(index);
            IsRestoreName(file.value(QStringLiteral("Name")).toString().trimmed());
            IsRestoreVariableValue(file.value(QStringLiteral("Value")).toString().trimmed());
            IsRestoreArraySize(file.value(QStringLiteral("Size")).toString().toInt());
        }
        file.endArray();
    }
    file.endGroup();
    return 0;
}
