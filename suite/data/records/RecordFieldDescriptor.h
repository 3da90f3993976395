#pragma once
// One node of a data-record map: a device, a block or a field of a controller's data record,
// where it lies and how it is shown. DataRecordMap::Read fills a RecordFieldTable with them.

#include <QString>

#include <cstdint>
#include <map>
#include <memory>

enum DescriptorKind : int {
    KindNone = 0,        // an element of another tag
    KindGroup = 1,       // a device or a block
    KindField = 2,       // a bit, byte, word or long field
    KindTypedField = 3,  // a field of a named type
};

enum FieldDataType : int {
    DataNone = 0,
    DataBit = 1,
    DataByte = 2,
    DataWord = 3,
    DataLong = 4,
    DataTyped = 5,
};

enum FieldSignedness : int {
    SignednessNone = 0,
    SignednessSigned = 1,
    SignednessUnsigned = 2,
};

struct RecordFieldDescriptor {
    int kind = KindNone;
    QString key;     // device, block, field and sub-field names joined by ':'
    QString name;    // the node's own name
    int offset = 0;  // byte offset in the record, header included (a block: its base)
    int bit = 0;     // first bit within the byte (bit fields)
    std::uint8_t set = 1;
    int length = 1;           // bytes of the field; bits of a bit field
    int dataType = DataNone;  // FieldDataType
    QString typeName;         // type of a typed field
    int signedness = SignednessNone;
    QString unit;
    QString display;
    QString scope;            // controller expression for the item
    std::uint8_t option = 0;  // mask of the scaling codes the field allows
    int sortIndex = 0;        // position in its sortOrder; blocks and block fields add 1000
};

// The caller's table of descriptors by key. The table owns them: a descriptor replaced under
// an equal key, or dropped with the table, is deleted.
using RecordFieldTable = std::map<QString, std::unique_ptr<RecordFieldDescriptor>>;

// Deletes every descriptor of the table and empties it.
void ClearFieldDescriptors(RecordFieldTable& table);
