#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class CTervoClient;

// What an array download does before it hands the data to the transfer worker: it reads the
// array file, checks every name and value, and makes room in the controller's array table
// (frees and dimensions anew an array that is too small, dimensions one that is missing).
// Each step returns the text the tool reports, empty when it went well; the first failure ends
// the download, and arrays already freed or dimensioned stay so.
//
// GUI thread: every command blocks it for its round trip, as the tools' other commands do.
class ArrayTablePreparation
{
public:
    // The file's names and value lists (Latin-1, CR LF or LF line ends).
    static QString ReadFile(const QString& path, QStringList& names, QList<QStringList>& values);
    // Checks the arrays before anything is sent: names and values go into controller commands,
    // so a name that is not an identifier or a value that is not a number stops the download.
    // Then prepares the controller's table. On success `names` and `values` are what the
    // worker gets (an empty header field without values left out).
    static QString Prepare(CTervoClient* client, QStringList& names, QList<QStringList>& values);

private:
    static QString MakeRoom(CTervoClient* client, const QStringList& names,
                            const QList<QStringList>& values);
    static QString Dimension(CTervoClient* client, const QString& name, int count);
    static QString CommandFailure(const QString& what, int code);
};
