// A damaged or hand-edited "utility.xml": the item definitions, every model's layout in every
// section with a revision taken off the input's front, and each item's command and display forms.

#include <cstddef>
#include <cstdint>

#include <QDomDocument>
#include <QDomElement>

#include "SuiteFuzzing.h"
#include "tools/config/items/ConfigDefinitionFile.h"

namespace {

// Columns tried for each item: enough to pass every axis letter of a large model.
constexpr int kColumns = 10;

void Exercise(const ConfigItem& item, const QString& value)
{
    QStringList values;
    for (int column = 0; column < kColumns; ++column) {
        item.GetCommand(column);
        item.SetCommand(column, value);
        values << value;
    }
    item.DisplayValue(value);
    item.AxisBackupText(values);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    suitefuzz::InputCursor input(data, size);
    const std::uint8_t revisionLength = input.TakeByte() % 16;
    QByteArray revision;
    for (int index = 0; index < revisionLength; ++index)
        revision += char(input.TakeByte());
    const QString value = QString::fromLatin1(revision);

    QDomDocument document;
    document.setContent(suitefuzz::Latin1Text(input.Rest()), false);
    const QList<ConfigItem> definitions = ReadConfigDefinitions(document);
    for (const ConfigItem& item : definitions)
        Exercise(item, value);
    for (QDomElement model = document.documentElement().firstChildElement(); !model.isNull();
         model = model.nextSiblingElement()) {
        for (int section = 0; section <= kLastConfigSection + 1; ++section) {
            for (const ConfigItem& row :
                 ReadDisplayRows(document, model.tagName(), value, section, definitions))
                Exercise(row, value);
        }
    }
    return 0;
}
