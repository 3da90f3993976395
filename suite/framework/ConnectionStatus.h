#pragma once

#include <QString>
#include <QtGlobal>

// One connection page as the launcher, the containers, the dashboards and the tools see it.
// A plain value, copied freely.
struct ConnectionStatus {
    static constexpr int kNoWindow = -1;

    int window = kNoWindow;  // id of the connection page; tools, tabs and settings match by it
    QString display;         // the user's name for the connection
    QString status = DisconnectedText();  // built by SetState
    QString revision;      // firmware revision of the connected controller (from "Rev")
    QString connection;    // connection string of the open connection
    quint8 secondary = 0;  // option flags, as in the connection string
    quint8 dataRecords = 1;
    quint8 interrupts = 1;
    quint8 messages = 1;

    void Reset();
    // The status text from the controller's model name, connection string, serial number and
    // revision: "Connecting" while connecting, "name, address[ - baud], number" when connected,
    // "Disconnected" otherwise. Never touches the window, display name or option flags.
    void SetState(const QString& name, const QString& connectionText, int number,
                  const QString& revisionText, bool connecting);
    // The display name when it is set, else the status text.
    QString DisplayText() const;
    // The status text, then ", " and the revision when there is one.
    QString StatusLine() const;
    // "<window> - <connection>" (the dashboard shows it).
    QString IdText() const;

    static QString DisconnectedText() { return QStringLiteral("Disconnected"); }
    static QString ConnectingText() { return QStringLiteral("Connecting"); }
};
