#pragma once
// Reads the data-record map "map.xml": per device (a model's mapSet), the tree of blocks and
// fields of its data record, into a table of descriptors. Each call reads the file anew and
// reports nothing: a missing file, or a device the map does not list, leaves the table as it
// was and gives no keys.

#include "data/catalogue/ControllerInfo.h"
#include "data/records/MapDeviceEntry.h"
#include "data/records/RecordFieldDescriptor.h"
#include "data/records/RecordTypeDef.h"

#include <QChar>
#include <QDomElement>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class DataRecordMap
{
public:
    // fileName: relative names lie in the data folder.
    explicit DataRecordMap(const QString& fileName);

    // Fills table with one descriptor per node of the device and returns the keys in tree
    // order (device, each block followed by its fields, each typed field followed by its
    // sub-fields). With trim, the "Axis" and "Coordinated" blocks keep only as many fields as
    // the controller has axes and planes.
    QStringList Read(const QString& device, RecordFieldTable& table, ControllerInfo info,
                     bool trim);
    // The devices the map lists, in its order; empty when the file cannot be opened.
    QList<MapDeviceEntry> ListDevices() const;

    const ControllerInfo& Controller() const { return m_controller; }
    bool TrimToController() const { return m_trimToController; }

private:
    // What one Read works on.
    struct ReadState {
        RecordFieldTable* table = nullptr;
        QStringList keys;
        QList<RecordTypeDef> types;
        // Types being expanded on the current path: a type that uses itself stops there.
        QSet<QString> typesOnPath;
    };

    void ReadBlockFields(ReadState& state, const QString& prefix, int base,
                         const QDomElement& block) const;
    void ExpandType(ReadState& state, const QString& prefix, int offset, const QString& typeName,
                    QChar x, QChar n) const;
    static void Insert(ReadState& state, const RecordFieldDescriptor& descriptor);

    QString m_fileName;
    ControllerInfo m_controller;
    bool m_trimToController = false;
};
