#pragma once
// Where the suite's data files ("controller.xml", "codeset.xml", "map.xml", ...) live.
// Never the working directory: a program started from anywhere must find the same files.

#include <QString>

// $TERVO_DATA_DIR when it is set and not empty (tests point it at a fixture folder), else
// <program folder>/../share/tervo, which every build tree fills from the source data/ folder.
QString TervoDataDir();

// The path of a data file: a relative name lies in TervoDataDir(), an absolute path is kept.
QString TervoDataFilePath(const QString& fileName);
