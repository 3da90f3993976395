#pragma once

#include <QString>

// The suite's default folder for the user's files: "TervoSuite" in the user's documents folder
// (the home folder when there is none), created when missing.
QString SuiteDocumentsFolder();
