#pragma once
// The texts the help launcher sends to the outside help viewer.

#include <QString>

// Asks whether the viewer runs: "TERVOSUITE$DEV_HELP$3".
QString BuildHelpAliveText();
// "TERVOSUITE$DEV_HELP$<kind>#<source>#<topic>#<key>", trimmed at both ends. Tools pass their
// tool key as source, kind 0, 1 or 2, a topic (for kind 2) and the help key of the item.
QString BuildHelpRequest(const QString& source, const QString& topic, int kind, const QString& key);
