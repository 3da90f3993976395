/*
 * Reads the definition document from the data folder and passes it to the overloads that take a
 * document as their first argument. The two public functions each read the file for themselves.
 */
#include "tools/config/ConfigDefinitionLoader.h"

#include "data/DataFileDocument.h"
#include "data/catalogue/ControllerInfo.h"
#include "tools/config/items/ConfigDefinitionFile.h"

#include <QDomDocument>

namespace {

std::optional<QDomDocument> ReadDefinitionDocument()
{
    return ReadDataFileDocument(QLatin1String(kConfigDefinitionFileName));
}

}  // namespace

QList<ConfigItem> ReadConfigDefinitions()
{
    const std::optional<QDomDocument> document = ReadDefinitionDocument();
    return document ? ReadConfigDefinitions(*document) : QList<ConfigItem>();
}

QList<ConfigItem> ReadDisplayRows(const ControllerInfo& model, const QString& revision, int section,
                                  const QList<ConfigItem>& definitions)
{
    // Tested before the file is read, so an unnamed model or an empty definition list costs no
    // disk access.
    if (model.name.isEmpty() || definitions.isEmpty()) return {};
    const std::optional<QDomDocument> document = ReadDefinitionDocument();
    if (!document) return {};
    return ReadDisplayRows(*document, model.name, revision, section, definitions);
}
