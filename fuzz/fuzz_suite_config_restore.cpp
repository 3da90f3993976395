// A crafted backup file (".bak"), read whole as a restore reads it, and checked as the restore
// checks it against the items of our "utility.xml" on the largest model, with every part
// chosen, before it would send anything. No cap on the counts the file states: a count of
// millions with a few entries must cost no more than those entries (the per-input time limit
// of ./tervo fuzz makes a slow input a finding).

#include <cstddef>
#include <cstdint>

#include <QDomDocument>
#include <QFile>

#include "SuiteFuzzing.h"
#include "data/catalogue/ControllerCatalogue.h"
#include "tools/config/backup/BackupFileReader.h"
#include "tools/config/backup/RestorePlan.h"
#include "tools/config/items/ConfigDefinitionFile.h"

namespace {

RestoreTarget& Target()
{
    static RestoreTarget target;
    return target;
}

QString InputFile()
{
    return suitefuzz::ScratchFolder() + QStringLiteral("/restore.bak");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("TERVO_DATA_DIR", suitefuzz::SourceDataFolder().toLocal8Bit());
    QFile file(suitefuzz::SourceDataFolder() + QStringLiteral("/utility.xml"));
    QDomDocument document;
    RestoreTarget& target = Target();
    target.model = ControllerInfoByName(QStringLiteral("VXR4080"));
    if (file.open(QIODevice::ReadOnly) && document.setContent(&file, false)) {
        for (const ConfigItem& item : ReadConfigDefinitions(document)) {
            if (item.kind == ConfigKindReserved)
                target.specialItems << item;
            else
                target.rowItems << item;
        }
    }
    target.writable = [](const ConfigItem& item) { return !item.readOnly; };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    suitefuzz::WriteInputFile(InputFile(), suitefuzz::Bytes(data, size));
    BackupFileReader reader;
    if (!reader.Read(InputFile())) return 0;
    RestorePlan plan(reader.Contents(), Target());
    plan.AddParameters();
    plan.AddVariablesAndArrays();
    return 0;
}
