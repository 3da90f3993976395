#pragma once

#include <QString>

// The help viewer's datagram texts. The command-set readers own the same two builders; the
// framework keeps these until it links them.
QString BuildHelpAliveText();
QString BuildHelpRequest(const QString& source, const QString& topic, int kind, const QString& key);
