/*
 * Builds the simulated controller's figures from the model table, the controller catalogue and
 * map.xml. Load first settles the record layout, where a variant wins over its model and neither
 * leaves the default. It then picks the catalogue entry, whose figures and map device it copies.
 * Last it reads that device's map and keeps the value items, so the catalogue entry must be known
 * before the map is read.
 */
#include "sim/SimModel.h"

#include <QString>

#include "helper/TervoHelper.h"
#include "data/catalogue/ControllerCatalogue.h"
#include "data/records/DataRecordMap.h"

namespace ctlsim {

namespace {

const QString kMapFile = QStringLiteral("map.xml");

const TervoModelVariant* VariantOf(const ControllerIdentity& identity)
{
    // Variant 0 means that none is set; the null result makes Load fall back to the model's own
    // row.
    return identity.IoVariant != 0 ? TervoFindModelVariant(identity.ModelId, identity.IoVariant)
                                   : nullptr;
}

DataRecordLayout LayoutOf(const TervoRecordLayout& record)
{
    DataRecordLayout layout;
    layout.Axes = record.Qz1;
    layout.GeneralBytes = record.Qz2;
    layout.IoBytes = record.Qz3;
    layout.AxisBytes = record.Qz4;
    return layout;
}

bool IsValueItem(const RecordFieldDescriptor& descriptor)
{
    // The range test relies on the data types running in order from bit to long.
    return descriptor.kind == KindField && descriptor.dataType >= DataBit &&
           descriptor.dataType <= DataLong;
}

}  // namespace

SimModel SimModel::Load(const ControllerIdentity& identity)
{
    SimModel model;
    const TervoModel* row = TervoFindModel(identity.ModelId);
    const TervoModelVariant* variant = VariantOf(identity);
    if (variant != nullptr)
        model.Layout = LayoutOf(variant->Record);
    else if (row != nullptr)
        model.Layout = LayoutOf(row->Record);
    model.RecordLength = kRecordHeaderSize + model.Layout.BodySize();

    // A variant that reports another model text has a catalogue entry of its own.
    const bool ownEntry = variant != nullptr && row != nullptr &&
                          QString::fromLatin1(variant->Name) != QString::fromLatin1(row->Name);
    model.CatalogueId = ownEntry ? kZebQ500CatalogueId : identity.ModelId;
    const ControllerInfo info = ControllerInfoById(model.CatalogueId);
    model.MaxProgCol = info.maxProgCol;
    model.MaxProgLine = info.maxProgLine;
    model.MaxAxis = info.maxAxis;
    model.MaxDrRate = info.maxDrRate;
    model.RcPower2 = info.rcPower2;
    model.RcNOffset = info.rcNOffset;
    QString device = info.mapSet;
    // The suffix must be on before the prefix is built, or the keys of a variant's device would
    // not match.
    if (variant != nullptr) device += QLatin1String(variant->MapSuffix);
    model.MapDevice = device.toStdString();

    RecordFieldTable table;
    DataRecordMap map(kMapFile);
    const QString prefix = device + QLatin1Char(':');
    for (const QString& key : map.Read(device, table, info, false)) {
        const auto found = table.find(key);
        if (found == table.end() || !IsValueItem(*found->second) || !key.startsWith(prefix))
            continue;
        const RecordFieldDescriptor& descriptor = *found->second;
        RecordItem item;
        // Cuts the device off: with device "DEV", "DEV:Axis:AxisB:Motor" becomes
        // "Axis:AxisB:Motor".
        item.Key = key.mid(prefix.size()).toStdString();
        item.Name = descriptor.name.toStdString();
        item.DataType = descriptor.dataType;
        item.Offset = descriptor.offset;
        item.Bit = descriptor.bit;
        item.Length = descriptor.length;
        item.Unsigned = descriptor.signedness == SignednessUnsigned;
        model.Items.push_back(item);
    }
    return model;
}

}  // namespace ctlsim
