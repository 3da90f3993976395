#pragma once

// Registers the types that the language support sends through queued signals
// (the highlighter's QTextCharFormat* and QWidget* arguments).
void RegisterTervoLanguageMetaTypes();
