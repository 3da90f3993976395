/*
 * Flattens one device's part of the XML map into a keyed table plus an ordered key list. Read
 * inserts the device node, gathers the type definitions and walks the blocks; ReadBlockFields adds
 * a block's fields and hands typed ones to ExpandType, which recurses through nested types. Keys
 * grow and offsets add up on the way down. All steps share one ReadState, whose types must be
 * complete before the first block is walked. Blocks and their fields follow the sortOrder lists,
 * while the fields inside a type follow document order.
 */
#include "data/records/DataRecordMap.h"

#include "data/DataFileDocument.h"

#include <optional>

namespace {

const QString kDevicesTag = QStringLiteral("devices");
const QString kSortOrderTag = QStringLiteral("sortOrder");
const QString kBlockTag = QStringLiteral("block");
const QString kTypeTag = QStringLiteral("type");
const QString kNameAttribute = QStringLiteral("name");
const QString kAxisBlock = QStringLiteral("Axis");
const QString kCoordinatedBlock = QStringLiteral("Coordinated");
// A typed field of such a type is a container that shows no value of its own.
const QString kContainerTypePrefix = QStringLiteral("Block");
const QChar kKeySeparator = QLatin1Char(':');
// Blocks and block fields sort after the device's own entries.
constexpr int kBlockSortBase = 1000;
constexpr int kHexadecimal = 16;

QStringList SortOrderOf(const QDomElement& element)
{
    return SplitNameList(element.firstChildElement(kSortOrderTag).text());
}

int DecimalAttribute(const QDomElement& element, const QString& name)
{
    // A missing, empty or non-decimal attribute gives 0, since toInt returns 0 for text it cannot
    // parse.
    return element.attribute(name).trimmed().toInt();
}

// The first character of an attribute, trimmed; the NUL character when there is none.
QChar FirstCharacter(const QDomElement& element, const QString& name)
{
    const QString text = element.attribute(name).trimmed();
    return text.isEmpty() ? QChar() : text.at(0);
}

void SetKindFromTag(RecordFieldDescriptor& descriptor, const QString& tag)
{
    struct TagKind {
        const char* tag;
        int kind;
        int dataType;
    };
    static const TagKind kTags[] = {{"bitData", KindField, DataBit},
                                    {"byteData", KindField, DataByte},
                                    {"wordData", KindField, DataWord},
                                    {"longData", KindField, DataLong},
                                    {"typeData", KindTypedField, DataTyped}};
    // Reset first, so an unknown tag leaves KindNone and DataNone. The callers do not filter on
    // that: such an element still becomes a node.
    descriptor.kind = KindNone;
    descriptor.dataType = DataNone;
    for (const TagKind& entry : kTags) {
        if (tag == QLatin1String(entry.tag)) {
            descriptor.kind = entry.kind;
            descriptor.dataType = entry.dataType;
            return;
        }
    }
}

// Only the first letter of the dataType attribute counts, in either case: "int16" is signed,
// "UINT" unsigned, "float" neither. Bits and typed fields have no signedness, whatever the
// attribute says.
int SignednessOf(const RecordFieldDescriptor& descriptor, const QDomElement& element)
{
    if (descriptor.dataType == DataBit || descriptor.dataType == DataTyped) return SignednessNone;
    const QString dataType = element.attribute(QStringLiteral("dataType"));
    if (dataType.isEmpty()) return SignednessNone;
    const QChar first = dataType.at(0).toLower();
    if (first == QLatin1Char('i')) return SignednessSigned;
    if (first == QLatin1Char('u')) return SignednessUnsigned;
    return SignednessNone;
}

// The attributes every field element has, read as written; the caller sets key, name, the
// offset's base and the sort index, and trims the texts of type fields.
RecordFieldDescriptor ReadFieldElement(const QDomElement& element)
{
    RecordFieldDescriptor descriptor;
    SetKindFromTag(descriptor, element.tagName());
    descriptor.signedness = SignednessOf(descriptor, element);
    if (descriptor.dataType == DataTyped)
        descriptor.typeName = element.attribute(QStringLiteral("typeName"));
    descriptor.offset = DecimalAttribute(element, QStringLiteral("offset"));
    descriptor.bit = DecimalAttribute(element, QStringLiteral("bit"));
    descriptor.length = DecimalAttribute(element, QStringLiteral("length"));
    descriptor.set = static_cast<std::uint8_t>(DecimalAttribute(element, QStringLiteral("set")));
    // The mask is hexadecimal: "8C" gives 140, which is ScalingLinear (128) + ScalingOffset20 (8)
    // + ScalingOffset10 (4). Text that does not parse gives 0, and the cast keeps the low eight
    // bits.
    descriptor.option = static_cast<std::uint8_t>(
        element.attribute(QStringLiteral("option")).trimmed().toUInt(nullptr, kHexadecimal));
    descriptor.unit = element.attribute(QStringLiteral("unit"));
    descriptor.scope = element.attribute(QStringLiteral("scope"));
    descriptor.display = element.text();
    return descriptor;
}

// Clears only dataType. The kind stays KindTypedField, and that is what the callers test before
// expanding, so a container still gets its sub-fields.
void MarkContainer(RecordFieldDescriptor& descriptor)
{
    if (descriptor.kind == KindTypedField && descriptor.typeName.startsWith(kContainerTypePrefix))
        descriptor.dataType = DataNone;
}

RecordTypeDef ReadTypeDef(const QDomElement& element)
{
    RecordTypeDef type;
    type.name = element.attribute(kNameAttribute);
    type.length = DecimalAttribute(element, QStringLiteral("length"));
    const QStringList order = SortOrderOf(element);
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString name = child.attribute(kNameAttribute).trimmed();
        // The sort order filters as well as ranks: a child it does not name is dropped. Fields are
        // appended in document order, so with B listed before A but A written first, the list
        // holds A (sortIndex 1), then B (sortIndex 0).
        const int position = order.indexOf(name);
        if (child.tagName() == kSortOrderTag || position < 0) continue;
        RecordFieldDescriptor field = ReadFieldElement(child);
        field.name = name;
        // A provisional key: ExpandType replaces it with the full path on each copy it inserts.
        field.key = type.name + kKeySeparator + name;
        field.display = field.display.trimmed();
        field.unit = field.unit.trimmed();
        field.scope = field.scope.trimmed();
        field.sortIndex = position;
        type.fields.append(field);
    }
    return type;
}

// An empty tag matches children of any tag, which ReadBlockFields relies on to find fields of
// every kind. The first match wins; without one the result is a null element.
QDomElement ChildWithName(const QDomElement& parent, const QString& tag, const QString& name)
{
    for (QDomElement child = parent.firstChildElement(tag); !child.isNull();
         child = child.nextSiblingElement(tag)) {
        if (child.attribute(kNameAttribute) == name) return child;
    }
    return QDomElement();
}

}  // namespace

DataRecordMap::DataRecordMap(const QString& fileName) : m_fileName(fileName) {}

// Stores a copy, so callers can go on using their local descriptor's key and offset for the
// children.
void DataRecordMap::Insert(ReadState& state, const RecordFieldDescriptor& descriptor)
{
    state.keys.append(descriptor.key);
    // An equal key replaces (and so deletes) the earlier descriptor; the key list keeps both.
    (*state.table)[descriptor.key] = std::make_unique<RecordFieldDescriptor>(descriptor);
}

QStringList DataRecordMap::Read(const QString& device, RecordFieldTable& table, ControllerInfo info,
                                bool trim)
{
    // Set before anything can fail, so Controller() and TrimToController() reflect the latest call
    // even when it returns no keys.
    m_controller = info;
    m_trimToController = trim;
    const std::optional<QDomDocument> document = ReadDataFileDocument(m_fileName);
    if (!document) return QStringList();
    const QDomElement root = document->documentElement();
    if (!SplitNameList(root.firstChildElement(kDevicesTag).text()).contains(device))
        return QStringList();
    // Must stay below both early returns, which promise to leave the caller's table untouched.
    ClearFieldDescriptors(table);

    ReadState state;
    state.table = &table;
    // The device's element has the device's name as its tag. If it is absent, the null element
    // gives an empty display and the device node is inserted all the same.
    const QDomElement deviceElement = root.firstChildElement(device);
    RecordFieldDescriptor deviceEntry;
    deviceEntry.kind = KindGroup;
    deviceEntry.key = device;
    deviceEntry.name = device;
    deviceEntry.display = deviceElement.attribute(QStringLiteral("display")).trimmed();
    Insert(state, deviceEntry);

    // Root types come first, so they hide device types of the same name.
    for (const QDomElement& parent : {root, deviceElement}) {
        for (QDomElement type = parent.firstChildElement(kTypeTag); !type.isNull();
             type = type.nextSiblingElement(kTypeTag))
            state.types.append(ReadTypeDef(type));
    }

    const QStringList blocks = SortOrderOf(deviceElement);
    for (int position = 0; position < blocks.size(); ++position) {
        const QString& blockName = blocks[position];
        const QDomElement block = ChildWithName(deviceElement, kBlockTag, blockName);
        RecordFieldDescriptor blockEntry;
        blockEntry.kind = KindGroup;
        blockEntry.offset =
            block.isNull() ? 0 : DecimalAttribute(block, QStringLiteral("baseOffset"));
        // The third listed block has position 2 and so gets 1002. A listed block without an
        // element is still entered, with its name as display, offset 0 and no fields.
        blockEntry.sortIndex = position + kBlockSortBase;
        blockEntry.key = device + kKeySeparator + blockName;
        blockEntry.name = blockName;
        blockEntry.display =
            block.isNull() ? blockName : block.attribute(QStringLiteral("display")).trimmed();
        Insert(state, blockEntry);
        if (!block.isNull()) ReadBlockFields(state, blockEntry.key, blockEntry.offset, block);
    }
    return state.keys;
}

void DataRecordMap::ReadBlockFields(ReadState& state, const QString& prefix, int base,
                                    const QDomElement& block) const
{
    const QString blockName = block.attribute(kNameAttribute).trimmed();
    QStringList fields = SortOrderOf(block);
    // The cut is made on the listed names, before their elements are looked up: with maxAxis 8,
    // the first eight names remain, and one without an element still uses up a place. qMax matters
    // because mid takes a length of -1 as "all the rest".
    if (m_trimToController) {
        if (blockName == kAxisBlock)
            fields = fields.mid(0, qMax(0, m_controller.maxAxis));
        else if (blockName == kCoordinatedBlock)
            fields = fields.mid(0, qMax(0, m_controller.maxPlane));
    }
    for (int position = 0; position < fields.size(); ++position) {
        const QString& fieldName = fields[position];
        const QDomElement element = ChildWithName(block, QString(), fieldName);
        // Skipping leaves a gap in the sort indexes, as position counts listed names and not
        // inserted fields.
        if (element.isNull()) continue;
        RecordFieldDescriptor field = ReadFieldElement(element);
        // Bit fields give their byte from the record's start, not from the block's base.
        if (field.dataType != DataBit) field.offset += base;
        field.key = prefix + kKeySeparator + fieldName;
        field.name = fieldName;
        field.sortIndex = position + kBlockSortBase;
        MarkContainer(field);
        // The field goes in before its type is expanded, so that its key precedes those of its
        // sub-fields.
        Insert(state, field);
        if (field.kind == KindTypedField)
            ExpandType(state, field.key, field.offset, field.typeName,
                       FirstCharacter(element, QStringLiteral("xData")),
                       FirstCharacter(element, QStringLiteral("nData")));
    }
}

void DataRecordMap::ExpandType(ReadState& state, const QString& prefix, int offset,
                               const QString& typeName, QChar x, QChar n) const
{
    // The pointer stays valid through the recursion because expansion adds only to the table, the
    // keys and the path set, not to state.types.
    const RecordTypeDef* type = nullptr;
    for (const RecordTypeDef& candidate : state.types) {
        if (candidate.name == typeName) {
            type = &candidate;
            break;
        }
    }
    // An unknown type adds nothing; so does a type already being expanded above (a cycle).
    if (type == nullptr || state.typesOnPath.contains(typeName)) return;
    state.typesOnPath.insert(typeName);
    for (const RecordFieldDescriptor& typeField : type->fields) {
        RecordFieldDescriptor field = typeField;
        field.key = prefix + kKeySeparator + typeField.name;
        // Both offsets are bytes: a typed field at 120 whose type has a sub-field at 4 puts it at
        // 124, and a nested type counts on from there.
        field.offset = offset + typeField.offset;
        if (!field.scope.isEmpty()) {
            // Replaces every lower-case x, then every n: with x = 3 and n = 1, "Vx[n]" becomes
            // "V3[1]". Nested types get the same two characters from the block field; their own
            // elements are not consulted.
            field.scope.replace(QLatin1Char('x'), x);
            field.scope.replace(QLatin1Char('n'), n);
        }
        MarkContainer(field);
        Insert(state, field);
        if (field.kind == KindTypedField)
            ExpandType(state, field.key, field.offset, field.typeName, x, n);
    }
    // Taken off again so that only types further up the path are blocked; a sibling field may
    // expand the same type.
    state.typesOnPath.remove(typeName);
}

QList<MapDeviceEntry> DataRecordMap::ListDevices() const
{
    QList<MapDeviceEntry> devices;
    const std::optional<QDomDocument> document = ReadDataFileDocument(m_fileName);
    if (!document) return devices;
    const QDomElement root = document->documentElement();
    for (const QString& name : SplitNameList(root.firstChildElement(kDevicesTag).text())) {
        // A listed name without an element still yields an entry, with id 0 and an empty display.
        const QDomElement element = root.firstChildElement(name);
        MapDeviceEntry entry;
        entry.id = element.attribute(QStringLiteral("id")).trimmed().toInt();
        entry.name = name;
        entry.display = element.attribute(QStringLiteral("display")).trimmed();
        devices.append(entry);
    }
    return devices;
}
