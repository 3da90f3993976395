#pragma once

#include <QString>

// The eight tool kinds in their fixed order; 8 means none (the launcher, the base class).
// The values are stored in settings and carried in tool events: never renumber them.
enum ToolKind {
    ToolKindTerminal = 0,
    ToolKindEditor = 1,
    ToolKindViewer = 2,
    ToolKindScope = 3,
    ToolKindWatch = 4,
    ToolKindTuner = 5,
    ToolKindConfiguration = 6,
    ToolKindSource = 7,
    ToolKindNone = 8,
};

constexpr int kToolKindCount = 8;

// Key text of a kind (settings group names, tool links): "Terminal" ... "Source"; "None" for
// any value outside 0 to 7.
QString ToolKindKey(int kind);

// Title text of a kind (window titles): as the key, except "Data Source" for kind 7.
QString ToolKindTitle(int kind);

// The kind whose key equals the text exactly (case-sensitive), else 8.
int ToolKindFromKey(const QString& key);
