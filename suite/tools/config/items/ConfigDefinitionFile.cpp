/*
 * Turns the parsed definition document into the records the table is built from. Definitions are
 * read first, as one flat list over the sections; display rows are then read one section at a time
 * and resolved against that list by key. Nothing is kept between calls, so the caller holds the
 * list and passes it back in. A missing element needs no check of its own on the way, since a null
 * QDomElement asked for a child gives another null one and the loops then do not run.
 */
#include "tools/config/items/ConfigDefinitionFile.h"

#include <QDomDocument>
#include <QDomElement>

const char* const kConfigDefinitionFileName = "utility.xml";

namespace {

const QLatin1String kDefinitionsElement("cnfgRef");
const QLatin1String kItemElement("cnfg");
const QLatin1String kDisplayElement("display");
const QLatin1String kRowElement("row");
const QLatin1String kRowTypeConfig("config");
const QLatin1String kRowTypeTitle("title");
const QLatin1String kRowTypeBlank("blank");

// The first definition with exactly this key, or nothing.
const ConfigItem* FindDefinition(const QList<ConfigItem>& definitions, const QString& key)
{
    // The pointer goes into the caller's list, so it holds only while that list is unchanged. Keys
    // are compared with case, and a later definition with the same key is never reached.
    for (const ConfigItem& definition : definitions) {
        if (definition.key == key) return &definition;
    }
    return nullptr;
}

// A row that holds no item: a title or a blank of the section.
ConfigItem PlainRow(int kind, int section, const QString& label, const QString& refCheck)
{
    // Starts from the not-found record, so the row is read-only and writable over no transport;
    // the label then replaces the "setting not found" text.
    ConfigItem row;
    row.kind = kind;
    row.section = section;
    row.text = label;
    row.refCheck = refCheck;
    return row;
}

}  // namespace

QList<ConfigItem> ReadConfigDefinitions(const QDomDocument& document)
{
    QList<ConfigItem> definitions;
    const QDomElement reference = document.documentElement().firstChildElement(kDefinitionsElement);
    if (reference.isNull()) return definitions;
    for (int section = kFirstConfigSection; section <= kLastConfigSection; ++section) {
        const QDomElement items = reference.firstChildElement(ConfigSectionName(section));
        for (QDomElement element = items.firstChildElement(kItemElement); !element.isNull();
             element = element.nextSiblingElement(kItemElement)) {
            ConfigItem item;
            item.Parse(section, element);
            definitions.append(item);
        }
    }
    return definitions;
}

QList<ConfigItem> ReadDisplayRows(const QDomDocument& document, const QString& modelName,
                                  const QString& revision, int section,
                                  const QList<ConfigItem>& definitions)
{
    QList<ConfigItem> rows;
    const QString sectionName = ConfigSectionName(section);
    if (modelName.isEmpty() || definitions.isEmpty() || sectionName.isEmpty()) return rows;
    const QDomElement layout = document.documentElement()
                                   .firstChildElement(modelName)
                                   .firstChildElement(kDisplayElement)
                                   .firstChildElement(sectionName);
    for (QDomElement element = layout.firstChildElement(kRowElement); !element.isNull();
         element = element.nextSiblingElement(kRowElement)) {
        const QString key = element.attribute(QStringLiteral("key")).trimmed();
        const QString type = element.attribute(QStringLiteral("type")).trimmed();
        const QString refCheck = element.attribute(QStringLiteral("refCheck")).trimmed();
        const QString label = element.text().simplified();
        // A row for firmware this controller does not run is left out, whatever its type.
        if (!refCheck.isEmpty() && !revision.contains(refCheck, Qt::CaseInsensitive)) continue;

        if (type.compare(kRowTypeConfig, Qt::CaseInsensitive) == 0) {
            const ConfigItem* definition = FindDefinition(definitions, key);
            if (!definition) continue;
            // The copy keeps the definition's own kind and section, even when that is not the
            // section asked for; only the firmware condition comes from the layout.
            ConfigItem row = *definition;
            row.refCheck = refCheck;
            rows.append(row);
        } else if (type.compare(kRowTypeTitle, Qt::CaseInsensitive) == 0) {
            ConfigItem row = PlainRow(ConfigKindTitle, section, label, refCheck);
            if (!key.isEmpty()) {
                row.key = key;
                const ConfigItem* definition = FindDefinition(definitions, key);
                // A label in the layout wins. The definition's text only fills in for an empty
                // one, and without a definition the title stays empty.
                if (label.isEmpty() && definition) row.text = definition->text;
            }
            rows.append(row);
        } else if (type.compare(kRowTypeBlank, Qt::CaseInsensitive) == 0) {
            rows.append(PlainRow(ConfigKindBlank, section, label, refCheck));
        }
    }
    return rows;
}
