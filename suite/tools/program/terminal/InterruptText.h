#pragma once

#include <QString>

// The message-pane text of a controller interrupt status value; empty for the status that is
// never shown (0xDA).
QString InterruptText(long status);
