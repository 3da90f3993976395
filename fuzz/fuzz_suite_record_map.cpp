// The data-record map ("map.xml") of a damaged or hand-edited data folder: the devices it lists
// and the field tree of one of them, read as the Viewer and the Scope read it (trimmed to the
// controller's axes and planes, or whole). Each read parses the whole file again, so the input's
// last byte chooses the device (one the map lists, the shipped model's, or one it lacks), the
// model and the trimming.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SuiteFuzzing.h"
#include "data/catalogue/ControllerCatalogue.h"
#include "data/records/DataRecordMap.h"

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

void ReadDevice(DataRecordMap& map, const QString& device, const ControllerInfo& model, bool trim)
{
    RecordFieldTable table;
    const QStringList keys = map.Read(device, table, model, trim);
    for (const QString& key : keys)
        if (table.find(key) == table.end())
            std::abort();  // every key the reader hands out has its descriptor
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("TERVO_DATA_DIR", suitefuzz::SourceDataFolder().toLocal8Bit());
    Models() = ListControllerInfos();
    if (Models().isEmpty()) Models() << ControllerInfo();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    suitefuzz::WriteInputFile(InputFile(), suitefuzz::Bytes(data, size));
    DataRecordMap map(InputFile());
    const int choice = size == 0 ? 0 : data[size - 1];
    const ControllerInfo& model = Models().at(choice / 2 % Models().size());
    const bool trim = choice % 2 == 0;
    QStringList devices{model.mapSet, kUnknownDevice};
    for (const MapDeviceEntry& device : map.ListDevices())
        devices << device.name;
    ReadDevice(map, devices.at(static_cast<int>(size % static_cast<std::size_t>(devices.size()))),
               model, trim);
    return 0;
}
