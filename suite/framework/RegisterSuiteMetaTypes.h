#pragma once

// Registers every type the suite sends through queued signals: "TervoEvent" and "TervoId"
// (quint16), "TervoError" (qint16) and the lower libraries' own types. main and the test
// harness call it once, before any client exists.
void RegisterSuiteMetaTypes();
