#pragma once
// The service's own texts of its result codes, as put into text-mode replies, error events and
// log lines. The suite keeps a table of its own.

#include "common/TervoTypes.h"

// "Success" for 0 and above, the code's text for a known failure, else "Unknown error code".
const char* GetErrorStr(TervoError code);
