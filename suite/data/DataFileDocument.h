#pragma once
// Opens and parses one of the suite's XML data files. The readers report nothing to their
// callers: a file that cannot be opened (or is too large) gives no document, one that does
// not parse an empty document. A caller that wants to say what was wrong asks for `problem`.

#include <QByteArray>
#include <QDomDocument>
#include <QString>

#include <optional>

// The largest data file the readers take. Ours hold tens of kilobytes; a file far beyond that
// is damaged or not ours, and its document model would cost the suite many times its size.
constexpr qint64 kMaxDataFileBytes = 16 * 1024 * 1024;

// The bytes of the data file at `path` (taken as it is); nothing when it cannot be read or is larger than kMaxDataFileBytes. Then `problem`, when given, says why,
// with the file's path; a file refused for its size is also logged as a warning.
std::optional<QByteArray> ReadDataFileBytes(const QString& path, QString* problem = nullptr);

// The parsed document of a data file (a relative name lies in TervoDataDir()); nothing when
// the file cannot be read as above; an empty document when it does not parse. `problem`, when
// given, says what was wrong in either case. Texts are Latin-1.
std::optional<QDomDocument> ReadDataFileDocument(const QString& fileName,
                                                 QString* problem = nullptr);

// A comma-separated name list: white space collapsed, items trimmed, empty items skipped.
QStringList SplitNameList(const QString& text);
