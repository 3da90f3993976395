#pragma once

#include "settings/SyntaxFormatEntry.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

// The preferences of one profile, stored under <profile group>/ToolProperty of the settings
// file. A plain value: copies never share a syntax format with their source.
struct ToolSettings {
    QString DefaultFolder;
    QString OfflineDevice;
    int GeneralAbortType = 1;
    bool EnableAutoComplete = true;
    bool EnableVxrHelper = true;
    bool SaveProfileOnExit = true;
    bool DisableCompression = false;
    int MessageBufferSize = 20;
    int MessageRate = 200;
    bool LauncherLargeIcon = true;
    QFont DocFont = DefaultDocFont();
    QColor DocForeground = QColor(Qt::black);
    QColor DocBackground = QColor(Qt::white);
    int TabSize = 2;  // memory only: never written to or read from the file
    int DocIndentSize = 3;
    QList<SyntaxFormatEntry> SyntaxFormat = DefaultSyntaxFormats();
    int TerminalAutoRepeatTime = 1000;
    int TerminalLogSize = 100;
    bool TerminalIssueTc1 = true;
    bool TunerRestore = true;
    int TunerAbortType = 0;
    bool EditorRunAfterDownload = false;
    int EditorAbortType = 0;
    bool SystemShowSelection = true;
    bool SystemRestoreConfig = true;
    bool SystemRestoreVariable = true;
    bool SystemRestoreProgram = true;
    int TimeBXTimeout = 5000;
    int TimeBurnTimeout = 10000;

    static QFont DefaultDocFont();
};

// Largest burn time-out a stored value may ask for, ms; larger stored values are ignored.
constexpr int kMaxBurnTimeoutMs = 10000;

// The defaults overwritten by whatever <profile group>/ToolProperty holds. Never fails.
ToolSettings LoadToolSettings(const QString& profile);

// Writes every stored field under <profile group>/ToolProperty and syncs the file.
void SaveToolSettings(const QString& profile, const ToolSettings& settings);
