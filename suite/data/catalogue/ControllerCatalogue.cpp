/*
 * Answers lookups of controller models by parsing the catalogue file and turning its elements into
 * ControllerInfo values. Each lookup starts by fetching the document's root element, then walks
 * the root's direct children with the controller tag. The lookups by name and by id share one
 * search that takes a predicate, and the default lookup resolves a name first and then goes
 * through the lookup by name. Results are returned by value, so they do not depend on the parsed
 * document.
 */
#include "data/catalogue/ControllerCatalogue.h"

#include "data/DataFileDocument.h"

#include <QDomElement>

#include <functional>
#include <optional>

namespace {

const QString kCatalogueFile = QStringLiteral("controller.xml");
const QString kControllerTag = QStringLiteral("controller");
const QString kDefaultTag = QStringLiteral("default");
const QString kTrue = QStringLiteral("true");
constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;

// An invalid number reads as 0; only an absent attribute takes the default.
int ReadInt(const QDomElement& element, const QString& attribute, int defaultValue,
            int base = kDecimal)
{
    // The default is written out and parsed back in the same base, so it survives the round trip:
    // 26 in base 16 becomes "1a" and then 26 again. An attribute that is present but empty counts
    // as an invalid number and gives 0, not the default.
    return element.attribute(attribute, QString::number(defaultValue, base)).toInt(nullptr, base);
}

// Feature flags: true when absent, otherwise only the exact text "true".
bool ReadFeatureFlag(const QDomElement& element, const QString& attribute)
{
    return element.attribute(attribute, kTrue) == kTrue;
}

ControllerInfo ReadController(const QDomElement& element)
{
    ControllerInfo info;
    const auto readInt = [&element](const char* attribute, int& field) {
        // The field's current value serves as the default, so an absent attribute leaves what
        // ControllerInfo initialises it to.
        field = ReadInt(element, QLatin1String(attribute), field);
    };
    // Parsed as hexadecimal, unlike the other numbers: "10" means 16. An absent or invalid flag
    // gives 0, so such an element also matches a search for id 0.
    info.flag = ReadInt(element, QStringLiteral("flag"), 0, kHexadecimal);
    info.name = element.attribute(QStringLiteral("name"));
    info.display = element.text().trimmed();
    if (info.display.isEmpty()) info.display = info.name;
    info.codeSet = element.attribute(QStringLiteral("codeSet"));
    info.mapSet = element.attribute(QStringLiteral("mapSet"));
    readInt("watchId", info.watchId);
    // Read differently from the feature flags below: absent means false and case is ignored, so
    // "True" counts as true here but as false for them.
    info.progTick = element.attribute(QStringLiteral("progTick"), QStringLiteral("false"))
                        .compare(kTrue, Qt::CaseInsensitive) == 0;
    readInt("maxProgLine", info.maxProgLine);
    readInt("maxProgCol", info.maxProgCol);
    readInt("maxDrRate", info.maxDrRate);
    readInt("maxAxis", info.maxAxis);
    readInt("maxPlane", info.maxPlane);
    readInt("maxImagine", info.maxImagine);
    readInt("maxThread", info.maxThread);
    readInt("maxEthernet", info.maxEthernet);
    readInt("diStart", info.diStart);
    readInt("diEnd", info.diEnd);
    readInt("doStart", info.doStart);
    readInt("doEnd", info.doEnd);
    readInt("aiStart", info.aiStart);
    readInt("aiEnd", info.aiEnd);
    readInt("aoStart", info.aoStart);
    readInt("aoEnd", info.aoEnd);
    info.rcPower2 = ReadFeatureFlag(element, QStringLiteral("rcPower2"));
    readInt("rcNOffset", info.rcNOffset);
    info.drEnable = ReadFeatureFlag(element, QStringLiteral("drEnable"));
    info.eiEnable = ReadFeatureFlag(element, QStringLiteral("eiEnable"));
    info.cfEnable = ReadFeatureFlag(element, QStringLiteral("cfEnable"));
    info.netFirmware = ReadFeatureFlag(element, QStringLiteral("netFirmware"));
    return info;
}

// No value means the file could not be read. A file that does not parse gives a null element
// instead, whose child searches find nothing, so callers need no separate test for it.
std::optional<QDomElement> CatalogueRoot()
{
    const std::optional<QDomDocument> document = ReadDataFileDocument(kCatalogueFile);
    if (!document) return std::nullopt;
    return document->documentElement();
}

// The first controller element that matches, read; the defaults when none does.
ControllerInfo FindController(const std::function<bool(const ControllerInfo&)>& matches)
{
    const std::optional<QDomElement> root = CatalogueRoot();
    if (!root) return ControllerInfo();
    for (QDomElement element = root->firstChildElement(kControllerTag); !element.isNull();
         element = element.nextSiblingElement(kControllerTag)) {
        // The whole element is converted before the test, so the predicate sees defaults already
        // filled in. With duplicates, the earlier element in the document wins.
        const ControllerInfo info = ReadController(element);
        if (matches(info)) return info;
    }
    return ControllerInfo();
}

}  // namespace

ControllerInfo ControllerInfoByName(const QString& name)
{
    return FindController([&name](const ControllerInfo& info) { return info.name == name; });
}

ControllerInfo ControllerInfoById(int id)
{
    return FindController([id](const ControllerInfo& info) { return info.flag == id; });
}

ControllerInfo DefaultControllerInfo()
{
    const std::optional<QDomElement> root = CatalogueRoot();
    if (!root) return ControllerInfo();
    const QDomElement defaultElement = root->firstChildElement(kDefaultTag);
    if (defaultElement.isNull()) return ControllerInfo();
    // This reads the file a second time, so the name and the controller's data come from two
    // separate reads. A default naming no listed controller ends in the plain defaults.
    return ControllerInfoByName(defaultElement.attribute(QStringLiteral("name")));
}

QList<ControllerInfo> ListControllerInfos()
{
    QList<ControllerInfo> infos;
    const std::optional<QDomElement> root = CatalogueRoot();
    if (!root) return infos;
    // Elements with other tags, such as the default one, are skipped; controllers with the same
    // name or flag are all kept.
    for (QDomElement element = root->firstChildElement(kControllerTag); !element.isNull();
         element = element.nextSiblingElement(kControllerTag))
        infos.append(ReadController(element));
    return infos;
}
