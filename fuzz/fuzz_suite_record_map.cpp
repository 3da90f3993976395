// The data-record map ("map.xml") of a damaged or hand-edited data folder: the devices it lists
// and the field tree of each, read as the Viewer and the Scope read it (trimmed to the
// controller's axes and planes, and whole).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SuiteFuzzing.h"
#include "client/data/catalogue/ControllerCatalogue.h"
#include "client/data/records/DataRecordMap.h"

namespace {

// A device of a made-up name, and the shipped models' devices, besides those the map lists.
const QString kUnknownDevice = QStringLiteral("NoSuchDevice");

QList<ControllerInfo>& Models()
{
    static QList<ControllerInfo> models;
    return models;
}

QString InputFile()
{
    return suitefuzz::ScratchFolder() + QStringLiteral("/map.xml");
}

void ReadDevice(DataRecordMap& map, const QString& device, const ControllerInfo& model)
{
    for (bool trim : {true, false}) {
        RecordFieldTable table;
        const QStringList keys = map.Read(device, table, model, trim);
        for (const QString& key : keys)
            if (table.find(key) == table.end())
                std::abort();  // every key the reader hands out has its descriptor
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("TERVO_DATA_DIR", suitefuzz::SourceDataFolder().toLocal8Bit());
    Models() = ListControllerInfos();
    if (Models().isEmpty())
        Models() << ControllerInfo();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    suitefuzz::WriteInputFile(InputFile(), suitefuzz::Bytes(data, size));
    DataRecordMap map(InputFile());
    const ControllerInfo& model = Models().at(static_cast<int>(size % static_cast<std::size_t>(Models().size())));
    for (const MapDeviceEntry& device : map.ListDevices())
        ReadDevice(map, device.name, model);
    ReadDevice(map, model.mapSet, model);
    ReadDevice(map, kUnknownDevice, model);
    return 0;
}
