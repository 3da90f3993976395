#pragma once

#include <QString>

// Turns a help request into a page file inside the doc folder. Request fields are used only
// when they are plain names (letters, digits, '_' and '@'); anything else gives the index
// page, so a datagram from any local process can never name a path.
class HelpPageResolver
{
public:
    explicit HelpPageResolver(const QString& docFolder);

    // The page for a request text ("TERVOSUITE$DEV_HELP$<n>#<source>#<topic>#<key>"); the
    // index page for an empty, malformed or unknown request.
    QString PageFor(const QString& request) const;
    QString IndexPage() const;
    QString DocFolder() const { return m_docFolder; }

    // The doc folder of this program: $TERVO_DATA_DIR/doc, else <program folder>/../share/tervo/doc.
    static QString DefaultDocFolder();

private:
    QString ExistingPage(const QString& relativePath) const;

    QString m_docFolder;
};

// The texts both ends of the help link agree on.
QString HelpAliveText();
bool IsHelpRequest(const QString& text);
// A request that names no page (all three fields empty): the suite's Help button asks an open
// viewer to come to the front, keeping its page.
bool IsRaiseRequest(const QString& text);
