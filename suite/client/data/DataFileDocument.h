#pragma once
// Opens and parses one of the suite's XML data files. The readers report nothing: a file
// that cannot be opened gives no document, one that does not parse an empty document.

#include <QDomDocument>
#include <QString>

#include <optional>

// The parsed document of a data file (a relative name lies in TervoDataDir()); nothing when
// the file cannot be opened; an empty document when it does not parse. Texts are Latin-1.
std::optional<QDomDocument> ReadDataFileDocument(const QString& fileName);

// A comma-separated name list: white space collapsed, items trimmed, empty items skipped.
QStringList SplitNameList(const QString& text);
