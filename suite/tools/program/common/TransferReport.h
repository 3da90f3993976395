#pragma once

#include "common/TervoTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class CTervoClient;

// What the program tools tell the user when a transfer job has ended, and after Execute and
// Stop. Where the controller refused something, its error text ("TC1") and, after a program
// download, the refused line ("MG_ED") are asked for; a failed query never stops the report,
// which is then made with what was obtained.
//
// GUI thread: each query blocks it for its round trip.
class TransferReport
{
public:
    // Lines for the Editor's Output page: those to show (the dock made visible), or "Done"
    // alone when the job went well.
    struct Lines {
        QStringList shown;
        bool done = false;
    };

    // The Terminal's message box after any of its jobs; empty when there is nothing to say.
    static QString TerminalJobEnd(CTervoClient* client, TervoError code, const QString& result);
    // The Editor after a program or project download.
    static Lines EditorProgramDownloadEnd(CTervoClient* client, TervoError code,
                                          const QString& result);
    // The Editor after an array upload or download.
    static Lines EditorArrayJobEnd(CTervoClient* client, TervoError code, const QString& result);
    // The Editor's Execute ("XQ\r") or Stop ("ST\r"): the message after the operation's title,
    // empty when the controller took the command.
    static QString EditorRunCommand(CTervoClient* client, const QByteArray& command);

    // The compressor's check of the program failed.
    static constexpr TervoError kCheckFailed = -620;

private:
    static bool ControllerRefused(const QString& result);
    // "MG_ED": the line the controller refused, -1 when it cannot tell.
    static int RefusedLine(CTervoClient* client);
    static QString Cleaned(const QString& text);
};
