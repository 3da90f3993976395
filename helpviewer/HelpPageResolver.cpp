/*
 * Maps a help request to a page file under the doc folder and recognises the request texts.
 * PageFor checks the shape with IsHelpRequest, splits the fields, and tries the most specific page
 * first. ExistingPage returns an empty string for a missing file, so each miss falls through to
 * the next choice and finally to the index page.
 */
#include "HelpPageResolver.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

const QString kRequestPrefix = QStringLiteral("TERVOSUITE$DEV_HELP$");
const QString kMenuPrefix = QStringLiteral("MENU:");
const QString kIndexPage = QStringLiteral("index.html");
const QString kPageSuffix = QStringLiteral(".html");
constexpr int kRequestFieldCount = 4;  // number, source, topic, key
constexpr int kTopicRequest = 2;

// The pattern requires at least one character, so empty text fails; PageFor tests for empty fields
// separately.
bool IsPlainName(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@]+$"));
    return plain.match(text).hasMatch();
}

}  // namespace

QString HelpAliveText()
{
    return kRequestPrefix + QLatin1Char('3');
}

bool IsHelpRequest(const QString& text)
{
    // Exactly three '#' guarantee four fields after the split, which PageFor relies on when it
    // indexes them. The alive text has no '#' and so is no help request.
    return text.startsWith(kRequestPrefix) &&
           text.count(QLatin1Char('#')) == kRequestFieldCount - 1;
}

bool IsRaiseRequest(const QString& text)
{
    // With only three '#' in the text, ending in "###" means source, topic and key are all empty,
    // whatever the number is.
    return IsHelpRequest(text) && text.endsWith(QStringLiteral("###"));
}

HelpPageResolver::HelpPageResolver(const QString& docFolder) : m_docFolder(docFolder) {}

QString HelpPageResolver::DefaultDocFolder()
{
    const QString dataDir = qEnvironmentVariable("TERVO_DATA_DIR");
    if (!dataDir.isEmpty()) return dataDir + QStringLiteral("/doc");
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tervo/doc");
}

QString HelpPageResolver::IndexPage() const
{
    return m_docFolder + QLatin1Char('/') + kIndexPage;
}

QString HelpPageResolver::ExistingPage(const QString& relativePath) const
{
    const QString path = m_docFolder + QLatin1Char('/') + relativePath;
    return QFileInfo(path).isFile() ? path : QString();
}

QString HelpPageResolver::PageFor(const QString& request) const
{
    if (!IsHelpRequest(request)) return IndexPage();
    const QStringList fields = request.mid(kRequestPrefix.size()).split(QLatin1Char('#'));
    const int number = fields.at(0).toInt();
    const QString source = fields.at(1);
    const QString topic = fields.at(2);
    QString key = fields.at(3);

    // The prefix goes before the name check, because its ':' would fail it.
    if (key.startsWith(kMenuPrefix)) key = key.mid(kMenuPrefix.size());
    // Every field must be a plain name: a request that tries anything else gets the index.
    for (const QString& field : {source, topic, key}) {
        if (!field.isEmpty() && !IsPlainName(field)) return IndexPage();
    }

    QString page;
    // Tests the original field, since key has lost its prefix. "MENU:Options" gives options.html;
    // number 2 with topic "Abc" and key "Def" gives Abc/Def.html, case kept.
    if (fields.at(3).startsWith(kMenuPrefix))
        page = ExistingPage(key.toLower() + kPageSuffix);
    else if (number == kTopicRequest && !topic.isEmpty() && !key.isEmpty())
        page = ExistingPage(topic + QLatin1Char('/') + key + kPageSuffix);
    if (page.isEmpty() && !source.isEmpty()) page = ExistingPage(source.toLower() + kPageSuffix);
    return page.isEmpty() ? IndexPage() : page;
}
